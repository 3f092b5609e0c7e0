#pragma once

#include "mail/GMailMessage.h"
#include "oauth/ApiClient.h"
#include "oauth/Callback.h"
#include "oauth/OAuthClient.h"

#include <QList>
#include <QObject>

class OAuthSession;

// What reaching the web-mail service takes: the program's registration, the
// token file and every address (tests point them at a local stand-in).
struct GMailConfig
{
    QString clientId;
    QString clientSecret;
    QString tokenFile;
    OAuthConfig oauth;
    QUrl apiUrl; // ends in /gmail/v1
};

// The web-mail service's interface as the EMail tab needs it: tokens and
// sign-in (shared OAuth code), a page of inbox messages, an attachment, and
// moving a message to the trash. Asynchronous; each call reports once, unless
// its context is gone by then (as with connect(); context null: whenever the answer comes).
class GMailClient : public QObject
{
    Q_OBJECT
public:
    explicit GMailClient(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~GMailClient() override;

    static GMailConfig defaults();
    // Tovalen.ini's GMail section over the defaults; the token file beside it.
    static GMailConfig fromIni(const QString &rootPath, const QString &delimiter);
    void configure(const GMailConfig &config);
    const GMailConfig &config() const { return m_config; }

    void loadTokens();
    void saveTokens();
    // true when the service accepts the access token, false when it refuses it; a failure only when it
    // could not be asked.
    void testTokens(const QObject *context, Callback<bool> done);
    // true when a new access token came with the stored refresh token, false when the service refused it.
    void refreshAccess(const QObject *context, Callback<bool> done);
    // Starts a sign-in: the address to open in the browser, or why it cannot start.
    Result<QUrl> startSignIn();
    bool isSigningIn() const;
    // Gives up the sign-in and frees its port; no signal follows.
    void cancelSignIn();
    bool hasAccessToken() const;

    struct Page
    {
        QList<GMailMessage> messages;
        QString nextPageToken; // empty on the last page
    };
    // At most max inbox messages from pageToken on (empty: the first page),
    // each read whole, in the order the service listed them. A message larger
    // than maxMessageBytes is not read: its place holds GMailMessage::tooLargeRow.
    void listMails(int max, const QString &pageToken, const QObject *context, Callback<Page> done);
    void fetchAttachment(const QString &messageId, const QString &attachmentId, const QObject *context,
        Callback<QByteArray> done);
    void moveToTrash(const QString &messageId, const QObject *context, Callback<void> done);

    // Caps on what the service sends.
    static constexpr int kMaxPageMessages = 500;
    // A message or attachment of the service's 25 MB limit, in base64 inside JSON.
    static constexpr qint64 kMaxAnswerBytes = 48LL * 1024 * 1024;
    static constexpr int kMaxParallel = 4;
    qint64 maxMessageBytes = kMaxAnswerBytes;

Q_SIGNALS:
    // A sign-in delivered an access token (already saved).
    void accessTokenReceived();
    void signInFailed(const QString &message);

private:
    QUrl api(const QString &path, const QUrlQuery &query) const;
    QString errorText(int status, const QByteArray &body) const;
    // The answer's body, read into memory up to maxMessageBytes; tooLarge tells a larger one from other
    // failures.
    using Capped = std::function<void(Result<QByteArray> body, bool tooLarge)>;
    void getCapped(const QUrl &url, const QObject *context, Capped done);

    OAuthSession *m_session;
    ApiClient *m_api;
    GMailConfig m_config;
};
