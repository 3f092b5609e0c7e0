// Box: the part of its programming interface the Cloud tab uses.
#include "StandIn.h"
#include "StandInRequests.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QMetaEnum>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace standin;

namespace {

// Fakes the Box folder, file and upload routes the Cloud tab calls, answering each request from
// the in-memory drive for the Box service. The box method splits the path after the service prefix
// into segments and routes on them: "dl" downloads need no token, while every "api" and "upload"
// route must pass authorized first. Small files upload as one two-part multipart body. Large files
// go through an upload session kept in the drive's uploads map, fed by PUT parts and closed by a
// commit. Times are written through boxTime at a fixed offset of minus eight hours from UTC.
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
    // Builds the item JSON shared by listings, creation, uploads and metadata replies; size is the
    // content length, so a folder reports zero or whatever content its node holds.
    auto fileJson = [this](const Node &n) {
        return QJsonObject { { "type", n.isFolder ? "folder" : "file" }, { "id", n.id }, { "name", n.name },
            { "size", double(n.content.size()) }, { "created_at", boxTime(n.created) },
            { "modified_at", boxTime(n.modified) }, { "content_created_at", boxTime(n.created) },
            { "content_modified_at", boxTime(n.modified) },
            { "parent", QJsonObject { { "type", "folder" }, { "id", n.parentId } } } };
    };
    const QStringList p = rest.split(QLatin1Char('/'));
    // The 302 from files/<id>/content points here; a client that forwards its Authorization header
    // to this host gets a 400, so downloads must be fetched without the token.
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
    // Drops the first segment, so "api/folders/0/items" yields "folders/0/items" for routes
    // matched on the whole remainder.
    const QString join = p.mid(1).join(QLatin1Char('/'));
    if (p.value(0) == QLatin1String("api")) {
        if (join == QLatin1String("users/me"))
            return json(200, { { "type", "user" }, { "id", "11" }, { "name", "Stand In" } });
        if (p.value(1) == QLatin1String("folders") && p.size() == 4 && p[3] == QLatin1String("items")) {
            const QList<Node> all = children(s, p[2]);
            const QHash<QString, QString> q = queryOf(r);
            // A missing marker reads as 0. With 250 children and a limit of 100, marker 100
            // returns items 100 to 199 and next_marker "200", and marker 200 returns the last 50
            // with no next_marker.
            const int from = q.value(QStringLiteral("marker")).toInt();
            const int limit = qMin(pageSize, q.value(QStringLiteral("limit"), QStringLiteral("100")).toInt());
            QJsonArray entries;
            // Fault switch that puts the listed folder at the head of its own listing, ahead of
            // the paged children.
            if (faults[s].listsItself && find(s, p[2]))
                entries.append(fileJson(*find(s, p[2])));
            for (int i = from; i < qMin(int(all.size()), from + limit); ++i)
                entries.append(fileJson(all[i]));
            QJsonObject o { { "entries", entries }, { "limit", limit } };
            // Under this fault every page names the limit as the next marker, so a client that
            // follows markers blindly keeps getting the same page.
            if (faults[s].repeatPageToken)
                o.insert("next_marker", QString::number(limit));
            else if (from + limit < all.size())
                o.insert("next_marker", QString::number(from + limit));
            return json(200, o);
        }
        if (join == QLatin1String("folders") && method == M::Post) {
            const QJsonObject b = jsonOf(r.body());
            const QString parent = b.value("parent").toObject().value("id").toString();
            const QString name = b.value("name").toString();
            // The root passes by its id alone; any other parent must exist as a node.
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
            // A folder with children is removed only when the query carries recursive=true;
            // otherwise the reply is a 400 folder_not_empty.
            if (!children(s, p[2]).isEmpty()
                && queryOf(r).value(QStringLiteral("recursive")) != QLatin1String("true"))
                return error(
                    s, 400, QStringLiteral("folder_not_empty"), QStringLiteral("Folder is not empty"));
            removeTree(s, p[2]);
            return Reply { 204, {}, {}, -1 };
        }
        // Everything under files/<id> needs an existing non-folder node; a folder id gets the same
        // 404 as an unknown one.
        if (p.value(1) == QLatin1String("files") && p.size() >= 3) {
            const Node *n = find(s, p[2]);
            if (!n || n->isFolder)
                return error(s, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
            // Content is not served here: the reply is a 302 to the token-free dl route, which a
            // client has to follow.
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
            // Any PUT counts as a request to share: the body is ignored, and the metadata comes
            // back with a shared link and a download link built on the dl route.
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
            // Exactly two parts are accepted, and the first must be named "attributes"; a file
            // part sent first gets Box's metadata_after_file_contents error.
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
            // Sessions are refused below 20 MiB only while boxPartSize is at least 8 MiB, so a
            // test that lowers the part size can drive sessions with small files.
            if (size < 20 * 1024 * 1024 && boxPartSize >= 8 * 1024 * 1024)
                return error(
                    s, 400, QStringLiteral("file_size_too_small"), QStringLiteral("use a simple upload"));
            const QString sid = randomToken("sess");
            d.uploads.insert(sid,
                Upload { b.value("folder_id").toString(), b.value("file_name").toString(), size, {}, {} });
            // total_parts is a ceiling division: a file of 20 MiB plus one byte in 8 MiB parts
            // needs 3 parts, the last being 4 MiB plus one byte.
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
                // Each part must carry a Digest header equal to "sha=" followed by the base64
                // SHA-1 of exactly this body.
                const QByteArray digest = "sha=" + StandInSha1::hash(body).toBase64();
                if (headerOf(r, "Digest") != digest)
                    return error(s, 412, QStringLiteral("precondition_failed"),
                        QStringLiteral("part digest does not match"));
                const QByteArray range = headerOf(r, "Content-Range"); // bytes a-b/total
                // Skips the six characters of "bytes " and reads up to the dash, so "bytes
                // 8388608-16777215/20971521" gives offset 8388608.
                const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                // Every part must be a full boxPartSize except the one at the end, which must be
                // exactly the remainder: 4194305 bytes at offset 16777216 for the file above.
                if (body.size() != qMin(boxPartSize, u.size - from))
                    return error(
                        s, 416, QStringLiteral("range_not_satisfiable"), QStringLiteral("wrong part size"));
                // Parts are keyed by offset. The loop walks forward from the offset hashed so far
                // and feeds the running hash each part that starts exactly there, so a part that
                // arrives early waits until the gap before it is filled.
                u.parts.insert(from, body);
                // Parts usually come in order: hash them as they arrive.
                for (auto it = u.parts.constFind(u.hashed); it != u.parts.constEnd() && it.key() == u.hashed;
                     ++it) {
                    u.whole->addData(it.value());
                    u.hashed += it.value().size();
                }
                // The part id is the offset in hexadecimal, and sha1 is the digest without its
                // "sha=" prefix.
                return json(200,
                    { { "part",
                        QJsonObject { { "part_id", QString::number(from, 16) }, { "offset", double(from) },
                            { "size", double(body.size()) },
                            { "sha1", QString::fromLatin1(digest.mid(4)) } } } });
            }
            if (p.size() == 5 && p[4] == QLatin1String("commit") && method == M::Post) {
                QByteArray all;
                all.reserve(u.size);
                // Joins the stored parts in the map's iteration order to rebuild the file.
                for (const QByteArray &part : std::as_const(u.parts))
                    all += part;
                const QByteArray digest = "sha="
                    + (u.hashed == all.size() ? u.whole->result() : StandInSha1::hash(all)).toBase64();
                // A commit is refused unless the total length, the whole-file Digest header and
                // the number of parts listed in the body all match what was stored.
                if (all.size() != u.size || headerOf(r, "Digest") != digest
                    || jsonOf(r.body()).value("parts").toArray().size() != u.parts.size())
                    return error(s, 412, QStringLiteral("precondition_failed"),
                        QStringLiteral("file digest does not match"));
                // The session is taken out of the map before the file is added, so the same
                // session cannot be committed twice.
                const Upload done = d.uploads.take(p[3]);
                const QString id = addFile(s, done.parentId, done.name, all);
                return json(
                    201, { { "total_count", 1 }, { "entries", QJsonArray { fileJson(*find(s, id)) } } });
            }
        }
    }
    return error(s, 404, QStringLiteral("not_found"), QStringLiteral("no such route: ") + rest);
}
