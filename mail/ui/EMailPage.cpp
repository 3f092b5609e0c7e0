/*
 * Builds the EMail tab and turns its controls into signals. A toolbar runs across the top. On the
 * left sit the message table with View, Delete, a busy bar and the mode line; on the right, a
 * compose panel placed by hand. The page keeps no mail of its own: a controller fills and reads
 * the boxes, captions and enabled states through the setters and getters, and reacts to the
 * signals, which carry the current row where an action needs one. bindModels attaches a
 * MailReader's account, message and attachment models. layoutPanel hands every panel control's
 * rectangle and the panel's size to placeEMailPanel and applies what comes back.
 */
#include "mail/ui/EMailPage.h"

#include "common/ui/AccessibleText.h"
#include "common/ui/TabToolBar.h"
#include "mail/MailReader.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The designed places; the layout rule moves them down and widens them. The
// label column is as wide as the longest label needs in the font in use, so
// no label wraps.
constexpr int kLabelX = 4;
// Every one-line edit is this tall. Its label is 4 pixels taller and placed 2 higher, so both
// share a centre: label 4 to 32, edit 6 to 30, both centred on 18.
constexpr int kEditHeight = 24;
// The panel's designed width; an edit placed at x reaches to 7 pixels short of it.
constexpr int kDesignWidth = 560;

// A right-aligned, vertically centred label in the label column at row y; the buddy links it to
// the control it names.
QLabel *fieldLabel(const QString &text, int y, int width, QWidget *parent, QWidget *buddy = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(kLabelX, y, width, kEditHeight + 4);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

// Example: x 144 gives a width of 560 - 144 - 7 = 409, the same width fieldWidth gets in
// buildComposePanel.
QLineEdit *fieldEdit(const QString &name, const QString &accessible, int x, int y, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    edit->setGeometry(x, y, kDesignWidth - x - 7, kEditHeight);
    return edit;
}

// Attachment buttons start disabled; setSaveEnabled and setAttachButtonsEnabled turn them on.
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
    // The toolbar spans the top, and below it the list and the panel share the width 4 to 5 by
    // stretch. connectControls comes last because it connects every control built before it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildToolBar();
    column->addWidget(m_toolBar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 0, 0);
    column->addLayout(body, 1);
    body->addLayout(buildMessageList(), 4);
    buildComposePanel();
    body->addWidget(m_composePanel, 5);
    connectControls();
}

void EMailPage::buildToolBar()
{
    m_toolBar = new TabToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_accountCombo = new QComboBox(m_toolBar);
    m_accountCombo->setObjectName(QStringLiteral("accountCombo"));
    m_accountCombo->setToolTip(QStringLiteral("Select EMail Account"));
    m_accountCombo->setAccessibleName(QStringLiteral("EMail account"));
    m_accountCombo->setMinimumWidth(130);
    m_accountCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_setupButton = TabToolBar::button(QStringLiteral("setupButton"), QStringLiteral("Setup"),
        QStringLiteral("Setup EMail Accounts"), m_toolBar);
    m_receiveButton = TabToolBar::button(QStringLiteral("receiveButton"), QStringLiteral("Receive"),
        QStringLiteral("Receive EMail"), m_toolBar);
    m_sendButton = TabToolBar::button(
        QStringLiteral("sendButton"), QStringLiteral("New"), QStringLiteral("Send EMail"), m_toolBar);
    m_replyButton = TabToolBar::button(
        QStringLiteral("replyButton"), QStringLiteral("Reply"), QStringLiteral("Reply to EMail"), m_toolBar);
    m_forwardButton = TabToolBar::button(QStringLiteral("forwardButton"), QStringLiteral("Forward"),
        QStringLiteral("Forward EMail"), m_toolBar);
    m_addressBookButton = TabToolBar::button(QStringLiteral("addressBookButton"), QStringLiteral("Addresses"),
        QStringLiteral("EMail Address Book"), m_toolBar);
    m_gmailButton = TabToolBar::button(QStringLiteral("gmailButton"), QStringLiteral("GMail"),
        QStringLiteral("Use GMail Account to Send and Receive EMail"), m_toolBar);
    // These are added left to right in this order; Options and Help go to the toolbar's right end.
    for (QWidget *w : std::initializer_list<QWidget *> { m_accountCombo, m_setupButton, m_receiveButton,
             m_sendButton, m_replyButton, m_forwardButton, m_addressBookButton, m_gmailButton })
        m_toolBar->addLeft(w);
    m_optionsButton = TabToolBar::button(
        QStringLiteral("optionsButton"), QStringLiteral("Options"), QStringLiteral("Set Options"), m_toolBar);
    m_helpButton = TabToolBar::button(
        QStringLiteral("helpButton"), QStringLiteral("Help"), QStringLiteral("Help with Tovalen"), m_toolBar);
    m_toolBar->addRight(m_optionsButton);
    m_toolBar->addRight(m_helpButton);
}

QLayout *EMailPage::buildMessageList()
{
    auto *left = new QVBoxLayout;
    m_messageList = new QTableView(this);
    m_messageList->setObjectName(QStringLiteral("messageList"));
    m_messageList->setAccessibleName(QStringLiteral("Message list"));
    m_messageList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_messageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_messageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_messageList->verticalHeader()->setVisible(false);
    // Rows are one text line tall plus 6 pixels, and text does not wrap, so each message takes a
    // single line.
    m_messageList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_messageList->horizontalHeader()->setStretchLastSection(true);
    m_messageList->setWordWrap(false);
    m_messageList->setMinimumWidth(260);
    // The columns are fitted to the list's width whenever it changes (the viewport is resized last).
    m_messageList->viewport()->installEventFilter(this);
    left->addWidget(m_messageList, 1);
    auto *listButtons = new QHBoxLayout;
    m_viewButton = TabToolBar::button(QStringLiteral("viewButton"), QStringLiteral("View"),
        QStringLiteral("View EMail Message in Web Browser"), this);
    m_deleteMessageButton = TabToolBar::button(QStringLiteral("deleteMessageButton"),
        QStringLiteral("Delete"), QStringLiteral("Delete Selected EMail Message"), this);
    m_busyIndicator = new QProgressBar(this);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setAccessibleName(QStringLiteral("Busy"));
    // A range of 0 to 0 makes the bar a moving busy indicator rather than a percentage. It is
    // shown only while setBusy(true) holds.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setMaximumWidth(80);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->setVisible(false);
    m_modeLabel = new QLabel(this);
    m_modeLabel->setObjectName(QStringLiteral("modeLabel"));
    AccessibleText::showText(m_modeLabel, QStringLiteral("Mode"), QStringLiteral(" - Receive Mode - "));
    listButtons->addWidget(m_viewButton);
    listButtons->addWidget(m_deleteMessageButton);
    listButtons->addWidget(m_busyIndicator);
    listButtons->addWidget(m_modeLabel, 1);
    left->addLayout(listButtons);
    return left;
}

void EMailPage::buildComposePanel()
{
    // Placed by hand: the layout rule gives the panel's controls their
    // vertical places and widths from the panel's size.
    m_composePanel = new QWidget(this);
    QWidget *panel = m_composePanel;
    panel->setObjectName(QStringLiteral("composePanel"));
    panel->setMinimumWidth(360);
    const QStringList labels { QStringLiteral("From EMail Address:"), QStringLiteral("To EMail Address:"),
        QStringLiteral("Cc:"), QStringLiteral("Subject:"), QStringLiteral("Messages:"),
        QStringLiteral("Attachments:"), QStringLiteral("Zip File Attachment:") };
    // The label column is at least 100 pixels, or the widest label plus 6 if that is more. It is
    // then widened, if needed, to fit Save, a 2-pixel gap and Delete. Example: widest label 130,
    // Save 60 and Delete 70 give 136, since 60 + 2 + 70 = 132 is less. fieldX is then 4 + 136 + 4
    // = 144 and fieldWidth 409.
    int labelWidth = 100;
    for (const QString &text : labels)
        labelWidth = std::max(labelWidth, fontMetrics().horizontalAdvance(text) + 6);
    m_saveAttachmentButton
        = smallButton(QStringLiteral("saveAttachmentButton"), QStringLiteral("Save"), panel);
    m_deleteAttachmentButton
        = smallButton(QStringLiteral("deleteAttachmentButton"), QStringLiteral("Delete"), panel);
    // Save and Delete share the label column's width, each as wide as its caption needs.
    const int saveWidth = std::max(50, m_saveAttachmentButton->sizeHint().width());
    const int deleteWidth = std::max(50, m_deleteAttachmentButton->sizeHint().width());
    labelWidth = std::max(labelWidth, saveWidth + 2 + deleteWidth);
    const int fieldX = kLabelX + labelWidth + 4;
    const int fieldWidth = kDesignWidth - fieldX - 7;

    // Rows sit 28 pixels apart (6, 34, 62, 90), each label 2 pixels above its edit.
    m_fromEdit = fieldEdit(QStringLiteral("fromEdit"), QStringLiteral("From"), fieldX, 6, panel);
    m_toEdit = fieldEdit(QStringLiteral("toEdit"), QStringLiteral("To"), fieldX, 34, panel);
    m_ccEdit = fieldEdit(QStringLiteral("ccEdit"), QStringLiteral("Cc"), fieldX, 62, panel);
    m_subjectEdit = fieldEdit(QStringLiteral("subjectEdit"), QStringLiteral("Subject"), fieldX, 90, panel);
    fieldLabel(labels[0], 4, labelWidth, panel, m_fromEdit);
    fieldLabel(labels[1], 32, labelWidth, panel, m_toEdit);
    fieldLabel(labels[2], 60, labelWidth, panel, m_ccEdit);
    fieldLabel(labels[3], 88, labelWidth, panel, m_subjectEdit);

    m_messageEdit = new QPlainTextEdit(panel);
    m_messageEdit->setObjectName(QStringLiteral("messageEdit"));
    m_messageEdit->setAccessibleName(QStringLiteral("Message text"));
    m_messageEdit->setGeometry(fieldX, 120, fieldWidth, 200);
    QLabel *messages = fieldLabel(labels[4], 120, labelWidth, panel, m_messageEdit);
    messages->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_attachmentList = new QListView(panel);
    m_attachmentList->setObjectName(QStringLiteral("attachmentList"));
    m_attachmentList->setAccessibleName(QStringLiteral("Attachment list"));
    m_attachmentList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_attachmentList->setGeometry(fieldX, 322, fieldWidth, 84);
    m_attachmentsLabel = new QLabel(labels[5], panel);
    m_attachmentsLabel->setObjectName(QStringLiteral("attachmentsLabel"));
    m_attachmentsLabel->setGeometry(kLabelX, 322, labelWidth, 18);
    m_attachmentsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_attachmentsLabel->setBuddy(m_attachmentList);
    m_addAttachmentButton = smallButton(QStringLiteral("addAttachmentButton"), QStringLiteral("Add"), panel);
    m_addAttachmentButton->setToolTip(QStringLiteral("Add"));
    // Add is right-aligned in the label column under the Attachments label. On the row below, Save
    // sits at the column's left edge and Delete at its right.
    m_addAttachmentButton->setGeometry(kLabelX + labelWidth - 72, 342, 72, kEditHeight);
    m_saveAttachmentButton->setGeometry(kLabelX, 368, saveWidth, kEditHeight);
    m_deleteAttachmentButton->setGeometry(kLabelX + labelWidth - deleteWidth, 368, deleteWidth, kEditHeight);

    m_dateLabel = new QLabel(panel);
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    AccessibleText::showText(m_dateLabel, QStringLiteral("Message date"), QString());
    m_dateLabel->setGeometry(fieldX, 407, fieldWidth, 18);
    m_dateLabel->setVisible(false); // until a received message is shown

    m_zipPathEdit = fieldEdit(QStringLiteral("zipPathEdit"), QStringLiteral("Zip file"), fieldX, 426, panel);
    // Watched so a double click on the zip path box becomes zipPathDoubleClicked (see
    // eventFilter).
    m_zipPathEdit->installEventFilter(this);
    m_zipPathLabel = new QLabel(labels[6], panel);
    m_zipPathLabel->setObjectName(QStringLiteral("zipPathLabel"));
    m_zipPathLabel->setGeometry(kLabelX, 411, labelWidth, 36);
    m_zipPathLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_zipPathLabel->setBuddy(m_zipPathEdit);
    m_zipCheck = new QCheckBox(QStringLiteral("Zip Files on List in Zip File Above:"), panel);
    m_zipCheck->setObjectName(QStringLiteral("zipCheck"));
    m_zipCheck->setGeometry(fieldX, 451, std::max(300, m_zipCheck->sizeHint().width()), 22);
}

void EMailPage::connectControls()
{
    // activated fires only on the user's choice, not when code or the model changes the index, so
    // resetting the box to -1 sends nothing.
    connect(m_accountCombo, &QComboBox::activated, this,
        [this](int index) { Q_EMIT accountChosen(m_accountCombo->itemText(index)); });
    const QList<QPair<QPushButton *, void (EMailPage::*)()>> plain { { m_setupButton,
                                                                         &EMailPage::setupRequested },
        { m_receiveButton, &EMailPage::receiveRequested }, { m_sendButton, &EMailPage::sendRequested },
        { m_replyButton, &EMailPage::replyRequested }, { m_forwardButton, &EMailPage::forwardRequested },
        { m_addressBookButton, &EMailPage::addressBookRequested },
        { m_gmailButton, &EMailPage::gmailRequested }, { m_optionsButton, &EMailPage::optionsRequested },
        { m_helpButton, &EMailPage::helpRequested }, { m_viewButton, &EMailPage::viewRequested },
        { m_addAttachmentButton, &EMailPage::addAttachmentRequested } };
    // Each of these buttons only forwards its click to the page signal paired with it.
    for (const auto &[button, signal] : plain)
        connect(button, &QPushButton::clicked, this, signal);
    // These three pass the current row, which is -1 when the list has no current item, so
    // receivers must handle -1.
    connect(m_deleteMessageButton, &QPushButton::clicked, this,
        [this] { Q_EMIT deleteMessageRequested(m_messageList->currentIndex().row()); });
    connect(m_saveAttachmentButton, &QPushButton::clicked, this,
        [this] { Q_EMIT saveAttachmentRequested(m_attachmentList->currentIndex().row()); });
    connect(m_deleteAttachmentButton, &QPushButton::clicked, this,
        [this] { Q_EMIT deleteAttachmentRequested(m_attachmentList->currentIndex().row()); });
    // Both a click and activation (by Enter, or by a click or double click as the platform
    // decides) report the row, so the keyboard can open a message as the mouse can.
    for (auto signal : { &QAbstractItemView::clicked, &QAbstractItemView::activated })
        connect(m_messageList, signal, this,
            [this](const QModelIndex &index) { Q_EMIT messageClicked(index.row()); });
    connect(m_attachmentList, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { Q_EMIT attachmentDoubleClicked(index.row()); });
}

void EMailPage::bindModels(MailReader &reader)
{
    // The combo, the list and the attachment view show the reader's models directly, so the reader
    // must outlive this page. At first no account shows as chosen.
    m_accountCombo->setModel(&reader.accountNames);
    m_accountCombo->setCurrentIndex(-1);
    // A refilled list shows no account chosen.
    connect(&reader.accountNames, &QAbstractItemModel::modelReset, m_accountCombo,
        [this] { m_accountCombo->setCurrentIndex(-1); });
    m_messageList->setModel(&reader.messages);
    // Fitted now because a resize before a model was set did nothing.
    fitMessageColumns();
    m_attachmentList->setModel(&reader.attachments);
    // The selection model exists only once a model is set, so this connection comes after
    // setModel. An invalid current index, as when the list is emptied, emits nothing.
    connect(m_messageList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid())
                Q_EMIT currentMessageChanged(current.row());
        });
}

int EMailPage::currentMessageRow() const
{
    // -1 when no message is current.
    return m_messageList->currentIndex().row();
}

void EMailPage::fitMessageColumns()
{
    // Before bindModels there are no columns to size.
    if (!m_messageList->model())
        return;
    // The date as wide as a date needs, the sender two fifths of what is left (within bounds) and
    // the subject, the last column, all the rest: at the window's first size each is readable.
    const int date
        = m_messageList->fontMetrics().horizontalAdvance(QStringLiteral("00 Mmm 0000 00:00:00")) + 14;
    // Example, with a 150-pixel date. A 400-pixel viewport leaves 250, and the sender gets 100. A
    // 900-pixel one leaves 750, whose two fifths, 300, is capped at 220. A 180-pixel one leaves
    // 30, and the 12 that gives is raised to 60.
    const int rest = std::max(0, m_messageList->viewport()->width() - date);
    m_messageList->setColumnWidth(0, date);
    m_messageList->setColumnWidth(1, std::clamp(rest * 2 / 5, 60, 220));
}

bool EMailPage::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is not consumed, so the viewport still handles it.
    if (watched == m_messageList->viewport() && event->type() == QEvent::Resize)
        fitMessageColumns();
    // The double click is consumed, so the edit does not also select a word; single clicks and
    // typing pass through.
    if (watched == m_zipPathEdit && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT zipPathDoubleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *EMailPage::boxEdit(Box box) const
{
    // Only the one-line boxes map to a QLineEdit. Text is the plain-text message box, so it yields
    // null, and the callers below check for Text before calling.
    switch (box) {
    case Box::From:
        return m_fromEdit;
    case Box::To:
        return m_toEdit;
    case Box::Cc:
        return m_ccEdit;
    case Box::Subject:
        return m_subjectEdit;
    case Box::ZipPath:
        return m_zipPathEdit;
    case Box::Text:
        break;
    }
    return nullptr;
}

QString EMailPage::boxText(Box box) const
{
    if (box == Box::Text)
        return m_messageEdit->toPlainText();
    return boxEdit(box)->text();
}

void EMailPage::setBoxText(Box box, const QString &text)
{
    if (box == Box::Text)
        m_messageEdit->setPlainText(text);
    else
        boxEdit(box)->setText(text);
}

void EMailPage::focusBox(Box box)
{
    if (box == Box::Text)
        m_messageEdit->setFocus();
    else
        boxEdit(box)->setFocus();
}

void EMailPage::setDateText(const QString &text)
{
    AccessibleText::showText(m_dateLabel, QStringLiteral("Message date"), text);
}

void EMailPage::setDateVisible(bool visible)
{
    m_dateLabel->setVisible(visible);
}

void EMailPage::setModeLine(const QString &text)
{
    // A new mode ("Compose Reply", "New Message Sent") is said at once.
    AccessibleText::showText(m_modeLabel, QStringLiteral("Mode"), text, true);
}

QString EMailPage::modeLine() const
{
    return m_modeLabel->text();
}

void EMailPage::setSendCaption(const QString &text)
{
    m_sendButton->setText(text);
}

QString EMailPage::sendCaption() const
{
    return m_sendButton->text();
}

void EMailPage::setSaveEnabled(bool enabled)
{
    m_saveAttachmentButton->setEnabled(enabled);
}

bool EMailPage::zipChecked() const
{
    return m_zipCheck->isChecked();
}

void EMailPage::setAttachButtonsEnabled(bool add, bool remove)
{
    m_addAttachmentButton->setEnabled(add);
    m_deleteAttachmentButton->setEnabled(remove);
}

void EMailPage::setBusy(bool busy)
{
    // Busy only shows the indicator and a busy cursor over the list, the panel and Receive. It
    // enables or disables nothing, and m_busy records the state.
    m_busy = busy;
    m_busyIndicator->setVisible(busy);
    for (QWidget *w : std::initializer_list<QWidget *> { m_messageList, m_composePanel, m_receiveButton }) {
        if (busy)
            w->setCursor(Qt::BusyCursor);
        else
            w->unsetCursor();
    }
}

void EMailPage::setGMailMode(bool on)
{
    // Opaque pure red caption while GMail mode is on.
    m_gmailButton->setStyleSheet(on ? QStringLiteral("color: #ff0000;") : QString());
}

void EMailPage::selectMessageRow(int row)
{
    const QModelIndex index = m_messageList->model() ? m_messageList->model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return;
    // Signals from the selection model are held back while the row changes, so choosing a row here
    // emits no currentMessageChanged. A row out of range, or no model, changes nothing.
    QSignalBlocker block(m_messageList->selectionModel());
    m_messageList->setCurrentIndex(index);
    m_messageList->selectRow(row);
}

void EMailPage::setStatus(const QString &text)
{
    // The page shows no status itself; the text only goes out as statusChanged.
    Q_EMIT statusChanged(text);
}

void EMailPage::layoutPanel()
{
    // The rule gets the controls' current rectangles and the panel's present size, and every
    // control takes the rectangle it returns.
    setPanelGeometry(placeEMailPanel(panelGeometry(), m_composePanel->width(), m_composePanel->height()));
}

EMailPanelGeometry EMailPage::panelGeometry() const
{
    // The braces follow EMailPanelGeometry's member order, and setPanelGeometry reads the same
    // fields back by name, so a new control must be added in both.
    return { m_fromEdit->geometry(), m_toEdit->geometry(), m_ccEdit->geometry(), m_subjectEdit->geometry(),
        m_messageEdit->geometry(), m_attachmentList->geometry(), m_attachmentsLabel->geometry(),
        m_dateLabel->geometry(), m_zipPathEdit->geometry(), m_zipPathLabel->geometry(),
        m_zipCheck->geometry(), m_addAttachmentButton->geometry(), m_saveAttachmentButton->geometry(),
        m_deleteAttachmentButton->geometry() };
}

void EMailPage::setPanelGeometry(const EMailPanelGeometry &g)
{
    m_fromEdit->setGeometry(g.fromEdit);
    m_toEdit->setGeometry(g.toEdit);
    m_ccEdit->setGeometry(g.ccEdit);
    m_subjectEdit->setGeometry(g.subjectEdit);
    m_messageEdit->setGeometry(g.messageEdit);
    m_attachmentList->setGeometry(g.attachmentList);
    m_attachmentsLabel->setGeometry(g.attachmentsLabel);
    m_dateLabel->setGeometry(g.dateLabel);
    m_zipPathEdit->setGeometry(g.zipPathEdit);
    m_zipPathLabel->setGeometry(g.zipPathLabel);
    m_zipCheck->setGeometry(g.zipCheck);
    m_addAttachmentButton->setGeometry(g.addAttachmentButton);
    m_saveAttachmentButton->setGeometry(g.saveAttachmentButton);
    m_deleteAttachmentButton->setGeometry(g.deleteAttachmentButton);
}

void EMailPage::setMessageListTextColor(const QColor &color)
{
    // An invalid colour clears the list's own sheet, so the window's sheet colours it again.
    // color.name() gives #rrggbb, without alpha.
    m_messageListTextColor = color;
    // A style sheet of the list's own: the window's sheet colours every list's text, and the list's own
    // rule is preferred to it. A chosen row keeps the style's colours.
    m_messageList->setStyleSheet(color.isValid()
            ? QStringLiteral("QTableView#messageList { color: %1; }"
                             " QTableView#messageList::item:selected { color: palette(highlighted-text); }")
                  .arg(color.name())
            : QString());
}
