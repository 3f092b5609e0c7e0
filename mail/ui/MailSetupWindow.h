#pragma once

#include "mail/AccountRecords.h"
#include "mail/MailAccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVariantMap>
#include <functional>
#include <memory>

struct AppState;
class PasswordScrambler;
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

    void bind(AppState &state, MailAccount &account, const PasswordScrambler &scrambler, const Clock &clock,
        Shell &shell, Prompter &prompter);
    // Sends the record's fields to the peer chosen on the main window.
    std::function<void(const QVariantMap &)> sendAccount;
    // The system's "open" action for the server-list page; failures are ignored.
    std::function<void(const QString &)> openUrl;

    void OpenDataSet10();
    void SyncSecureCheckBox();
    bool ValidateAccountBoxes();
    void OpenServerListPage();

    void AddBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void SendBtnClick();
    void NextBtnClick();
    void PriorBtnClick();
    void OKBtnClick();
    void EMailBtnClick();
    void POPServerExit();
    void POPPasswordExit();
    void CHKSECUREChange(bool checked);

    AccountRecords *records() { return m_records.get(); }

    QTabWidget *TabControl;
    QLineEdit *Email;
    QLineEdit *AccountName;
    QLineEdit *POPServer;
    QLineEdit *POPPort;
    QLineEdit *POPAccount;
    QLineEdit *POPPassword;
    QCheckBox *CHKSECURE;
    QPushButton *EMailBtn;
    QPushButton *PasswordBtn;
    QPushButton *GoBtn;
    QLineEdit *SMTPServer;
    QLineEdit *SMTPPort;
    QComboBox *cboAuthType;
    QLineEdit *SMTPAccount;
    QLineEdit *SMTPPassword;
    QPushButton *PasswordBtn2;
    QPushButton *AddBtn;
    QPushButton *EditBtn;
    QPushButton *SaveBtn;
    QPushButton *DeleteBtn;
    QPushButton *SendBtn;
    QPushButton *NextBtn;
    QPushButton *PriorBtn;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *HelpBtn;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void connectControls();
    // Bound boxes show the record's fields; a finished edit writes one back.
    void showRecord();
    void writeBound(QLineEdit *box, const QString &field);
    void writeAllBound();
    void fillAccountBoxesFromRecord();

    std::unique_ptr<AccountRecords> m_records;
    AppState *m_state = nullptr;
    MailAccount *m_account = nullptr;
    const PasswordScrambler *m_scrambler = nullptr;
    Shell *m_shell = nullptr;
    Prompter *m_prompter = nullptr;
    bool m_filling = false;
};
