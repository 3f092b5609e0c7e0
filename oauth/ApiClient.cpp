/*
 * Runs each ApiClient request as an ApiCall, a child object of the client that starts a
 * QNetworkReply, collects or streams its bytes, and on finish chooses between failing, following a
 * redirect, refreshing the token once on 401, retrying a busy answer after a wait, or succeeding.
 * Every attempt goes back through start(), which rebuilds the request from the current URL, method
 * and token flag and resets the per-attempt byte counters, while retry, redirect and refresh
 * counts last for the whole call. finish() marks the call over, schedules its deletion and hands
 * the result to the callback, which is moved out so it runs at most once.
 */
#include "oauth/ApiClient.h"

#include "oauth/OAuthSession.h"
#include "oauth/RedirectRule.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

// Names are compared without regard to case and the first match wins; an absent header gives an
// empty array.
QByteArray ApiResponse::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// Examples: "120" gives 120, "-5" gives -1, an HTTP date ten seconds after now gives 10, and a
// date already past gives 0. The C locale reads the English day and month names whatever the
// user's locale is.
int ApiClient::retryAfterSeconds(const QByteArray &value, const QDateTime &now)
{
    bool ok = false;
    const int s = value.trimmed().toInt(&ok);
    if (ok)
        return s < 0 ? -1 : s;
    const QDateTime at = QLocale::c().toDateTime(
        QString::fromLatin1(value.trimmed()), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!at.isValid())
        return -1;
    // The parsed time carries local time; relabelling it as UTC without shifting keeps the clock
    // fields as the GMT time the header gave.
    QDateTime utc = at;
    utc.setTimeSpec(Qt::UTC);
    return int(qMax<qint64>(0, now.secsTo(utc)));
}

ApiClient::ApiClient(QNetworkAccessManager *network, OAuthSession *session, QString serviceName,
    ErrorText errorText, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_session(session)
    , m_service(std::move(serviceName))
    , m_errorText(std::move(errorText))
{ }

// One request through its attempts, redirects and refresh.
class ApiCall : public QObject
{
public:
    static constexpr qint64 kDownloadBufferBytes = 1024 * 1024;

    ApiCall(ApiClient *client, ApiRequest request, ApiClient::Finished done)
        : QObject(client)
        , m_client(client)
        , m_request(std::move(request))
        , m_done(std::move(done))
        , m_url(m_request.url)
        , m_method(m_request.method)
        , m_bearer(m_request.bearer)
    { }

    // Does nothing once the call is over, so cancelling twice or after completion reports nothing
    // more.
    void cancel()
    {
        if (m_over)
            return;
        if (QNetworkReply *r = m_reply) {
            // Its finished() must not run into this call, which is already over.
            r->disconnect(this);
            r->abort();
            r->deleteLater();
            m_reply = nullptr;
        }
        failWith(0, ApiClient::kCancelled);
    }

    // Each attempt builds a fresh request, so a retry or a redirect sends the current URL, method
    // and token, and one sent after a refresh carries the new token.
    void start()
    {
        // A retry or a refresh may come back after the call was cancelled.
        if (m_over)
            return;
        QNetworkRequest req(m_url);
        for (const auto &[k, v] : m_request.headers)
            req.setRawHeader(k, v);
        if (m_bearer && m_client->m_session)
            req.setRawHeader("Authorization", "Bearer " + m_client->m_session->accessToken().toUtf8());
        req.setTransferTimeout(m_client->transferTimeoutMs);
        // Every redirect is followed here, where the token's way is decided.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const QByteArray method = m_method;
        // The body device of the previous attempt is released before a new one is asked for.
        m_body.reset();
        // bodySource is called once per attempt; a null device fails the call before anything is
        // sent.
        if (m_withBody && m_request.bodySource) {
            m_body = m_request.bodySource();
            if (!m_body) {
                failWith(0, QStringLiteral("Cannot read the file to send."));
                return;
            }
            if (m_request.bodySize >= 0)
                req.setHeader(QNetworkRequest::ContentLengthHeader, m_request.bodySize);
            m_reply = m_client->m_network->sendCustomRequest(req, method, m_body.get());
        } else if (m_withBody && !m_request.body.isEmpty()) {
            m_reply = m_client->m_network->sendCustomRequest(req, method, m_request.body);
        } else {
            m_reply = m_client->m_network->sendCustomRequest(req, method);
        }
        // A download is written as it comes: the network may not run ahead of the disk by more than this.
        if (m_request.sink)
            m_reply->setReadBufferSize(kDownloadBufferBytes);
        // Only per-attempt state is reset here; m_retries, m_redirects and m_refreshed carry over
        // from earlier attempts.
        m_received.clear();
        m_written = 0;
        m_tooLarge = false;
        QNetworkReply *r = m_reply;
        connect(r, &QNetworkReply::metaDataChanged, this, [this, r] { onHeaders(r); });
        connect(r, &QNetworkReply::readyRead, this, [this, r] { onData(r); });
        connect(r, &QNetworkReply::finished, this, [this, r] { onFinished(r); });
        // Upload progress is reported until the first redirect; retries of the first URL report
        // again from the start.
        if (m_request.uploadProgress && m_redirects == 0)
            connect(r, &QNetworkReply::uploadProgress, this, [this](qint64 s, qint64 t) {
                // Qt reports (0, 0) once the body is gone; that is no news.
                if (t > 0)
                    m_request.uploadProgress(s, t);
            });
    }

private:
    static int statusOf(QNetworkReply *r)
    {
        return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Only these five codes are followed; a 304 or any other 3xx falls through to failure as a
    // non-2xx status.
    static bool isRedirect(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

    // The token goes along to the same origin only, and never after it has once been left behind.
    void followRedirect(QNetworkReply *r, int status)
    {
        // The count covers the whole call, retries included: with maxRedirects at 5, the sixth
        // redirect fails.
        if (++m_redirects > m_client->maxRedirects) {
            failWith(status, QStringLiteral("%1 redirected too often.").arg(m_client->m_service));
            return;
        }
        const Result<RedirectStep> step
            = redirectStep(r->url(), status, r->rawHeader("Location"), m_method, m_client->m_service);
        if (!step) {
            failWith(status, step.error());
            return;
        }
        m_url = step->to;
        // Once the token has been dropped it stays dropped for every later hop.
        m_bearer = m_bearer && step->keepsToken && !m_request.followRedirectsWithoutToken;
        // A step that does not keep the method turns the request into a GET without a body for
        // every later attempt.
        if (!step->keepsMethod) {
            m_method = QByteArrayLiteral("GET");
            m_withBody = false;
        }
        start();
    }

    // A 202 never goes to the sink, and neither does any non-2xx answer; their bodies are
    // collected in m_received instead, where the error text can read them.
    bool goesToSink(int status) const { return m_request.sink && status / 100 == 2 && status != 202; }

    // A download announced larger than its cap is refused before its bytes come.
    void onHeaders(QNetworkReply *r)
    {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (m_tooLarge || !length.isValid() || !goesToSink(statusOf(r)))
            return;
        // A sinkLimit of -1 means no cap. The abort ends in onFinished, which reports the size
        // failure because m_tooLarge is set.
        if (m_request.sinkLimit >= 0 && length.toLongLong() > m_request.sinkLimit) {
            m_tooLarge = true;
            r->abort();
        }
    }

    // Errors of the connection itself, as opposed to those Qt makes from the status code.
    static bool isTransportError(QNetworkReply::NetworkError e)
    {
        // Relies on the numbering of QNetworkReply::NetworkError, where connection and proxy
        // errors come before the content errors; proxy authentication is left out.
        const bool connection = e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied
            && e != QNetworkReply::ProxyAuthenticationRequiredError;
        return connection || e == QNetworkReply::ProtocolFailure || e == QNetworkReply::ProtocolUnknownError;
    }

    void onData(QNetworkReply *r)
    {
        if (m_tooLarge || !r->isOpen())
            return;
        const int status = statusOf(r);
        // The status is read for every chunk; it is known by then because the headers come before
        // the body.
        const QByteArray chunk = r->readAll();
        if (goesToSink(status)) {
            m_written += chunk.size();
            // Counted before writing, so a chunk that crosses the cap is never written. Example:
            // limit 100, 90 already written, a chunk of 20 gives 110 and aborts with none of the
            // 20 written.
            if (m_request.sinkLimit >= 0 && m_written > m_request.sinkLimit) {
                m_tooLarge = true;
                r->abort();
                return;
            }
            // A short write aborts the reply; onFinished then reports the sink's own error string.
            if (m_request.sink->write(chunk) != chunk.size()) {
                m_writeFailed = true;
                r->abort();
            }
            return;
        }
        m_received += chunk;
        // Everything that is not streamed to a sink is capped by maxAnswerBytes, including the
        // error body of a failed download.
        if (m_received.size() > m_client->maxAnswerBytes) {
            m_tooLarge = true;
            r->abort();
        }
    }

    void onFinished(QNetworkReply *r)
    {
        // Deletion is deferred, so r stays usable until this handler returns; draining it through
        // onData picks up bytes that came after the last readyRead.
        r->deleteLater();
        m_reply = nullptr;
        onData(r);
        const int status = statusOf(r);
        m_headers = r->rawHeaderPairs();
        m_finalUrl = r->url();
        if (m_writeFailed) {
            failWith(
                status, QStringLiteral("Cannot write the downloaded file: ") + m_request.sink->errorString());
            return;
        }
        if (m_tooLarge) {
            failWith(status,
                QStringLiteral("%1 sent more data than expected; the transfer was stopped.")
                    .arg(m_client->m_service));
            return;
        }
        // Status 0 means no HTTP answer arrived at all, so r's error string is the only
        // explanation available.
        if (status == 0) {
            failWith(
                0, QStringLiteral("%1 could not be reached: %2").arg(m_client->m_service, r->errorString()));
            return;
        }
        // A connection that broke, timed out or sent a malformed body: whatever the status said, the
        // answer is not whole.
        if (isTransportError(r->error())) {
            failWith(status,
                QStringLiteral("The connection to %1 broke off during the transfer: %2")
                    .arg(m_client->m_service, r->errorString()));
            return;
        }
        if (isRedirect(status)) {
            followRedirect(r, status);
            return;
        }
        // The token is refreshed at most once per call, and only when a token was actually sent.
        // An answer that is not refused starts the request again; a refusal with no text of its
        // own falls back to the service's error text.
        if (status == 401 && m_bearer && m_request.refreshOn401 && !m_refreshed && m_client->m_session) {
            m_refreshed = true;
            m_client->m_session->refresh(
                whileAlive<TokenAnswer>(this, [this, status](Result<TokenAnswer> answer) {
                    if (!answer)
                        failWith(status, answer.error());
                    else if (!answer->refused)
                        start();
                    else if (!answer->refusal.isEmpty())
                        failWith(status, answer->refusal);
                    else
                        fail(status);
                }));
            return;
        }
        const bool busy = status == 429 || status == 503 || (status == 202 && m_request.retryOn202);
        if (busy) {
            const QByteArray ra = r->rawHeader("Retry-After");
            int wait = ra.isEmpty() ? -1 : ApiClient::retryAfterSeconds(ra, QDateTime::currentDateTimeUtc());
            // Backoff with no usable hint: retries 0, 1, 2 wait 1, 2 and 4 seconds, and the wait
            // never goes above 16.
            if (wait < 0)
                wait = 1 << qMin(m_retries, 4); // no usable hint: back off
            // A 202 without Retry-After is asked again after one second, whatever the backoff
            // would be.
            if (status == 202 && ra.isEmpty())
                wait = 1;
            // A wait longer than maxRetryAfterSeconds, or retries already used up, falls through
            // to a failure below. This check also keeps wait * 1000 small.
            if (m_retries < m_client->maxRetries && wait <= m_client->maxRetryAfterSeconds) {
                ++m_retries;
                QTimer::singleShot(wait * 1000, this, [this] { start(); });
                return;
            }
        }
        // A 202 under retryOn202 that could not be retried counts as a failure, not as an answer.
        if (status / 100 != 2 || (status == 202 && m_request.retryOn202)) {
            fail(status);
            return;
        }
        // Qt 6.4 can report a connection that closed half-way through the body
        // as a finished answer: count the bytes against Content-Length.
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        const qint64 got = goesToSink(status) ? m_written : m_received.size();
        // Example: Content-Length 1000 with 600 bytes received is reported as a broken transfer.
        const bool short_ = length.isValid() && got < length.toLongLong();
        // Without a length (chunked, or ended by closing) only the size promised beforehand tells.
        const bool wrongSize
            = goesToSink(status) && m_request.expectedBytes >= 0 && got != m_request.expectedBytes;
        if (short_ || wrongSize) {
            failWith(status,
                QStringLiteral("The connection to %1 broke off during the transfer.")
                    .arg(m_client->m_service));
            return;
        }
        succeed(status);
    }

    void fail(int status)
    {
        // The service's ErrorText sees the collected body of the failed answer; an empty result
        // falls back to the generic message with the status.
        QString text = m_client->m_errorText ? m_client->m_errorText(status, m_received) : QString();
        if (text.isEmpty())
            text = QStringLiteral("%1 refused the request (HTTP %2).").arg(m_client->m_service).arg(status);
        failWith(status, text);
    }

    void succeed(int status)
    {
        ApiResponse a;
        a.status = status;
        a.body = m_received;
        a.headers = m_headers;
        a.url = m_finalUrl;
        finish(status, std::move(a));
    }

    void failWith(int status, const QString &error) { finish(status, Failure { error }); }

    // m_over is set first so that cancel() or a late start() do nothing. Deletion is only
    // scheduled, so the object survives the callback, and m_done is moved out so any later finish
    // calls nothing.
    void finish(int status, Result<ApiResponse> answer)
    {
        m_over = true;
        ApiClient::Finished done = std::move(m_done);
        deleteLater();
        if (done)
            done(std::move(answer), status);
    }

    ApiClient *m_client;
    ApiRequest m_request;
    ApiClient::Finished m_done;
    // m_url, m_method and m_bearer start as the request's values and are changed by redirects,
    // while m_request keeps what the caller gave.
    QUrl m_url;
    QUrl m_finalUrl;
    QByteArray m_method;
    bool m_withBody = true;
    bool m_bearer;
    std::unique_ptr<QIODevice> m_body;
    // A QPointer, so it reads null once the reply has been deleted.
    QPointer<QNetworkReply> m_reply;
    QByteArray m_received;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_written = 0;
    bool m_tooLarge = false;
    bool m_writeFailed = false;
    bool m_refreshed = false;
    bool m_over = false;
    int m_retries = 0;
    int m_redirects = 0;
};

const QString ApiClient::kCancelled = QStringLiteral("The operation was cancelled.");

void ApiClient::cancelAll()
{
    // The calls are gathered first and held by QPointer, so one destroyed by an earlier cancel's
    // callback is skipped, and calls started by those callbacks are not cancelled.
    QList<QPointer<ApiCall>> calls;
    for (ApiCall *c : findChildren<ApiCall *>(Qt::FindDirectChildrenOnly))
        calls.append(c);
    for (const QPointer<ApiCall> &c : std::as_const(calls)) {
        if (c)
            c->cancel();
    }
}

void ApiClient::start(ApiRequest request, Finished finished)
{
    // The call is parented to this client and deletes itself when it finishes.
    auto *call = new ApiCall(this, std::move(request), std::move(finished));
    call->start();
}

void ApiClient::send(ApiRequest request, const QObject *context, Callback<ApiResponse> done)
{
    // The HTTP status is dropped here; callers of send see only the answer or the failure message.
    start(std::move(request), [done = whileAlive(context, std::move(done))](Result<ApiResponse> answer, int) {
        if (done)
            done(std::move(answer));
    });
}

void ApiClient::testTokens(ApiRequest probe, const QObject *context, Callback<bool> done)
{
    done = whileAlive(context, std::move(done));
    // No stored token answers false without sending any request.
    if (m_session->accessToken().isEmpty()) {
        done(false);
        return;
    }
    // Refresh is turned off so that a 401 reports the stored token as refused instead of mending
    // it.
    probe.refreshOn401 = false;
    start(std::move(probe), [done](Result<ApiResponse> answer, int status) {
        // 400, 401 and 403 mean refused tokens; any other failure, including status 0, passes its
        // message on as a failure.
        if (answer)
            done(true);
        else if (status == 400 || status == 401 || status == 403)
            done(false);
        else
            done(Failure { answer.error() });
    });
}

void ApiClient::refreshTokens(const QObject *context, Callback<bool> done)
{
    // A refused refresh gives false; a failed exchange gives the failure message.
    m_session->refresh([done = whileAlive(context, std::move(done))](Result<TokenAnswer> answer) {
        if (!answer)
            done(Failure { answer.error() });
        else
            done(!answer->refused);
    });
}
