#pragma once

#include "mail/GMailClient.h"
#include "mail/MailReader.h"

#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>

struct AppState;
struct MailTabState;
class MailView;
class Prompter;

// GMail mode of the EMail tab: switching to it (sign-in and tokens), the
// inbox page by page into the message list, showing a message, and the
// Delete, Save, double-click, Reply and Forward variants of that mode.
// Nothing here waits: each step goes on when the service has answered.
class GMailReader : public QObject
{
    Q_OBJECT
public:
    GMailReader(const AppState &settings, MailTabState &state, MailReader &reader, MailView &view,
        Prompter &prompter, GMailClient &client, QObject *parent = nullptr);

    // Opens the sign-in page in the system browser; tests replace it.
    std::function<void(const QUrl &)> openUrl;

    // The GMail button: signs in when needed (stored tokens, then the
    // browser), turns GMail mode on and lists the inbox.
    void switchToGMail();
    // The sign-in window was closed before the answer came: the sign-in ends and its port is freed.
    void cancelSignIn();
    void listInbox();
    void showMessage(int row);
    // Moves the message to the service's trash and reads its page again.
    void deleteMessage(int row);
    // Fetches the attachment into the attachments folder.
    void saveAttachment(int row);
    // Fetches it (when it is not a file of the user's), then opens it as a picture or zip.
    void openAttachment(int row);
    // From and To of a reply to the message of the row; false with no message there.
    bool replyAddresses(int row, QString &from, QString &to) const;
    // A forward carries the message's text, subject and attachments: these
    // are fetched into a private folder and listed by their full paths.
    void prepareForward(int row);

    // Files added with "Add" in this mode; listed with every message shown.
    QStringList filesToSend;

    enum class SignIn { None, Checking, Browser, Ready, Failed };
    SignIn signInState() const { return m_signIn; }
    bool listing() const { return m_listing; }
    // A forward's attachments are still on their way.
    bool fetchingForward() const { return m_forwardLeft > 0; }
    const QVector<GMailMessage> &fetched() const { return m_fetched; }
    QString nextPageToken() const { return m_nextToken; }
    GMailClient &client() { return m_client; }

    // An attachment larger than this is not fetched.
    static constexpr qint64 MaxAttachmentBytes = 35LL * 1024 * 1024;

Q_SIGNALS:
    void listingFinished(bool ok);
    void signInFinished(bool ok);
    // A sign-in in the browser waits for its answer at address; it ends with signInEnded().
    void signInStarted(const QUrl &address);
    void signInEnded();
    void attachmentOpened(const MailReader::Opened &opened);
    void attachmentSaved(const QString &path);
    void forwardReady();

private:
    void signedIn();
    void signInFailed(const QString &message);
    void requestPage(const QString &pageToken);
    void reportLater(const QString &message);
    using Fetched = std::function<void(const QString &path)>;
    // Writes the attachment of the row into folder under its bare name.
    void fetchAttachment(int messageIndex, int attachment, const QString &folder, Fetched done);
    // The names a message's attachments are saved under: cleaned, and numbered where two would meet.
    QStringList attachmentFileNames(int messageIndex) const;

    const AppState &m_settings;
    MailTabState &m_state;
    MailReader &m_reader;
    MailView &m_view;
    Prompter &m_prompter;
    GMailClient &m_client;
    SignIn m_signIn = SignIn::None;
    bool m_listing = false;
    bool m_listAfterSignIn = false;
    QVector<GMailMessage> m_fetched;
    QString m_pageToken; // the page on show
    QString m_nextToken; // the service's continuation
    int m_shown = -1;
    QUrl m_signInAddress;
    int m_forwardLeft = 0;
    int m_forwardRound = 0; // a newer forward makes older fetches moot
};
