#include "lan/ui/ConversationPane.h"

#include "common/ui/KeyPresses.h"
#include "common/ui/TabToolBar.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 4;

const QString kPeerListHint = QStringLiteral("Select Computer running Tovalen to Communicate");
const QString kMessagesHint
    = QStringLiteral("Messages you send and receive appear here, each under who wrote it.");
const QString kNoPeerHint = QStringLiteral(
    "No other copy found yet: start Tovalen on another computer of this network, or add one by address");

// The peer list asks for room to say all of its hint while it is empty; where the bar has less, it
// keeps its usual width and the tooltip says the whole hint.
class PeerComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // The hint said while the list is empty; where the box is narrower than the hint, it ends in "..."
    // rather than in the middle of a word.
    void setHint(const QString &hint)
    {
        m_hint = hint;
        fitHint();
    }
    QSize sizeHint() const override
    {
        QSize hint = QComboBox::sizeHint();
        if (count() == 0)
            hint.setWidth(qMax(hint.width(), fontMetrics().horizontalAdvance(m_hint) + kHintRoom));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QComboBox::resizeEvent(event);
        fitHint();
    }

private:
    // The frame and the arrow beside the text.
    static constexpr int kHintRoom = 40;
    void fitHint()
    {
        setPlaceholderText(fontMetrics().elidedText(m_hint, Qt::ElideRight, qMax(0, width() - kHintRoom)));
    }
    QString m_hint;
};

} // namespace

ConversationPane::ConversationPane(TabToolBar *bar, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("messagePanel"));
    buildPeerList(bar);
    buildMessages();
}

void ConversationPane::buildPeerList(TabToolBar *bar)
{
    auto *peerList = new PeerComboBox(bar);
    m_peerList = peerList;
    m_peerList->setObjectName(QStringLiteral("peerList"));
    m_peerList->setToolTip(kPeerListHint);
    m_peerList->setAccessibleName(QStringLiteral("Peer list"));
    m_peerList->setMinimumWidth(220);
    // Said in the list while it is empty, so a first start does not look broken.
    peerList->setHint(kNoPeerHint);
    auto *addAddress = new QAction(QStringLiteral("Add by address"), m_peerList);
    addAddress->setObjectName(QStringLiteral("addAddressAction"));
    addAddress->setToolTip(QStringLiteral("Add a Computer by Host Name or IP Address (optional :port)"));
    m_peerList->addAction(addAddress);
    m_peerList->setContextMenuPolicy(Qt::ActionsContextMenu);
    bar->addLeft(m_peerList);
    // The user's choice runs the peer choice; a rebuild's choice is shown without running it again.
    connect(m_peerList, &QComboBox::activated, this, &ConversationPane::peerChosen);
    connect(addAddress, &QAction::triggered, this, &ConversationPane::addAddressRequested);
}

void ConversationPane::buildMessages()
{
    // What was said, and what to say next.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, 0, kMargin);
    column->setSpacing(kMargin);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("messageSplitter"));
    splitter->setChildrenCollapsible(false);
    // Each box under a short caption that names it.
    auto captioned = [splitter](const QString &caption, QPlainTextEdit *box) {
        auto *holder = new QWidget(splitter);
        auto *rows = new QVBoxLayout(holder);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        auto *label = new QLabel(caption, holder);
        label->setBuddy(box);
        rows->addWidget(label);
        box->setParent(holder);
        rows->addWidget(box, 1);
        splitter->addWidget(holder);
    };
    m_messageView = new QPlainTextEdit(this);
    m_messageView->setObjectName(QStringLiteral("messageView"));
    m_messageView->setReadOnly(true);
    m_messageView->setAccessibleName(QStringLiteral("Message box"));
    m_messageView->setFont(QFont(QStringLiteral("Arial"), 16));
    m_messageView->setPlaceholderText(kMessagesHint);
    m_composeEdit = new QPlainTextEdit(this);
    m_composeEdit->setObjectName(QStringLiteral("composeEdit"));
    m_composeEdit->setAccessibleName(QStringLiteral("Compose box"));
    m_composeEdit->setPlaceholderText(QStringLiteral(
        "Type your message here, choose a computer in the list above, then press Send Message."));
    captioned(QStringLiteral("Messages"), m_messageView);
    captioned(QStringLiteral("Your message"), m_composeEdit);
    // The conversation takes the room; a few lines are enough to write in.
    splitter->setSizes({ 330, 120 });
    splitter->setStretchFactor(0, 1);
    column->addWidget(splitter, 1);
    m_sendButton = TabToolBar::button(QStringLiteral("sendMessageButton"), QStringLiteral("Send Message"),
        QStringLiteral("Send Message on Left"), this);
    m_sendButton->setEnabled(false);
    column->addWidget(m_sendButton);
    connect(m_sendButton, &QPushButton::clicked, this, &ConversationPane::sendMessageRequested);
    auto *keys = new KeyPresses(m_messageView, { Qt::Key_Delete });
    connect(keys, &KeyPresses::keyPressed, this, [this](int key) {
        if (key == Qt::Key_Delete)
            Q_EMIT deleteKeyPressed();
    });
}

void ConversationPane::setPeerModel(QAbstractItemModel *peers)
{
    m_peerList->setModel(peers);
    auto follow = [this] {
        const bool empty = m_peerList->count() == 0;
        m_peerList->setToolTip(empty ? kNoPeerHint + QStringLiteral("\n\n") + kPeerListHint : kPeerListHint);
        // The peer box may be too narrow for the whole hint: the empty message box says it too.
        m_messageView->setPlaceholderText(
            empty ? kNoPeerHint + QStringLiteral(" (right-click the list above).\n\n") + kMessagesHint
                  : kMessagesHint);
        m_peerList->updateGeometry();
    };
    connect(peers, &QAbstractItemModel::modelReset, this, follow);
    connect(peers, &QAbstractItemModel::rowsInserted, this, follow);
    connect(peers, &QAbstractItemModel::rowsRemoved, this, follow);
    follow();
}

void ConversationPane::showChosenPeer(int row)
{
    const QSignalBlocker quiet(m_peerList);
    m_peerList->setCurrentIndex(row);
}

void ConversationPane::setSendEnabled(bool enabled)
{
    m_sendButton->setEnabled(enabled);
}

QString ConversationPane::composedText() const
{
    return m_composeEdit->toPlainText();
}

void ConversationPane::clearComposedText()
{
    m_composeEdit->clear();
}

QTextDocument &ConversationPane::messageDocument()
{
    return *m_messageView->document();
}

QString ConversationPane::selectedMessageText() const
{
    return m_messageView->textCursor().selectedText();
}

void ConversationPane::setMessageText(const QString &text)
{
    m_messageView->setPlainText(text);
}

QFont ConversationPane::messageFont() const
{
    return m_messageView->font();
}

void ConversationPane::setMessageFont(const QFont &font)
{
    m_messageView->setFont(font);
}

void ConversationPane::setMessageColor(const QColor &color)
{
    m_ownColor = true;
    QPalette palette = m_messageView->palette();
    palette.setColor(QPalette::Text, color);
    m_messageView->setPalette(palette);
    // A style sheet's text colour wins over any palette; the box's own sheet wins over the window's.
    m_messageView->setStyleSheet(QStringLiteral("QPlainTextEdit { color: rgba(%1, %2, %3, %4); }")
                                     .arg(color.red())
                                     .arg(color.green())
                                     .arg(color.blue())
                                     .arg(color.alpha()));
}

void ConversationPane::useStyleMessageColor()
{
    // The style's own text colour for its boxes, which every style makes read on the box's background.
    // Resetting a palette the style set would leave the box with the default one, so only a colour of
    // ours is undone; the empty sheet then has the window's sheet dress the box again.
    if (!m_ownColor)
        return;
    m_ownColor = false;
    m_messageView->setPalette(QPalette());
    m_messageView->setStyleSheet(QString());
}
