// OneDrive: the part of its programming interface the Cloud tab uses.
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

// Serves the OneDrive routes under the Graph-style paths, choosing a branch by matching `rest` and
// the request method, and falls back to a 400 "no such route" reply. The download (`dl/`) and
// upload-session (`session/`) addresses are handled before the authorization check, because they
// carry no token. Every other route needs `authorized`, and then covers drive info, paged delta
// listing, name-addressed uploads (direct PUT or a fragment session), folder creation, and item
// metadata, content redirect and deletion. All of them read and change `m_drives[Microsoft]`,
// whose nodes and pending uploads persist across calls. The `item` lambda gives every node reply
// the same JSON shape.
StandIn::Reply StandIn::microsoft(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Microsoft;
    Drive &d = m_drives[s];
    using M = QHttpServerRequest::Method;
    // Absolute base for the delta paging links, so a client can follow them as given.
    const QString graph = base().toString() + QStringLiteral("/ms/graph");
    // Size is the byte count of the stored content, and the parent path comes from `pathOf`.
    // Folders report their live child count, and files always report a generic mime type.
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
    // These two addresses are handed out pre-authenticated, so they are served without
    // `authorized`, and any Authorization header is refused with 401.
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
        // Parses "bytes FROM-TO/TOTAL". For "bytes 0-327679/1000000", the six-character prefix is
        // skipped, `from` is 0 and the total size is 1000000.
        const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        u.size = range.mid(range.indexOf('/') + 1).toLongLong();
        const QByteArray body = r.body();
        // A fragment is the last one when it ends exactly at the declared total.
        const bool last = from + body.size() == u.size;
        // Fragments must arrive in order with no gaps or overlap, and every fragment but the last
        // must be a whole multiple of 320 KiB (327680 bytes). For example, 327680 bytes from 0 of
        // 1000000 is accepted, and the reply says the next range starts at "327680-".
        if (from != u.data.size() || (!last && body.size() % (320 * 1024) != 0))
            return error(s, 416, QStringLiteral("invalidRange"), QStringLiteral("bad fragment"));
        u.data += body;
        if (!last)
            return json(
                202, { { "nextExpectedRanges", QJsonArray { QStringLiteral("%1-").arg(u.data.size()) } } });
        // Taking the session out means any further fragment for this id gets 404. The file is only
        // created once all bytes are in.
        const Upload done = d.uploads.take(sid);
        return json(201, item(*find(s, addFile(s, done.parentId, done.name, done.data))));
    }
    if (!authorized(s, r))
        return unauthorized(s);
    if (rest == QLatin1String("graph/me/drive"))
        return json(200, { { "id", "d1" }, { "driveType", "personal" } });
    if (rest == QLatin1String("graph/me/drive/root/delta")) {
        const QList<Node> all = d.nodes.values();
        // The token is an offset into the node list. A missing token reads as 0, so the first page
        // also carries a synthetic root entry with a fixed child count.
        const int from = queryOf(r).value(QStringLiteral("token")).toInt();
        QJsonArray value;
        if (from == 0)
            value.append(QJsonObject { { "id", rootId(s) }, { "name", "root" }, { "root", QJsonObject() },
                { "folder", QJsonObject { { "childCount", 3 } } } });
        for (int i = from; i < qMin(int(all.size()), from + pageSize); ++i)
            value.append(item(all[i]));
        QJsonObject o { { "value", value } };
        // With 2500 nodes and `pageSize` 1000, token 0 links to token=1000, and token 2000 returns
        // the last 500 with a deltaLink. With `repeatPageToken` set, every page links to
        // token=`pageSize`, so the listing never ends.
        if (faults[s].repeatPageToken || from + pageSize < all.size())
            o.insert("@odata.nextLink",
                graph
                    + QStringLiteral("/me/drive/root/delta?token=%1")
                          .arg(faults[s].repeatPageToken ? pageSize : from + pageSize));
        else
            o.insert("@odata.deltaLink", graph + QStringLiteral("/me/drive/root/delta?token=latest"));
        return json(200, o);
    }
    // Matches a name addressed under the root or under items/ID, e.g.
    // "graph/me/drive/root:/a.txt:/content". Capture 1 is empty for the root.
    static const QRegularExpression addressed(
        QStringLiteral("^graph/me/drive/(?:root|items/([^/:]+)):/([^/]+):/(content|createUploadSession)$"));
    if (const QRegularExpressionMatch m = addressed.match(rest); m.hasMatch()) {
        const QString parent = m.captured(1).isEmpty() ? rootId(s) : m.captured(1);
        if (parent != rootId(s) && !find(s, parent))
            return error(s, 404, QStringLiteral("itemNotFound"), QStringLiteral("Item not found"));
        QString name = m.captured(2);
        // A taken name gets " 1", " 2" … appended to the requested name until it is free, e.g.
        // "a.txt" becomes "a.txt 1".
        for (int i = 1; nameTaken(s, parent, name); ++i)
            name = QStringLiteral("%1 %2").arg(m.captured(2)).arg(i);
        if (m.captured(3) == QLatin1String("content") && r.method() == M::Put)
            return json(201, item(*find(s, addFile(s, parent, name, r.body()))));
        // Any other method on a matched address falls through to the later routes and ends as the
        // 400 reply.
        if (m.captured(3) == QLatin1String("createUploadSession") && r.method() == M::Post) {
            const QString sid = randomToken("ms");
            // The size stays -1 until the first fragment's Content-Range sets it.
            d.uploads.insert(sid, Upload { parent, name, -1, {}, {} });
            return json(200,
                { { "uploadUrl", base().toString() + QStringLiteral("/ms/session/") + sid },
                    { "expirationDateTime",
                        QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate) } });
        }
    }
    static const QRegularExpression children(
        QStringLiteral("^graph/me/drive/(?:root|items/([^/]+))/children$"));
    // The folder name comes from the JSON body and is de-duplicated like file names. Other methods
    // on this path fall through.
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
        // "/content" always redirects to the pre-authenticated download address, whatever the
        // method.
        if (!m.captured(2).isEmpty()) {
            Reply rep;
            rep.status = 302;
            rep.headers.push_back({ "Location", download.toUtf8() });
            return rep;
        }
        // Deletion removes the node together with everything below it.
        if (r.method() == M::Delete) {
            removeTree(s, n->id);
            return Reply { 204, {}, {}, -1 };
        }
        QJsonObject o = item(*n);
        // Only files get a download address. Folders have no content to fetch.
        if (!n->isFolder)
            o.insert("@microsoft.graph.downloadUrl", download);
        return json(200, o);
    }
    return error(s, 400, QStringLiteral("invalidRequest"), QStringLiteral("no such route: ") + rest);
}
