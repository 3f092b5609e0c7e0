#pragma once

#include "common/NetworkTimeout.h"
#include "oauth/Callback.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;
class QNetworkAccessManager;
class OAuthSession;

struct ApiRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A streamed body: called for every attempt, so a retry starts afresh.
    std::function<std::unique_ptr<QIODevice>()> bodySource;
    qint64 bodySize = -1; // Content-Length of a streamed body
    bool bearer = true;
    bool refreshOn401 = true;
    // A download: the bytes of a successful answer go here as they arrive,
    // at most sinkLimit of them (-1: no limit); the answer's body stays empty.
    QIODevice *sink = nullptr;
    qint64 sinkLimit = -1;
    // The size the download must have (-1: not known); fewer or more bytes are a failure.
    qint64 expectedBytes = -1;
    // A redirect drops the token even to the same origin (download hosts get no Bearer). Without this it
    // goes along to the origin it was sent to and to no other.
    bool followRedirectsWithoutToken = false;
    // "202 Accepted" with Retry-After means "not ready yet, ask again".
    bool retryOn202 = false;
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
};

// A successful answer: 2xx, arrived whole.
struct ApiResponse
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QUrl url; // where the answer finally came from

    QByteArray header(const QByteArray &name) const;
};

// The web interface of one service: adds the access token (never sent on to another origin by a
// redirect, nor from https to http), refreshes it once
// when the service answers 401 and tries again, waits as Retry-After says on
// 429 and 503, and turns a failure into one message for the user, made from
// the service's own error body. Knows nothing of any particular service.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    // Turns a failed answer's status and body into the text the user sees.
    using ErrorText = std::function<QString(int status, const QByteArray &body)>;

    ApiClient(QNetworkAccessManager *network, OAuthSession *session, QString serviceName, ErrorText errorText,
        QObject *parent = nullptr);

    // done runs once, on the event loop, unless this client or context is gone by then (context null:
    // only this client counts). A failure holds the message for the user.
    void send(ApiRequest request, const QObject *context, Callback<ApiResponse> done);

    // Whether the stored tokens still open the service, asked with probe (no refresh on 401): true; false
    // when the service refuses them or there is none (sign in again); a failure when the service could not
    // be asked.
    void testTokens(ApiRequest probe, const QObject *context, Callback<bool> done);
    // Refreshes the tokens: true; false when the service refuses (sign in again); a failure otherwise.
    void refreshTokens(const QObject *context, Callback<bool> done);
    // Ends every request in flight or waiting to be tried again; each reports a failure (kCancelled).
    void cancelAll();
    static const QString kCancelled;

    QNetworkAccessManager *network() const { return m_network; }
    QString serviceName() const { return m_service; }

    int maxRetries = 3;
    int maxRetryAfterSeconds = 120;
    int transferTimeoutMs = kNetworkTimeoutMs;
    qint64 maxAnswerBytes = 32 * 1024 * 1024; // caps every answer that is not a download
    int maxRedirects = 5;

    // Seconds to wait from a Retry-After value (seconds or an HTTP date); -1 when unreadable.
    static int retryAfterSeconds(const QByteArray &value, const QDateTime &now);

private:
    friend class ApiCall;
    // The answer or the failure, with the status either way (0: no answer).
    using Finished = std::function<void(Result<ApiResponse> answer, int status)>;
    void start(ApiRequest request, Finished finished);

    QNetworkAccessManager *m_network;
    OAuthSession *m_session;
    QString m_service;
    ErrorText m_errorText;
};
