/*
 * Connects the EMail tab to the web-mail REST service. An OAuthSession holds the tokens and the
 * sign-in client, and an ApiClient built over it sends each request, with the service's error text
 * shaped by errorText. configure must run before any sign-in or token call, since it hands the
 * OAuth settings and the token path to the session. A page is read in two steps: one request lists
 * the inbox ids, then a shared PageRead drives at most kMaxParallel full-message fetches at a
 * time. Each message answer goes through a CappedBuffer, so an oversized message becomes a
 * placeholder row instead of failing the whole page.
 */
#include "mail/GMailClient.h"

#include "common/Errors.h"
#include "oauth/OAuthSession.h"
#include "oauth/RestHelpers.h"

#include <QBuffer>
#include <QSettings>
#include <memory>

using namespace Rest;

namespace {

// The message collection under apiUrl; each per-message path appends an encoded id segment from
// seg to it.
const QString kMessages = QStringLiteral("/users/me/messages");

// An answer in memory up to a cap: the write that would pass it is refused, which stops the transfer.
class CappedBuffer : public QBuffer
{
public:
    // The cap is fixed for the buffer's life; getCapped passes maxMessageBytes.
    explicit CappedBuffer(qint64 cap)
        : m_cap(cap)
    {
        // The buffer opens write-only at once, because the request writes into it as soon as it is
        // set as the sink.
        open(QIODevice::WriteOnly);
    }
    // getCapped reads this to tell an answer that was too large from any other failure of the
    // request.
    bool overflowed() const { return m_overflowed; }

protected:
    // Each chunk is checked against the bytes already held. For example, with cap 100 and 90 bytes
    // held, a 20-byte chunk (110 > 100) is refused whole: none of it is stored, the flag is set
    // and -1 is returned. A 10-byte chunk reaches exactly 100 and is kept.
    qint64 writeData(const char *data, qint64 length) override
    {
        if (size() + length > m_cap) {
            m_overflowed = true;
            setErrorString(QStringLiteral("larger than Tovalen reads"));
            return -1;
        }
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_cap;
    bool m_overflowed = false;
};

} // namespace

// The session is created as a child of this client, so it is destroyed with it. The token store's
// layout is set before any token is loaded or saved.
GMailClient::GMailClient(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_session(new OAuthSession(network, this))
{
    m_session->store().setLayout(TokenStore::Layout::Mail);
    m_api = new ApiClient(
        network, m_session, QStringLiteral("GMail"),
        [this](int status, const QByteArray &body) { return errorText(status, body); }, this);
    m_api->maxAnswerBytes = kMaxAnswerBytes;
    // A granted sign-in is stored first. If storing throws a TovalenError, signInFailed is emitted
    // instead and accessTokenReceived does not follow, so listeners only hear of a token that has
    // been set.
    connect(&m_session->client(), &OAuthClient::granted, this, [this](const OAuthTokens &t) {
        try {
            m_session->setTokens(t);
        } catch (const TovalenError &e) {
            Q_EMIT signInFailed(e.message());
            return;
        }
        Q_EMIT accessTokenReceived();
    });
    // Sign-in failures of the OAuth client are passed on unchanged as this client's signal.
    connect(&m_session->client(), &OAuthClient::failed, this, &GMailClient::signInFailed);
}

GMailClient::~GMailClient() = default;

// The service's public endpoints, with PKCE and the client secret both sent in the token exchange.
GMailConfig GMailClient::defaults()
{
    GMailConfig c;
    c.oauth.authorizeUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    c.oauth.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    c.oauth.pkce = true;
    c.oauth.sendSecret = true;
    // Profile, address, and reading, composing, changing and sending mail, plus full access.
    c.oauth.scope = QStringLiteral(
        "openid email profile https://www.googleapis.com/auth/gmail.readonly "
        "https://www.googleapis.com/auth/gmail.compose https://www.googleapis.com/auth/gmail.modify "
        "https://www.googleapis.com/auth/gmail.send https://mail.google.com/");
    // access_type=offline asks for a refresh token. prompt=consent shows the consent screen again,
    // so a refresh token also comes for an account that granted access before.
    c.oauth.extraAuthorizeParams = { { QStringLiteral("access_type"), QStringLiteral("offline") },
        { QStringLiteral("prompt"), QStringLiteral("consent") } };
    // The fixed loopback port that the sign-in redirect is expected on, unless the ini file sets
    // another.
    c.oauth.redirectPort = 8888;
    c.apiUrl = QUrl(QStringLiteral("https://gmail.googleapis.com/gmail/v1"));
    return c;
}

// Every key is optional: a missing or blank entry keeps the value from defaults().
GMailConfig GMailClient::fromIni(const QString &rootPath, const QString &delimiter)
{
    GMailConfig c = defaults();
    QSettings ini(rootPath + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("GMail"));
    c.clientId = ini.value(QStringLiteral("ClientId")).toString().trimmed();
    c.clientSecret = ini.value(QStringLiteral("ClientSecret")).toString().trimmed();
    // A set URL replaces the default whole, and a blank one is ignored, so an entry cannot clear
    // an address.
    auto url = [&ini](const char *key, QUrl &target) {
        const QString v = ini.value(QLatin1String(key)).toString().trimmed();
        if (!v.isEmpty())
            target = QUrl(v);
    };
    url("AuthorizeUrl", c.oauth.authorizeUrl);
    url("TokenUrl", c.oauth.tokenUrl);
    url("ApiUrl", c.apiUrl);
    // The port is used only when it parses as a whole number in 0..65535. For example, "70000" or
    // "abc" leave the default 8888.
    bool ok = false;
    const int port = ini.value(QStringLiteral("RedirectPort")).toInt(&ok);
    if (ok && port >= 0 && port <= 65535)
        c.oauth.redirectPort = quint16(port);
    // Beside the cloud token files in the program folder, which is the user's to write.
    c.tokenFile = rootPath + delimiter + QStringLiteral("google.ini");
    return c;
}

// The id and secret are kept at the top level for config() and also copied into the OAuth settings
// that the sign-in client reads. The token path is set here too, so this must come before
// loadTokens or saveTokens.
void GMailClient::configure(const GMailConfig &config)
{
    m_config = config;
    m_config.oauth.clientId = config.clientId;
    m_config.oauth.clientSecret = config.clientSecret;
    m_session->client().setConfig(m_config.oauth);
    m_session->store().setPath(config.tokenFile);
}

void GMailClient::loadTokens()
{
    m_session->loadTokens();
}

void GMailClient::saveTokens()
{
    m_session->saveTokens();
}

// This only checks that a token is held. Whether the service still accepts it is what testTokens
// asks.
bool GMailClient::hasAccessToken() const
{
    return !m_session->accessToken().isEmpty();
}

QUrl GMailClient::api(const QString &path, const QUrlQuery &query) const
{
    return join(m_config.apiUrl, path, query);
}

// The first non-empty text among error.message, error_description and error in the JSON body is
// used. For example, status 403 with {"error":{"message":"Forbidden"}} gives "GMail: Forbidden
// (HTTP 403)". With none of these present the text is empty, and the wording is left to ApiClient.
QString GMailClient::errorText(int status, const QByteArray &body) const
{
    const QString why = firstText(json(body), { "error.message", "error_description", "error" });
    if (why.isEmpty())
        return {};
    return QStringLiteral("GMail: %1 (HTTP %2)").arg(why).arg(status);
}

void GMailClient::testTokens(const QObject *context, Callback<bool> done)
{
    // The profile is a small authenticated read; its answer only serves to show whether the token
    // is accepted.
    m_api->testTokens(request("GET", api(QStringLiteral("/users/me/profile"), {})), context, std::move(done));
}

void GMailClient::refreshAccess(const QObject *context, Callback<bool> done)
{
    m_api->refreshTokens(context, std::move(done));
}

Result<QUrl> GMailClient::startSignIn()
{
    return m_session->client().startAuthorization();
}

bool GMailClient::isSigningIn() const
{
    return m_session->client().isWaiting();
}

void GMailClient::cancelSignIn()
{
    m_session->client().cancel();
}

// The callback holds the shared buffer, so the buffer outlives the request that writes into it.
// Overflow is checked before the request's own result, because the refused write is what stopped
// the transfer. The size reported is what was held before that write.
void GMailClient::getCapped(const QUrl &url, const QObject *context, Capped done)
{
    auto buffer = std::make_shared<CappedBuffer>(maxMessageBytes);
    ApiRequest r = request("GET", url);
    r.sink = buffer.get();
    m_api->send(r, context, [buffer, done = std::move(done)](Result<ApiResponse> a) {
        if (buffer->overflowed())
            done(Failure { QStringLiteral("GMail sent more than %1 bytes.").arg(buffer->size()) }, true);
        else if (!a)
            done(Failure { a.error() }, false);
        else
            done(buffer->data(), false);
    });
}

namespace {

// One page being read: the ids in the service's order, the messages as they arrive.
struct PageRead
{
    QStringList ids;
    QList<GMailMessage> messages;
    QList<bool> ready;
    int next = 0; // the next id to ask for
    int running = 0;
    int done = 0;
    QString nextPageToken;
    QString error;
    bool reported = false;
    Callback<GMailClient::Page> finish;
};

} // namespace

// done is wrapped so it is dropped once context is gone. max is clamped so that 0 asks for 1 and
// 900 asks for 500.
void GMailClient::listMails(int max, const QString &pageToken, const QObject *context, Callback<Page> done)
{
    done = whileAlive(context, std::move(done));
    max = std::clamp(max, 1, kMaxPageMessages);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("labelIds"), QStringLiteral("INBOX"));
    q.addQueryItem(QStringLiteral("maxResults"), QString::number(max));
    if (!pageToken.isEmpty())
        q.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(pageToken)));
    // The calls are this client's: they go with it.
    m_api->send(request("GET", api(kMessages, q)), this, [this, max, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        // One PageRead is shared by every callback of this page. It holds the results and the
        // counters until the last callback lets it go.
        auto read = std::make_shared<PageRead>();
        read->finish = done;
        const QJsonObject o = json(a->body);
        read->nextPageToken = o.value(QStringLiteral("nextPageToken")).toString();
        // The service's list is trusted no further than the size asked for.
        for (const QJsonValue &v : o.value(QStringLiteral("messages")).toArray()) {
            // Extra ids beyond max are dropped, and entries without an id are skipped.
            if (read->ids.size() >= max)
                break;
            const QString id = v.toObject().value(QStringLiteral("id")).toString();
            if (!id.isEmpty())
                read->ids << id;
        }
        // Every id gets a slot in advance, so each answer is written at its own index i, and the
        // listed order holds whatever order the answers arrive in.
        read->messages.resize(read->ids.size());
        read->ready.resize(read->ids.size());
        if (read->ids.isEmpty()) {
            done(Page { {}, read->nextPageToken });
            return;
        }
        // The two callbacks live behind shared pointers so that each can call the other. Clearing
        // startMore when the page is reported ends that mutual hold.
        auto finishOne = std::make_shared<std::function<void()>>();
        auto startMore = std::make_shared<std::function<void()>>();
        *finishOne = [read, startMore] {
            --read->running;
            ++read->done;
            if (read->reported)
                return;
            if (!read->error.isEmpty()) {
                read->reported = true;
                *startMore = nullptr; // the two callbacks hold each other until here
                read->finish(Failure { read->error });
                return;
            }
            if (read->done == read->ids.size()) {
                read->reported = true;
                *startMore = nullptr;
                read->finish(Page { read->messages, read->nextPageToken });
                return;
            }
            (*startMore)();
        };
        *startMore = [this, read, finishOne] {
            // New fetches start until kMaxParallel are running, the ids run out, or an error is
            // recorded. For example, with 10 ids the first call starts slots 0 to 3, and each
            // completion starts the next one, so at most 4 are ever in flight.
            while (read->error.isEmpty() && read->running < kMaxParallel && read->next < read->ids.size()) {
                const int i = read->next++;
                ++read->running;
                const QUrl url
                    = api(kMessages + seg(read->ids.at(i)), QUrlQuery(QStringLiteral("format=full")));
                // One message too large to hold takes its row, not the page.
                auto skip = [this, read, i] {
                    read->messages[i] = GMailMessage::tooLargeRow(read->ids.at(i), maxMessageBytes);
                };
                getCapped(url, this, [this, read, i, finishOne, skip](Result<QByteArray> m, bool tooLarge) {
                    if (tooLarge) {
                        skip();
                        (*finishOne)();
                        return;
                    }
                    if (!m) {
                        read->error = m.error();
                        (*finishOne)();
                        return;
                    }
                    // A message that cannot be parsed does not fail the page. Its row keeps the id
                    // and puts the reason in the subject.
                    if (Result<GMailMessage> parsed = GMailMessage::fromJson(json(*m))) {
                        read->messages[i] = std::move(parsed).value();
                    } else {
                        read->messages[i].id = read->ids.at(i);
                        read->messages[i].subject = QStringLiteral("(unreadable: %1)").arg(parsed.error());
                    }
                    GMailMessage &msg = read->messages[i];
                    // A body that came inline is complete. Otherwise the slot stays running
                    // through a second fetch and only finishes when that fetch answers.
                    if (msg.bodyAttachmentId.isEmpty()) {
                        (*finishOne)();
                        return;
                    }
                    // A large body comes only through its attachment id.
                    getCapped(api(kMessages + seg(msg.id) + QStringLiteral("/attachments")
                                      + seg(msg.bodyAttachmentId),
                                  {}),
                        this, [read, i, finishOne, skip](Result<QByteArray> data, bool tooLarge) {
                            // A body that is too large replaces the whole row with the
                            // placeholder, dropping the headers already parsed. A failed body
                            // fetch fails the page.
                            if (tooLarge)
                                skip();
                            else if (data)
                                read->messages[i].setBodyBytes(
                                    decodeBase64Url(json(*data).value(QStringLiteral("data")).toString()));
                            else
                                read->error = data.error();
                            (*finishOne)();
                        });
                });
            }
        };
        (*startMore)();
    });
}

// The answer is JSON whose "data" field holds the attachment's bytes in base64url.
void GMailClient::fetchAttachment(
    const QString &messageId, const QString &attachmentId, const QObject *context, Callback<QByteArray> done)
{
    getCapped(api(kMessages + seg(messageId) + QStringLiteral("/attachments") + seg(attachmentId), {}),
        context, [done](Result<QByteArray> a, bool tooLarge) {
            if (tooLarge)
                done(Failure { QStringLiteral("The attachment is larger than Tovalen reads from GMail.") });
            else if (!a)
                done(Failure { a.error() });
            else
                done(decodeBase64Url(json(*a).value(QStringLiteral("data")).toString()));
        });
}

// The answer's body is not used: any successful status counts as moved.
void GMailClient::moveToTrash(const QString &messageId, const QObject *context, Callback<void> done)
{
    m_api->send(request("POST", api(kMessages + seg(messageId) + QStringLiteral("/trash"), {})), context,
        [done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            done({});
        });
}
