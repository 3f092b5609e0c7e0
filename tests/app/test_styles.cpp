/*
 * Checks the thirty styles in two ways: directly, through the Styles tables of names, sheets,
 * palettes and grid colours, and through running windows, whose applied style, palette and painted
 * pixels are grabbed and measured. Legibility is judged with luminance and contrast, which turn
 * two colours into a contrast ratio. Several tests plant a style index in a new Options table
 * before the start, and that stored index is what the start applies. The pixel tests grab widget
 * images and compare colours, so each one shows the window first.
 */
#include "app/ProgramWindows.h"
#include "cloud/ui/CloudController.h"
#include "cloud/ui/CloudPage.h"
#include "files/ui/PhotoWindow.h"
#include "help/ui/HelpWindow.h"
#include "lan/PeerLink.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "mail/MailReader.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "mail/ui/MailSetupWindow.h"
#include "options/ui/OptionsWindow.h"
#include "styles/Styles.h"
#include "styles/ui/StyleApply.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QPlainTextEdit>
#include <QtTest>
#include <QtWidgets>

// The thirty styles: the themes themselves, and who wears which.
class TestStyles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void themesAreCompleteAndLegible();
    void themesHaveTheirNamesCharacter_data();
    void themesHaveTheirNamesCharacter();
    void setStyleIgnoresIndexesOutOfRange();
    void messageBoxPaintsItsColour_data();
    void messageBoxPaintsItsColour();
    void unchosenColourReadsOnEveryStyle_data();
    void unchosenColourReadsOnEveryStyle();
    void storedIndexOutOfRangeKeepsTheDefaultLook();
    void secondaryWindowsFollowWhenShown();
    void gridColourIsPaintedWhereItReads_data();
    void gridColourIsPaintedWhereItReads();
    void eMailPanelIsLaidOut();
    void optionsHelpIsUsableBesideOptions();
    void passwordsAndPeerList();
};

namespace {

using Run = AppRun;

// Writes a one-record Options.cds into the current directory holding only StyleIndx, so that the
// next start applies that index.
void storeStyleIndex(int index)
{
    Table t(Layouts::options());
    t.createEmpty(QDir::current().filePath(QStringLiteral("Options.cds")));
    t.append();
    t.setField(QStringLiteral("StyleIndx"), index);
    t.post();
}

// Relative luminance from 0 (black) to 1 (white): each sRGB channel is linearised, then weighted,
// with green weighted most. A mid grey of 0.5 per channel comes out at about 0.214.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

void TestStyles::themesAreCompleteAndLegible()
{
    // The style index is the position in this list, so "Air" is 0, "Dark" is 7, "Blue" is 11,
    // "Transparent" is 25 and "Black" is 29.
    QCOMPARE(Styles::names(),
        QStringList({ "Air", "Amakrits", "AquaGraphite", "Blend", "Copper", "Coral Crystal", "Coral Dark",
            "Dark", "Diamond", "Emerald Crystal", "Emerald Dark", "Blue", "Modern", "Modern Dark",
            "GoldenGraphite", "iOS", "iOSNative", "Jet", "Light", "Mac", "MacBlue", "Radiant", "RubyGraphite",
            "Sterling", "Vapor", "Transparent", "SlateGrey", "Purple", "Green", "Black" }));
    // Collects each sheet; the size check after the loop proves that no two styles share a sheet.
    QSet<QString> sheets;
    for (int i = 0; i < Styles::Count; ++i) {
        const QString name = Styles::names()[i];
        const QString sheet = Styles::styleSheet(i);
        QVERIFY2(!sheet.contains(QLatin1Char('@')), qPrintable(name));
        sheets.insert(sheet);
        // Every kind of control the windows use has its rule.
        for (const char *kind : { "QPushButton", "QLineEdit", "QPlainTextEdit", "QTextEdit", "QComboBox",
                 "QAbstractSpinBox", "QListView", "QTreeView", "QTableView", "QHeaderView", "QTabBar::tab",
                 "QGroupBox", "QStatusBar", "TabToolBar", "QMenu", "QToolTip", "QProgressBar", "QSplitter",
                 "QCheckBox", "QDialog" })
            QVERIFY2(sheet.contains(QLatin1String(kind)), qPrintable(name + QStringLiteral(": ") + kind));

        // Text reads well on what it is drawn on.
        const QPalette p = Styles::palette(i);
        // Body text on its base and window text on the window need 4.5. Button text and
        // highlighted text need only 3.0.
        QVERIFY2(contrast(p.color(QPalette::Text), p.color(QPalette::Base)) >= 4.5, qPrintable(name));
        QVERIFY2(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= 4.5, qPrintable(name));
        QVERIFY2(contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)) >= 3.0, qPrintable(name));
        QVERIFY2(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)) >= 3.0,
            qPrintable(name));
    }
    QCOMPARE(sheets.size(), Styles::Count);
    // Indexes outside 0..29 give an empty sheet rather than a neighbour's.
    for (int outside : { -1, 30, 1000 })
        QVERIFY(Styles::styleSheet(outside).isEmpty());
}

void TestStyles::themesHaveTheirNamesCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    // Seven styles are in neither list (AquaGraphite, Blue, MacBlue, Transparent, SlateGrey,
    // Purple, Green) and are not checked for character.
    for (const char *dark : { "Amakrits", "Blend", "Copper", "Coral Dark", "Dark", "Emerald Dark",
             "Modern Dark", "GoldenGraphite", "Jet", "RubyGraphite", "Black" })
        QTest::newRow(dark) << QString::fromLatin1(dark) << true;
    for (const char *light : { "Air", "Coral Crystal", "Diamond", "Emerald Crystal", "Modern", "iOS",
             "iOSNative", "Light", "Mac", "Radiant", "Sterling", "Vapor" })
        QTest::newRow(light) << QString::fromLatin1(light) << false;
}

void TestStyles::themesHaveTheirNamesCharacter()
{
    QFETCH(QString, name);
    QFETCH(bool, dark);
    const int index = int(Styles::names().indexOf(name));
    const QColor window = Styles::palette(index).color(QPalette::Window);
    // Dark styles must have a window luminance below 0.1 and light ones above 0.5, which leaves a
    // wide band that neither kind may fall in.
    if (dark)
        QVERIFY2(luminance(window) < 0.1, qPrintable(window.name()));
    else
        QVERIFY2(luminance(window) > 0.5, qPrintable(window.name()));
}

void TestStyles::setStyleIgnoresIndexesOutOfRange()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    QCOMPARE(run.main().appliedStyle(), 0); // the stored default, "Air"
    QCOMPARE(run.main().styleSheet(), Styles::styleSheet(0));
    // An out-of-range index leaves the current style in place instead of clearing it.
    for (int outside : { -1, 30, 77 }) {
        run.main().applyStyle(outside);
        QCOMPARE(run.main().appliedStyle(), 0);
        QCOMPARE(run.main().styleSheet(), Styles::styleSheet(0));
    }
    // Sets a chosen message colour before the style change, to show that applyStyle does not
    // overwrite it.
    run.main().state().fontColor = 0xFFFF8000u;
    run.main().applyMessageColor();
    run.main().applyStyle(29);
    QCOMPARE(run.main().appliedStyle(), 29);
    QCOMPARE(run.main().styleSheet(), Styles::styleSheet(29));
    // The style sets every text colour, yet the message box keeps the user's.
    QCOMPARE(findControl<QPlainTextEdit>(run.main(), "chatSharePage", "messageView")
                 ->palette()
                 .color(QPalette::Text),
        QColor::fromRgba(0xFFFF8000u));
    QCOMPARE(findControl<QPlainTextEdit>(run.main(), "chatSharePage", "composeEdit")
                 ->palette()
                 .color(QPalette::Text),
        Styles::palette(29).color(QPalette::Text));
    // applyStyle changes the look only; the index in the state stays at the stored 0.
    QCOMPARE(run.main().state().styleIndex, 0);
}

void TestStyles::messageBoxPaintsItsColour_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<quint32>("colour");
    // Pairs of style index and message colour, spanning light, dark and translucent styles.
    QTest::newRow("Air, teal") << 0 << 0xFF008080u;
    QTest::newRow("Air, orange") << 0 << 0xFFFF8000u;
    QTest::newRow("Dark, pale cyan") << 7 << 0xFF40E0E0u;
    QTest::newRow("Blue, orange") << 11 << 0xFFFF8000u;
    QTest::newRow("Transparent, purple") << 25 << 0xFF8000FFu;
    QTest::newRow("Black, orange") << 29 << 0xFFFF8000u;
}

void TestStyles::messageBoxPaintsItsColour()
{
    // What counts is the colour on the screen, not the one kept in the palette.
    QFETCH(int, style);
    QFETCH(quint32, colour);
    TempProgramFolder folder;
    Run run;
    run.show();
    MainWindow &w = run.main();
    w.state().fontColor = colour;
    w.applyMessageFont();
    w.applyStyle(style);
    QPlainTextEdit *memo = findControl<QPlainTextEdit>(w, "chatSharePage", "messageView");
    // Full blocks: their inner pixels are the pen's colour exactly.
    memo->setPlainText(QString(6, QChar(0x2588)));
    // Counts pixels that exactly match the chosen colour, ignoring alpha. The six blocks must give
    // more than 50 of them, so a faint or blended rendering fails.
    const QImage painted = memo->grab().toImage();
    int hits = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.pixelColor(x, y).rgb() == QColor::fromRgba(colour).rgb())
                ++hits;
        }
    }
    QVERIFY2(hits > 50, qPrintable(QStringLiteral("%1 pixels of the chosen colour").arg(hits)));
    // Changing the colour later shows too.
    w.state().fontColor = 0xFF102030u;
    w.applyMessageColor();
    const QImage again = memo->grab().toImage();
    bool found = false;
    // Stops at the first pixel that matches the new colour; one is enough to show the change was
    // painted.
    for (int y = 0; y < again.height() && !found; ++y) {
        for (int x = 0; x < again.width() && !found; ++x)
            found = again.pixelColor(x, y).rgb() == QColor(0x10, 0x20, 0x30).rgb();
    }
    QVERIFY(found);
}

void TestStyles::unchosenColourReadsOnEveryStyle_data()
{
    QTest::addColumn<int>("style");
    // The extra row passes -1, the out-of-range index, to applyStyle.
    QTest::newRow("default look") << -1;
    for (int i = 0; i < Styles::Count; ++i)
        QTest::newRow(qPrintable(Styles::names()[i])) << i;
}

void TestStyles::unchosenColourReadsOnEveryStyle()
{
    // Nobody chose a colour: the stock one stays in the settings, and what is painted must read.
    QFETCH(int, style);
    TempProgramFolder folder;
    Run run;
    run.show();
    MainWindow &w = run.main();
    // The start has not changed the stock colour kept in the settings.
    QCOMPARE(w.state().fontColor, AppState().fontColor);
    // As at a start: the font from the settings, then the stored style.
    w.applyMessageFont();
    w.applyStyle(style);
    QPlainTextEdit *memo = findControl<QPlainTextEdit>(w, "chatSharePage", "messageView");
    // Empty, the box's hint shows: paler than text (half its strength), yet plainly there.
    const QRect box(memo->viewport()->mapTo(&w, QPoint(0, 0)), memo->viewport()->size());
    const QImage hint = w.grab(box).toImage();
    // The hint's background is sampled 6 pixels in from the lower-left corner, away from the hint
    // text.
    const QColor hintBackground = hint.pixelColor(6, hint.height() - 6);
    double strongest = 0;
    for (int y = 0; y < hint.height(); ++y)
        for (int x = 0; x < hint.width(); ++x)
            strongest = std::max(strongest, contrast(hint.pixelColor(x, y), hintBackground));
    // The hint must reach a contrast of only 2.5, below the 4.5 required for typed text.
    QVERIFY2(strongest >= 2.5, qPrintable(QString::number(strongest)));
    memo->setPlainText(QString(4, QChar(0x2588)));
    // The whole window: a translucent box shows what is behind it.
    const QImage painted = w.grab().toImage();
    // The middle of the first block is the pen's colour; the box's lower left corner, inside its frame,
    // is its background.
    QTextCursor at(memo->document());
    // Halfway between the cursor positions before and after the first block, at its vertical
    // centre, lies a pixel inside that block.
    const QRect first = memo->cursorRect(at);
    at.movePosition(QTextCursor::NextCharacter);
    const QRect second = memo->cursorRect(at);
    const QPoint inBlock
        = memo->viewport()->mapTo(&w, QPoint((first.x() + second.x()) / 2, first.center().y()));
    const QPoint inBackground = memo->viewport()->mapTo(&w, QPoint(6, memo->viewport()->height() - 6));
    const QColor text = painted.pixelColor(inBlock);
    const QColor background = painted.pixelColor(inBackground);
    QVERIFY2(contrast(text, background) >= 4.5,
        qPrintable(QStringLiteral("%1 on %2: %3")
                       .arg(text.name(), background.name())
                       .arg(contrast(text, background))));

    // A colour the user chose is kept, readable or not, even one a step from the stock one.
    w.state().fontColor = 0xFF00FFFEu;
    w.applyMessageColor();
    // A chosen colour is painted exactly as given, with no contrast correction.
    QCOMPARE(w.grab().toImage().pixelColor(inBlock).rgb(), QColor::fromRgba(0xFF00FFFEu).rgb());
    // Back to the stock colour: readable again.
    w.state().fontColor = AppState().fontColor;
    w.applyMessageColor();
    const QImage again = w.grab().toImage();
    QVERIFY(contrast(again.pixelColor(inBlock), again.pixelColor(inBackground)) >= 4.5);
}

void TestStyles::storedIndexOutOfRangeKeepsTheDefaultLook()
{
    TempProgramFolder folder;
    // 45 is outside 0..29. Unlike applyStyle at run time, a stored out-of-range index gives no
    // style at all (-1) and an empty sheet.
    storeStyleIndex(45);
    Run run;
    run.show();
    QCOMPARE(run.main().appliedStyle(), -1);
    QVERIFY(run.main().styleSheet().isEmpty());
    // The others follow the main window's look.
    run.app->helpWindow->show();
    // The Help window copies that: it is also at -1 with an empty sheet.
    QCOMPARE(appliedStyle(run.app->helpWindow.get()), -1);
    QVERIFY(run.app->helpWindow->styleSheet().isEmpty());
}

void TestStyles::secondaryWindowsFollowWhenShown()
{
    TempProgramFolder folder;
    storeStyleIndex(7);
    Run run;
    run.show();
    QCOMPARE(run.main().appliedStyle(), 7);
    // These four windows take the main window's style at the moment they are shown.
    QList<QWidget *> followers { run.app->helpWindow.get(), run.app->optionsWindow.get(),
        run.app->mailSetupWindow.get(), run.app->contactsWindow.get() };
    for (QWidget *w : followers) {
        w->show();
        QCOMPARE(appliedStyle(w), 7);
    }
    // The Photo window wears "Air" whatever the main window wears.
    run.app->photoWindow->show();
    QCOMPARE(appliedStyle(run.app->photoWindow.get()), 0);

    // Open windows keep their style until they are shown again.
    run.main().applyStyle(21);
    for (QWidget *w : followers)
        QCOMPARE(appliedStyle(w), 7);
    for (QWidget *w : followers) {
        w->hide();
        w->show();
        QCOMPARE(appliedStyle(w), 21);
    }
    run.app->photoWindow->hide();
    run.app->photoWindow->show();
    // The Photo window stays on 0 across a hide and show as well.
    QCOMPARE(appliedStyle(run.app->photoWindow.get()), 0);
    for (QWidget *w : followers)
        w->hide();
}

void TestStyles::gridColourIsPaintedWhereItReads_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("gridColourShows");
    // iOSNative names blue violet for its white list: it shows. Air names white for its white list: the
    // list keeps Air's own dark text. Dark names aquamarine for its dark list: it shows.
    QTest::newRow("iOSNative") << 16 << true;
    QTest::newRow("Air") << 0 << false;
    QTest::newRow("Dark") << 7 << true;
}

void TestStyles::gridColourIsPaintedWhereItReads()
{
    QFETCH(int, style);
    QFETCH(bool, gridColourShows);
    TempProgramFolder folder;
    storeStyleIndex(style);
    Run run;
    run.show();
    // A preview of another style does not change it: the stored index decides.
    run.main().applyStyle(5);
    run.main().tabs->setCurrentIndex(Shell::EMailTab);
    auto *messages = findControl<QTableView>(run.main(), "mailPage", "messageList");
    QTRY_VERIFY_WITH_TIMEOUT(messages->isVisible(), 10000);
    // One message row is added to the reader's model; the W's in the third column give the cell
    // plenty of ink to sample.
    run.main().mailTab().reader().messages.addRow(
        QStringLiteral("14 Dec 2026 09:30:00"), QStringLiteral("ann@example.org"), QStringLiteral("WWWWWWWW"));
    QTRY_COMPARE_WITH_TIMEOUT(messages->model()->rowCount(), 1, 10000);
    // With no selection and no current index, the cell is painted in its plain colours rather than
    // highlighted.
    messages->clearSelection();
    messages->setCurrentIndex({});
    const QRect cell = messages->visualRect(messages->model()->index(0, 2));
    const QImage line = messages->viewport()->grab(cell).toImage();
    // The cell's background is sampled at (1,1), near its top-left corner.
    const QColor background = line.pixelColor(1, 1);
    // The darkest or lightest ink in the cell, whichever stands out most from its background.
    QColor ink = background;
    for (int y = 0; y < line.height(); ++y)
        for (int x = 0; x < line.width(); ++x)
            if (contrast(line.pixelColor(x, y), background) > contrast(ink, background))
                ink = line.pixelColor(x, y);
    QVERIFY2(contrast(ink, background) >= 4.5, qPrintable(ink.name() + QLatin1Char(' ') + background.name()));
    const QColor grid = QColor::fromRgb(*Styles::gridTextColor(style));
    const auto near = [](const QColor &a, const QColor &b) {
        // Colours count as near when the red, green and blue differences add up to less than 40;
        // for example, differences of 10, 10 and 19 give 39 and count.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    // The grid colour must show exactly in the rows marked true; Air's row expects the darkest ink
    // not to match.
    QVERIFY2(near(ink, grid) == gridColourShows, qPrintable(ink.name() + QLatin1Char(' ') + grid.name()));
}

void TestStyles::eMailPanelIsLaidOut()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    run.main().tabs->setCurrentIndex(Shell::EMailTab);
    // The layout rules below must hold at each of these sizes, after pending events have been
    // processed so the layout has run.
    for (const QSize &size : { QSize(896, 561), QSize(1200, 800), QSize(700, 400), QSize(420, 330) }) {
        run.main().resize(size);
        QCoreApplication::processEvents();
        const EMailPage *page = &run.main().mailTab().page();
        const QWidget *panel = control<QWidget>(page, "composePanel");
        const QLineEdit *from = control<QLineEdit>(page, "fromEdit");
        const QLineEdit *zipPath = control<QLineEdit>(page, "zipPathEdit");
        const int W = panel->width();
        // The fields end 7 short of the panel's right edge, after a label column as wide as its labels.
        QCOMPARE(from->x() + from->width(), W - 7);
        QCOMPARE(control<QLineEdit>(page, "toEdit")->width(), from->width());
        // The message box takes the panel's height minus 300, but never less than
        // kMinMessageHeight. For example, a panel 520 high gives 220 when that is above the
        // minimum.
        QCOMPARE(control<QPlainTextEdit>(page, "messageEdit")->height(),
            qMax(kMinMessageHeight, panel->height() - 300));
        // The zip label sits 15 pixels above the zip path field, and the zip check box starts 1
        // pixel below the field's bottom edge.
        QCOMPARE(control<QLabel>(page, "zipPathLabel")->y(), zipPath->y() - 15);
        QCOMPARE(control<QCheckBox>(page, "zipCheck")->y(), zipPath->y() + zipPath->height() + 1);
    }
    // Labels and buttons of the panel carry the program's texts.
    QCOMPARE(control<QLabel>(&run.main().mailTab().page(), "attachmentsLabel")->text(),
        QStringLiteral("Attachments:"));
    QCOMPARE(control<QLabel>(&run.main().mailTab().page(), "zipPathLabel")->text(),
        QStringLiteral("Zip File Attachment:"));
    QCOMPARE(control<QCheckBox>(&run.main().mailTab().page(), "zipCheck")->text(),
        QStringLiteral("Zip Files on List in Zip File Above:"));
    // Adding an attachment starts disabled.
    QVERIFY(!control<QPushButton>(&run.main().mailTab().page(), "addAttachmentButton")->isEnabled());
}

void TestStyles::optionsHelpIsUsableBesideOptions()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    run.main().tabs->setCurrentIndex(Shell::CloudTab);
    // The click goes to the EMail page's Options button while the Cloud tab is current.
    QTest::mouseClick(control<QPushButton>(&run.main().mailTab().page(), "optionsButton"),
        Qt::LeftButton); // any tab's Options button
    OptionsWindow *options = run.app->optionsWindow.get();
    QVERIFY(options->isVisible());
    QTest::mouseClick(options->helpButton, Qt::LeftButton);
    HelpWindow *help = run.app->helpWindow.get();
    QVERIFY(help->isVisible());
    // Help opened from Options starts at page 7, and Next moves it to page 2, so clicks reach Help
    // while Options is modal.
    QCOMPARE(help->controller().page(), 7);
    // Options is open modally, yet the Help window takes clicks.
    QTest::mouseClick(help->nextButton, Qt::LeftButton);
    QCOMPARE(help->controller().page(), 2);
    help->close();
    options->close();
    // Asked for from the main window again, it stands on its own.
    QTest::mouseClick(control<QPushButton>(&run.main().cloudTab().page(), "helpButton"), Qt::LeftButton);
    // Asked for from the cloud page, Help opens at page 5 and has no transient parent, so it is no
    // longer tied to Options.
    QCOMPARE(help->controller().page(), 5);
    QVERIFY(!help->windowHandle()->transientParent());
}

void TestStyles::passwordsAndPeerList()
{
    TempProgramFolder folder;
    Run run;
    // Scrambling and unscrambling must give these fixed texts in both directions, so a stored
    // password from one run reads back in another.
    QCOMPARE(run.main().mailTab().scrambler().scramble(QStringLiteral("Secret-42!")),
        QStringLiteral("ZL^uLUn0$5"));
    QCOMPARE(run.main().mailTab().scrambler().unscramble(QStringLiteral("ZL^uLUn0$5")),
        QStringLiteral("Secret-42!"));
    // The Options window's peer list shows the very model the chat/share side uses, compared by
    // pointer.
    QCOMPARE(run.app->optionsWindow->peerList->model(), run.main().chatShare().peerModel());
}

QTEST_MAIN(TestStyles)
#include "test_styles.moc"
