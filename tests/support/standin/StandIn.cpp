#include "StandIn.h"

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

namespace {

const char *kPrefix[] = { "/box/", "/dropbox/", "/google/", "/ms/" };
const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");

QByteArray headerOf(const QHttpServerRequest &r, const QByteArray &name)
{
    for (const auto &[k, v] : r.headers()) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// A form or query string as a map, '+' read as a blank.
QHash<QString, QString> formOf(const QByteArray &text)
{
    QHash<QString, QString> out;
    for (QByteArray pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QString k = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        const QString v = eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1));
        out.insert(k, v);
    }
    return out;
}

QHash<QString, QString> queryOf(const QHttpServerRequest &r)
{
    return formOf(r.url().query(QUrl::FullyEncoded).toLatin1());
}

QJsonObject jsonOf(const QByteArray &b)
{
    return QJsonDocument::fromJson(b).object();
}

QByteArray boundaryOf(const QByteArray &contentType)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = contentType.mid(at + 9);
    const qsizetype semi = b.indexOf(';');
    if (semi >= 0)
        b = b.left(semi);
    b = b.trimmed();
    if (b.startsWith('"') && b.endsWith('"'))
        b = b.mid(1, b.size() - 2);
    return b;
}

struct Part
{
    QByteArray headers;
    QByteArray content;
};

QList<Part> partsOf(const QByteArray &body, const QByteArray &boundary)
{
    QList<Part> parts;
    const QByteArray delim = "--" + boundary;
    qsizetype at = body.indexOf(delim);
    while (at >= 0) {
        at += delim.size();
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + delim, at);
        if (headEnd < 0 || next < 0)
            break;
        parts.append({ body.mid(at, headEnd - at), body.mid(headEnd + 4, next - headEnd - 4) });
        at = next + 2;
    }
    return parts;
}

QByteArray challengeOf(const QString &verifier)
{
    return QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString randomToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString dropboxTime(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

} // namespace

StandIn::StandIn(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

quint16 StandIn::start(quint16 port)
{
    m_port = listen(QHostAddress(QHostAddress::LocalHost), port);
    return m_port;
}

QUrl StandIn::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl StandIn::authorizeUrl(Service s) const
{
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QStringLiteral("authorize"));
}

QUrl StandIn::tokenUrl(Service s) const
{
    return QUrl(base().toString() + QLatin1String(kPrefix[s]) + QStringLiteral("token"));
}

QUrl StandIn::apiUrl(Service s) const
{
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
    static const char *roots[] = { "0", "", "0AROOTFOLDER", "ROOT!0" };
    return QString::fromLatin1(roots[s]);
}

QString StandIn::newId(Service s)
{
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
    return it == m_drives[s].nodes.constEnd() ? nullptr : &*it;
}

const StandIn::Node *StandIn::findByName(Service s, const QString &name) const
{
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

const StandIn::Node *StandIn::byPath(Service s, const QString &path) const
{
    for (const Node &n : m_drives[s].nodes) {
        if (pathOf(s, n.id).compare(path, Qt::CaseInsensitive) == 0)
            return &n;
    }
    return nullptr;
}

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
    image.save(&b, "JPG");
    return bytes;
}

void StandIn::seed()
{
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
    const QString access = randomToken("at.");
    m_drives[s].access.insert(access);
    if (withRefresh && refresh) {
        // Google's tokens carry slashes; the client must encode them.
        *refresh = randomToken(s == Google ? "1//rt+" : "rt.");
        m_drives[s].refresh.insert(*refresh);
    }
    return access;
}

void StandIn::expireAccessTokens(Service s)
{
    m_drives[s].access.clear();
}

bool StandIn::isRefreshTokenValid(Service s, const QString &token) const
{
    return m_drives[s].refresh.contains(token);
}

bool StandIn::authorized(Service s, const QHttpServerRequest &r) const
{
    const QByteArray a = headerOf(r, "Authorization");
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
    const QString path = request.url().path(QUrl::FullyDecoded);
    QByteArray method
        = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
              .toUpper();
    seen.append({ method, path, !headerOf(request, "Authorization").isEmpty() });
    Reply reply;
    int delay = 0;
    if (path == QLatin1String("/control/grant")) {
        // Tokens for a program in another process (the benchmark), as a finished sign-in would give.
        const int s = queryOf(request).value(QStringLiteral("service")).toInt();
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
        }
    } else {
        int s = 0;
        while (s < ServiceCount && !path.startsWith(QLatin1String(kPrefix[s])))
            ++s;
        if (s == ServiceCount) {
            reply.status = 404;
        } else {
            const QString rest = path.mid(int(qstrlen(kPrefix[s])));
            Faults &f = faults[s];
            delay = f.delayMs;
            const bool api
                = !rest.startsWith(QLatin1String("authorize")) && !rest.startsWith(QLatin1String("token"));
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
                if (f.dropMidBody > 0 && reply.status == 200 && reply.body.size() > 1
                    && !reply.headers.empty() && reply.headers.front().second == "application/octet-stream") {
                    --f.dropMidBody;
                    reply.dropAfter = int(reply.body.size() / 2);
                }
            }
        }
    }
    if (delay > 0) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(delay, this, [this, guard, reply] {
            if (guard)
                send(guard, reply);
        });
    } else {
        send(socket, reply);
    }
    return true;
}

void StandIn::send(QTcpSocket *socket, const Reply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    for (const auto &[k, v] : reply.headers)
        head += k + ": " + v + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    socket->write(head);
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

StandIn::Reply StandIn::authorize(Service s, const QHttpServerRequest &r)
{
    const QHash<QString, QString> q = queryOf(r);
    const QUrl redirect(q.value(QStringLiteral("redirect_uri")));
    Reply bad;
    bad.status = 400;
    bad.headers.push_back({ "Content-Type", "text/plain" });
    if (q.value(QStringLiteral("client_id")) != clientId(s)) {
        bad.body = "unknown client_id";
        return bad;
    }
    if (q.value(QStringLiteral("response_type")) != QLatin1String("code")) {
        bad.body = "response_type must be code";
        return bad;
    }
    // Each service's rule for loopback redirect addresses.
    bool allowed = redirect.scheme() == QLatin1String("http");
    switch (s) {
    case Box:
    case Google:
        allowed = allowed
            && (redirect.host() == QLatin1String("127.0.0.1") || redirect.host() == QLatin1String("localhost")
                || redirect.host() == QLatin1String("::1"));
        break;
    case Dropbox:
        allowed = dropboxRedirects.contains(redirect.toString());
        break;
    default:
        allowed = allowed && redirect.host() == QLatin1String("localhost")
            && redirect.path() == QLatin1String("/");
    }
    if (!allowed) {
        bad.body = "redirect_uri mismatch: " + redirect.toString().toUtf8();
        return bad;
    }
    const bool pkceRequired = s == Microsoft;
    const QString challenge = q.value(QStringLiteral("code_challenge"));
    if ((pkceRequired && challenge.isEmpty())
        || (!challenge.isEmpty()
            && q.value(QStringLiteral("code_challenge_method")) != QLatin1String("S256"))) {
        bad.body = "PKCE with S256 is required";
        return bad;
    }
    QUrl to = redirect;
    QUrlQuery back(to);
    if (!approve) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        QString code = randomToken(s == Google ? "4/0Ab+" : "code.");
        Code c { clientId(s), redirect.toString(), challenge, QDateTime::currentDateTimeUtc() };
        if (s == Dropbox && q.value(QStringLiteral("token_access_type")) != QLatin1String("offline"))
            c.clientId += QStringLiteral("#online"); // no refresh token for this one
        m_drives[s].codes.insert(code, c);
        back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    }
    back.addQueryItem(QStringLiteral("state"),
        QString::fromLatin1(QUrl::toPercentEncoding(q.value(QStringLiteral("state")))));
    to.setQuery(back);
    Reply rep;
    rep.status = 302;
    rep.headers.push_back({ "Location", to.toEncoded() });
    return rep;
}

StandIn::Reply StandIn::token(Service s, const QHttpServerRequest &r)
{
    const QHash<QString, QString> f = formOf(r.body());
    auto refuse = [](int status, const char *error, const char *why) {
        return json(status, { { "error", error }, { "error_description", why } });
    };
    if (f.value(QStringLiteral("client_id")) != clientId(s))
        return refuse(401, "invalid_client", "unknown client");
    const bool hasSecret = f.contains(QStringLiteral("client_secret"));
    if (hasSecret && f.value(QStringLiteral("client_secret")) != clientSecret(s))
        return refuse(401, "invalid_client", "wrong client secret");
    if (s == Microsoft && hasSecret)
        return refuse(401, "invalid_client",
            "AADSTS700025: Client is public so neither 'client_assertion' nor "
            "'client_secret' should be presented.");
    if ((s == Box || s == Google) && !hasSecret)
        return refuse(401, "invalid_client", "client_secret is required");
    const QString grantType = f.value(QStringLiteral("grant_type"));
    Drive &d = m_drives[s];
    QJsonObject out { { "token_type", "bearer" }, { "expires_in", expiresIn } };
    if (grantType == QLatin1String("authorization_code")) {
        const QString code = f.value(QStringLiteral("code"));
        if (!d.codes.contains(code))
            return refuse(400, "invalid_grant", "unknown or used authorization code");
        const Code c = d.codes.take(code);
        if (s == Box && c.issued.secsTo(QDateTime::currentDateTimeUtc()) > 30)
            return refuse(400, "invalid_grant", "authorization code expired");
        if (f.value(QStringLiteral("redirect_uri")) != c.redirectUri)
            return refuse(400, "invalid_grant", "redirect_uri does not match");
        if (!c.challenge.isEmpty()) {
            if (challengeOf(f.value(QStringLiteral("code_verifier"))) != c.challenge.toLatin1())
                return refuse(400, "invalid_grant", "code_verifier does not match");
        } else if (!hasSecret) {
            return refuse(401, "invalid_client", "client_secret is required");
        }
        QString refresh;
        out.insert("access_token", issue(s, !c.clientId.endsWith(QLatin1String("#online")), &refresh));
        if (!refresh.isEmpty())
            out.insert("refresh_token", refresh);
        return json(200, out);
    }
    if (grantType == QLatin1String("refresh_token")) {
        const QString old = f.value(QStringLiteral("refresh_token"));
        if (!d.refresh.contains(old))
            return refuse(400, "invalid_grant", "refresh token is invalid");
        ++refreshCount[s];
        if (s == Box)
            d.refresh.remove(old); // single use
        if (s == Box || s == Microsoft) {
            QString fresh;
            out.insert("access_token", issue(s, true, &fresh));
            out.insert("refresh_token", fresh);
        } else {
            out.insert("access_token", issue(s, false, nullptr));
        }
        return json(200, out);
    }
    return refuse(400, "unsupported_grant_type", "unsupported grant_type");
}

// Box ------------------------------------------------------------------

namespace {

QString boxTime(const QDateTime &t)
{
    // Box writes local times with their offset.
    return t.toOffsetFromUtc(-8 * 3600).toString(Qt::ISODate);
}

} // namespace

StandIn::Reply StandIn::box(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Box;
    Drive &d = m_drives[s];
    const auto method = r.method();
    using M = QHttpServerRequest::Method;
    auto fileJson = [this](const Node &n) {
        return QJsonObject { { "type", n.isFolder ? "folder" : "file" }, { "id", n.id }, { "name", n.name },
            { "size", double(n.content.size()) }, { "created_at", boxTime(n.created) },
            { "modified_at", boxTime(n.modified) }, { "content_created_at", boxTime(n.created) },
            { "content_modified_at", boxTime(n.modified) },
            { "parent", QJsonObject { { "type", "folder" }, { "id", n.parentId } } } };
    };
    const QStringList p = rest.split(QLatin1Char('/'));
    if (p.value(0) == QLatin1String("dl") && p.size() == 2) {
        if (!headerOf(r, "Authorization").isEmpty())
            return error(
                s, 400, QStringLiteral("bad_request"), QStringLiteral("download hosts take no token"));
        const Node *n = find(s, p[1]);
        if (!n)
            return error(s, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
        Reply rep;
        rep.headers.push_back({ "Content-Type", "application/octet-stream" });
        rep.body = n->content;
        return rep;
    }
    if (!authorized(s, r))
        return unauthorized(s);
    const QString join = p.mid(1).join(QLatin1Char('/'));
    if (p.value(0) == QLatin1String("api")) {
        if (join == QLatin1String("users/me"))
            return json(200, { { "type", "user" }, { "id", "11" }, { "name", "Stand In" } });
        if (p.value(1) == QLatin1String("folders") && p.size() == 4 && p[3] == QLatin1String("items")) {
            const QList<Node> all = children(s, p[2]);
            const QHash<QString, QString> q = queryOf(r);
            const int from = q.value(QStringLiteral("marker")).toInt();
            const int limit = qMin(pageSize, q.value(QStringLiteral("limit"), QStringLiteral("100")).toInt());
            QJsonArray entries;
            for (int i = from; i < qMin(int(all.size()), from + limit); ++i)
                entries.append(fileJson(all[i]));
            QJsonObject o { { "entries", entries }, { "limit", limit } };
            if (from + limit < all.size())
                o.insert("next_marker", QString::number(from + limit));
            return json(200, o);
        }
        if (join == QLatin1String("folders") && method == M::Post) {
            const QJsonObject b = jsonOf(r.body());
            const QString parent = b.value("parent").toObject().value("id").toString();
            const QString name = b.value("name").toString();
            if (parent != rootId(s) && !find(s, parent))
                return error(s, 404, QStringLiteral("not_found"), QStringLiteral("parent not found"));
            if (nameTaken(s, parent, name))
                return error(s, 409, QStringLiteral("item_name_in_use"),
                    QStringLiteral("Item with the same name already exists"));
            return json(201, fileJson(*find(s, addFolder(s, parent, name))));
        }
        if (p.value(1) == QLatin1String("folders") && p.size() == 3 && method == M::Delete) {
            if (!find(s, p[2]))
                return error(s, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
            if (!children(s, p[2]).isEmpty()
                && queryOf(r).value(QStringLiteral("recursive")) != QLatin1String("true"))
                return error(
                    s, 400, QStringLiteral("folder_not_empty"), QStringLiteral("Folder is not empty"));
            removeTree(s, p[2]);
            return Reply { 204, {}, {}, -1 };
        }
        if (p.value(1) == QLatin1String("files") && p.size() >= 3) {
            const Node *n = find(s, p[2]);
            if (!n || n->isFolder)
                return error(s, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
            if (p.size() == 4 && p[3] == QLatin1String("content")) {
                Reply rep;
                rep.status = 302;
                rep.headers.push_back(
                    { "Location", (base().toString() + QStringLiteral("/box/dl/") + n->id).toUtf8() });
                return rep;
            }
            if (method == M::Delete) {
                removeTree(s, n->id);
                return Reply { 204, {}, {}, -1 };
            }
            if (method == M::Put) {
                QJsonObject o = fileJson(*n);
                o.insert("shared_link",
                    QJsonObject { { "url", base().toString() + QStringLiteral("/box/s/") + n->id },
                        { "download_url", base().toString() + QStringLiteral("/box/dl/") + n->id } });
                return json(200, o);
            }
            return json(200, fileJson(*n));
        }
    }
    if (p.value(0) == QLatin1String("upload")) {
        if (join == QLatin1String("files/content") && method == M::Post) {
            const QList<Part> parts = partsOf(r.body(), boundaryOf(headerOf(r, "Content-Type")));
            if (parts.size() != 2 || !parts[0].headers.contains("name=\"attributes\""))
                return error(s, 400, QStringLiteral("metadata_after_file_contents"),
                    QStringLiteral("attributes must come before the file"));
            const QJsonObject a = jsonOf(parts[0].content);
            const QString parent = a.value("parent").toObject().value("id").toString();
            const QString name = a.value("name").toString();
            if (nameTaken(s, parent, name))
                return error(s, 409, QStringLiteral("item_name_in_use"),
                    QStringLiteral("Item with the same name already exists"));
            const QString id = addFile(s, parent, name, parts[1].content);
            return json(201, { { "total_count", 1 }, { "entries", QJsonArray { fileJson(*find(s, id)) } } });
        }
        if (join == QLatin1String("files/upload_sessions") && method == M::Post) {
            const QJsonObject b = jsonOf(r.body());
            const qint64 size = qint64(b.value("file_size").toDouble());
            if (size < 20 * 1024 * 1024 && boxPartSize >= 8 * 1024 * 1024)
                return error(
                    s, 400, QStringLiteral("file_size_too_small"), QStringLiteral("use a simple upload"));
            const QString sid = randomToken("sess");
            d.uploads.insert(sid,
                Upload { b.value("folder_id").toString(), b.value("file_name").toString(), size, {}, {} });
            return json(201,
                { { "id", sid }, { "part_size", double(boxPartSize) },
                    { "total_parts", int((size + boxPartSize - 1) / boxPartSize) } });
        }
        if (p.value(1) == QLatin1String("files") && p.value(2) == QLatin1String("upload_sessions")
            && p.size() >= 4) {
            if (!d.uploads.contains(p[3]))
                return error(s, 404, QStringLiteral("not_found"), QStringLiteral("no such session"));
            Upload &u = d.uploads[p[3]];
            if (p.size() == 4 && method == M::Put) {
                const QByteArray body = r.body();
                const QByteArray digest
                    = "sha=" + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toBase64();
                if (headerOf(r, "Digest") != digest)
                    return error(s, 412, QStringLiteral("precondition_failed"),
                        QStringLiteral("part digest does not match"));
                const QByteArray range = headerOf(r, "Content-Range"); // bytes a-b/total
                const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                if (body.size() != qMin(boxPartSize, u.size - from))
                    return error(
                        s, 416, QStringLiteral("range_not_satisfiable"), QStringLiteral("wrong part size"));
                u.parts.insert(from, body);
                // Parts usually come in order: hash them as they arrive.
                for (auto it = u.parts.constFind(u.hashed); it != u.parts.constEnd() && it.key() == u.hashed;
                     ++it) {
                    u.whole->addData(it.value());
                    u.hashed += it.value().size();
                }
                return json(200,
                    { { "part",
                        QJsonObject { { "part_id", QString::number(from, 16) }, { "offset", double(from) },
                            { "size", double(body.size()) },
                            { "sha1", QString::fromLatin1(digest.mid(4)) } } } });
            }
            if (p.size() == 5 && p[4] == QLatin1String("commit") && method == M::Post) {
                QByteArray all;
                all.reserve(u.size);
                for (const QByteArray &part : std::as_const(u.parts))
                    all += part;
                const QByteArray digest = "sha="
                    + (u.hashed == all.size() ? u.whole->result()
                                              : QCryptographicHash::hash(all, QCryptographicHash::Sha1))
                          .toBase64();
                if (all.size() != u.size || headerOf(r, "Digest") != digest
                    || jsonOf(r.body()).value("parts").toArray().size() != u.parts.size())
                    return error(s, 412, QStringLiteral("precondition_failed"),
                        QStringLiteral("file digest does not match"));
                const Upload done = d.uploads.take(p[3]);
                const QString id = addFile(s, done.parentId, done.name, all);
                return json(
                    201, { { "total_count", 1 }, { "entries", QJsonArray { fileJson(*find(s, id)) } } });
            }
        }
    }
    return error(s, 404, QStringLiteral("not_found"), QStringLiteral("no such route: ") + rest);
}

// Dropbox --------------------------------------------------------------

StandIn::Reply StandIn::dropbox(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Dropbox;
    Drive &d = m_drives[s];
    auto entry = [this, s](const Node &n) {
        const QString path = pathOf(s, n.id);
        QJsonObject o { { ".tag", n.isFolder ? "folder" : "file" }, { "id", n.id }, { "name", n.name },
            { "path_display", path }, { "path_lower", path.toLower() } };
        if (!n.isFolder) {
            o.insert("size", double(n.content.size()));
            o.insert("server_modified", dropboxTime(n.modified));
            o.insert("client_modified", dropboxTime(n.modified));
            o.insert("rev", "0123456789abcdef");
        }
        return o;
    };
    auto byArg = [this, s](const QString &path) -> const Node * {
        return path.startsWith(QLatin1String("id:")) ? find(s, path) : byPath(s, path);
    };
    if (rest.startsWith(QLatin1String("tmp/"))) {
        const Node *n = find(s, rest.mid(4));
        if (!n)
            return Reply { 410, {}, "link expired", -1 };
        Reply rep;
        rep.headers.push_back({ "Content-Type", "application/octet-stream" });
        rep.body = n->content;
        return rep;
    }
    if (!authorized(s, r))
        return unauthorized(s);
    QJsonObject arg;
    const QByteArray header = headerOf(r, "Dropbox-API-Arg");
    if (rest.startsWith(QLatin1String("content/"))) {
        for (const char c : header) {
            if (uchar(c) >= 0x80)
                return Reply { 400, { { "Content-Type", "text/plain" } },
                    "Error in call to API function: HTTP header \"Dropbox-API-Arg\": could not decode input "
                    "as JSON",
                    -1 };
        }
        arg = jsonOf(header);
    } else {
        arg = jsonOf(r.body());
    }
    const QString route = rest.mid(rest.indexOf(QLatin1Char('/')) + 1);
    auto create = [&](const QString &path, const QByteArray &content, bool autorename) -> Reply {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        const QString parentPath = path.left(cut);
        const Node *parent = parentPath.isEmpty() ? nullptr : byPath(s, parentPath);
        if (!parentPath.isEmpty() && !parent)
            return error(s, 409, QStringLiteral("path/not_found"), QString());
        const QString parentId = parent ? parent->id : rootId(s);
        QString name = path.mid(cut + 1);
        if (nameTaken(s, parentId, name)) {
            if (!autorename)
                return error(s, 409, QStringLiteral("path/conflict/file"), QString());
            const QString stem = name.section(QLatin1Char('.'), 0, 0);
            const QString ext = name.contains(QLatin1Char('.'))
                ? QLatin1Char('.') + name.section(QLatin1Char('.'), 1)
                : QString();
            for (int i = 1; nameTaken(s, parentId, name); ++i)
                name = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(ext);
        }
        return json(200, entry(*find(s, addFile(s, parentId, name, content))));
    };
    if (route == QLatin1String("users/get_current_account"))
        return json(200,
            { { "account_id", "dbid:standin" }, { "name", QJsonObject { { "display_name", "Stand In" } } } });
    if (route == QLatin1String("files/list_folder") || route == QLatin1String("files/list_folder/continue")) {
        int from = 0;
        if (route.endsWith(QLatin1String("continue"))) {
            const QString cursor = arg.value("cursor").toString();
            if (!cursor.startsWith(QLatin1Char('c')))
                return error(s, 409, QStringLiteral("reset"), QString());
            from = cursor.mid(1).toInt();
        } else if (!arg.value("path").toString().isEmpty() || !arg.value("recursive").toBool()) {
            return error(s, 400, QStringLiteral("unsupported"),
                QStringLiteral("the stand-in lists the whole drive only"));
        }
        const QList<Node> all = d.nodes.values();
        QJsonArray entries;
        for (int i = from; i < qMin(int(all.size()), from + pageSize); ++i)
            entries.append(entry(all[i]));
        const bool more = from + pageSize < all.size();
        return json(200,
            { { "entries", entries },
                { "cursor", QStringLiteral("c%1").arg(more ? from + pageSize : all.size()) },
                { "has_more", more } });
    }
    if (route == QLatin1String("files/create_folder_v2")) {
        const QString path = arg.value("path").toString();
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        const Node *parent = cut <= 0 ? nullptr : byPath(s, path.left(cut));
        if (cut > 0 && !parent)
            return error(s, 409, QStringLiteral("path/not_found"), QString());
        const QString parentId = parent ? parent->id : rootId(s);
        if (nameTaken(s, parentId, path.mid(cut + 1)))
            return error(s, 409, QStringLiteral("path/conflict/folder"), QString());
        return json(200, { { "metadata", entry(*find(s, addFolder(s, parentId, path.mid(cut + 1)))) } });
    }
    if (route == QLatin1String("files/delete_v2")) {
        const Node *n = byArg(arg.value("path").toString());
        if (!n)
            return error(s, 409, QStringLiteral("path_lookup/not_found"), QString());
        const QJsonObject meta = entry(*n);
        removeTree(s, n->id);
        return json(200, { { "metadata", meta } });
    }
    if (route == QLatin1String("files/get_temporary_link")) {
        const Node *n = byArg(arg.value("path").toString());
        if (!n || n->isFolder)
            return error(s, 409, QStringLiteral("path/not_found"), QString());
        return json(200,
            { { "metadata", entry(*n) },
                { "link", base().toString() + QStringLiteral("/dropbox/tmp/") + n->id } });
    }
    if (route == QLatin1String("files/upload")) {
        if (arg.value("mode").toString() != QLatin1String("add"))
            return error(s, 400, QStringLiteral("unsupported"), QString());
        return create(arg.value("path").toString(), r.body(), arg.value("autorename").toBool());
    }
    if (route == QLatin1String("files/upload_session/start")) {
        const QString sid = randomToken("sess");
        d.uploads.insert(sid, Upload { {}, {}, 0, r.body(), {} });
        return json(200, { { "session_id", sid } });
    }
    if (route == QLatin1String("files/upload_session/append_v2")
        || route == QLatin1String("files/upload_session/finish")) {
        const QJsonObject cursor = arg.value("cursor").toObject();
        const QString sid = cursor.value("session_id").toString();
        if (!d.uploads.contains(sid))
            return error(s, 409, QStringLiteral("lookup_failed/not_found"), QString());
        Upload &u = d.uploads[sid];
        if (qint64(cursor.value("offset").toDouble()) != u.data.size())
            return json(409,
                { { "error_summary", "incorrect_offset/" },
                    { "error",
                        QJsonObject { { ".tag", "incorrect_offset" },
                            { "correct_offset", double(u.data.size()) } } } });
        u.data += r.body();
        if (route.endsWith(QLatin1String("append_v2")))
            return json(200, QJsonObject());
        const QJsonObject commit = arg.value("commit").toObject();
        const QByteArray data = d.uploads.take(sid).data;
        return create(commit.value("path").toString(), data, commit.value("autorename").toBool());
    }
    if (route == QLatin1String("files/download")) {
        const Node *n = byArg(arg.value("path").toString());
        if (!n || n->isFolder)
            return error(s, 409, QStringLiteral("path/not_found"), QString());
        Reply rep;
        rep.headers.push_back({ "Content-Type", "application/octet-stream" });
        rep.headers.push_back(
            { "Dropbox-API-Result", QJsonDocument(entry(*n)).toJson(QJsonDocument::Compact) });
        rep.body = n->content;
        return rep;
    }
    return error(s, 400, QStringLiteral("unknown_route"), route);
}

// Google Drive ---------------------------------------------------------

StandIn::Reply StandIn::google(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Google;
    Drive &d = m_drives[s];
    using M = QHttpServerRequest::Method;
    auto file = [](const Node &n) {
        QJsonObject o { { "id", n.id }, { "name", n.name },
            { "mimeType", n.isFolder ? kFolderType : QStringLiteral("application/octet-stream") },
            { "createdTime", n.created.toUTC().toString(Qt::ISODateWithMs) },
            { "modifiedTime", n.modified.toUTC().toString(Qt::ISODateWithMs) },
            { "parents", QJsonArray { n.parentId } } };
        if (!n.isFolder)
            o.insert("size", QString::number(n.content.size())); // a string, as Google sends it
        return o;
    };
    const QHash<QString, QString> q = queryOf(r);
    if (rest.startsWith(QLatin1String("session/")) && r.method() == M::Put) {
        const QString sid = rest.mid(8);
        if (!d.uploads.contains(sid))
            return error(s, 404, QStringLiteral("notFound"), QStringLiteral("no such upload session"));
        const QByteArray body = r.body();
        const Upload u = d.uploads.value(sid);
        if (body.size() != u.size)
            return error(s, 400, QStringLiteral("badContent"), QStringLiteral("wrong length"));
        d.uploads.remove(sid);
        return json(200, file(*find(s, addFile(s, u.parentId, u.name, body))));
    }
    if (!authorized(s, r))
        return unauthorized(s);
    if (rest.startsWith(QLatin1String("gmail/v1/users/me/")))
        return gmail(rest.mid(18), r);
    if (rest == QLatin1String("drive/about"))
        return json(200, { { "user", QJsonObject { { "displayName", "Stand In" } } } });
    if (rest == QLatin1String("drive/files/root"))
        return json(200, { { "id", rootId(s) } });
    if (rest == QLatin1String("drive/files") && r.method() == M::Get) {
        const QString query = q.value(QStringLiteral("q"));
        QList<Node> all;
        for (const Node &n : std::as_const(d.nodes)) {
            static const QRegularExpression inParents(QStringLiteral("'([^']+)' in parents"));
            const QRegularExpressionMatch m = inParents.match(query);
            if (m.hasMatch() && n.parentId != m.captured(1))
                continue;
            all.append(n);
        }
        const int from = q.value(QStringLiteral("pageToken")).mid(1).toInt();
        const int size = qMin(pageSize, q.value(QStringLiteral("pageSize"), QStringLiteral("100")).toInt());
        QJsonArray files;
        for (int i = from; i < qMin(int(all.size()), from + size); ++i)
            files.append(file(all[i]));
        QJsonObject o { { "files", files } };
        if (from + size < all.size())
            o.insert("nextPageToken", QStringLiteral("p%1").arg(from + size));
        return json(200, o);
    }
    if (rest == QLatin1String("drive/files") && r.method() == M::Post) {
        const QJsonObject b = jsonOf(r.body());
        if (b.value("mimeType").toString() != kFolderType)
            return error(s, 400, QStringLiteral("badRequest"), QStringLiteral("only folders here"));
        const QString parent = b.value("parents").toArray().isEmpty()
            ? rootId(s)
            : b.value("parents").toArray().at(0).toString();
        return json(200, file(*find(s, addFolder(s, parent, b.value("name").toString()))));
    }
    if (rest.startsWith(QLatin1String("drive/files/"))) {
        const Node *n = find(s, rest.mid(12));
        if (!n)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + rest.mid(12));
        if (r.method() == M::Delete) {
            removeTree(s, n->id);
            return Reply { 204, {}, {}, -1 };
        }
        if (q.value(QStringLiteral("alt")) == QLatin1String("media")) {
            Reply rep;
            rep.headers.push_back({ "Content-Type", "application/octet-stream" });
            rep.body = n->content;
            return rep;
        }
        return json(200, file(*n));
    }
    if (rest == QLatin1String("upload/files") && r.method() == M::Post) {
        const QString type = q.value(QStringLiteral("uploadType"));
        if (type == QLatin1String("multipart")) {
            const QList<Part> parts = partsOf(r.body(), boundaryOf(headerOf(r, "Content-Type")));
            if (parts.size() != 2 || !headerOf(r, "Content-Type").startsWith("multipart/related"))
                return error(s, 400, QStringLiteral("badContent"),
                    QStringLiteral("multipart/related with two parts expected"));
            const QJsonObject meta = jsonOf(parts[0].content);
            const QString parent = meta.value("parents").toArray().isEmpty()
                ? rootId(s)
                : meta.value("parents").toArray().at(0).toString();
            return json(
                200, file(*find(s, addFile(s, parent, meta.value("name").toString(), parts[1].content))));
        }
        if (type == QLatin1String("resumable")) {
            const QJsonObject meta = jsonOf(r.body());
            const QString parent = meta.value("parents").toArray().isEmpty()
                ? rootId(s)
                : meta.value("parents").toArray().at(0).toString();
            const QString sid = randomToken("gs");
            d.uploads.insert(sid,
                Upload { parent, meta.value("name").toString(),
                    headerOf(r, "X-Upload-Content-Length").toLongLong(), {}, {} });
            Reply rep;
            rep.headers.push_back(
                { "Location", (base().toString() + QStringLiteral("/google/session/") + sid).toUtf8() });
            return rep;
        }
    }
    return error(s, 404, QStringLiteral("notFound"), QStringLiteral("no such route: ") + rest);
}

// OneDrive -------------------------------------------------------------

StandIn::Reply StandIn::microsoft(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Microsoft;
    Drive &d = m_drives[s];
    using M = QHttpServerRequest::Method;
    const QString graph = base().toString() + QStringLiteral("/ms/graph");
    auto item = [this, s, graph](const Node &n) {
        QJsonObject o { { "id", n.id }, { "name", n.name }, { "size", double(n.content.size()) },
            { "createdDateTime", n.created.toUTC().toString(Qt::ISODate) },
            { "lastModifiedDateTime", n.modified.toUTC().toString(Qt::ISODate) },
            { "parentReference",
                QJsonObject { { "driveId", "d1" }, { "id", n.parentId },
                    { "path", QStringLiteral("/drive/root:") + pathOf(s, n.parentId) } } } };
        if (n.isFolder)
            o.insert("folder", QJsonObject { { "childCount", int(children(s, n.id).size()) } });
        else
            o.insert("file", QJsonObject { { "mimeType", "application/octet-stream" } });
        return o;
    };
    if (rest.startsWith(QLatin1String("dl/")) || rest.startsWith(QLatin1String("session/"))) {
        // Pre-authenticated addresses: a token sent there is a leak.
        if (!headerOf(r, "Authorization").isEmpty())
            return error(s, 401, QStringLiteral("unauthenticated"),
                QStringLiteral("pre-authenticated address: no token wanted"));
        if (rest.startsWith(QLatin1String("dl/"))) {
            const Node *n = find(s, rest.mid(3));
            if (!n)
                return error(s, 404, QStringLiteral("itemNotFound"), QStringLiteral("Item not found"));
            Reply rep;
            rep.headers.push_back({ "Content-Type", "application/octet-stream" });
            rep.body = n->content;
            return rep;
        }
        const QString sid = rest.mid(8);
        if (!d.uploads.contains(sid))
            return error(s, 404, QStringLiteral("itemNotFound"), QStringLiteral("no such session"));
        Upload &u = d.uploads[sid];
        const QByteArray range = headerOf(r, "Content-Range");
        const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        u.size = range.mid(range.indexOf('/') + 1).toLongLong();
        const QByteArray body = r.body();
        const bool last = from + body.size() == u.size;
        if (from != u.data.size() || (!last && body.size() % (320 * 1024) != 0))
            return error(s, 416, QStringLiteral("invalidRange"), QStringLiteral("bad fragment"));
        u.data += body;
        if (!last)
            return json(
                202, { { "nextExpectedRanges", QJsonArray { QStringLiteral("%1-").arg(u.data.size()) } } });
        const Upload done = d.uploads.take(sid);
        return json(201, item(*find(s, addFile(s, done.parentId, done.name, done.data))));
    }
    if (!authorized(s, r))
        return unauthorized(s);
    if (rest == QLatin1String("graph/me/drive"))
        return json(200, { { "id", "d1" }, { "driveType", "personal" } });
    if (rest == QLatin1String("graph/me/drive/root/delta")) {
        const QList<Node> all = d.nodes.values();
        const int from = queryOf(r).value(QStringLiteral("token")).toInt();
        QJsonArray value;
        if (from == 0)
            value.append(QJsonObject { { "id", rootId(s) }, { "name", "root" }, { "root", QJsonObject() },
                { "folder", QJsonObject { { "childCount", 3 } } } });
        for (int i = from; i < qMin(int(all.size()), from + pageSize); ++i)
            value.append(item(all[i]));
        QJsonObject o { { "value", value } };
        if (from + pageSize < all.size())
            o.insert("@odata.nextLink",
                graph + QStringLiteral("/me/drive/root/delta?token=%1").arg(from + pageSize));
        else
            o.insert("@odata.deltaLink", graph + QStringLiteral("/me/drive/root/delta?token=latest"));
        return json(200, o);
    }
    static const QRegularExpression addressed(
        QStringLiteral("^graph/me/drive/(?:root|items/([^/:]+)):/([^/]+):/(content|createUploadSession)$"));
    if (const QRegularExpressionMatch m = addressed.match(rest); m.hasMatch()) {
        const QString parent = m.captured(1).isEmpty() ? rootId(s) : m.captured(1);
        if (parent != rootId(s) && !find(s, parent))
            return error(s, 404, QStringLiteral("itemNotFound"), QStringLiteral("Item not found"));
        QString name = m.captured(2);
        for (int i = 1; nameTaken(s, parent, name); ++i)
            name = QStringLiteral("%1 %2").arg(m.captured(2)).arg(i);
        if (m.captured(3) == QLatin1String("content") && r.method() == M::Put)
            return json(201, item(*find(s, addFile(s, parent, name, r.body()))));
        if (m.captured(3) == QLatin1String("createUploadSession") && r.method() == M::Post) {
            const QString sid = randomToken("ms");
            d.uploads.insert(sid, Upload { parent, name, -1, {}, {} });
            return json(200,
                { { "uploadUrl", base().toString() + QStringLiteral("/ms/session/") + sid },
                    { "expirationDateTime",
                        QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate) } });
        }
    }
    static const QRegularExpression children(
        QStringLiteral("^graph/me/drive/(?:root|items/([^/]+))/children$"));
    if (const QRegularExpressionMatch m = children.match(rest); m.hasMatch() && r.method() == M::Post) {
        const QString parent = m.captured(1).isEmpty() ? rootId(s) : m.captured(1);
        const QJsonObject b = jsonOf(r.body());
        QString name = b.value("name").toString();
        for (int i = 1; nameTaken(s, parent, name); ++i)
            name = QStringLiteral("%1 %2").arg(b.value("name").toString()).arg(i);
        return json(201, item(*find(s, addFolder(s, parent, name))));
    }
    static const QRegularExpression one(QStringLiteral("^graph/me/drive/items/([^/]+)(/content)?$"));
    if (const QRegularExpressionMatch m = one.match(rest); m.hasMatch()) {
        const Node *n = find(s, m.captured(1));
        if (!n)
            return error(s, 404, QStringLiteral("itemNotFound"), QStringLiteral("Item not found"));
        const QString download = base().toString() + QStringLiteral("/ms/dl/") + n->id;
        if (!m.captured(2).isEmpty()) {
            Reply rep;
            rep.status = 302;
            rep.headers.push_back({ "Location", download.toUtf8() });
            return rep;
        }
        if (r.method() == M::Delete) {
            removeTree(s, n->id);
            return Reply { 204, {}, {}, -1 };
        }
        QJsonObject o = item(*n);
        if (!n->isFolder)
            o.insert("@microsoft.graph.downloadUrl", download);
        return json(200, o);
    }
    return error(s, 400, QStringLiteral("invalidRequest"), QStringLiteral("no such route: ") + rest);
}

// Gmail ------------------------------------------------------------------

QUrl StandIn::gmailUrl() const
{
    return QUrl(base().toString() + QLatin1String(kPrefix[Google]) + QStringLiteral("gmail/v1"));
}

QString StandIn::base64Url(const QByteArray &bytes, bool padded)
{
    return QString::fromLatin1(
        bytes.toBase64(padded ? QByteArray::Base64UrlEncoding
                              : QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

StandIn::Reply StandIn::gmail(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Google;
    using M = QHttpServerRequest::Method;
    const QHash<QString, QString> q = queryOf(r);
    auto indexOf = [this](const QString &id) {
        for (int i = 0; i < gmailInbox.size(); ++i)
            if (gmailInbox.at(i).id == id)
                return i;
        return -1;
    };
    const QStringList parts = rest.split(QLatin1Char('/'));
    if (rest == QLatin1String("profile"))
        return json(
            200, { { "emailAddress", "stand.in@example.com" }, { "messagesTotal", int(gmailInbox.size()) } });
    if (rest == QLatin1String("messages") && r.method() == M::Get) {
        const QString label = q.value(QStringLiteral("labelIds"));
        const QList<Mail> none;
        const QList<Mail> &box = label.isEmpty() || label == QLatin1String("INBOX") ? gmailInbox : none;
        const int max = gmailIgnoreMaxResults
            ? int(box.size()) + 1
            : qBound(1, q.value(QStringLiteral("maxResults"), QStringLiteral("100")).toInt(), 500);
        bool ok = true;
        const QString token = q.value(QStringLiteral("pageToken"));
        const int from = token.isEmpty() ? 0 : token.mid(1).toInt(&ok);
        if (!ok || from < 0 || (!token.isEmpty() && !token.startsWith(QLatin1Char('p'))))
            return error(s, 400, QStringLiteral("invalidArgument"), QStringLiteral("Invalid pageToken"));
        QJsonArray list;
        for (int i = from; i < box.size() && i < from + max; ++i)
            list.append(QJsonObject { { "id", box.at(i).id }, { "threadId", box.at(i).id } });
        QJsonObject o { { "resultSizeEstimate", int(box.size()) } };
        if (!list.isEmpty())
            o.insert("messages", list); // absent when empty, as the service does
        if (from + max < box.size())
            o.insert("nextPageToken", QStringLiteral("p%1").arg(from + max));
        return json(200, o);
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("messages") && r.method() == M::Get) {
        const int i = indexOf(parts[1]);
        if (i < 0)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        if (q.value(QStringLiteral("format")) != QLatin1String("full"))
            return error(s, 400, QStringLiteral("invalidArgument"),
                QStringLiteral("this stand-in serves format=full"));
        const Mail &m = gmailInbox.at(i);
        return json(200,
            { { "id", m.id }, { "threadId", m.id }, { "labelIds", QJsonArray { "INBOX" } }, { "snippet", "" },
                { "internalDate", QStringLiteral("1700000000000") }, { "payload", m.payload } });
    }
    if (parts.size() == 4 && parts[0] == QLatin1String("messages")
        && parts[2] == QLatin1String("attachments")) {
        const int i = indexOf(parts[1]);
        if (i < 0 || !gmailInbox.at(i).attachments.contains(parts[3]))
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        const QByteArray data = gmailInbox.at(i).attachments.value(parts[3]);
        return json(200, { { "size", int(data.size()) }, { "data", base64Url(data) } });
    }
    if (parts.size() == 3 && parts[0] == QLatin1String("messages") && parts[2] == QLatin1String("trash")
        && r.method() == M::Post) {
        const int i = indexOf(parts[1]);
        if (i < 0)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("Requested entity was not found."));
        gmailTrashed << parts[1];
        gmailInbox.removeAt(i);
        return json(200, { { "id", parts[1] }, { "labelIds", QJsonArray { "TRASH" } } });
    }
    return error(s, 400, QStringLiteral("invalidRequest"), QStringLiteral("no such route: gmail ") + rest);
}
