#pragma once

#include "app/ChatShareController.h"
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
class RecordsController;
class CloudPage;
class EMailPage;
class HelpWindow;
class OptionsWindow;
class MailController;
class CloudController;
class DesktopIntegration;
class LanPasswordStore;
class SecretStore;
class TokenStore;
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
    using LanFactory = ChatShareController::LanFactory;
    MainWindow(Prompter &prompter, Clock &clock, std::function<int()> drawIdentityNumber = {},
        LanFactory makeLan = {});
    ~MainWindow() override;

    void setWindows(HelpWindow *help, OptionsWindow *options);

    AppState &state() { return m_state; }
    ProgramTables &tables() { return m_tables; }
    Prompter &prompter() { return m_prompter; }

    // Public operations other windows call.
    void fillPeerList() override;
    // Received files and pictures reach History and the thumbnails through these.
    void addHistory(const QString &kind);
    void addThumbnail(const QString &caption);
    // The Chat / Share tab's controller: its files core, its peer list.
    ChatShareController &chatShare() { return *m_chatShare; }
    // The mail accounts window sends an account to the chosen peer through this.
    void sendAccountToPeer(const Catalogue::Account &account);
    // The EMail and Cloud tabs' controllers.
    MailController &mailTab() { return *m_mail; }
    CloudController &cloudTab() { return *m_cloud; }

    // Shell
    void applyStyle(int index) override;
    void applyGridColor() override;
    int appliedStyle() const override { return m_appliedStyle; }
    void applyMessageFont() override;
    void applyMessageColor() override;
    QRect mainWindowFrame() const override { return isVisible() ? frameGeometry() : QRect(); }
    int activeTab() const override;
    void setActiveTab(int tab) override;
    void showHelp() override;
    void showOptionsHelp() override;
    void setStatusText(const QString &text) override;
    QString statusText() const override { return statusLabel->text(); }
    bool lanPasswordIsDefault() const override;
    // Tells the LAN side through lanPasswordChanged(), then stores the password in the desktop's
    // keyring, or in Tovalen.ini (readable by its owner only) where there is none or it refuses.
    void storeLanPassword(const QString &password) override;
    // Links made from now on prove the new password.
    void lanPasswordChanged(const QString &password) override;

    QTabWidget *tabs;
    QLabel *statusLabel;
    QLabel *clockLabel;
    QTimer *clockTimer;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Once the desktop session ends, its quit (sent to the application) ends the run through endRun().
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // The Quit button and the tray's Quit: the program ends even when closing would go to the tray.
    void quitProgram();
    // Asked to end from outside (SIGTERM, SIGINT, SIGHUP): the run ends as after Quit, even with a box open.
    void endRun();

protected:
private:
    // The working folders, the tables, then the mail, cloud and LAN sides.
    void startUp();
    // The identity is drawn, the LAN starts looking for peers and the stored style is put on.
    void onFirstShow();
    void layoutControls();
    void buildTabs();
    void buildStatusBar();
    void onTabChanged(int index);
    void onClockTick();
    void onHelpClicked();
    void onOptionsClicked();
    void connectControls();
    // The LAN side of the Chat / Share tab and the desktop's notices of what arrives.
    void setupLan();

    // Reads the secrets the LAN and the accounts need from the keyring; the LAN joins once they are in.
    void loadSecrets();
    // The sign-in token files: GMail's, then the cloud services'.
    QList<TokenStore> tokenFiles() const;
    void onSecretsLoaded();

    // The EMail and Cloud tabs: their controllers, and what they ask of the rest of the program.
    void setupMailAndCloud();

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

    // The pages this window hosts; the tabs own them.
    ChatSharePage *m_chatSharePage;
    ThumbnailsPage *m_thumbnailsPage;
    FavoritesPage *m_favoritesPage;
    HistoryPage *m_historyPage;
    CloudPage *m_cloudPage;
    EMailPage *m_mailPage;

    LanFactory m_makeLan;
    // The keyring's answers, read at start; the mail tab and the LAN password use them.
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<LanPasswordStore> m_lanPasswords;
    bool m_secretsLoaded = false;
    bool m_joinWhenLoaded = false;
    // The share panel, its files core and records, and the LAN side. The cloud browser below holds its
    // file-type catalogue (until cloud has one of its own), so it is declared first and goes last.
    std::unique_ptr<ChatShareController> m_chatShare;
    // Works on the chat tab's records: the destructor lets it go first.
    std::unique_ptr<RecordsController> m_records;

    // Released first in the destructor: they use the state, the tables and the files.
    std::unique_ptr<MailController> m_mail;
    std::unique_ptr<CloudController> m_cloud;
    std::unique_ptr<DesktopIntegration> m_desktop;

public:
    DesktopIntegration &desktop() { return *m_desktop; }
};
