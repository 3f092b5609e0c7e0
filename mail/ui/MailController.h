#pragma once

#include "mail/MailAccount.h"
#include "mail/MailPasswords.h"
#include "mail/MailTabState.h"
#include "mail/PasswordScrambler.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

struct AppState;
class AuthorizeWindow;
class Clock;
class ContactsWindow;
class EMailPage;
class GMailClient;
class GMailReader;
class MailComposer;
class MailReader;
class MailSetupWindow;
class Prompter;
class ProgramTables;
class QNetworkAccessManager;
class SecretStore;
class Shell;

// The EMail tab's controller: it owns the account in use, the password
// scrambler, the reader and composer, and the GMail client with its own network
// access; it hands the page's requests to them and binds the accounts and
// contacts windows. What reaches beyond the tab leaves as a signal.
class MailController : public QObject
{
    Q_OBJECT
public:
    MailController(const AppState &settings, ProgramTables &tables, Clock &clock, Prompter &prompter,
        Shell &shell, EMailPage &page, QObject *parent = nullptr);
    ~MailController() override;

    // Once the program folder is known and the accounts table is open: the
    // GMail settings from Tovalen.ini, then the stored accounts.
    void start();
    // Passwords go to the desktop's keyring from now on; without it they stay in EMailCfg.cds.
    void setSecrets(SecretStore &secrets) { m_passwords.setStore(&secrets); }
    // Once the keyring's answers are in: the current account takes its passwords from there, and
    // passwords still in EMailCfg.cds move in.
    void secretsLoaded();
    // The stored default recipients, put into the To box at start.
    void fillDefaultRecipients(const QStringList &addresses);
    // The accounts window and the address book work for this tab.
    void bindWindows(MailSetupWindow &setup, ContactsWindow &contacts);
    // Places the compose panel's controls for the page's size.
    void layoutPanel();

    EMailPage &page() { return m_page; }
    MailTabState &state() { return m_state; }
    MailAccount &account() { return m_account; }
    const PasswordScrambler &scrambler() const { return m_scrambler; }
    const MailPasswords &passwords() const { return m_passwords; }
    MailReader &reader() { return *m_reader; }
    MailComposer &composer() { return *m_composer; }
    GMailReader &gmail() { return *m_gmail; }
    AuthorizeWindow *authorizeWindow() const;

Q_SIGNALS:
    // An attachment was opened as a picture: the share panel shows it.
    void pictureOpened(const QString &path);
    // The accounts window's Send: this stored account goes to the peer chosen on the main window.
    void accountSendRequested(const QVariantMap &fields);

private:
    void connectPage();
    void connectGMail();
    void openSetup();
    void openContacts();
    void openAttachment(int row);

    const AppState &m_settings;
    ProgramTables &m_tables;
    Clock &m_clock;
    Prompter &m_prompter;
    Shell &m_shell;
    EMailPage &m_page;
    MailTabState m_state;
    MailAccount m_account;
    PasswordScrambler m_scrambler;
    MailPasswords m_passwords { m_scrambler };
    // The GMail client is a child of the network access it uses.
    QNetworkAccessManager *m_network;
    GMailClient *m_gmailClient;
    std::unique_ptr<MailReader> m_reader;
    std::unique_ptr<MailComposer> m_composer;
    std::unique_ptr<GMailReader> m_gmail;
    QPointer<MailSetupWindow> m_setupWindow;
    QPointer<ContactsWindow> m_contactsWindow;
    QPointer<AuthorizeWindow> m_authorize; // the page's child
};
