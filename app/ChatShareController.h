#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

struct AppState;
class ChatSharePage;
class Clock;
class FilesCore;
class KnownComputers;
class LanKnownComputers;
class LanLayer;
class MessageBox;
class MessageSender;
class NotificationPlayer;
class PeerLink;
class PhotoWindow;
class ProgramTables;
class Prompter;
class QAbstractItemModel;
class QDateTime;
class QImage;
class ResourceReceiver;
class ShareViews;
class Shell;
namespace Catalogue {
struct Account;
}

// The Chat / Share tab: the share panel with the files core behind it (its
// picture and files, the records that the other tabs show), and, once the
// settings are loaded, the LAN side: the layer, the peer list and link, the
// senders and the receiver. It owns them all and connects the tab's page.
class ChatShareController : public QObject
{
    Q_OBJECT
public:
    // Makes the LAN layer from the loaded settings.
    using LanFactory = std::function<std::unique_ptr<LanLayer>(const AppState &)>;

    ChatShareController(AppState &state, ProgramTables &tables, Clock &clock, Prompter &prompter,
        Shell &shell, ChatSharePage &page, QObject *parent = nullptr);
    ~ChatShareController() override;

    void setPhotoWindow(PhotoWindow *photo);
    // The file-type tables, once the working folders are there.
    void buildFileTypeTables();
    // The LAN side, once the settings and tables are loaded; without a factory the tab stays off the LAN.
    void startLan(const LanFactory &makeLan);
    // At the first showing: the profile goes on the LAN and peers are looked for.
    void joinLan();
    // Restarts peer discovery.
    void findPeers();
    // Links made from now on prove the new password.
    void setLanPassword(const QString &password);
    void sendAccount(const Catalogue::Account &account);
    // A picture opened elsewhere (a mail attachment) takes the share panel, and the tab is shown.
    void showPicture(const QString &path);
    // A picture from elsewhere (the cloud) takes the panel under the tag it had, and shows in the Photo
    // window.
    void showPhoto(const QImage &picture, const QString &caption);
    // The message box's font and colour from the in-memory settings.
    void applyMessageFont();
    void applyMessageColor();

    // Opens a local folder in the desktop's file manager; false when no program took it.
    std::function<bool(const QString &)> openFolder;
    // Files handed to the program (its command line, a second start, the desktop's "Send with Tovalen"):
    // they join the share panel's file list as dropped files do, and the user picks the peer they go to.
    // Offers that come while the user picks wait for their turn.
    void offerFiles(const QStringList &paths);
    // Adds the files to the share panel's file list, to be sent; their rows.
    QList<int> addFilesToSend(const QStringList &paths);

    FilesCore &files() { return *m_files; }
    LanLayer &lan() { return *m_lan; }
    MessageSender &sender() { return *m_sender; }
    // The peer list, also shown by the Options window.
    QAbstractItemModel *peerModel();
    PeerLink &peerLink() { return *m_link; }
    // The LAN side's known computers, listed by the Options window.
    KnownComputers &knownComputers();

Q_SIGNALS:
    // A message, picture or file was kept: for desktop notifications.
    void arrived(int kind, const QString &sender, const QString &what);

private:
    void connectSharePanel();
    void connectConversation();
    void connectLan();
    void addPeerAddress();
    void sendMessage();
    void showSentMessage(const QString &to, const QStringList &lines, const QDateTime &when);
    void sendFiles();
    void openReceivedFolder();
    // Asks which listed peer the files at rows go to; with nobody listed yet it looks again until
    // lookUntil is over.
    void askPeerFor(const QList<int> &rows, QDeadlineTimer lookUntil);

    AppState &m_state;
    ProgramTables &m_tables;
    Clock &m_clock;
    Prompter &m_prompter;
    Shell &m_shell;
    ChatSharePage &m_page;
    ShareViews *m_views; // a child: it outlives the files core that calls it
    std::unique_ptr<FilesCore> m_files;

    QString m_incomingFolder; // where the LAN layer stages received content
    std::unique_ptr<LanLayer> m_lan;
    std::unique_ptr<LanKnownComputers> m_knownComputers;
    std::unique_ptr<MessageBox> m_messageBox;
    std::unique_ptr<NotificationPlayer> m_notifier;
    std::unique_ptr<PeerLink> m_link;
    std::unique_ptr<MessageSender> m_sender;
    std::unique_ptr<ResourceReceiver> m_receiver;
    bool m_askingPeer = false;
    QList<QList<int>> m_waitingOffers; // rows of files offered while the user was picking a peer
};
