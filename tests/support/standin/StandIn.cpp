/*
 * Implements an HTTP server on the loopback address that imitates four cloud services' sign-in and
 * storage interfaces for tests. Every request enters handleRequest, which records it in seen, then
 * answers a configured redirect, one of two control paths, or a service path found by its prefix.
 * For a service path, the pending fault counters in that service's Faults are applied first;
 * otherwise route dispatches to authorize, token or the service's own handler. Each service has
 * its own Drive: nodes keyed by id, codes, token sets and uploads, with ids drawn from a per-drive
 * counter. send writes the raw HTTP/1.1 response itself, so that faults can shape the framing and
 * drop connections.
 */
#include "StandIn.h"
#include "StandInRequests.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace standin;

StandIn::StandIn(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

quint16 StandIn::start(quint16 port)
{
    // listen returns 0 on failure. m_port is kept for base(), which gives port 0 if start has not
    // succeeded.
    m_port = listen(QHostAddress(QHostAddress::LocalHost), port);
    return m_port;
}

QUrl StandIn::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl StandIn::authorizeUrl(Service s) const
{
    // Every address is base + kPrefix[s] + a suffix, so handleRequest can recover the service by
    // matching the prefix.
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QStringLiteral("authorize"));
}

QUrl StandIn::tokenUrl(Service s) const
{
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QStringLiteral("token"));
}

QUrl StandIn::apiUrl(Service s) const
{
    // These arrays are indexed in the enum's order: Box, Dropbox, Google, Microsoft. Microsoft
    // uses "graph" for both its interface and its content.
    static const char *api[] = { "api", "api", "drive", "graph" };
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QLatin1String(api[s]));
}

QUrl StandIn::contentUrl(Service s) const
{
    static const char *content[] = { "upload", "content", "upload", "graph" };
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QLatin1String(content[s]));
}

QString StandIn::rootId(Service s) const
{
    // Top-level nodes carry these ids as their parentId. No node is ever given a root id, because
    // newId's forms never match them, so pathOf's upward walk stops at the root.
    static const char *roots[] = { "0", "", "0AROOTFOLDER", "ROOT!0" };
    return QString::fromLatin1(roots[s]);
}

QString StandIn::newId(Service s)
{
    // The counter is post-incremented from Drive::next = 1, so the first ids are "1001", "id:a1",
    // "g1x" and "ITEM!1".
    const int n = m_drives[s].next++;
    switch (s) {
    case Box:
        return QString::number(1000 + n);
    case Dropbox:
        return QStringLiteral("id:a%1").arg(n);
    case Google:
        return QStringLiteral("g%1x").arg(n);
    default:
        return QStringLiteral("ITEM!%1").arg(n);
    }
}

QString StandIn::addFolder(Service s, const QString &parentId, const QString &name)
{
    Node n;
    n.id = newId(s);
    n.parentId = parentId;
    n.name = name;
    n.isFolder = true;
    // Folders are dated three days back. Files instead get a fixed created time and the current
    // time as modified.
    n.created = n.modified = QDateTime::currentDateTimeUtc().addDays(-3);
    m_drives[s].nodes.insert(n.id, n);
    return n.id;
}

QString StandIn::addFile(Service s, const QString &parentId, const QString &name, const QByteArray &content)
{
    Node n;
    n.id = newId(s);
    n.parentId = parentId;
    n.name = name;
    n.content = content;
    n.created = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 45), Qt::UTC);
    n.modified = QDateTime::currentDateTimeUtc();
    m_drives[s].nodes.insert(n.id, n);
    return n.id;
}

const StandIn::Node *StandIn::find(Service s, const QString &id) const
{
    const auto it = m_drives[s].nodes.constFind(id);
    // The returned pointer points into the drive's map, so it should be used before the drive's
    // nodes change again.
    return it == m_drives[s].nodes.constEnd() ? nullptr : &*it;
}

const StandIn::Node *StandIn::findByName(Service s, const QString &name) const
{
    // Searches the whole drive, ignoring folders, and returns the first exact match in the map's
    // key order of ids.
    for (const Node &n : m_drives[s].nodes) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

QList<StandIn::Node> StandIn::children(Service s, const QString &parentId) const
{
    QList<Node> out;
    for (const Node &n : m_drives[s].nodes) {
        if (n.parentId == parentId)
            out.append(n);
    }
    return out;
}

// Walks parent links upward, prepending each name. For Box's seeded tree, id 1005 gives
// "/Photos/Été 2024/naïve notes.txt". The guard ends the walk after 1001 steps if parent links
// form a cycle.
QString StandIn::pathOf(Service s, const QString &id) const
{
    QString path;
    QString at = id;
    int guard = 0;
    while (const Node *n = find(s, at)) {
        path = QLatin1Char('/') + n->name + path;
        at = n->parentId;
        if (++guard > 1000)
            break;
    }
    return path;
}

// This is a linear scan that rebuilds every node's path. The comparison ignores case, so
// "/photos/HOLIDAY.jpg" finds holiday.JPG.
const StandIn::Node *StandIn::byPath(Service s, const QString &path) const
{
    for (const Node &n : m_drives[s].nodes) {
        if (pathOf(s, n.id).compare(path, Qt::CaseInsensitive) == 0)
            return &n;
    }
    return nullptr;
}

// A name clashes only with siblings under the same parent, compared without regard to case.
bool StandIn::nameTaken(Service s, const QString &parentId, const QString &name) const
{
    for (const Node &n : m_drives[s].nodes) {
        if (n.parentId == parentId && n.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void StandIn::removeTree(Service s, const QString &id)
{
    // children() returns a copied list, so removals inside the loop do not disturb the iteration.
    // Descendants are removed before the node itself.
    for (const Node &c : children(s, id))
        removeTree(s, c.id);
    m_drives[s].nodes.remove(id);
}

QByteArray StandIn::samplePicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter p(&image);
    p.setBrush(QColor(255, 215, 0));
    p.drawEllipse(QPoint(20, 16), 10, 10);
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    // Encodes the picture as JPEG into memory through a QBuffer, so no file is written.
    image.save(&b, "JPG");
    return bytes;
}

void StandIn::seed()
{
    // Every service gets the same tree. For Box this gives ids 1001 to 1008: three items at the
    // root and three inside Photos.
    for (int i = 0; i < ServiceCount; ++i) {
        const auto s = Service(i);
        const QString root = rootId(s);
        const QString photos = addFolder(s, root, QStringLiteral("Photos"));
        addFile(s, photos, QStringLiteral("holiday.JPG"), samplePicture());
        addFile(s, photos, QStringLiteral("holiday.gif"), QByteArrayLiteral("GIF89a"));
        const QString summer = addFolder(s, photos, QStringLiteral("Été 2024"));
        addFile(s, summer, QStringLiteral("naïve notes.txt"), QByteArrayLiteral("déjà vu\n"));
        const QString docs = addFolder(s, root, QStringLiteral("Documents"));
        addFile(s, docs, QStringLiteral("notes.txt"), QByteArrayLiteral("Some notes.\n"));
        addFile(s, root, QStringLiteral("readme.txt"), QByteArrayLiteral("Read me.\n"));
    }
}

StandIn::Grant StandIn::grant(Service s)
{
    Grant g;
    g.access = issue(s, true, &g.refresh);
    return g;
}

QString StandIn::issue(Service s, bool withRefresh, QString *refresh)
{
    // Access tokens live in the drive's set until expireAccessTokens clears it. authorized()
    // checks requests against this set.
    const QString access = randomToken("at.");
    m_drives[s].access.insert(access);
    // A refresh token is made only when it is asked for and there is somewhere to put it.
    if (withRefresh && refresh) {
        // Google's tokens carry slashes; the client must encode them.
        *refresh = randomToken(s == Google ? "1//rt+" : "rt.");
        m_drives[s].refresh.insert(*refresh);
    }
    return access;
}

void StandIn::expireAccessTokens(Service s)
{
    // Refresh tokens stay valid after this, so a client can recover through the token endpoint.
    m_drives[s].access.clear();
}

bool StandIn::isRefreshTokenValid(Service s, const QString &token) const
{
    return m_drives[s].refresh.contains(token);
}

bool StandIn::authorized(Service s, const QHttpServerRequest &r) const
{
    const QByteArray a = headerOf(r, "Authorization");
    // The "Bearer " prefix is matched case-sensitively, and the token is everything after those
    // seven characters.
    return a.startsWith("Bearer ") && m_drives[s].access.contains(QString::fromUtf8(a.mid(7)));
}

StandIn::Reply StandIn::unauthorized(Service s) const
{
    Reply rep;
    rep.status = 401;
    QJsonObject o;
    switch (s) {
    case Box:
        o = { { "type", "error" }, { "status", 401 }, { "code", "unauthorized" },
            { "message", "Unauthorized" } };
        break;
    case Dropbox:
        o = { { "error_summary", "expired_access_token/" },
            { "error", QJsonObject { { ".tag", "expired_access_token" } } } };
        break;
    case Google:
        o = { { "error",
            QJsonObject { { "code", 401 }, { "message", "Request had invalid authentication credentials." },
                { "errors", QJsonArray { QJsonObject { { "reason", "authError" } } } } } } };
        break;
    default:
        o = { { "error",
            QJsonObject { { "code", "InvalidAuthenticationToken" },
                { "message", "Access token has expired or is not yet valid." } } } };
    }
    rep.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    rep.headers.push_back({ "Content-Type", "application/json" });
    return rep;
}

StandIn::Reply StandIn::json(int status, const QJsonObject &o)
{
    Reply r;
    r.status = status;
    r.headers.push_back({ "Content-Type", "application/json" });
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

StandIn::Reply StandIn::error(Service s, int status, const QString &code, const QString &message)
{
    switch (s) {
    case Box:
        return json(
            status, { { "type", "error" }, { "status", status }, { "code", code }, { "message", message } });
    case Dropbox:
        // Dropbox's summary is the code with a trailing slash, for example "rateLimitExceeded/".
        return json(status,
            { { "error_summary", code + QLatin1Char('/') }, { "error", QJsonObject { { ".tag", code } } } });
    case Google:
        return json(status,
            { { "error",
                QJsonObject { { "code", status }, { "message", message },
                    { "errors", QJsonArray { QJsonObject { { "reason", code } } } } } } });
    default:
        return json(status, { { "error", QJsonObject { { "code", code }, { "message", message } } } });
    }
}

void StandIn::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    Reply r;
    r.status = 404;
    send(socket, r);
}

bool StandIn::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The path is fully decoded, so redirect keys and prefixes are matched against decoded text;
    // "%C3%89t%C3%A9" arrives as "Été".
    const QString path = request.url().path(QUrl::FullyDecoded);
    QByteArray method
        = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
              .toUpper();
    // Every request is recorded before it is answered, including redirected, unknown and faulted
    // ones.
    seen.append({ method, path, !headerOf(request, "Authorization").isEmpty() });
    Reply reply;
    int delay = 0;
    // Redirects take precedence over every other path, including service paths, and carry no body.
    if (redirects.contains(path)) {
        const Redirect &to = redirects.value(path);
        reply.status = to.status;
        reply.headers.push_back({ "Location", to.to.toEncoded() });
    } else if (path == QLatin1String("/control/grant")) {
        // Tokens for a program in another process (the benchmark), as a finished sign-in would give.
        const int s = queryOf(request).value(QStringLiteral("service")).toInt();
        // A missing or non-numeric service reads as 0, so it grants Box tokens. An out-of-range
        // value gets a 400 with an empty body.
        if (s >= 0 && s < ServiceCount) {
            const Grant g = grant(Service(s));
            reply = json(200, { { "access_token", g.access }, { "refresh_token", g.refresh } });
        } else {
            reply.status = 400;
        }
    } else if (path == QLatin1String("/plain/blob")) {
        if (request.method() == QHttpServerRequest::Method::Put) {
            blob = request.body();
            reply.status = 201;
        } else {
            reply.body = blob;
            reply.headers.push_back({ "Content-Type", "application/octet-stream" });
            // ?body=n: the blob comes as Faults::Body n says.
            spoilBody(reply, Faults::Body(queryOf(request).value(QStringLiteral("body")).toInt()));
        }
    } else {
        int s = 0;
        // The first service whose prefix begins the path wins.
        while (s < ServiceCount && !path.startsWith(QLatin1String(kPrefix[s])))
            ++s;
        if (s == ServiceCount) {
            reply.status = 404;
        } else {
            const QString rest = path.mid(int(qstrlen(kPrefix[s])));
            Faults &f = faults[s];
            // The delay applies to every request of the service, sign-in and faulted replies
            // included.
            delay = f.delayMs;
            // Sign-in paths bypass the fault counters, so a test can still obtain tokens while
            // faults are pending.
            const bool api
                = !rest.startsWith(QLatin1String("authorize")) && !rest.startsWith(QLatin1String("token"));
            // Only one fault is used per request, in this order. With unauthorized = 1 and tooMany
            // = 2, the next requests get 401, 429, 429, then real answers.
            if (api && f.unauthorized > 0) {
                --f.unauthorized;
                reply = unauthorized(Service(s));
            } else if (api && f.tooMany > 0) {
                --f.tooMany;
                reply = error(Service(s), 429, QStringLiteral("rateLimitExceeded"),
                    QStringLiteral("Too many requests"));
                reply.headers.push_back({ "Retry-After", QByteArray::number(f.retryAfter) });
            } else if (api && f.unavailable > 0) {
                --f.unavailable;
                reply = error(
                    Service(s), 503, QStringLiteral("serviceUnavailable"), QStringLiteral("Try again later"));
                reply.headers.push_back({ "Retry-After", QByteArray::number(f.retryAfter) });
            } else if (api && f.serverErrors > 0) {
                --f.serverErrors;
                reply = error(Service(s), 500, QStringLiteral("internal_server_error"),
                    QStringLiteral("Something went wrong on our side"));
            } else {
                reply = route(Service(s), rest, request);
                // Applies only to a 200 download whose first header is the octet-stream type. A
                // dropped body takes precedence over bodyFaults. An 11-byte body sends 5 bytes
                // before the drop.
                if (f.dropMidBody > 0 && reply.status == 200 && reply.body.size() > 1
                    && !reply.headers.empty() && reply.headers.front().second == "application/octet-stream") {
                    --f.dropMidBody;
                    reply.dropAfter = int(reply.body.size() / 2);
                } else if (f.bodyFaults > 0 && reply.status == 200 && !reply.headers.empty()
                    && reply.headers.front().second == "application/octet-stream") {
                    --f.bodyFaults;
                    spoilBody(reply, f.body);
                }
            }
        }
    }
    if (delay > 0) {
        // If the socket is destroyed before the timer fires, the guard is null and nothing is
        // sent. The reply is captured by value.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delay, this, [this, guard, reply] {
            if (guard)
                send(guard, reply);
        });
    } else {
        send(socket, reply);
    }
    // Returning true marks every request as handled here, including those given a 404.
    return true;
}

void StandIn::spoilBody(Reply &reply, Faults::Body body)
{
    using Body = Faults::Body;
    switch (body) {
    case Body::Whole:
        return;
    case Body::CutChunked:
        // Chunked framing sends half of the body and no final zero chunk, so the client can tell
        // the body was cut.
        reply.chunked = true;
        reply.dropAfter = int(reply.body.size() / 2);
        return;
    case Body::CutWithoutLength:
        // With no length, the half body ends with the close and looks complete. A 10-byte body
        // sends 5 bytes.
        reply.withoutLength = true;
        reply.body.truncate(reply.body.size() / 2);
        return;
    case Body::Doubled:
        // send computes Content-Length from the doubled body, so the length matches what is sent.
        reply.body += reply.body;
        return;
    case Body::DoubledWithoutLength:
        reply.withoutLength = true;
        reply.body += reply.body;
        return;
    }
}

void StandIn::send(QTcpSocket *socket, const Reply &reply)
{
    // The reason phrase is a fixed placeholder; only the status code carries meaning.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    for (const auto &[k, v] : reply.headers)
        head += k + ": " + v + "\r\n";
    // Exactly one framing is used. Chunked takes precedence over no-length, and either replaces
    // Content-Length. The header block ends with a blank line.
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else if (reply.withoutLength)
        head += "Connection: close\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head);
    if (reply.chunked || reply.withoutLength) {
        const QByteArray body = reply.dropAfter >= 0 ? reply.body.left(reply.dropAfter) : reply.body;
        if (reply.chunked) {
            constexpr int kChunk = 4096;
            // Each chunk is its hex size followed by the data. A 5000-byte body goes as chunk
            // "1000" of 4096 bytes, then "388" of 904 bytes.
            for (qsizetype at = 0; at < body.size(); at += kChunk) {
                const QByteArray part = body.mid(at, kChunk);
                socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
            }
            if (reply.dropAfter < 0)
                socket->write("0\r\n\r\n");
        } else {
            socket->write(body);
        }
        // A cut chunked body, or one whose end is the close: the connection ends after what was written.
        if (reply.dropAfter >= 0 || reply.withoutLength) {
            QPointer<QTcpSocket> guard(socket);
            // The disconnect is queued so that it runs after this write. disconnectFromHost closes
            // only once pending data has been written.
            QMetaObject::invokeMethod(
                this,
                [guard] {
                    if (guard)
                        guard->disconnectFromHost();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // With a Content-Length header, the body is cut off by aborting, so the client receives fewer
    // bytes than announced. flush comes first because abort discards unwritten data.
    if (reply.dropAfter >= 0) {
        socket->write(reply.body.left(reply.dropAfter));
        QPointer<QTcpSocket> guard(socket);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard) {
                    guard->flush();
                    guard->abort();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    socket->write(reply.body);
}

StandIn::Reply StandIn::route(Service s, const QString &rest, const QHttpServerRequest &r)
{
    // Sign-in and token requests share one pair of handlers across services. Every other path goes
    // to the service's own handler.
    if (rest == QLatin1String("authorize"))
        return authorize(s, r);
    if (rest == QLatin1String("token"))
        return token(s, r);
    switch (s) {
    case Box:
        return box(rest, r);
    case Dropbox:
        return dropbox(rest, r);
    case Google:
        return google(rest, r);
    default:
        return microsoft(rest, r);
    }
}
