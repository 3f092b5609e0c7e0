#include "mail/ui/EMailPage.h"

#include "common/ui/TabToolBar.h"
#include "mail/MailReader.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The designed places; the layout rule moves them down and widens them. The
// label column is as wide as the longest label needs in the font in use, so
// no label wraps.
constexpr int kLabelX = 4;
constexpr int kEditHeight = 24;
constexpr int kDesignWidth = 560;

QLabel *fieldLabel(const QString &text, int y, int width, QWidget *parent, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(kLabelX, y, width, kEditHeight + 4);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QLineEdit *fieldEdit(const QString &name, const QString &accessible, int x, int y, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setAccessibleDescription(name);
    edit->setGeometry(x, y, kDesignWidth - x - 7, kEditHeight);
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
    CMBEMADDR = new QComboBox(ToolBar6);
    CMBEMADDR->setObjectName(QStringLiteral("CMBEMADDR"));
    CMBEMADDR->setToolTip(QStringLiteral("Select EMail Account"));
    CMBEMADDR->setAccessibleName(QStringLiteral("EMail account"));
    CMBEMADDR->setAccessibleDescription(QStringLiteral("CMBEMADDR"));
    CMBEMADDR->setMinimumWidth(130);
    CMBEMADDR->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    EMSetupBtn = TabToolBar::button(QStringLiteral("EMSetupBtn"), QStringLiteral("Setup"),
        QStringLiteral("Setup EMail Accounts"), ToolBar6);
    EMRecvBtn = TabToolBar::button(
        QStringLiteral("EMRecvBtn"), QStringLiteral("Receive"), QStringLiteral("Receive EMail"), ToolBar6);
    EMSendBtn = TabToolBar::button(
        QStringLiteral("EMSendBtn"), QStringLiteral("New"), QStringLiteral("Send EMail"), ToolBar6);
    EMReplyBtn = TabToolBar::button(
        QStringLiteral("EMReplyBtn"), QStringLiteral("Reply"), QStringLiteral("Reply to EMail"), ToolBar6);
    EMFrwdBtn = TabToolBar::button(
        QStringLiteral("EMFrwdBtn"), QStringLiteral("Forward"), QStringLiteral("Forward EMail"), ToolBar6);
    EMAddrBtn = TabToolBar::button(QStringLiteral("EMAddrBtn"), QStringLiteral("Addresses"),
        QStringLiteral("EMail Address Book"), ToolBar6);
    GMailBtn = TabToolBar::button(QStringLiteral("GMailBtn"), QStringLiteral("GMail"),
        QStringLiteral("Use GMail Account to Send and Receive EMail"), ToolBar6);
    for (QWidget *w : std::initializer_list<QWidget *> {
             CMBEMADDR, EMSetupBtn, EMRecvBtn, EMSendBtn, EMReplyBtn, EMFrwdBtn, EMAddrBtn, GMailBtn })
        ToolBar6->addLeft(w);
    TOptnBtn5 = TabToolBar::button(
        QStringLiteral("TOptnBtn5"), QStringLiteral("Options"), QStringLiteral("Set Options"), ToolBar6);
    HelpBtn5 = TabToolBar::button(
        QStringLiteral("HelpBtn5"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), ToolBar6);
    ToolBar6->addRight(TOptnBtn5);
    ToolBar6->addRight(HelpBtn5);
    column->addWidget(ToolBar6);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 0, 0);
    column->addLayout(body, 1);

    // The message list on the left.
    auto *left = new QVBoxLayout;
    StringGrid4 = new QTableView(this);
    StringGrid4->setObjectName(QStringLiteral("StringGrid4"));
    StringGrid4->setAccessibleName(QStringLiteral("Message list"));
    StringGrid4->setAccessibleDescription(QStringLiteral("StringGrid4"));
    StringGrid4->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid4->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid4->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid4->verticalHeader()->setVisible(false);
    StringGrid4->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    StringGrid4->horizontalHeader()->setStretchLastSection(true);
    StringGrid4->setWordWrap(false);
    StringGrid4->setMinimumWidth(260);
    left->addWidget(StringGrid4, 1);
    auto *listButtons = new QHBoxLayout;
    ViewBtn = TabToolBar::button(QStringLiteral("ViewBtn"), QStringLiteral("View"),
        QStringLiteral("View EMail Message in Web Browser"), this);
    DellMsgBtn = TabToolBar::button(QStringLiteral("DellMsgBtn"), QStringLiteral("Delete"),
        QStringLiteral("Delete Selected EMail Message"), this);
    AniIndicator1 = new QProgressBar(this);
    AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
    AniIndicator1->setAccessibleName(QStringLiteral("Busy"));
    AniIndicator1->setAccessibleDescription(QStringLiteral("AniIndicator1"));
    AniIndicator1->setRange(0, 0);
    AniIndicator1->setMaximumWidth(80);
    AniIndicator1->setTextVisible(false);
    AniIndicator1->setVisible(false);
    Label25 = new QLabel(QStringLiteral(" - Receive Mode - "), this);
    Label25->setObjectName(QStringLiteral("Label25"));
    Label25->setAccessibleName(QStringLiteral("Mode"));
    Label25->setAccessibleDescription(QStringLiteral("Label25"));
    listButtons->addWidget(ViewBtn);
    listButtons->addWidget(DellMsgBtn);
    listButtons->addWidget(AniIndicator1);
    listButtons->addWidget(Label25, 1);
    left->addLayout(listButtons);
    body->addLayout(left, 4);

    // Placed by hand: the main window's layout rule gives the panel's
    // controls their vertical places and widths from the panel's size.
    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setMinimumWidth(360);
    const QStringList labels { QStringLiteral("From EMail Address:"), QStringLiteral("To EMail Address:"),
        QStringLiteral("Cc:"), QStringLiteral("Subject:"), QStringLiteral("Messages:"),
        QStringLiteral("Attachments:"), QStringLiteral("Zip File Attachment:") };
    int labelWidth = 100;
    for (const QString &text : labels)
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(text) + 6);
    SaveAttBtn = smallButton(QStringLiteral("SaveAttBtn"), QStringLiteral("Save"), Panel7);
    DellAttBtn = smallButton(QStringLiteral("DellAttBtn"), QStringLiteral("Delete"), Panel7);
    // Save and Delete share the label column's width, each as wide as its caption needs.
    const int saveWidth = std::max(50, SaveAttBtn->sizeHint().width());
    const int deleteWidth = std::max(50, DellAttBtn->sizeHint().width());
    labelWidth = std::max(labelWidth, saveWidth + 2 + deleteWidth);
    const int fieldX = kLabelX + labelWidth + 4;

    Edit15 = fieldEdit(QStringLiteral("Edit15"), QStringLiteral("From"), fieldX, 6, Panel7);
    Edit18 = fieldEdit(QStringLiteral("Edit18"), QStringLiteral("To"), fieldX, 34, Panel7);
    Edit16 = fieldEdit(QStringLiteral("Edit16"), QStringLiteral("Cc"), fieldX, 62, Panel7);
    Edit17 = fieldEdit(QStringLiteral("Edit17"), QStringLiteral("Subject"), fieldX, 90, Panel7);
    fieldLabel(labels[0], 4, labelWidth, Panel7, Edit15);
    fieldLabel(labels[1], 32, labelWidth, Panel7, Edit18);
    fieldLabel(labels[2], 60, labelWidth, Panel7, Edit16);
    fieldLabel(labels[3], 88, labelWidth, Panel7, Edit17);

    Memo4 = new QPlainTextEdit(Panel7);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setAccessibleName(QStringLiteral("Message text"));
    Memo4->setAccessibleDescription(QStringLiteral("Memo4"));
    Memo4->setGeometry(fieldX, 120, kDesignWidth - fieldX - 7, 200);
    QLabel *messages = fieldLabel(labels[4], 120, labelWidth, Panel7, Memo4);
    messages->setAlignment(Qt::AlignRight | Qt::AlignTop);

    ListBox9 = new QListView(Panel7);
    ListBox9->setObjectName(QStringLiteral("ListBox9"));
    ListBox9->setAccessibleName(QStringLiteral("Attachment list"));
    ListBox9->setAccessibleDescription(QStringLiteral("ListBox9"));
    ListBox9->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox9->setGeometry(fieldX, 322, kDesignWidth - fieldX - 7, 84);
    Label20 = new QLabel(labels[5], Panel7);
    Label20->setObjectName(QStringLiteral("Label20"));
    Label20->setGeometry(kLabelX, 322, labelWidth, 18);
    Label20->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label20->setBuddy(ListBox9);
    AttachBtn = smallButton(QStringLiteral("AttachBtn"), QStringLiteral("Add"), Panel7);
    AttachBtn->setToolTip(QStringLiteral("Add"));
    AttachBtn->setGeometry(kLabelX + labelWidth - 72, 342, 72, kEditHeight);
    SaveAttBtn->setGeometry(kLabelX, 368, saveWidth, kEditHeight);
    DellAttBtn->setGeometry(kLabelX + labelWidth - deleteWidth, 368, deleteWidth, kEditHeight);

    Label24 = new QLabel(Panel7);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setAccessibleName(QStringLiteral("Message date"));
    Label24->setAccessibleDescription(QStringLiteral("Label24"));
    Label24->setGeometry(fieldX, 407, kDesignWidth - fieldX - 7, 18);
    Label24->setVisible(false); // until a received message is shown

    Edit20 = fieldEdit(QStringLiteral("Edit20"), QStringLiteral("Zip file"), fieldX, 426, Panel7);
    Edit20->installEventFilter(this);
    Label8 = new QLabel(labels[6], Panel7);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(kLabelX, 411, labelWidth, 36);
    Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label8->setBuddy(Edit20);
    CHKZIP = new QCheckBox(QStringLiteral("Zip Files on List in Zip File Above:"), Panel7);
    CHKZIP->setObjectName(QStringLiteral("CHKZIP"));
    CHKZIP->setAccessibleDescription(QStringLiteral("CHKZIP"));
    CHKZIP->setGeometry(fieldX, 451, std::max(300, CHKZIP->sizeHint().width()), 22);

    body->addWidget(Panel7, 5);
}

void EMailPage::bindModels(MailReader &reader)
{
    CMBEMADDR->setModel(&reader.accountNames);
    CMBEMADDR->setCurrentIndex(-1);
    // A refilled list shows no account chosen.
    connect(&reader.accountNames, &QAbstractItemModel::modelReset, CMBEMADDR,
        [this] { CMBEMADDR->setCurrentIndex(-1); });
    StringGrid4->setModel(&reader.messages);
    StringGrid4->setColumnWidth(
        0, StringGrid4->fontMetrics().horizontalAdvance(QStringLiteral("00 Mmm 0000 00:00:00")) + 14);
    StringGrid4->setColumnWidth(1, 200);
    ListBox9->setModel(&reader.attachments);
}

bool EMailPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit20 && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT zipPathDoubleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *EMailPage::edit(Box box) const
{
    switch (box) {
    case Box::From:
        return Edit15;
    case Box::To:
        return Edit18;
    case Box::Cc:
        return Edit16;
    case Box::Subject:
        return Edit17;
    case Box::ZipPath:
        return Edit20;
    case Box::Text:
        break;
    }
    return nullptr;
}

QString EMailPage::boxText(Box box) const
{
    if (box == Box::Text)
        return Memo4->toPlainText();
    return edit(box)->text();
}

void EMailPage::setBoxText(Box box, const QString &text)
{
    if (box == Box::Text)
        Memo4->setPlainText(text);
    else
        edit(box)->setText(text);
}

void EMailPage::focusBox(Box box)
{
    if (box == Box::Text)
        Memo4->setFocus();
    else
        edit(box)->setFocus();
}

void EMailPage::setAttachButtonsEnabled(bool add, bool remove)
{
    AttachBtn->setEnabled(add);
    DellAttBtn->setEnabled(remove);
}

void EMailPage::setBusy(bool busy)
{
    m_busy = busy;
    AniIndicator1->setVisible(busy);
    for (QWidget *w : std::initializer_list<QWidget *> { StringGrid4, Panel7, EMRecvBtn }) {
        if (busy)
            w->setCursor(Qt::BusyCursor);
        else
            w->unsetCursor();
    }
}

void EMailPage::setGMailMode(bool on)
{
    // Opaque pure red caption while GMail mode is on.
    GMailBtn->setStyleSheet(on ? QStringLiteral("color: #ff0000;") : QString());
}

void EMailPage::selectMessageRow(int row)
{
    const QModelIndex index = StringGrid4->model() ? StringGrid4->model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return;
    QSignalBlocker block(StringGrid4->selectionModel());
    StringGrid4->setCurrentIndex(index);
    StringGrid4->selectRow(row);
}

void EMailPage::setStatus(const QString &text)
{
    if (statusSink)
        statusSink(text);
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
    QPalette palette = StringGrid4->palette();
    palette.setColor(QPalette::Text, color);
    StringGrid4->setPalette(palette);
}
