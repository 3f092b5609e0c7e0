#pragma once

#include "mail/AccountRecords.h"
#include "mail/MailAccount.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVariantMap>
#include <functional>
#include <memory>

struct AppState;
struct MailTabState;
class MailPasswords;
class Clock;
class Shell;
class Prompter;

// The address of a public page that lists the POP3 and SMTP servers of
// common mail providers.
inline const QString kServerListPage
    = QStringLiteral("https://www.arclab.com/en/kb/email/list-of-smtp-and-pop3-servers-mailserver-list.html");

// The mail accounts window, shown modally from the EMail tab. It browses its
// own handle on EMailCfg.cds; OK loads the boxes into the current account.
class MailSetupWindow : public QDialog
{
    Q_OBJECT
public:
    explicit MailSetupWindow(QWidget *parent = nullptr);
    ~MailSetupWindow() override;

    // settings: the program folder; state: OK makes the account's address the From of what is sent.
    void bind(const AppState &settings, MailTabState &state, MailAccount &account,
        const MailPasswords &passwords, const Clock &clock, Shell &shell, Prompter &prompter);
    // The system's "open" action for the server-list page; failures are ignored.
    std::function<void(const QString &)> openUrl;

    void openRecords();
    // Port 995 ticks the SSL box, 110 clears it; other ports leave it.
    void syncSecureCheck();
    // False, with the focus in the first empty box of the tab shown.
    bool validateAccountBoxes();
    void openServerListPage();

    void onAddClicked();
    void onEditClicked();
    void onSaveClicked();
    void onDeleteClicked();
    void onSendClicked();
    void onNextClicked();
    void onPriorClicked();
    void onOkClicked();
    // Copies the address into both user boxes.
    void onUseAddressClicked();
    // An empty SMTP server box gets the POP3 server with "pop" turned into "smtp".
    void onPopServerEdited();
    // An empty SMTP password box gets the POP3 password.
    void onPopPasswordEdited();
    // Sets both ports: 995 and 465 with SSL, 110 and 25 without; the
    // security choice follows (ticked is SSL/TLS).
    void onSecureToggled(bool checked);
    // The SSL box follows the choice; None shows that the password may travel readable.
    void onSecurityActivated(int index);
    MailSecurity chosenSecurity() const;

    AccountRecords *records() { return m_records.get(); }

    QTabWidget *tabs;
    QLineEdit *emailEdit;
    QLineEdit *accountNameEdit;
    QLineEdit *popServerEdit;
    QLineEdit *popPortEdit;
    QLineEdit *popUserEdit;
    QLineEdit *popPasswordEdit;
    QCheckBox *secureCheck;
    QComboBox *securityCombo;
    QLabel *securityWarning;
    QPushButton *useAddressButton;
    QPushButton *showPopPasswordButton;
    QPushButton *serverListButton;
    QLineEdit *smtpServerEdit;
    QLineEdit *smtpPortEdit;
    QComboBox *authTypeCombo;
    QLineEdit *smtpUserEdit;
    QLineEdit *smtpPasswordEdit;
    QPushButton *showSmtpPasswordButton;
    QPushButton *addButton;
    QPushButton *editButton;
    QPushButton *saveButton;
    QPushButton *deleteButton;
    QPushButton *sendButton;
    QPushButton *nextButton;
    QPushButton *priorButton;
    QPushButton *okButton;
    QPushButton *cancelButton;
    QPushButton *helpButton;

Q_SIGNALS:
    // Send: the record's fields go to the peer chosen on the main window.
    void accountSendRequested(const QVariantMap &fields);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QWidget *buildPopTab();
    QWidget *buildSmtpTab();
    void buildButtons(QBoxLayout *column);
    void connectControls();
    void toggleEcho(QLineEdit *box);
    // Bound boxes show the record's fields; a finished edit writes one back.
    void showRecord();
    void writeBound(QLineEdit *box, const QString &field);
    void writeAllBound();
    void fillAccountBoxesFromRecord();
    // Shows a choice without touching the record's ports.
    void showSecurity(MailSecurity security);
    void showStoredSecurity();
    // Passwords the table holds go to the keyring; a refusal is told on the status line.
    void movePasswordsToKeyring();

    std::unique_ptr<AccountRecords> m_records;
    const AppState *m_settings = nullptr;
    MailTabState *m_state = nullptr;
    MailAccount *m_account = nullptr;
    const MailPasswords *m_passwords = nullptr;
    Shell *m_shell = nullptr;
    Prompter *m_prompter = nullptr;
    bool m_filling = false;
};
