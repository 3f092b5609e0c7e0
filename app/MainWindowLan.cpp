// The main window's LAN side: it makes the LAN layer and the controllers of
// the peer list, sending and receiving, and forwards the Chat / Share tab's
// events to them.
#include "app/MainWindow.h"

#include "app/DesktopIntegration.h"
#include "common/Guard.h"
#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "lan/MessageBox.h"
#include "lan/MessageSender.h"
#include "lan/OfflineLan.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"
#include "lan/ui/NotificationPlayer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace {

// Hands one widget's key presses to a handler; the key still reaches the widget.
class KeyForwarder : public QObject
{
public:
    // The parent is the watched widget, so the forwarder is deleted together with it.
    KeyForwarder(QObject *parent, std::function<bool(int)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    { }

protected:
    // For a key press the handler's result becomes the filter's result: true stops the event here,
    // false lets the widget handle it. Every other event goes to the default filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            return m_handler(static_cast<QKeyEvent *>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> m_handler;
};

} // namespace

// Uses the LAN factory when one was given, otherwise an OfflineLan. The LAN layer must exist first
// because the link, sender and receiver hold references to it; m_files must already be set up.
void MainWindow::setupLan()
{
    if (m_makeLan)
        m_lan = m_makeLan(m_state);
    else
        m_lan = std::make_unique<OfflineLan>();
    m_messageBox = std::make_unique<MessageBox>(*chatSharePage->messageView->document());
    m_notifier = std::make_unique<NotificationPlayer>();
    m_link = std::make_unique<PeerLink>(m_state, *m_lan);
    m_sender = std::make_unique<MessageSender>(
        m_state, *m_lan, *m_link, m_files->share, m_files->records, m_clock, m_prompter, *this);
    m_receiver = std::make_unique<ResourceReceiver>(m_state, m_tables.users, m_tables.mailAccounts,
        m_files->share, m_files->records, *m_messageBox, *m_notifier, m_clock, *this);
    // The combo box shows the link's peers model directly, so changes to that model appear without
    // copying.
    chatSharePage->peerList->setModel(&m_link->peers);
    m_desktop = std::make_unique<DesktopIntegration>(*this, *this, m_state.rootPath);
    connect(m_receiver.get(), &ResourceReceiver::arrived, m_desktop.get(), &DesktopIntegration::onArrival);
    // Queued, so quitProgram runs from the event loop after the desktop integration's own call has
    // returned.
    connect(m_desktop.get(), &DesktopIntegration::quitRequested, this, &MainWindow::quitProgram,
        Qt::QueuedConnection);
    // Wiring runs last, when every object it connects exists.
    connectLanControls();
}

void MainWindow::connectLanControls()
{
    QComboBox *peers = chatSharePage->peerList;
    // The user's choice runs the peer choice; a rebuild's choice is shown without running it again.
    connect(peers, &QComboBox::activated, this,
        [this](int row) { guarded(m_prompter, [&] { onPeerActivated(row); }); });
    connect(m_link.get(), &PeerLink::chosenChanged, peers, [peers](int row) {
        const QSignalBlocker quiet(peers);
        peers->setCurrentIndex(row);
    });
    // The link enables or disables the three send buttons together.
    connect(m_link.get(), &PeerLink::sendButtonsEnabled, this, [this](bool enabled) {
        chatSharePage->sendMessageButton->setEnabled(enabled);
        chatSharePage->sendPictureButton->setEnabled(enabled);
        chatSharePage->sendFilesButton->setEnabled(enabled);
    });
    // Qt keeps override cursors on a stack, so each busy true must be matched by one false, or the
    // busy cursor stays.
    connect(m_sender.get(), &MessageSender::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // Received items arrive queued, outside the link's own signals; their errors still go to a box that
    // does not wait, so no nested event loop runs while the link may go away.
    connect(
        m_lan.get(), &LanLayer::resourceReceived, this, [this](const tethering::RemoteResource &resource) {
            guardedNetwork(m_prompter, [&] { m_receiver->receive(resource); });
        });
    connect(m_receiver.get(), &ResourceReceiver::failed, this,
        [this](const QString &message) { m_prompter.showErrorNonModal(message); });
    m_lan->setIncomingFolder(m_state.sendFilePath);
    m_lan->setStreamFilter(
        [this](const tethering::RemoteProfile &from, const QString &description, qint64 size) {
            // The received-files folder may have changed in Options: stage where the file will be kept.
            if (m_state.sendFilePath != m_incomingFolder) {
                // Example: Options changes sendFilePath from A to B. The next offered stream sees
                // B differ from the remembered A, stores B and points the LAN layer there before
                // admit decides.
                m_incomingFolder = m_state.sendFilePath;
                m_lan->setIncomingFolder(m_incomingFolder);
            }
            // Starts empty and is returned with whatever admit produced for this sender,
            // description and size.
            QString refusal;
            guardedNetwork(m_prompter, [&] { refusal = m_receiver->admit(from, description, size); });
            return refusal;
        });
    // Remembers the folder set above, so the first offered stream does not set it again.
    m_incomingFolder = m_state.sendFilePath;
    // When profile discovery ends, the receiver gets the current list of remote profiles.
    connect(m_lan.get(), &LanLayer::endProfilesDiscovery, this,
        [this] { m_receiver->notePeers(m_lan->remoteProfiles()); });
    connect(m_lan.get(), &LanLayer::pairingSuspended, this,
        [this](const QString &message) { setStatusText(message); });
    connect(chatSharePage->addAddressAction, &QAction::triggered, this,
        [this] { guarded(m_prompter, [&] { onAddAddressTriggered(); }); });
    connect(chatSharePage->sendMessageButton, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { onSendMessageClicked(); }); });
    connect(chatSharePage->sendPictureButton, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { onSendPictureClicked(); }); });
    connect(chatSharePage->sendFilesButton, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { onSendFilesClicked(); }); });
    chatSharePage->messageView->installEventFilter(
        new KeyForwarder(chatSharePage->messageView, [this](int key) {
            // Only Delete is handled and consumed; any other key goes on to the message view.
            if (key != Qt::Key_Delete)
                return false;
            guarded(m_prompter, [&] { onMessageViewKeyPressed(key); });
            return true;
        }));
}

void MainWindow::lanPasswordChanged(const QString &password)
{
    m_lan->setPassword(password);
}

void MainWindow::onPeerActivated(int row)
{
    m_link->choosePeer(row);
}

void MainWindow::onAddAddressTriggered()
{
    const std::optional<QString> text = m_prompter.inputText(QStringLiteral("Add by address"),
        QStringLiteral("Host name or IP address of a computer running Tovalen, optionally followed by :port"),
        QString());
    // Cancel or blank input returns without a message; only a non-empty problem text from the link
    // is shown.
    if (!text || text->trimmed().isEmpty())
        return;
    if (const QString problem = m_link->addPeerAddress(*text); !problem.isEmpty())
        m_prompter.notify(problem);
}

void MainWindow::onSendMessageClicked()
{
    const QString text = chatSharePage->composeEdit->toPlainText();
    // An empty editor sends an empty list rather than one empty line; "hi\nthere" becomes the two
    // lines "hi" and "there".
    m_sender->sendMessage(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

void MainWindow::onSendPictureClicked()
{
    m_sender->sendPhoto();
}

void MainWindow::onSendFilesClicked()
{
    const QModelIndex current = chatSharePage->fileList->currentIndex();
    // The current index can be valid yet unselected; in that case -1 is passed, meaning no
    // selected row.
    const bool selected = current.isValid() && chatSharePage->fileList->selectionModel()->isSelected(current);
    m_sender->sendTickedFiles(selected ? current.row() : -1);
}

void MainWindow::onMessageViewKeyPressed(int key)
{
    // The message box receives the view's selected text, and only on Delete.
    if (key == Qt::Key_Delete)
        m_messageBox->keepOnly(chatSharePage->messageView->textCursor().selectedText());
}

void MainWindow::sendAccountToPeer(const Catalogue::Account &account)
{
    m_sender->sendAccount(account);
}
