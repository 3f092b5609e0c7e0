#include "lan/ui/ConversationPane.h"

#include "common/ui/KeyPresses.h"
#include "common/ui/TabToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMargin = 4;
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
    m_peerList = new QComboBox(bar);
    m_peerList->setObjectName(QStringLiteral("peerList"));
    m_peerList->setToolTip(QStringLiteral("Select Computer running Tovalen to Communicate"));
    m_peerList->setAccessibleName(QStringLiteral("Peer list"));
    m_peerList->setMinimumWidth(220);
    // Said in the list while it is empty, so a first start does not look broken.
    m_peerList->setPlaceholderText(QStringLiteral(
        "No other copy found yet: start Tovalen on another computer of this network, or add one by address"));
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
        auto *part = new QWidget(splitter);
        auto *rows = new QVBoxLayout(part);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        auto *label = new QLabel(caption, part);
        label->setBuddy(box);
        rows->addWidget(label);
        box->setParent(part);
        rows->addWidget(box, 1);
        splitter->addWidget(part);
    };
    m_messageView = new QPlainTextEdit(this);
    m_messageView->setObjectName(QStringLiteral("messageView"));
    m_messageView->setReadOnly(true);
    m_messageView->setAccessibleName(QStringLiteral("Message box"));
    m_messageView->setFont(QFont(QStringLiteral("Arial"), 16));
    m_messageView->setPlaceholderText(
        QStringLiteral("Messages you send and receive appear here, each under who wrote it."));
    m_messageView->installEventFilter(this);
    m_composeEdit = new QPlainTextEdit(this);
    m_composeEdit->setObjectName(QStringLiteral("composeEdit"));
    m_composeEdit->setAccessibleName(QStringLiteral("Compose box"));
    m_composeEdit->setPlaceholderText(QStringLiteral(
        "Type your message here, choose a computer in the list above, then press Send Message."));
    captioned(QStringLiteral("Messages"), m_messageView);
    captioned(QStringLiteral("Your message"), m_composeEdit);
    splitter->setSizes({ 250, 200 });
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

void ConversationPane::followInTabOrder(QWidget *last)
{
    QWidget::setTabOrder(last, m_messageView);
    QWidget::setTabOrder(m_messageView, m_composeEdit);
    QWidget::setTabOrder(m_composeEdit, m_sendButton);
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
    m_colorChosen = true;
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

namespace {

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kReadableContrast = 4.5;

} // namespace

void ConversationPane::useReadableMessageColor()
{
    m_colorChosen = false;
    m_messageView->setStyleSheet(QString());
    m_messageView->setPalette(QPalette());
    fitDefaultMessageColor();
}

void ConversationPane::fitDefaultMessageColor()
{
    if (m_colorChosen || m_fitting)
        return;
    const QScopedValueRollback fitting(m_fitting, true);
    // The style's own colours first: a fallback set for another style must not hide them.
    if (!m_messageView->styleSheet().isEmpty())
        m_messageView->setStyleSheet(QString());
    m_messageView->ensurePolished();
    const QPalette shown = m_messageView->palette();
    const QColor text = shown.color(QPalette::Text);
    // A style's base may be translucent: what shows is the base over the window behind it.
    QColor base = shown.color(QPalette::Base);
    if (base.alpha() < 255) {
        const QColor under = window()->palette().color(QPalette::Window);
        const double a = base.alphaF();
        base = QColor::fromRgbF(float(base.redF() * a + under.redF() * (1 - a)),
            float(base.greenF() * a + under.greenF() * (1 - a)),
            float(base.blueF() * a + under.blueF() * (1 - a)));
    }
    if (contrast(text, base) >= kReadableContrast)
        return;
    const QColor readable
        = contrast(QColor(Qt::black), base) >= contrast(QColor(Qt::white), base) ? Qt::black : Qt::white;
    // As for a chosen colour, the box's own sheet wins over the window's.
    m_messageView->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; }").arg(readable.name()));
}

bool ConversationPane::eventFilter(QObject *watched, QEvent *event)
{
    // A new style brings new colours: the default is judged again on them.
    if (watched == m_messageView
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange))
        fitDefaultMessageColor();
    return QWidget::eventFilter(watched, event);
}
