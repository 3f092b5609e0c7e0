#pragma once

#include "common/Clock.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"

#include <QLabel>
#include <QMainWindow>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <memory>

class ChatSharePage;
class ThumbnailsPage;
class FavoritesPage;
class HistoryPage;
class HelpWindow;
class OptionsWindow;
class PhotoWindow;
class FilesCore;
class ShareViews;
class LanLayer;
class PeerLink;
class MessageSender;
class ResourceReceiver;
class MessageBox;
class NotificationPlayer;
class MailTab;
class CloudTab;
class DesktopIntegration;
namespace Catalogue {
struct Account;
}

// The main window: the shell that owns the program's state and tables, hosts
// the six tabs, keeps the status bar clock and starts everything up.
class MainWindow : public QMainWindow, public Shell
{
    Q_OBJECT
public:
    // Runs the creation steps in the current directory. Throws when a working
    // folder cannot be made or a table file cannot be opened.
    // Makes the LAN layer once the settings are loaded; without one the window stays off the LAN.
    using LanFactory = std::function<std::unique_ptr<LanLayer>(const AppState &)>;
    MainWindow(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber = {},
        LanFactory makeLan = {});
    ~MainWindow() override;

    void setWindows(HelpWindow *help, OptionsWindow *options, PhotoWindow *photo);

    AppState &state() { return m_state; }
    ProgramTables &tables() { return m_tables; }
    Prompter &prompter() { return m_prompter; }

    // Public operations other windows call.
    void fillPeerList() override;
    // Received files and pictures reach History and the thumbnails through these.
    void addHistory(const QString &kind);
    void addThumbnail(const QString &caption);
    FilesCore &files() { return *m_files; }
    PeerLink &peerLink() { return *m_link; }
    MessageSender &messageSender() { return *m_sender; }
    ResourceReceiver &receiver() { return *m_receiver; }
    // The mail accounts window sends an account to the chosen peer through this.
    void sendAccountToPeer(const Catalogue::Account &account);
    // The EMail and Cloud tabs' controllers (::CloudTab: Shell has a tab number of that name).
    MailTab &mailTab() { return *m_mail; }
    ::CloudTab &cloudTab() { return *m_cloud; }

    // Shell
    void applyStyle(int index) override;
    void applyGridColor() override;
    int appliedStyle() const override { return m_appliedStyle; }
    void applyMessageFont() override;
    void applyMessageColor() override;
    QPoint mainWindowPos() const override { return pos(); }
    int activeTab() const override;
    void setActiveTab(int tab) override;
    void showHelp() override;
    void setStatusText(const QString &text) override;
    QString statusText() const override { return statusLabel->text(); }
    bool lanPasswordIsDefault() const override;
    // Stores the password in Tovalen.ini (readable by its owner only), then
    // tells the LAN side through lanPasswordChanged().
    void storeLanPassword(const QString &password) override;
    // Links made from now on prove the new password.
    void lanPasswordChanged(const QString &password) override;

    QTabWidget *tabs;
    ChatSharePage *chatSharePage;
    ThumbnailsPage *thumbnailsPage;
    FavoritesPage *favoritesPage;
    HistoryPage *historyPage;
    QLabel *statusLabel;
    QLabel *clockLabel;
    QTimer *clockTimer;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    // The Quit button and the tray's Quit: the program ends even when closing would go to the tray.
    void quitProgram();

protected:
private:
    // The working folders, the tables, then the mail, cloud and LAN sides.
    void startUp();
    // The identity is drawn, the LAN starts looking for peers and the stored style is put on.
    void onFirstShow();
    void layoutControls();
    void onTabChanged(int index);
    void onClockTick();
    void onHelpClicked();
    void onOptionsClicked();
    void connectControls();
    void connectFilesControls();

    // LAN link: the peer list, sending and receiving.
    void setupLan();
    void connectLanControls();
    void onPeerActivated(int row);
    void onAddAddressTriggered();
    void onSendMessageClicked();
    void onSendPictureClicked();
    void onSendFilesClicked();
    void onMessageViewKeyPressed(int key);

    // The EMail and Cloud tabs: their controllers, and what they ask of the rest of the program.
    void setupMailAndCloud();
    // An attachment opened as a picture goes to the share panel.
    void showAttachmentPicture(const QString &path);

    // Files and media: the share panel, the record lists, the thumbnails.
    void buildFileTypeTables();
    void fillFavoritesList();
    void fillHistoryList();
    void onOpenPictureClicked();
    void onSavePictureClicked();
    void onPictureDoubleClicked();
    void onPictureListDoubleClicked();
    void onOpenFilesClicked();
    void onFileListDoubleClicked();
    void onSelectAllToggled(bool checked);
    void onDeleteFilesClicked();
    void onCopyFilesClicked();
    void onFavoriteClicked();
    void onPlayClicked();
    void onStopClicked();
    void onThumbnailDoubleClicked();
    void onFavoriteDoubleClicked();
    void onHistoryDoubleClicked();
    void onFavoritesKeyPressed(int key);
    void onHistoryKeyPressed(int key);
    void onSaveThumbnailClicked();
    void onDeleteAllClicked();

    AppState m_state;
    ProgramTables m_tables;
    Prompter &m_prompter;
    Clock &m_clock;
    std::function<int()> m_drawIdentityNumber;
    bool m_shown = false;
    bool m_quitting = false;
    int m_appliedStyle = -1;

    HelpWindow *m_helpWindow = nullptr;
    OptionsWindow *m_optionsWindow = nullptr;
    PhotoWindow *m_photoWindow = nullptr;

    std::unique_ptr<ShareViews> m_views;
    std::unique_ptr<FilesCore> m_files;

    LanFactory m_makeLan;
    QString m_incomingFolder; // where the LAN layer stages received content
    std::unique_ptr<LanLayer> m_lan;
    std::unique_ptr<MessageBox> m_messageBox;
    std::unique_ptr<NotificationPlayer> m_notifier;
    std::unique_ptr<PeerLink> m_link;
    std::unique_ptr<MessageSender> m_sender;
    std::unique_ptr<ResourceReceiver> m_receiver;

    // Released first in the destructor: they use the state, the tables and the files.
    std::unique_ptr<MailTab> m_mail;
    std::unique_ptr<::CloudTab> m_cloud;
    std::unique_ptr<DesktopIntegration> m_desktop;

public:
    DesktopIntegration &desktop() { return *m_desktop; }
};
