#pragma once

#include "cloud/oauth/ApiClient.h"
#include "cloud/oauth/OAuthClient.h"
#include "mail/GMailMessage.h"

#include <QObject>
#include <QVector>
#include <functional>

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
// moving a message to the trash. Asynchronous; each call reports once.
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
    using Answer = std::function<void(bool ok, const QString &error)>;
    // ok when the service accepts the access token.
    void testTokens(Answer done);
    // ok when a new access token came with the stored refresh token.
    void refreshAccess(Answer done);
    // Starts a sign-in; the address to open in the browser, or an empty one
    // with the reason in signInError().
    QUrl startSignIn();
    QString signInError() const;
    bool isSigningIn() const;
    bool hasAccessToken() const;

    struct Page
    {
        QVector<GMailMessage> messages;
        QString nextPageToken; // empty on the last page
    };
    using PageDone = std::function<void(const QString &error, const Page &page)>;
    // At most max inbox messages from pageToken on (empty: the first page),
    // each read whole, in the order the service listed them.
    void listMails(int max, const QString &pageToken, PageDone done);
    using DataDone = std::function<void(const QString &error, const QByteArray &data)>;
    void fetchAttachment(const QString &messageId, const QString &attachmentId, DataDone done);
    using Done = std::function<void(const QString &error)>;
    void moveToTrash(const QString &messageId, Done done);

    // Caps on what the service sends.
    static constexpr int MaxPageMessages = 500;
    // A message or attachment of the service's 25 MB limit, in base64 inside JSON.
    static constexpr qint64 MaxAnswerBytes = 48LL * 1024 * 1024;
    static constexpr int MaxParallel = 4;

Q_SIGNALS:
    // A sign-in delivered an access token (already saved).
    void accessTokenReceived();
    void signInFailed(const QString &message);

private:
    QUrl api(const QString &path, const QUrlQuery &query) const;
    QString errorText(int status, const QByteArray &body) const;

    OAuthSession *m_session;
    ApiClient *m_api;
    GMailConfig m_config;
};
