/*
 * Runs the browser sign-in of an OAuth 2 authorization code grant and the token requests behind
 * it. startAuthorization() opens a loopback listener, arms the deadline and builds the address
 * with a fresh state and, when configured, a PKCE challenge. The browser's redirect arrives
 * through onNewConnection() and onSocketData(), or pasted through acceptRedirect(), and both end
 * in handleRedirectQuery(). A matching state hands the code to exchangeCode(), whose result leaves
 * as granted() or failed(). m_state, m_answered and m_server together decide whether a sign-in is
 * still waiting, and refresh() shares postToken() with the code exchange.
 */
#include "oauth/OAuthClient.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Cap on a token answer's body: postToken() aborts the reply once more than this has arrived.
constexpr qint64 kMaxTokenAnswer = 256 * 1024;

// Returns bytes from the system's secure generator as unpadded base64url text. The range is filled
// in 32-bit words, so bytes is a multiple of four: the callers pass 24, which gives 32 characters
// of state, and 32, which gives a 43-character PKCE verifier.
QByteArray randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(
        reinterpret_cast<quint32 *>(raw.data()), reinterpret_cast<quint32 *>(raw.data() + bytes));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString queryValue(const QUrlQuery &q, const QString &key)
{
    // QUrlQuery leaves '+' alone; in a query string it stands for a blank.
    QString v = q.queryItemValue(key, QUrl::FullyEncoded);
    v.replace(QLatin1Char('+'), QLatin1Char(' '));
    // Decoding after the '+' swap keeps an encoded plus, so "a+b%2Bc" gives "a b+c".
    return QUrl::fromPercentEncoding(v.toUtf8());
}

// Builds a whole HTTP/1.1 response around an HTML page whose text is escaped, so it shows as
// written.
QByteArray page(const QString &text)
{
    const QByteArray body
        = QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tovalen</title>"
                            "</head><body><p>")
        + text.toHtmlEscaped().toUtf8() + QByteArrayLiteral("</p></body></html>");
    return QByteArrayLiteral(
               "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
               "Cache-Control: no-store\r\nContent-Length: ")
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Joins the pairs in order with '&'. A blank becomes %20, so {("a","x y"),("b","1")} gives
// "a=x%20y&b=1", and an empty list gives an empty body.
QByteArray formEncode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[k, v] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    return out;
}

OAuthClient::OAuthClient(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &OAuthClient::onTimedOut);
}

OAuthClient::~OAuthClient()
{
    stopListening();
}

QUrl OAuthClient::redirectUri() const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(m_config.redirectHost);
    if (m_server)
        u.setPort(m_server->serverPort());
    else if (m_config.redirectPort)
        u.setPort(m_config.redirectPort);
    u.setPath(m_config.redirectPath);
    return u;
}

bool OAuthClient::isWaiting() const
{
    // A sign-in was started (its state is set), and no matching answer, cancel or timeout has
    // ended it yet.
    return !m_state.isEmpty() && !m_answered;
}

Result<QUrl> OAuthClient::startAuthorization()
{
    // Drops any earlier listener and deadline, so only one sign-in is live at a time.
    stopListening();
    m_answered = false;
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    // Loopback only: the code must never be receivable from the network.
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), m_config.redirectPort)) {
        const QString why = QStringLiteral("Cannot listen for the sign-in answer on 127.0.0.1 port %1: %2")
                                .arg(m_config.redirectPort)
                                .arg(m_server->errorString());
        stopListening();
        return Failure { why };
    }
    connect(m_server, &QTcpServer::newConnection, this, &OAuthClient::onNewConnection);
    m_deadline->start(m_config.signInTimeoutMs);

    // 24 random bytes give 32 characters; both handleRedirectQuery() and acceptRedirect() compare
    // the answer's state with this.
    m_state = QString::fromLatin1(randomText(24));
    QUrlQuery q;
    // Keys and values are encoded here and then added as fully encoded text, so characters such as
    // '&', '=', ':' and '/' inside a value cannot split items.
    auto add = [&q](const QString &k, const QString &v) {
        q.addQueryItem(
            QString::fromLatin1(QUrl::toPercentEncoding(k)), QString::fromLatin1(QUrl::toPercentEncoding(v)));
    };
    add(QStringLiteral("response_type"), QStringLiteral("code"));
    add(QStringLiteral("client_id"), m_config.clientId);
    // Called after listen(), so a port the system chose is already known.
    add(QStringLiteral("redirect_uri"), redirectUri().toString());
    add(QStringLiteral("state"), m_state);
    if (!m_config.scope.isEmpty())
        add(QStringLiteral("scope"), m_config.scope);
    if (m_config.pkce) {
        // The verifier waits in m_verifier until exchangeCode() sends it. Only its SHA-256, as
        // unpadded base64url, goes into the address.
        m_verifier = randomText(32);
        const QByteArray challenge
            = QCryptographicHash::hash(m_verifier, QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        add(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        add(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    } else {
        m_verifier.clear();
    }
    for (const auto &[k, v] : m_config.extraAuthorizeParams)
        add(k, v);
    // The new items are appended to any query authorizeUrl already has, and StrictMode takes the
    // encoded text as it is.
    m_authUrl = m_config.authorizeUrl;
    QUrlQuery existing(m_authUrl);
    for (const auto &[k, v] : q.queryItems(QUrl::FullyEncoded))
        existing.addQueryItem(k, v);
    m_authUrl.setQuery(existing.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return m_authUrl;
}

void OAuthClient::cancel()
{
    stopListening();
    m_state.clear();
    m_answered = true;
}

QString OAuthClient::timedOutText(int timeoutMs)
{
    // Whole seconds, shown in minutes from 120 seconds up. 300000 ms gives "5 minutes", 150000
    // gives "2 minutes" by integer division, and 90000 gives "90 seconds".
    const int seconds = timeoutMs / 1000;
    const QString time = seconds >= 120 ? QStringLiteral("%1 minutes").arg(seconds / 60)
                                        : QStringLiteral("%1 seconds").arg(seconds);
    return QStringLiteral("No answer came from the browser within %1, so the sign-in was stopped. "
                          "Start it again to sign in.")
        .arg(time);
}

void OAuthClient::onTimedOut()
{
    if (!isWaiting())
        return;
    // Cancelling before the signal means a handler that starts a new sign-in no longer finds the
    // old state.
    cancel();
    Q_EMIT failed(timedOutText(m_config.signInTimeoutMs));
}

void OAuthClient::stopListening()
{
    m_deadline->stop();
    if (m_server) {
        m_server->close();
        // deleteLater keeps the server alive until the current event is done. The null QPointer
        // makes every later check see no listener.
        m_server->deleteLater();
        m_server = nullptr;
    }
}

void OAuthClient::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *s = m_server->nextPendingConnection();
        // Each socket deletes itself once it is closed. The socket is the abort timer's context,
        // and this is the readyRead context.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onSocketData(s); });
        // A connection that says nothing is not kept waiting for ever.
        QTimer::singleShot(kMaxRequestSeconds * 1000, s, [s] { s->abort(); });
    }
}

void OAuthClient::onSocketData(QTcpSocket *socket)
{
    // Only the request line matters; a browser sends it in its first packet.
    if (socket->property("done").toBool())
        return;
    // The bytes collect in the socket's "seen" property across readyRead calls, because the
    // request line can arrive in pieces. "done" marks a socket that was already answered or
    // dropped.
    QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
    if (seen.size() > kMaxRequestBytes) {
        socket->setProperty("done", true);
        socket->abort();
        return;
    }
    socket->setProperty("seen", seen);
    const qsizetype end = seen.indexOf("\r\n");
    if (end < 0)
        return;
    socket->setProperty("done", true);
    const QList<QByteArray> parts = seen.left(end).split(' ');
    QByteArray answer;
    if (parts.size() < 2 || parts[0] != "GET") {
        answer = QByteArrayLiteral(
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
        const QUrl target = QUrl(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(parts[1]));
        // Other paths, such as /favicon.ico, and every request after the sign-in has ended get a
        // 404 and leave the sign-in as it is.
        if (target.path() != m_config.redirectPath || !isWaiting())
            answer = QByteArrayLiteral(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            answer = page(handleRedirectQuery(target));
    }
    socket->write(answer);
    socket->disconnectFromHost();
}

bool OAuthClient::acceptRedirect(const QUrl &address)
{
    // The state is checked here before handing on. An address from another sign-in then returns
    // false and changes nothing, where handleRedirectQuery() would only return page text.
    if (!isWaiting() || !address.isValid())
        return false;
    const QUrlQuery q(address);
    if (queryValue(q, QStringLiteral("state")) != m_state)
        return false;
    handleRedirectQuery(address);
    return true;
}

QString OAuthClient::handleRedirectQuery(const QUrl &address)
{
    const QUrlQuery q(address);
    const QString state = queryValue(q, QStringLiteral("state"));
    if (state != m_state) {
        // Someone else's answer (or a forged one): keep waiting for ours.
        return QStringLiteral("This answer does not belong to the sign-in that Tovalen started.");
    }
    // From here on the deadline and any further connection no longer act on this sign-in, whatever
    // the answer says.
    m_answered = true;
    // Leave the listener's own signal before it goes.
    QMetaObject::invokeMethod(
        this, [this] { stopListening(); }, Qt::QueuedConnection);
    // An error or a missing code ends the sign-in.
    // error=access_denied&error_description=User%20cancelled becomes "Sign-in refused:
    // access_denied (User cancelled)", and a query with neither gives "Sign-in refused: no
    // authorization code".
    const QString error = queryValue(q, QStringLiteral("error"));
    const QString code = queryValue(q, QStringLiteral("code"));
    if (!error.isEmpty() || code.isEmpty()) {
        const QString why = error.isEmpty() ? QStringLiteral("no authorization code") : error;
        const QString desc = queryValue(q, QStringLiteral("error_description"));
        // Queued, so the page text is returned and written to the browser before the failed()
        // handlers run.
        QMetaObject::invokeMethod(
            this,
            [this, why, desc] {
                Q_EMIT failed(QStringLiteral("Sign-in refused: ") + why
                    + (desc.isEmpty() ? QString() : QStringLiteral(" (") + desc + QLatin1Char(')')));
            },
            Qt::QueuedConnection);
        return QStringLiteral("The sign-in was not completed. You can close this page.");
    }
    // Runs before the queued stopListening(), so redirectUri() in the exchange still carries the
    // listener's port and matches the authorization address.
    exchangeCode(code);
    return QStringLiteral("Signed in. You can close this page and return to Tovalen.");
}

void OAuthClient::exchangeCode(const QString &code)
{
    QList<QPair<QString, QString>> fields { { QStringLiteral("grant_type"),
                                                QStringLiteral("authorization_code") },
        { QStringLiteral("code"), code }, { QStringLiteral("redirect_uri"), redirectUri().toString() },
        { QStringLiteral("client_id"), m_config.clientId } };
    if (m_config.sendSecret && !m_config.clientSecret.isEmpty())
        fields.append({ QStringLiteral("client_secret"), m_config.clientSecret });
    if (m_config.pkce)
        fields.append({ QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier) });
    postToken(fields, [this](Result<TokenAnswer> answer) {
        if (!answer)
            Q_EMIT failed(answer.error());
        else if (answer->refused)
            Q_EMIT failed(answer->refusal);
        else
            Q_EMIT granted(answer->tokens);
    });
}

void OAuthClient::refresh(const QString &refreshToken, Callback<TokenAnswer> done)
{
    // The same form as the code exchange, without redirect_uri and code_verifier. done gets a
    // refusal as a value, so the caller can tell it apart from a network failure.
    QList<QPair<QString, QString>> fields { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), refreshToken },
        { QStringLiteral("client_id"), m_config.clientId } };
    if (m_config.sendSecret && !m_config.clientSecret.isEmpty())
        fields.append({ QStringLiteral("client_secret"), m_config.clientSecret });
    postToken(fields, std::move(done));
}

void OAuthClient::postToken(const QList<QPair<QString, QString>> &fields, Callback<TokenAnswer> done)
{
    QNetworkRequest req(m_config.tokenUrl);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    req.setRawHeader("Accept", "application/json");
    req.setTransferTimeout(m_config.transferTimeoutMs);
    // The form holds the code and the secret: it goes to the token address and nowhere else.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network->post(req, formEncode(fields));
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxTokenAnswer)
            reply->abort();
    });
    // this is the context, so if the client is destroyed first, done is never called.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        if (status == 0) {
            done(Failure { QStringLiteral("Sign-in service not reachable: ") + reply->errorString() });
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        // A 2xx answer without an access_token also counts as refused. The reason is
        // error_description, else error, else the status, so a 503 with an empty body gives
        // "Sign-in refused: HTTP 503".
        if (status / 100 != 2 || o.value(QStringLiteral("access_token")).toString().isEmpty()) {
            QString why = o.value(QStringLiteral("error_description")).toString();
            const QString code = o.value(QStringLiteral("error")).toString();
            if (why.isEmpty())
                why = code.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code;
            const QString text = QStringLiteral("Sign-in refused: ") + why;
            // 400/401 from a token endpoint means the grant itself is no good.
            if (status == 400 || status == 401)
                done(TokenAnswer { {}, true, text });
            else
                done(Failure { text });
            return;
        }
        OAuthTokens t;
        t.accessToken = o.value(QStringLiteral("access_token")).toString();
        t.refreshToken = o.value(QStringLiteral("refresh_token")).toString();
        t.tokenType = o.value(QStringLiteral("token_type")).toString();
        t.scope = o.value(QStringLiteral("scope")).toString();
        // Through toVariant(), expires_in is read whether it comes as a number or as numeric text:
        // 3600 and "3600" both give one hour from now in UTC. A zero, negative or absent value
        // leaves expiresAt invalid.
        const qint64 expiresIn = o.value(QStringLiteral("expires_in")).toVariant().toLongLong();
        if (expiresIn > 0)
            t.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
        done(TokenAnswer { t, false, {} });
    });
}
