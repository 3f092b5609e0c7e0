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
    KeyForwarder(QObject *parent, std::function<bool(int)> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    { }

protected:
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

void MainWindow::setupLan()
{
    if (m_makeLan)
        m_lan = m_makeLan(m_state);
    else
        m_lan = std::make_unique<OfflineLan>();
    m_messageBox = std::make_unique<MessageBox>(*chatSharePage->Memo1->document());
    m_notifier = std::make_unique<NotificationPlayer>();
    m_link = std::make_unique<PeerLink>(m_state, *m_lan);
    m_sender = std::make_unique<MessageSender>(
        m_state, *m_lan, *m_link, m_files->share, m_files->records, m_clock, m_prompter, *this);
    m_receiver = std::make_unique<ResourceReceiver>(m_state, m_tables.users, m_tables.mailAccounts,
        m_files->share, m_files->records, *m_messageBox, *m_notifier, m_clock, *this);
    chatSharePage->CMBUSERS->setModel(&m_link->peers);
    m_desktop = std::make_unique<DesktopIntegration>(*this, *this, m_state.rootPath);
    connect(m_receiver.get(), &ResourceReceiver::arrived, m_desktop.get(), &DesktopIntegration::onArrival);
    connect(m_desktop.get(), &DesktopIntegration::quitRequested, this, &MainWindow::quitProgram,
        Qt::QueuedConnection);
    connectLanControls();
}

void MainWindow::connectLanControls()
{
    QComboBox *peers = chatSharePage->CMBUSERS;
    // The user's choice runs the peer choice; a rebuild's choice is shown without running it again.
    connect(peers, &QComboBox::activated, this,
        [this](int row) { guarded(m_prompter, [&] { CMBUSERSChange(row); }); });
    connect(m_link.get(), &PeerLink::chosenChanged, peers, [peers](int row) {
        const QSignalBlocker quiet(peers);
        peers->setCurrentIndex(row);
    });
    connect(m_link.get(), &PeerLink::sendButtonsEnabled, this, [this](bool enabled) {
        chatSharePage->SendMsgBtn->setEnabled(enabled);
        chatSharePage->SendImgBtn->setEnabled(enabled);
        chatSharePage->SendFileBtn->setEnabled(enabled);
    });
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
            guardedNetwork(m_prompter, [&] { m_receiver->TetheringAppProfile1ResourceReceived(resource); });
        });
    m_lan->setIncomingFolder(m_state.sendFilePath);
    m_lan->setStreamFilter(
        [this](const tethering::RemoteProfile &from, const QString &description, qint64 size) {
            // The received-files folder may have changed in Options: stage where the file will be kept.
            if (m_state.sendFilePath != m_incomingFolder) {
                m_incomingFolder = m_state.sendFilePath;
                m_lan->setIncomingFolder(m_incomingFolder);
            }
            QString refusal;
            guardedNetwork(m_prompter, [&] { refusal = m_receiver->admit(from, description, size); });
            return refusal;
        });
    m_incomingFolder = m_state.sendFilePath;
    connect(m_lan.get(), &LanLayer::endProfilesDiscovery, this,
        [this] { m_receiver->notePeers(m_lan->remoteProfiles()); });
    connect(m_lan.get(), &LanLayer::pairingSuspended, this,
        [this](const QString &message) { setStatusText(message); });
    connect(chatSharePage->AddAddrAct, &QAction::triggered, this,
        [this] { guarded(m_prompter, [&] { AddAddrBtnClick(); }); });
    connect(chatSharePage->SendMsgBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { SendMsgBtnClick(); }); });
    connect(chatSharePage->SendImgBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { SendImgBtnClick(); }); });
    connect(chatSharePage->SendFileBtn, &QPushButton::clicked, this,
        [this] { guarded(m_prompter, [&] { SendFileBtnClick(); }); });
    chatSharePage->Memo1->installEventFilter(new KeyForwarder(chatSharePage->Memo1, [this](int key) {
        if (key != Qt::Key_Delete)
            return false;
        guarded(m_prompter, [&] { Memo1KeyDown(key); });
        return true;
    }));
}

void MainWindow::lanPasswordChanged(const QString &password)
{
    m_lan->setPassword(password);
}

void MainWindow::CMBUSERSChange(int row)
{
    m_link->choosePeer(row);
}

void MainWindow::AddAddrBtnClick()
{
    const std::optional<QString> text = m_prompter.inputText(QStringLiteral("Add by address"),
        QStringLiteral("Host name or IP address of a computer running Tovalen, optionally followed by :port"),
        QString());
    if (!text || text->trimmed().isEmpty())
        return;
    if (const QString problem = m_link->AddPeerAddress(*text); !problem.isEmpty())
        m_prompter.notify(problem);
}

void MainWindow::SendMsgBtnClick()
{
    const QString text = chatSharePage->Memo2->toPlainText();
    m_sender->SendMsgBtnClick(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

void MainWindow::SendImgBtnClick()
{
    m_sender->SendPhoto();
}

void MainWindow::SendFileBtnClick()
{
    const QModelIndex current = chatSharePage->ListBox2->currentIndex();
    const bool selected = current.isValid() && chatSharePage->ListBox2->selectionModel()->isSelected(current);
    m_sender->SendFileBtnClick(selected ? current.row() : -1);
}

void MainWindow::Memo1KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        m_messageBox->keepOnly(chatSharePage->Memo1->textCursor().selectedText());
}

void MainWindow::SendAccountToPeer(const Catalogue::Account &account)
{
    m_sender->SendAccountToPeer(account);
}
