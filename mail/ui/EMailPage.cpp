#include "mail/ui/EMailPage.h"

#include "common/ui/TabToolBar.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

namespace {

// The designed places; the layout rule moves them down and widens them.
constexpr int kLabelX = 4;
constexpr int kLabelWidth = 100;
constexpr int kFieldX = 108;
constexpr int kEditHeight = 24;
constexpr int kDesignWidth = 560;
constexpr int kDesignFieldWidth = kDesignWidth - 115;

QLabel *fieldLabel(const QString &text, int y, QWidget *parent, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(kLabelX, y, kLabelWidth, kEditHeight + 4);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QLineEdit *fieldEdit(const QString &name, const QString &accessible, int y, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setAccessibleDescription(name);
    edit->setGeometry(kFieldX, y, kDesignFieldWidth, kEditHeight);
    return edit;
}

QPushButton *smallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleDescription(name);
    b->setEnabled(false);
    return b;
}

} // namespace

EMailPage::EMailPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabItem6"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ToolBar6 = new TabToolBar(this);
    ToolBar6->setObjectName(QStringLiteral("ToolBar6"));
    TOptnBtn5 = TabToolBar::button(
        QStringLiteral("TOptnBtn5"), QStringLiteral("Options"), QStringLiteral("Set Options"), ToolBar6);
    HelpBtn5 = TabToolBar::button(
        QStringLiteral("HelpBtn5"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), ToolBar6);
    ToolBar6->addRight(TOptnBtn5);
    ToolBar6->addRight(HelpBtn5);
    column->addWidget(ToolBar6);

    // Placed by hand: the main window's layout rule gives the panel's
    // controls their vertical places and widths from the panel's size.
    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Edit15 = fieldEdit(QStringLiteral("Edit15"), QStringLiteral("From"), 6, Panel7);
    Edit18 = fieldEdit(QStringLiteral("Edit18"), QStringLiteral("To"), 34, Panel7);
    Edit16 = fieldEdit(QStringLiteral("Edit16"), QStringLiteral("Cc"), 62, Panel7);
    Edit17 = fieldEdit(QStringLiteral("Edit17"), QStringLiteral("Subject"), 90, Panel7);
    fieldLabel(QStringLiteral("From EMail Address:"), 4, Panel7, Edit15);
    fieldLabel(QStringLiteral("To EMail Address:"), 32, Panel7, Edit18);
    fieldLabel(QStringLiteral("Cc:"), 60, Panel7, Edit16);
    fieldLabel(QStringLiteral("Subject:"), 88, Panel7, Edit17);

    Memo4 = new QPlainTextEdit(Panel7);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setAccessibleName(QStringLiteral("Message text"));
    Memo4->setAccessibleDescription(QStringLiteral("Memo4"));
    Memo4->setGeometry(kFieldX, 120, kDesignFieldWidth, 200);
    QLabel *messages = fieldLabel(QStringLiteral("Messages:"), 120, Panel7, Memo4);
    messages->setAlignment(Qt::AlignRight | Qt::AlignTop);

    ListBox9 = new QListView(Panel7);
    ListBox9->setObjectName(QStringLiteral("ListBox9"));
    ListBox9->setAccessibleName(QStringLiteral("Attachment list"));
    ListBox9->setAccessibleDescription(QStringLiteral("ListBox9"));
    ListBox9->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox9->setGeometry(kFieldX, 322, kDesignFieldWidth, 84);
    Label20 = new QLabel(QStringLiteral("Attachments:"), Panel7);
    Label20->setObjectName(QStringLiteral("Label20"));
    Label20->setGeometry(kLabelX, 322, kLabelWidth, 18);
    Label20->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label20->setBuddy(ListBox9);
    AttachBtn = smallButton(QStringLiteral("AttachBtn"), QStringLiteral("Add"), Panel7);
    AttachBtn->setToolTip(QStringLiteral("Add"));
    AttachBtn->setGeometry(kLabelX + 28, 342, 72, kEditHeight);
    SaveAttBtn = smallButton(QStringLiteral("SaveAttBtn"), QStringLiteral("Save"), Panel7);
    SaveAttBtn->setGeometry(kLabelX, 368, 50, kEditHeight);
    DellAttBtn = smallButton(QStringLiteral("DellAttBtn"), QStringLiteral("Delete"), Panel7);
    DellAttBtn->setGeometry(kLabelX + 52, 368, 50, kEditHeight);

    Label24 = new QLabel(Panel7);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setAccessibleName(QStringLiteral("Message date"));
    Label24->setAccessibleDescription(QStringLiteral("Label24"));
    Label24->setGeometry(kFieldX, 407, kDesignFieldWidth, 18);
    Label24->setVisible(false); // until a received message is shown

    Edit20 = fieldEdit(QStringLiteral("Edit20"), QStringLiteral("Zip file"), 426, Panel7);
    Label8 = new QLabel(QStringLiteral("Zip File Attachment:"), Panel7);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(kLabelX, 411, kLabelWidth, 36);
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label8->setBuddy(Edit20);
    CHKZIP = new QCheckBox(QStringLiteral("Zip Files on List in Zip File Above:"), Panel7);
    CHKZIP->setObjectName(QStringLiteral("CHKZIP"));
    CHKZIP->setAccessibleDescription(QStringLiteral("CHKZIP"));
    CHKZIP->setGeometry(kFieldX, 451, 300, 22);

    column->addWidget(Panel7, 1);
}

EMailPanelGeometry EMailPage::panelGeometry() const
{
    return { Edit15->geometry(), Edit18->geometry(), Edit16->geometry(), Edit17->geometry(),
        Memo4->geometry(), ListBox9->geometry(), Label20->geometry(), Label24->geometry(), Edit20->geometry(),
        Label8->geometry(), CHKZIP->geometry(), AttachBtn->geometry(), SaveAttBtn->geometry(),
        DellAttBtn->geometry() };
}

void EMailPage::setPanelGeometry(const EMailPanelGeometry &g)
{
    Edit15->setGeometry(g.Edit15);
    Edit18->setGeometry(g.Edit18);
    Edit16->setGeometry(g.Edit16);
    Edit17->setGeometry(g.Edit17);
    Memo4->setGeometry(g.Memo4);
    ListBox9->setGeometry(g.ListBox9);
    Label20->setGeometry(g.Label20);
    Label24->setGeometry(g.Label24);
    Edit20->setGeometry(g.Edit20);
    Label8->setGeometry(g.Label8);
    CHKZIP->setGeometry(g.CHKZIP);
    AttachBtn->setGeometry(g.AttachBtn);
    SaveAttBtn->setGeometry(g.SaveAttBtn);
    DellAttBtn->setGeometry(g.DellAttBtn);
}

void EMailPage::setGridTextColor(const QColor &color)
{
    m_gridTextColor = color;
    // The message list takes it from here when it is filled.
    if (auto *grid = findChild<QAbstractItemView *>(QStringLiteral("StringGrid4"))) {
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Text, color);
        grid->setPalette(palette);
    }
}
