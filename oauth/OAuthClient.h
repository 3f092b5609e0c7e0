#pragma once

#include "common/NetworkTimeout.h"
#include "oauth/Callback.h"
#include "oauth/OAuthTokens.h"

#include <QMetaType>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QTimer;
class QTcpServer;
class QTcpSocket;

// How one service signs a desktop program in (authorization code grant with
// the system browser and a loopback redirect, RFC 8252).
struct OAuthConfig
{
    QUrl authorizeUrl;
    QUrl tokenUrl;
    QString clientId;
    QString clientSecret;
    bool sendSecret = true; // public clients at Microsoft must not send one
    bool pkce = true; // S256
    QString scope;
    QList<QPair<QString, QString>> extraAuthorizeParams;
    // The listener always binds 127.0.0.1; the host written in redirect_uri is
    // what the service expects ("localhost" for Microsoft).
    QString redirectHost = QStringLiteral("127.0.0.1");
    quint16 redirectPort = 0; // 0: any free port
    QString redirectPath = QStringLiteral("/");
    int transferTimeoutMs = kNetworkTimeoutMs;
    // A sign-in with no answer from the browser by then ends, and frees its port.
    int signInTimeoutMs = 5 * 60 * 1000;
};

// A token endpoint's answer: new tokens, or the grant refused (400/401: only a
// new sign-in helps) with the service's reason.
struct TokenAnswer
{
    OAuthTokens tokens;
    bool refused = false;
    QString refusal; // for the user; empty when there was nothing to ask with
};

// The form body of a token request: every key and value percent-encoded.
QByteArray formEncode(const QList<QPair<QString, QString>> &fields);

// A small OAuth 2 client for desktop programs: builds the authorization
// address with state and PKCE, receives the code on a loopback listener (or
// from an address the user pastes), exchanges it, and refreshes tokens.
// Nothing in it knows a particular service.
class OAuthClient : public QObject
{
    Q_OBJECT
public:
    OAuthClient(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~OAuthClient() override;

    void setConfig(const OAuthConfig &config) { m_config = config; }
    const OAuthConfig &config() const { return m_config; }

    // Starts listening and returns the address the user must open, or why the listener cannot start.
    Result<QUrl> startAuthorization();
    bool isWaiting() const;
    QUrl authorizationUrl() const { return m_authUrl; }
    QUrl redirectUri() const;
    // The final address of the browser, pasted by the user; false when it does
    // not carry the answer to this sign-in.
    bool acceptRedirect(const QUrl &address);
    // Stops listening; no signal follows.
    void cancel();
    // The text of failed() when no answer came within the time.
    static QString timedOutText(int timeoutMs);

    // New tokens or a refusal; a failure when the service could not be asked or answered neither way.
    void refresh(const QString &refreshToken, Callback<TokenAnswer> done);

    // Caps on what the listener reads from a browser connection.
    static constexpr int kMaxRequestBytes = 16 * 1024;
    static constexpr int kMaxConnections = 8;
    static constexpr int kMaxRequestSeconds = 30;

Q_SIGNALS:
    void granted(const OAuthTokens &tokens);
    // The sign-in ended without tokens: refused, out of time, or the tokens did not come.
    void failed(const QString &message);

private:
    void onNewConnection();
    void onSocketData(QTcpSocket *socket);
    // Handles the query of the redirect; returns the page text for the browser.
    QString handleRedirectQuery(const QUrl &address);
    void exchangeCode(const QString &code);
    void postToken(const QList<QPair<QString, QString>> &fields, Callback<TokenAnswer> done);
    void stopListening();
    void onTimedOut();

    QNetworkAccessManager *m_network;
    QTimer *m_deadline;
    OAuthConfig m_config;
    QPointer<QTcpServer> m_server;
    QString m_state;
    QByteArray m_verifier;
    QUrl m_authUrl;
    bool m_answered = false;
};
