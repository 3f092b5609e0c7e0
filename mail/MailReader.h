#pragma once

#include "mail/MailAccount.h"
#include "mail/MessageListModel.h"
#include "mail/MimeMessage.h"
#include "mail/Pop3Client.h"

#include <QObject>
#include <QStringListModel>
#include <QTemporaryDir>
#include <functional>
#include <optional>

struct AppState;
struct MailTabState;
class Table;
class MailPasswords;
class Prompter;
class MailView;

// The reading side of the EMail tab: the account list and the current
// account, the POP3 session, the message list, showing a message, deleting,
// saving and opening attachments, and the browser view.
class MailReader : public QObject
{
    Q_OBJECT
public:
    MailReader(const AppState &settings, MailTabState &state, Table &accounts, MailAccount &account,
        const MailPasswords &passwords, MailView &view, Prompter &prompter, QObject *parent = nullptr);
    ~MailReader() override;

    QStringListModel accountNames; // the account box
    MessageListModel messages; // the message list
    QStringListModel attachments; // the attachment list

    // At start: fills the account list and takes the current account.
    void loadAccounts();
    // The account names in table order; the table's cursor ends on the last record.
    void fillAccountList();
    // Takes the table's current record as the account in use; a blank stored
    // password keeps the one before.
    void useCurrentAccount();
    void chooseAccount(const QString &name);
    // The accounts window closed: read the table again and refill the list.
    void afterSetup();

    // "Receive": lists the GMail inbox in GMail mode, the POP3 mailbox otherwise.
    void receive();
    void receivePop3();
    void listPop3Headers(int count);
    // A click on a row of the message list (0 for message 1).
    void showMessage(int row);
    void deleteMessage(int row);
    void saveAttachment(int row);
    // A double-click on an attachment: saved, then a picture path for the
    // share panel, or a zip unpacked (off the window's thread) and listed once it is.
    struct Opened
    {
        enum Kind { Nothing, Picture, Zip } kind = Nothing;
        QString path;
    };
    Opened openAttachment(int row);
    void viewInBrowser();
    // Writes the text box as a UTF-8 page into the private folder; its path.
    QString writeMessagePage();

    QString attachmentsFolder() const;
    const MimeMessage *current() const { return m_current ? &*m_current : nullptr; }
    Pop3Client &pop() { return m_pop; }
    bool receiving() const { return m_receiving; }
    bool showing() const { return m_showRow >= 0; }
    // Ends the POP3 session, which commits the deletions.
    void endSession();
    // A private (owner-only) folder for fetched messages and the view page.
    QString workFolder() const { return m_work.path(); }

    // Hands a file to the system's "open" action; false when nothing took it. Tests replace it.
    std::function<bool(const QString &)> openFile;
    // The GMail listing takes "Receive" once GMail mode is on, and the
    // showing, deleting and saving of that mode.
    std::function<void()> listGMailInbox;
    std::function<void(int row)> showGMailMessage;
    std::function<void(int row)> deleteGMailMessage;
    std::function<void(int row)> saveGMailAttachment;
    // The picture and zip steps of a double-click, on a saved attachment.
    Opened openSavedAttachment(const QString &name);

Q_SIGNALS:
    void listingFinished(bool ok);
    void messageShown(int row);

private:
    void fillFromMessage();
    // Removes the file of a fetch that did not end in a whole message.
    void dropPartialFetch();
    bool reconnect();
    void reportLater(const QString &message);
    void listingFailed(const QString &message);
    QString resolveInFolder(const QString &name) const;

    const AppState &m_settings;
    MailTabState &m_state;
    Table &m_accounts;
    MailAccount &m_account;
    const MailPasswords &m_passwords;
    MailView &m_view;
    Prompter &m_prompter;
    Pop3Client m_pop;
    QTemporaryDir m_work;
    std::optional<MimeMessage> m_current;
    QString m_currentFile;
    QString m_fetching; // the file a RETR is writing, until it is whole
    int m_fetchCounter = 0;
    bool m_receiving = false;
    int m_messageCount = 0; // the mailbox's, as the server said at log-in
    int m_listed = 0;
    int m_showRow = -1;
    int m_pendingShow = -1;
    std::optional<Pop3Client::Settings> m_reconnect;
    enum class Op { None, Login, List, Show, Delete } m_op = Op::None;
};

bool isPictureExtension(const QString &ext);

// The most rows one listing adds; the server's count is not trusted further.
inline constexpr int kMaxListedMessages = 100000;
