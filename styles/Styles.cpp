/*
 * Turns a table of thirty colour themes into what Qt needs to draw them: a style sheet, a palette
 * and a text colour for the mail list. styleSheet fills one template with colours that are taken
 * from a theme or derived from it, such as blends, opaque versions of see-through colours and
 * lighter hover shades. It points the check-box and spin-box marks at small pictures drawn into a
 * temporary folder, and keeps each finished sheet for the rest of the run. palette builds a
 * QPalette from the same theme, first making see-through colours opaque over the window colour.
 * readableGridTextColor offers the theme's list colour only when contrastRatio finds it legible on
 * that palette's base colour, and every entry that takes an index checks it with isValid first.
 */
#include "styles/Styles.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

namespace Styles {

namespace {

// Colours up to 0xFFFFFF are opaque RGB; larger values carry their own alpha.
struct Theme
{
    // Read as Latin-1 by names(); the position in the table is the index that the other functions
    // take.
    const char *name;
    // windowTop and windowBottom are the top and bottom ends of a vertical gradient. windowBottom
    // alone is also the backdrop that see-through colours are flattened onto, and it is the
    // palette's Window colour.
    quint32 windowTop, windowBottom, windowText; // the window's backdrop and its labels
    // Gradient ends for tool bars and the status bar, running top to bottom like the window's.
    quint32 barTop, barBottom, barText; // tool bars and status bar
    // base may carry alpha, as in "Transparent". The sheet uses it as given for edits and lists,
    // but uses an opaque version over windowBottom for tool tips, indicators, menus, the combo
    // list and the chosen tab.
    quint32 base, text; // edits, memos, lists
    // Gradient ends for buttons, tabs, header sections and spin-box buttons; a pressed button
    // swaps the two ends.
    quint32 buttonTop, buttonBottom, buttonText;
    // accent also colours scroll-bar handles on hover, progress chunks and the palette's Link
    // role.
    quint32 border, accent; // frames; focus, hover and the chosen tab
    // highlight is used as given in the sheet, but the palette first makes it opaque over the
    // base.
    quint32 highlight, highlightedText;
    // Every entry has a full alpha byte. gridTextColor hands out the whole value, while
    // readableGridTextColor reads only its RGB part; the field feeds neither the sheet nor the
    // palette.
    quint32 gridText; // the mail list's text colour (ARGB)
    // Corner radius in pixels for buttons, tabs and group boxes; edits, lists and progress bars
    // take at most 4 of it.
    int radius;
};

// clang-format off
const Theme kThemes[Count] = {
    // name              windowTop   windowBot   winText    barTop      barBottom   barText    base        text       btnTop      btnBottom   btnText    border      accent      highlight   hlText     gridText    r
    { "Air",             0xF7FAFD,   0xE4EDF6,   0x1E2A36,  0xFFFFFF,   0xE9F1F9,   0x1E2A36,  0xFFFFFF,   0x1E2A36,  0xFFFFFF,   0xE6EEF6,   0x1E3A5A,  0xB7C8DA,   0x4A90D9,   0x4A90D9,   0xFFFFFF,  0xFFFFFFFF, 4 },
    { "Amakrits",        0x2E3033,   0x1F2124,   0xE4E6E8,  0x3A3D41,   0x2A2C2F,   0xE4E6E8,  0x17191B,   0xE8EAEC,  0x4A4E53,   0x34373B,   0xF0F2F4,  0x0E0F10,   0x2FB5C8,   0x1F8A99,   0xFFFFFF,  0xFFFFFFFF, 3 },
    { "AquaGraphite",    0xDDE0E4,   0xC4C9CF,   0x1C1F23,  0xEDEFF2,   0xBFC5CC,   0x1C1F23,  0xFFFFFF,   0x1C1F23,  0xFBFCFD,   0xC3C9D0,   0x1C1F23,  0x858D97,   0x3E8EDE,   0x3E8EDE,   0xFFFFFF,  0xFFFFFFFF, 6 },
    { "Blend",           0x40444C,   0x2A2D33,   0xDDE2EA,  0x4B5059,   0x33363C,   0xDDE2EA,  0x23262B,   0xDDE2EA,  0x5A606B,   0x40454E,   0xEEF1F6,  0x1A1C20,   0x7FA7D9,   0x4F78AA,   0xFFFFFF,  0xFFFFFFFF, 5 },
    { "Copper",          0x3E2C21,   0x271B14,   0xF3E4D7,  0x5A3A27,   0x3A2519,   0xF8E6D4,  0x211712,   0xF3E4D7,  0xB4683A,   0x7A4222,   0xFFF3E8,  0x140C08,   0xE08A4E,   0xC06A34,   0xFFFFFF,  0xFFFFFFFF, 4 },
    { "Coral Crystal",   0xFFF5F2,   0xFFDCD2,   0x3A1E18,  0xFFFFFF,   0xFFD9CE,   0x3A1E18,  0xFFFFFF,   0x3A1E18,  0xFFFFFF,   0xFFCDBF,   0x5A2A20,  0xE8A293,   0xFF6F61,   0xD9503C,   0xFFFFFF,  0xFF7FFFD4, 8 },
    { "Coral Dark",      0x2C2322,   0x1B1615,   0xF2E3DF,  0x3C2D2B,   0x261D1C,   0xF2E3DF,  0x151110,   0xF2E3DF,  0x5A3B37,   0x3A2624,   0xFFE9E4,  0x0D0A09,   0xFF7F6E,   0xD85A4A,   0xFFFFFF,  0xFF7FFFD4, 6 },
    { "Dark",            0x2D2D30,   0x252526,   0xDCDCDC,  0x333337,   0x2A2A2D,   0xDCDCDC,  0x1E1E1E,   0xDCDCDC,  0x45454B,   0x36363B,   0xF0F0F0,  0x121212,   0x3D8BFD,   0x2F6FCC,   0xFFFFFF,  0xFF7FFFD4, 3 },
    { "Diamond",         0xFFFFFF,   0xE9F0F7,   0x101820,  0xFFFFFF,   0xDCE6F0,   0x101820,  0xFFFFFF,   0x101820,  0xFFFFFF,   0xD6E1EC,   0x0B2238,  0x9FB2C6,   0x00A3E0,   0x8FDBF7,   0x06121C,  0xFFFFA500, 10 },
    { "Emerald Crystal", 0xF1FBF6,   0xD3F0E1,   0x0F2E1F,  0xFFFFFF,   0xC8EBD8,   0x0F2E1F,  0xFFFFFF,   0x0F2E1F,  0xFFFFFF,   0xBDE7CF,   0x0D3A24,  0x7CC4A0,   0x1FA463,   0x1E8F55,   0xFFFFFF,  0xFF000000, 8 },
    { "Emerald Dark",    0x16332C,   0x0C1F1A,   0xD7F5E7,  0x1D4539,   0x123028,   0xD7F5E7,  0x0A1814,   0xD7F5E7,  0x237058,   0x164A3A,   0xF0FFF7,  0x06100D,   0x2ECC71,   0x1E9E5A,   0xFFFFFF,  0xFF000000, 6 },
    { "Blue",            0x2E72BA,   0x1C4C88,   0xFFFFFF,  0x3F86D0,   0x2560A3,   0xFFFFFF,  0xF3F8FF,   0x0B2545,  0x4F8FD6,   0x2F6DB5,   0xFFFFFF,  0x143760,   0xFFD166,   0x2F6DB5,   0xFFFFFF,  0xFF808080, 4 },
    { "Modern",          0xF5F5F5,   0xF5F5F5,   0x212121,  0xFFFFFF,   0xFFFFFF,   0x212121,  0xFFFFFF,   0x212121,  0xFFFFFF,   0xFFFFFF,   0x212121,  0xCCCCCC,   0x0078D4,   0x0078D4,   0xFFFFFF,  0xFF708090, 2 },
    { "Modern Dark",     0x202020,   0x202020,   0xF0F0F0,  0x2B2B2B,   0x2B2B2B,   0xF0F0F0,  0x2B2B2B,   0xF0F0F0,  0x383838,   0x383838,   0xF0F0F0,  0x4A4A4A,   0x4CC2FF,   0x0E639C,   0xFFFFFF,  0xFF4169E1, 2 },
    { "GoldenGraphite",  0x3C3C3F,   0x28282B,   0xEDE6D2,  0x48474A,   0x303032,   0xF1E3B6,  0x1E1E20,   0xEDE6D2,  0x6A604E,   0x443D31,   0xF7E7B5,  0x121213,   0xD4AF37,   0xB8962E,   0x1E1E20,  0xFFBC8F8F, 4 },
    { "iOS",             0xF2F2F7,   0xF2F2F7,   0x000000,  0xF9F9F9,   0xF2F2F7,   0x000000,  0xFFFFFF,   0x000000,  0xFFFFFF,   0xFFFFFF,   0x007AFF,  0xC7C7CC,   0x007AFF,   0x007AFF,   0xFFFFFF,  0xFFFA8072, 9 },
    { "iOSNative",       0xEFEFF4,   0xE5E5EA,   0x000000,  0xF7F7F7,   0xE9E9EE,   0x000000,  0xFFFFFF,   0x000000,  0xFDFDFD,   0xECECF1,   0x0A60FF,  0xB9B9BF,   0x007AFF,   0xD1E5FF,   0x000000,  0xFF8A2BE2, 6 },
    { "Jet",             0x1E1E1E,   0x000000,   0xE8E8E8,  0x2A2A2A,   0x050505,   0xE8E8E8,  0x0D0D0D,   0xE8E8E8,  0x555555,   0x0F0F0F,   0xFFFFFF,  0x000000,   0x00B4FF,   0x0078B4,   0xFFFFFF,  0xFFF0FBFF, 5 },
    { "Light",           0xF0F0F0,   0xF0F0F0,   0x000000,  0xF7F7F7,   0xE8E8E8,   0x000000,  0xFFFFFF,   0x000000,  0xFDFDFD,   0xE3E3E3,   0x000000,  0xADADAD,   0x0078D7,   0x0078D7,   0xFFFFFF,  0xFF000000, 3 },
    { "Mac",             0xEDEDED,   0xD6D6D6,   0x000000,  0xE8E8E8,   0xC8C8C8,   0x000000,  0xFFFFFF,   0x000000,  0xFFFFFF,   0xD4D4D4,   0x000000,  0x9A9A9A,   0x3879D9,   0x3879D9,   0xFFFFFF,  0xFF000000, 6 },
    { "MacBlue",         0xE9EFF6,   0xD3DEEA,   0x0B1F33,  0xEEF3F9,   0xC9D7E6,   0x0B1F33,  0xFFFFFF,   0x000000,  0xCFE6FD,   0x6FA8EA,   0x06223F,  0x3A6EA8,   0x2A6FC9,   0x2A6FC9,   0xFFFFFF,  0xFF000000, 10 },
    { "Radiant",         0xFFFDF4,   0xFFE5B8,   0x3A2A00,  0xFFF3D6,   0xFFD58A,   0x3A2A00,  0xFFFFFF,   0x3A2A00,  0xFFE38F,   0xFFAE42,   0x3A2200,  0xD98F2B,   0xFF8C00,   0xFFB347,   0x2A1A00,  0xFF000000, 8 },
    { "RubyGraphite",    0x3B3B3F,   0x28282C,   0xECECEC,  0x47474C,   0x2F2F33,   0xECECEC,  0x1E1E21,   0xECECEC,  0xA32638,   0x6B1421,   0xFFFFFF,  0x111113,   0xE0334B,   0xB0182C,   0xFFFFFF,  0xFFF0FBFF, 4 },
    { "Sterling",        0xE6E8EB,   0xC5CAD0,   0x1F2328,  0xF2F3F5,   0xC2C7CD,   0x1F2328,  0xFAFBFC,   0x1F2328,  0xF8F9FA,   0xB9BFC6,   0x1F2328,  0x89909A,   0x5F6B78,   0x6E7B89,   0xFFFFFF,  0xFF808080, 3 },
    { "Vapor",           0xFBE3F4,   0xD8E3FF,   0x3B2452,  0xFFEAF7,   0xE6D9FF,   0x3B2452,  0xFFFAFE,   0x3B2452,  0xFFD6EE,   0xC9B6FF,   0x3B2452,  0xB48BD6,   0x00BFCF,   0xD63AA0,   0xFFFFFF,  0xFF808080, 10 },
    { "Transparent",     0x93B4CF,   0xDCE8F0,   0x0F1E2A,  0x66FFFFFF, 0x26FFFFFF, 0x0F1E2A,  0x5CFFFFFF, 0x0F1E2A,  0xA6FFFFFF, 0x40FFFFFF, 0x0F1E2A,  0x80324B64, 0x2A7FBF,   0xE01F6FAE, 0xFFFFFF,  0xFFF0FBFF, 6 },
    { "SlateGrey",       0x5E6D7C,   0x45525F,   0xF0F4F8,  0x6B7B8B,   0x4D5A67,   0xF0F4F8,  0xEEF2F5,   0x1F2A33,  0x8494A4,   0x5E6D7C,   0xFFFFFF,  0x2E3943,   0xB8D0E6,   0x4F6C88,   0xFFFFFF,  0xFFF0FBFF, 4 },
    { "Purple",          0x4E2D73,   0x331D4F,   0xF3EAFE,  0x5E3A88,   0x3F2562,   0xF3EAFE,  0xF8F3FE,   0x2A1540,  0x9866D2,   0x663A9C,   0xFFFFFF,  0x24133A,   0xD7B4FF,   0x8E5CC8,   0xFFFFFF,  0xFFE6E6FA, 5 },
    { "Green",           0x2F7F35,   0x1E5C23,   0xF1FAF1,  0x3C9443,   0x267030,   0xF1FAF1,  0xF4FBF4,   0x12331A,  0x45A84C,   0x2E8B3A,   0xFFFFFF,  0x16401B,   0xC8F7D0,   0x43A047,   0xFFFFFF,  0xFFF0FFF0, 5 },
    { "Black",           0x000000,   0x000000,   0xFFFFFF,  0x111111,   0x000000,   0xFFFFFF,  0x0A0A0A,   0xFFFFFF,  0x222222,   0x111111,   0xFFFFFF,  0x444444,   0xFFFFFF,   0x3A3A3A,   0xFFFFFF,  0xFF7FFFD4, 0 },
};
// clang-format on

QColor color(quint32 v)
{
    // A value that fits in 24 bits is taken as opaque RGB; anything larger is ARGB with the alpha
    // in the top byte. For example, 0x80324B64 has alpha 0x80, which is 128, about half. A colour
    // whose alpha byte is 0 cannot be written this way, because it would read as opaque.
    return v <= 0xFFFFFF ? QColor::fromRgb(v) : QColor::fromRgba(v);
}

// A colour between a and b; t = 0 gives a. The alpha is a's.
QColor mix(const QColor &a, const QColor &b, double t)
{
    // Interpolates each channel linearly in floating point: mix(black, white, 0.25) gives grey at
    // 0.25 per channel, and t = 1 gives b's RGB. Because a's alpha is kept, callers can shift the
    // hue of a see-through colour without changing how see-through it is.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        a.alphaF());
}

// An opaque stand-in for a see-through colour, seen over the backdrop.
QColor solid(const QColor &c, const QColor &backdrop)
{
    // Composites c over the backdrop by c's own alpha: alpha 1 gives c, alpha 0 gives the
    // backdrop, and alpha 0.5 lands halfway between them.
    QColor out = mix(backdrop, c, c.alphaF());
    // mix kept the backdrop's alpha, so the result is forced to fully opaque here.
    out.setAlpha(255);
    return out;
}

// Writes a colour in a form the style-sheet parser accepts.
QString css(const QColor &c)
{
    // Opaque colours become #rrggbb.
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    // See-through colours become rgba with the alpha as a whole percentage: alpha 128 is 128/255 ≈
    // 0.502, which is written as 50%.
    return QStringLiteral("rgba(%1, %2, %3, %4%)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(qRound(c.alphaF() * 100));
}

QString lighter(const QColor &c, int factor)
{
    // The factor is a percentage, so 108 gives a shade about 8% brighter.
    QColor out = c.lighter(factor);
    // Restores the input's alpha, so a see-through button also gets see-through hover shades.
    out.setAlpha(c.alpha());
    return css(out);
}

// A style sheet that draws its own check boxes must also draw the marks in
// them: small pictures in the style's text colour, made once per run.
QString markFile(const QString &kind, const QColor &ink)
{
    // One temporary folder serves the whole run and is made on first use; QTemporaryDir removes
    // it, with the pictures, when it is destroyed at exit.
    static QTemporaryDir folder;
    // The file name joins the kind with the ink's RGB hex without the '#', such as check plus
    // 1e2a36. The ink's alpha is not part of the name.
    const QString path = folder.filePath(kind + ink.name(QColor::HexRgb).mid(1) + QStringLiteral(".png"));
    // Each picture is drawn only once; later sheets that need the same kind and ink reuse the
    // file.
    if (QFileInfo::exists(path))
        return path;
    // 28 by 28 pixels at a device pixel ratio of 2 is 14 by 14 logical pixels, the size the sheet
    // gives indicators. The coordinates below are in those logical units.
    QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Starts fully transparent, so only the mark shows over the indicator's own background.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tick made of two strokes inside the 14-unit box.
    if (kind == QLatin1String("check")) {
        QPainterPath tick;
        tick.moveTo(3, 7.5);
        tick.lineTo(6, 10.5);
        tick.lineTo(11, 3.5);
        painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    } else if (kind == QLatin1String("up") || kind == QLatin1String("down")) {
        const bool up = kind == QLatin1String("up");
        QPainterPath arrow;
        arrow.moveTo(3.5, up ? 9 : 5);
        arrow.lineTo(7, up ? 5 : 9);
        arrow.lineTo(10.5, up ? 9 : 5);
        painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);
    } else if (kind == QLatin1String("dash")) {
        painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(3.5, 7), QPointF(10.5, 7));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(7, 7), 3.2, 3.2);
    }
    painter.end();
    image.save(path);
    return path;
}

// One sheet for every window, filled in with a theme's colours. A style sheet
// stops palettes from reaching the controls, so every colour is set here; a
// control's own colour (the message box's) is given back after a restyle.
const char *const kSheet = R"css(
QWidget { color: @windowText; }
*[tovalenWindow="true"], QDialog {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @windowTop, stop:1 @windowBottom);
}
QLabel, QCheckBox, QRadioButton { background: transparent; }
QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: @windowDisabledText; }
TabToolBar, QToolBar, *[toolBar="true"] {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @barTop, stop:1 @barBottom);
    border: none;
    border-bottom: 1px solid @border;
}
TabToolBar QLabel, *[toolBar="true"] QLabel { color: @barText; }
QStatusBar {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @barTop, stop:1 @barBottom);
    border-top: 1px solid @border;
}
QStatusBar QLabel { color: @barText; padding: 0 4px; }
QToolTip { background: @solidBase; color: @text; border: 1px solid @border; padding: 2px; }
QCheckBox::indicator, QAbstractItemView::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    border: 1px solid @indicatorBorder;
    background: @solidBase;
}
QCheckBox::indicator, QAbstractItemView::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: @accent; }
QCheckBox::indicator:checked, QAbstractItemView::indicator:checked { image: url(@checkMark); }
QCheckBox::indicator:indeterminate, QAbstractItemView::indicator:indeterminate { image: url(@dashMark); }
QRadioButton::indicator:checked { image: url(@radioMark); }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: @baseDisabled; }
QAbstractSpinBox { padding-right: 18px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border;
    width: 18px;
    border-left: 1px solid @border;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonTop, stop:1 @buttonBottom);
}
QAbstractSpinBox::up-button { subcontrol-position: top right; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; }
QAbstractSpinBox::up-arrow { image: url(@upMark); width: 10px; height: 10px; }
QAbstractSpinBox::down-arrow { image: url(@downMark); width: 10px; height: 10px; }
QScrollBar { background: @scrollTrack; border: none; }
QScrollBar:vertical { width: 12px; }
QScrollBar:horizontal { height: 12px; }
QScrollBar::handle { background: @scrollHandle; border-radius: 4px; margin: 2px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: @accent; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QPushButton, QToolButton {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonTop, stop:1 @buttonBottom);
    color: @buttonText;
    border: 1px solid @border;
    border-radius: @radiuspx;
    padding: 3px 10px;
    min-height: 20px;
}
QPushButton:hover, QToolButton:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonHoverTop, stop:1 @buttonHoverBottom);
    border-color: @accent;
}
QPushButton:pressed, QToolButton:pressed {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonBottom, stop:1 @buttonTop);
}
QPushButton:focus { border-color: @accent; }
QPushButton:disabled, QToolButton:disabled { color: @buttonDisabledText; background: @buttonDisabled; }

QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox,
QListView, QTreeView, QTableView {
    background: @base;
    color: @text;
    border: 1px solid @border;
    border-radius: @smallRadiuspx;
    selection-background-color: @highlight;
    selection-color: @highlightedText;
}
QLineEdit, QAbstractSpinBox, QComboBox { padding: 1px 4px; min-height: 20px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus,
QListView:focus, QTreeView:focus, QTableView:focus { border-color: @accent; }
QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled,
QListView:disabled, QPlainTextEdit:disabled, QTextEdit:disabled {
    background: @baseDisabled;
    color: @textDisabled;
}
QComboBox QAbstractItemView {
    background: @solidBase;
    color: @text;
    border: 1px solid @border;
    selection-background-color: @highlight;
    selection-color: @highlightedText;
}
QListView::item:hover, QTreeView::item:hover { background: @itemHover; }
QListView::item:selected, QTreeView::item:selected, QTableView::item:selected {
    background: @highlight;
    color: @highlightedText;
}
QTableView { gridline-color: @border; }
QHeaderView::section {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonTop, stop:1 @buttonBottom);
    color: @buttonText;
    border: none;
    border-right: 1px solid @border;
    border-bottom: 1px solid @border;
    padding: 3px 6px;
}
QTableCornerButton::section { background: @buttonBottom; border: 1px solid @border; }

QTabWidget::pane { border: none; border-bottom: 1px solid @border; }
QTabBar::tab {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 @buttonTop, stop:1 @buttonBottom);
    color: @buttonText;
    border: 1px solid @border;
    padding: 3px 14px;
    margin-right: 1px;
}
QTabBar::tab:bottom { border-top: none; border-bottom-left-radius: @radiuspx; border-bottom-right-radius: @radiuspx; }
QTabBar::tab:top { border-bottom: none; border-top-left-radius: @radiuspx; border-top-right-radius: @radiuspx; }
QTabBar::tab:hover { background: @buttonHoverTop; }
QTabBar::tab:selected { background: @solidBase; color: @text; }
QTabBar::tab:bottom:selected { border-bottom: 3px solid @accent; }
QTabBar::tab:top:selected { border-top: 3px solid @accent; }

QGroupBox {
    border: 1px solid @border;
    border-radius: @radiuspx;
    margin-top: 9px;
    padding-top: 6px;
}
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: @windowText; }
QSplitter::handle { background: @border; }
QSplitter::handle:horizontal { width: 3px; }
QSplitter::handle:vertical { height: 3px; }
QMenu { background: @solidBase; color: @text; border: 1px solid @border; }
QMenu::item:selected { background: @highlight; color: @highlightedText; }
QProgressBar {
    background: @base;
    color: @text;
    border: 1px solid @border;
    border-radius: @smallRadiuspx;
    text-align: center;
}
QProgressBar::chunk { background: @accent; }
)css";

// Builds one theme's sheet by replacing every @name in kSheet with a colour, a number or a picture
// path for that theme.
QString buildSheet(const Theme &t)
{
    const QColor windowBottom = color(t.windowBottom);
    const QColor base = color(t.base);
    // An opaque base for places that need a solid fill. It is also the reference that the hover,
    // disabled-text, scroll-bar and indicator-border colours are blended from.
    const QColor solidBase = solid(base, windowBottom);
    const QColor buttonTop = color(t.buttonTop);
    const QColor buttonBottom = color(t.buttonBottom);
    const QColor buttonText = color(t.buttonText);
    const QColor highlight = color(t.highlight);

    // A disabled button sits halfway from its lower colour toward the window colour, keeping the
    // button's own see-through level.
    QColor buttonDisabled = mix(buttonBottom, windowBottom, 0.5);
    buttonDisabled.setAlpha(buttonBottom.alpha());
    // List hover is 18% of the way from the solid base toward the highlight as it shows over that
    // base, giving a faint tint of the selection colour.
    QColor itemHover = mix(solidBase, solid(highlight, solidBase), 0.18);

    // A name that begins a longer one ("@text", "@textDisabled") comes after it.
    const QList<std::pair<QString, QString>> values {
        { QStringLiteral("@buttonHoverBottom"), lighter(buttonBottom, 108) },
        { QStringLiteral("@buttonDisabledText"),
            css(mix(buttonText, solid(buttonBottom, windowBottom), 0.55)) },
        { QStringLiteral("@buttonHoverTop"), lighter(buttonTop, 106) },
        { QStringLiteral("@buttonDisabled"), css(buttonDisabled) },
        { QStringLiteral("@highlightedText"), css(color(t.highlightedText)) },
        { QStringLiteral("@buttonBottom"), css(buttonBottom) },
        { QStringLiteral("@windowBottom"), css(windowBottom) },
        { QStringLiteral("@baseDisabled"), css(mix(base, windowBottom, 0.45)) },
        { QStringLiteral("@windowDisabledText"), css(mix(color(t.windowText), windowBottom, 0.5)) },
        { QStringLiteral("@textDisabled"), css(mix(color(t.text), solidBase, 0.5)) },
        { QStringLiteral("@scrollHandle"), css(mix(solidBase, color(t.text), 0.35)) },
        { QStringLiteral("@scrollTrack"), css(mix(solidBase, color(t.text), 0.06)) },
        { QStringLiteral("@indicatorBorder"), css(mix(solidBase, color(t.text), 0.55)) },
        { QStringLiteral("@checkMark"), markFile(QStringLiteral("check"), color(t.text)) },
        { QStringLiteral("@dashMark"), markFile(QStringLiteral("dash"), color(t.text)) },
        { QStringLiteral("@radioMark"), markFile(QStringLiteral("radio"), color(t.text)) },
        { QStringLiteral("@upMark"), markFile(QStringLiteral("up"), buttonText) },
        { QStringLiteral("@downMark"), markFile(QStringLiteral("down"), buttonText) },
        { QStringLiteral("@smallRadius"), QString::number(qMin(t.radius, 4)) },
        { QStringLiteral("@buttonText"), css(buttonText) },
        { QStringLiteral("@windowText"), css(color(t.windowText)) },
        { QStringLiteral("@buttonTop"), css(buttonTop) },
        { QStringLiteral("@windowTop"), css(color(t.windowTop)) },
        { QStringLiteral("@highlight"), css(highlight) },
        { QStringLiteral("@solidBase"), css(solidBase) },
        { QStringLiteral("@itemHover"), css(itemHover) },
        { QStringLiteral("@barBottom"), css(color(t.barBottom)) },
        { QStringLiteral("@barText"), css(color(t.barText)) },
        { QStringLiteral("@barTop"), css(color(t.barTop)) },
        { QStringLiteral("@border"), css(color(t.border)) },
        { QStringLiteral("@accent"), css(color(t.accent)) },
        { QStringLiteral("@radius"), QString::number(t.radius) },
        { QStringLiteral("@base"), css(base) },
        { QStringLiteral("@text"), css(color(t.text)) },
    };
    // Each key is replaced everywhere in the sheet, in list order, which is why a key that begins
    // a longer one is listed after it. In the sheet, @radius and @smallRadius are followed by px,
    // so the number and the unit join up. For example, Diamond's radius of 10 gives buttons 10px
    // but gives edits qMin(10, 4), which is 4px.
    QString sheet = QString::fromLatin1(kSheet);
    for (const auto &[key, value] : values)
        sheet.replace(key, value);
    return sheet;
}

} // namespace

// Valid indexes run from 0 to Count - 1, one per row of kThemes.
bool isValid(int index)
{
    return index >= 0 && index < Count;
}

QStringList names()
{
    // Names come in table order, so a name's position is the index that styleSheet and palette
    // take.
    QStringList out;
    for (const Theme &t : kThemes)
        out << QString::fromLatin1(t.name);
    return out;
}

QString styleSheet(int index)
{
    // An out-of-range index yields an empty sheet, which gives a widget Qt's default look.
    if (!isValid(index))
        return {};
    // Built once per style; switching back and forth costs nothing.
    static QHash<int, QString> cache;
    // Keyed by index and never emptied; the mark pictures that the cached sheets name stay on disk
    // for as long as the temporary folder lives.
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.insert(index, buildSheet(kThemes[index]));
    return *it;
}

// Builds the palette that the base style draws with from the same theme, making see-through theme
// colours opaque first.
QPalette palette(int index)
{
    if (!isValid(index))
        return {};
    const Theme &t = kThemes[index];
    // The lower gradient end, the same backdrop the sheet flattens see-through colours onto.
    const QColor window = color(t.windowBottom);
    const QColor base = solid(color(t.base), window);
    const QColor text = color(t.text);
    const QColor windowText = color(t.windowText);
    const QColor button = solid(color(t.buttonBottom), window);
    const QColor buttonText = color(t.buttonText);
    // Flattened over the already solid base, because selections appear on it.
    const QColor highlight = solid(color(t.highlight), base);

    // QPalette's nine-brush constructor takes window text, button, light, dark, mid, text, bright
    // text, base and window. Light, dark and mid are shades of the button: 130% lighter, 160%
    // darker and 120% darker. The first argument is buttonText, but WindowText gets its own colour
    // just below.
    QPalette p(buttonText, button, button.lighter(130), button.darker(160), button.darker(120), text,
        text.lighter(), base, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, buttonText);
    // Alternate rows are 5% of the way from base toward text.
    p.setColor(QPalette::AlternateBase, mix(base, text, 0.05));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, color(t.highlightedText));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    // Placeholder text is halfway between the text and the base.
    p.setColor(QPalette::PlaceholderText, mix(text, base, 0.5));
    p.setColor(QPalette::Link, color(t.accent));
    // Each disabled text role blends its colour halfway toward the background it sits on; the
    // other disabled roles are left as the constructor set them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, mix(windowText, window, 0.5));
    p.setColor(QPalette::Disabled, QPalette::Text, mix(text, base, 0.5));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mix(buttonText, button, 0.5));
    return p;
}

// Returns the table's value unchanged, alpha byte included.
std::optional<quint32> gridTextColor(int index)
{
    if (!isValid(index))
        return std::nullopt;
    return kThemes[index].gridText;
}

std::optional<QColor> readableGridTextColor(int index)
{
    const std::optional<quint32> grid = gridTextColor(index);
    if (!grid)
        return std::nullopt;
    // Several styles name a colour that vanishes on their own light list (white on white); the list then
    // keeps the style's text colour, which reads.
    const QColor text = QColor::fromRgb(*grid);
    // The alpha byte was dropped when the colour was read, and the check is made against the
    // palette's opaque Base. For example, Air's entry is white and its base is white, a ratio of
    // 1, so Air gets nothing.
    if (contrastRatio(text, palette(index).color(QPalette::Base)) < 4.5)
        return std::nullopt;
    return text;
}

// Symmetric in its arguments, ranging from 1 for equal luminance to 21 for black against white,
// which is (1 + 0.05) / (0 + 0.05).
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Turns an sRGB channel in 0..1 into linear light: a straight scale at or below 0.03928,
        // and a power curve above it.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // Weights the linear channels by how bright each looks, green most and blue least. Alpha
        // is ignored, which is why both colours should be opaque.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The 0.05 added to both sides keeps the ratio finite when one colour is pure black.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // The lighter value is divided by the darker, so the result is never below 1.
    return std::max(la, lb) / std::min(la, lb);
}

} // namespace Styles
