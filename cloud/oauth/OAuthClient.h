#pragma once

#include "cloud/oauth/OAuthTokens.h"

#include <QMetaType>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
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
    int transferTimeoutMs = 60000;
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

    // Starts listening and returns the address the user must open; empty with
    // an error in lastError() when the listener cannot start.
    QUrl startAuthorization();
    QString lastError() const { return m_lastError; }
    bool isWaiting() const;
    QUrl authorizationUrl() const { return m_authUrl; }
    QUrl redirectUri() const;
    // The final address of the browser, pasted by the user; false when it does
    // not carry the answer to this sign-in.
    bool acceptRedirect(const QUrl &address);
    // Stops listening; no signal follows.
    void cancel();

    using RefreshDone = std::function<void(const OAuthTokens &tokens, const QString &error, bool refused)>;
    // refused is true when the service answered that the refresh token is no good.
    void refresh(const QString &refreshToken, RefreshDone done);

    // Caps on what the listener reads from a browser connection.
    static constexpr int MaxRequestBytes = 16 * 1024;
    static constexpr int MaxConnections = 8;
    static constexpr int MaxRequestSeconds = 30;

Q_SIGNALS:
    void granted(const OAuthTokens &tokens);
    void failed(const QString &message);

private:
    void onNewConnection();
    void onSocketData(QTcpSocket *socket);
    // Handles the query of the redirect; returns the page text for the browser.
    QString handleRedirectQuery(const QUrl &address);
    void exchangeCode(const QString &code);
    void postToken(const QList<QPair<QString, QString>> &fields,
        std::function<void(const OAuthTokens &, const QString &, bool)> done);
    void stopListening();

    QNetworkAccessManager *m_network;
    OAuthConfig m_config;
    QPointer<QTcpServer> m_server;
    QString m_state;
    QByteArray m_verifier;
    QUrl m_authUrl;
    QString m_lastError;
    bool m_answered = false;
};
