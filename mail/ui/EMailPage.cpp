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
    edit->setGeometry(x, y, kDesignWidth - x - 7, kEditHeight);
    return edit;
}

QPushButton *smallButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setEnabled(false);
    return b;
}

} // namespace

EMailPage::EMailPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mailPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    toolBar = new TabToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    accountCombo = new QComboBox(toolBar);
    accountCombo->setObjectName(QStringLiteral("accountCombo"));
    accountCombo->setToolTip(QStringLiteral("Select EMail Account"));
    accountCombo->setAccessibleName(QStringLiteral("EMail account"));
    accountCombo->setMinimumWidth(130);
    accountCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setupButton = TabToolBar::button(QStringLiteral("setupButton"), QStringLiteral("Setup"),
        QStringLiteral("Setup EMail Accounts"), toolBar);
    receiveButton = TabToolBar::button(
        QStringLiteral("receiveButton"), QStringLiteral("Receive"), QStringLiteral("Receive EMail"), toolBar);
    sendButton = TabToolBar::button(
        QStringLiteral("sendButton"), QStringLiteral("New"), QStringLiteral("Send EMail"), toolBar);
    replyButton = TabToolBar::button(
        QStringLiteral("replyButton"), QStringLiteral("Reply"), QStringLiteral("Reply to EMail"), toolBar);
    forwardButton = TabToolBar::button(
        QStringLiteral("forwardButton"), QStringLiteral("Forward"), QStringLiteral("Forward EMail"), toolBar);
    addressBookButton = TabToolBar::button(QStringLiteral("addressBookButton"), QStringLiteral("Addresses"),
        QStringLiteral("EMail Address Book"), toolBar);
    gmailButton = TabToolBar::button(QStringLiteral("gmailButton"), QStringLiteral("GMail"),
        QStringLiteral("Use GMail Account to Send and Receive EMail"), toolBar);
    for (QWidget *w : std::initializer_list<QWidget *> { accountCombo, setupButton, receiveButton, sendButton,
             replyButton, forwardButton, addressBookButton, gmailButton })
        toolBar->addLeft(w);
    optionsButton = TabToolBar::button(
        QStringLiteral("optionsButton"), QStringLiteral("Options"), QStringLiteral("Set Options"), toolBar);
    helpButton = TabToolBar::button(
        QStringLiteral("helpButton"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), toolBar);
    toolBar->addRight(optionsButton);
    toolBar->addRight(helpButton);
    column->addWidget(toolBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 0, 0);
    column->addLayout(body, 1);

    // The message list on the left.
    auto *left = new QVBoxLayout;
    messageList = new QTableView(this);
    messageList->setObjectName(QStringLiteral("messageList"));
    messageList->setAccessibleName(QStringLiteral("Message list"));
    messageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    messageList->setSelectionMode(QAbstractItemView::SingleSelection);
    messageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    messageList->verticalHeader()->setVisible(false);
    messageList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    messageList->horizontalHeader()->setStretchLastSection(true);
    messageList->setWordWrap(false);
    messageList->setMinimumWidth(260);
    left->addWidget(messageList, 1);
    auto *listButtons = new QHBoxLayout;
    viewButton = TabToolBar::button(QStringLiteral("viewButton"), QStringLiteral("View"),
        QStringLiteral("View EMail Message in Web Browser"), this);
    deleteMessageButton = TabToolBar::button(QStringLiteral("deleteMessageButton"), QStringLiteral("Delete"),
        QStringLiteral("Delete Selected EMail Message"), this);
    busyIndicator = new QProgressBar(this);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    busyIndicator->setAccessibleName(QStringLiteral("Busy"));
    busyIndicator->setRange(0, 0);
    busyIndicator->setMaximumWidth(80);
    busyIndicator->setTextVisible(false);
    busyIndicator->setVisible(false);
    modeLabel = new QLabel(QStringLiteral(" - Receive Mode - "), this);
    modeLabel->setObjectName(QStringLiteral("modeLabel"));
    modeLabel->setAccessibleName(QStringLiteral("Mode"));
    listButtons->addWidget(viewButton);
    listButtons->addWidget(deleteMessageButton);
    listButtons->addWidget(busyIndicator);
    listButtons->addWidget(modeLabel, 1);
    left->addLayout(listButtons);
    body->addLayout(left, 4);

    // Placed by hand: the main window's layout rule gives the panel's
    // controls their vertical places and widths from the panel's size.
    composePanel = new QWidget(this);
    composePanel->setObjectName(QStringLiteral("composePanel"));
    composePanel->setMinimumWidth(360);
    const QStringList labels { QStringLiteral("From EMail Address:"), QStringLiteral("To EMail Address:"),
        QStringLiteral("Cc:"), QStringLiteral("Subject:"), QStringLiteral("Messages:"),
        QStringLiteral("Attachments:"), QStringLiteral("Zip File Attachment:") };
    int labelWidth = 100;
    for (const QString &text : labels)
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(text) + 6);
    saveAttachmentButton
        = smallButton(QStringLiteral("saveAttachmentButton"), QStringLiteral("Save"), composePanel);
    deleteAttachmentButton
        = smallButton(QStringLiteral("deleteAttachmentButton"), QStringLiteral("Delete"), composePanel);
    // Save and Delete share the label column's width, each as wide as its caption needs.
    const int saveWidth = std::max(50, saveAttachmentButton->sizeHint().width());
    const int deleteWidth = std::max(50, deleteAttachmentButton->sizeHint().width());
    labelWidth = std::max(labelWidth, saveWidth + 2 + deleteWidth);
    const int fieldX = kLabelX + labelWidth + 4;

    fromEdit = fieldEdit(QStringLiteral("fromEdit"), QStringLiteral("From"), fieldX, 6, composePanel);
    toEdit = fieldEdit(QStringLiteral("toEdit"), QStringLiteral("To"), fieldX, 34, composePanel);
    ccEdit = fieldEdit(QStringLiteral("ccEdit"), QStringLiteral("Cc"), fieldX, 62, composePanel);
    subjectEdit
        = fieldEdit(QStringLiteral("subjectEdit"), QStringLiteral("Subject"), fieldX, 90, composePanel);
    fieldLabel(labels[0], 4, labelWidth, composePanel, fromEdit);
    fieldLabel(labels[1], 32, labelWidth, composePanel, toEdit);
    fieldLabel(labels[2], 60, labelWidth, composePanel, ccEdit);
    fieldLabel(labels[3], 88, labelWidth, composePanel, subjectEdit);

    messageEdit = new QPlainTextEdit(composePanel);
    messageEdit->setObjectName(QStringLiteral("messageEdit"));
    messageEdit->setAccessibleName(QStringLiteral("Message text"));
    messageEdit->setGeometry(fieldX, 120, kDesignWidth - fieldX - 7, 200);
    QLabel *messages = fieldLabel(labels[4], 120, labelWidth, composePanel, messageEdit);
    messages->setAlignment(Qt::AlignRight | Qt::AlignTop);

    attachmentList = new QListView(composePanel);
    attachmentList->setObjectName(QStringLiteral("attachmentList"));
    attachmentList->setAccessibleName(QStringLiteral("Attachment list"));
    attachmentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    attachmentList->setGeometry(fieldX, 322, kDesignWidth - fieldX - 7, 84);
    attachmentsLabel = new QLabel(labels[5], composePanel);
    attachmentsLabel->setObjectName(QStringLiteral("attachmentsLabel"));
    attachmentsLabel->setGeometry(kLabelX, 322, labelWidth, 18);
    attachmentsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    attachmentsLabel->setBuddy(attachmentList);
    addAttachmentButton
        = smallButton(QStringLiteral("addAttachmentButton"), QStringLiteral("Add"), composePanel);
    addAttachmentButton->setToolTip(QStringLiteral("Add"));
    addAttachmentButton->setGeometry(kLabelX + labelWidth - 72, 342, 72, kEditHeight);
    saveAttachmentButton->setGeometry(kLabelX, 368, saveWidth, kEditHeight);
    deleteAttachmentButton->setGeometry(kLabelX + labelWidth - deleteWidth, 368, deleteWidth, kEditHeight);

    dateLabel = new QLabel(composePanel);
    dateLabel->setObjectName(QStringLiteral("dateLabel"));
    dateLabel->setAccessibleName(QStringLiteral("Message date"));
    dateLabel->setGeometry(fieldX, 407, kDesignWidth - fieldX - 7, 18);
    dateLabel->setVisible(false); // until a received message is shown

    zipPathEdit
        = fieldEdit(QStringLiteral("zipPathEdit"), QStringLiteral("Zip file"), fieldX, 426, composePanel);
    zipPathEdit->installEventFilter(this);
    zipPathLabel = new QLabel(labels[6], composePanel);
    zipPathLabel->setObjectName(QStringLiteral("zipPathLabel"));
    zipPathLabel->setGeometry(kLabelX, 411, labelWidth, 36);
    zipPathLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zipPathLabel->setBuddy(zipPathEdit);
    zipCheck = new QCheckBox(QStringLiteral("Zip Files on List in Zip File Above:"), composePanel);
    zipCheck->setObjectName(QStringLiteral("zipCheck"));
    zipCheck->setGeometry(fieldX, 451, std::max(300, zipCheck->sizeHint().width()), 22);

    body->addWidget(composePanel, 5);
}

void EMailPage::bindModels(MailReader &reader)
{
    accountCombo->setModel(&reader.accountNames);
    accountCombo->setCurrentIndex(-1);
    // A refilled list shows no account chosen.
    connect(&reader.accountNames, &QAbstractItemModel::modelReset, accountCombo,
        [this] { accountCombo->setCurrentIndex(-1); });
    messageList->setModel(&reader.messages);
    messageList->setColumnWidth(
        0, messageList->fontMetrics().horizontalAdvance(QStringLiteral("00 Mmm 0000 00:00:00")) + 14);
    messageList->setColumnWidth(1, 200);
    attachmentList->setModel(&reader.attachments);
}

bool EMailPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == zipPathEdit && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT zipPathDoubleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *EMailPage::boxEdit(Box box) const
{
    switch (box) {
    case Box::From:
        return fromEdit;
    case Box::To:
        return toEdit;
    case Box::Cc:
        return ccEdit;
    case Box::Subject:
        return subjectEdit;
    case Box::ZipPath:
        return zipPathEdit;
    case Box::Text:
        break;
    }
    return nullptr;
}

QString EMailPage::boxText(Box box) const
{
    if (box == Box::Text)
        return messageEdit->toPlainText();
    return boxEdit(box)->text();
}

void EMailPage::setBoxText(Box box, const QString &text)
{
    if (box == Box::Text)
        messageEdit->setPlainText(text);
    else
        boxEdit(box)->setText(text);
}

void EMailPage::focusBox(Box box)
{
    if (box == Box::Text)
        messageEdit->setFocus();
    else
        boxEdit(box)->setFocus();
}

void EMailPage::setAttachButtonsEnabled(bool add, bool remove)
{
    addAttachmentButton->setEnabled(add);
    deleteAttachmentButton->setEnabled(remove);
}

void EMailPage::setBusy(bool busy)
{
    m_busy = busy;
    busyIndicator->setVisible(busy);
    for (QWidget *w : std::initializer_list<QWidget *> { messageList, composePanel, receiveButton }) {
        if (busy)
            w->setCursor(Qt::BusyCursor);
        else
            w->unsetCursor();
    }
}

void EMailPage::setGMailMode(bool on)
{
    // Opaque pure red caption while GMail mode is on.
    gmailButton->setStyleSheet(on ? QStringLiteral("color: #ff0000;") : QString());
}

void EMailPage::selectMessageRow(int row)
{
    const QModelIndex index = messageList->model() ? messageList->model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return;
    QSignalBlocker block(messageList->selectionModel());
    messageList->setCurrentIndex(index);
    messageList->selectRow(row);
}

void EMailPage::setStatus(const QString &text)
{
    if (statusSink)
        statusSink(text);
}

EMailPanelGeometry EMailPage::panelGeometry() const
{
    return { fromEdit->geometry(), toEdit->geometry(), ccEdit->geometry(), subjectEdit->geometry(),
        messageEdit->geometry(), attachmentList->geometry(), attachmentsLabel->geometry(),
        dateLabel->geometry(), zipPathEdit->geometry(), zipPathLabel->geometry(), zipCheck->geometry(),
        addAttachmentButton->geometry(), saveAttachmentButton->geometry(),
        deleteAttachmentButton->geometry() };
}

void EMailPage::setPanelGeometry(const EMailPanelGeometry &g)
{
    fromEdit->setGeometry(g.fromEdit);
    toEdit->setGeometry(g.toEdit);
    ccEdit->setGeometry(g.ccEdit);
    subjectEdit->setGeometry(g.subjectEdit);
    messageEdit->setGeometry(g.messageEdit);
    attachmentList->setGeometry(g.attachmentList);
    attachmentsLabel->setGeometry(g.attachmentsLabel);
    dateLabel->setGeometry(g.dateLabel);
    zipPathEdit->setGeometry(g.zipPathEdit);
    zipPathLabel->setGeometry(g.zipPathLabel);
    zipCheck->setGeometry(g.zipCheck);
    addAttachmentButton->setGeometry(g.addAttachmentButton);
    saveAttachmentButton->setGeometry(g.saveAttachmentButton);
    deleteAttachmentButton->setGeometry(g.deleteAttachmentButton);
}

void EMailPage::setMessageListTextColor(const QColor &color)
{
    m_messageListTextColor = color;
    QPalette palette = messageList->palette();
    palette.setColor(QPalette::Text, color);
    messageList->setPalette(palette);
}
