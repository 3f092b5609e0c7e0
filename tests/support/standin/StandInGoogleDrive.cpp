// Google Drive: the part of its programming interface the Cloud tab uses.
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

// Fakes the Google Drive routes the Cloud tab calls, plus the token-free upload session endpoint,
// against the in-memory drive for the Google service, and hands mail paths on to gmail. The google
// method answers session PUTs first, before authorized is checked, then routes on the remaining
// path. Folders are told apart by kFolderType, which both the metadata and folder creation use.
// Resumable uploads work in two steps: a POST records the expected length in the uploads map and
// returns a session URL in Location, and one PUT of exactly that many bytes creates the file.
const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");

} // namespace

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
        // Only files get a size, and it is a decimal string rather than a number.
        if (!n.isFolder)
            o.insert("size", QString::number(n.content.size())); // a string, as Google sends it
        return o;
    };
    const QHash<QString, QString> q = queryOf(r);
    // The session URL from a resumable start is used without a token; its body must be the whole
    // file in one PUT, exactly the announced length.
    if (rest.startsWith(QLatin1String("session/")) && r.method() == M::Put) {
        const QString sid = rest.mid(8);
        if (!d.uploads.contains(sid))
            return error(s, 404, QStringLiteral("notFound"), QStringLiteral("no such upload session"));
        const QByteArray body = r.body();
        const Upload u = d.uploads.value(sid);
        if (body.size() != u.size)
            return error(s, 400, QStringLiteral("badContent"), QStringLiteral("wrong length"));
        // The session is removed only after the length check, so a wrong-length PUT can be retried
        // on the same URL.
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
            // Only an "'<id>' in parents" clause narrows the listing; other query terms are
            // ignored, and an empty q lists every node in the drive.
            static const QRegularExpression inParents(QStringLiteral("'([^']+)' in parents"));
            const QRegularExpressionMatch m = inParents.match(query);
            if (m.hasMatch() && n.parentId != m.captured(1))
                continue;
            all.append(n);
        }
        // pageToken is "p" plus an offset; a missing token gives 0, and the first character is
        // dropped whatever it is.
        const int from = q.value(QStringLiteral("pageToken")).mid(1).toInt();
        const int size = qMin(pageSize, q.value(QStringLiteral("pageSize"), QStringLiteral("100")).toInt());
        QJsonArray files;
        for (int i = from; i < qMin(int(all.size()), from + size); ++i)
            files.append(file(all[i]));
        QJsonObject o { { "files", files } };
        // Under this fault every page names the page size as the next token, so a client following
        // tokens keeps getting the second page.
        if (faults[s].repeatPageToken)
            o.insert("nextPageToken", QStringLiteral("p%1").arg(size));
        else if (from + size < all.size())
            o.insert("nextPageToken", QStringLiteral("p%1").arg(from + size));
        return json(200, o);
    }
    if (rest == QLatin1String("drive/files") && r.method() == M::Post) {
        const QJsonObject b = jsonOf(r.body());
        // POST here creates folders only. A missing parents array means the root, and only its
        // first entry is used.
        if (b.value("mimeType").toString() != kFolderType)
            return error(s, 400, QStringLiteral("badRequest"), QStringLiteral("only folders here"));
        const QString parent = b.value("parents").toArray().isEmpty()
            ? rootId(s)
            : b.value("parents").toArray().at(0).toString();
        return json(200, file(*find(s, addFolder(s, parent, b.value("name").toString()))));
    }
    if (rest.startsWith(QLatin1String("drive/files/"))) {
        // "drive/files/root" was answered earlier, so the remainder here is read as a node id.
        const Node *n = find(s, rest.mid(12));
        if (!n)
            return error(
                s, 404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + rest.mid(12));
        if (r.method() == M::Delete) {
            removeTree(s, n->id);
            return Reply { 204, {}, {}, -1 };
        }
        // With alt=media the raw content is returned; any other GET returns the metadata.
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
            // The first part is read as JSON metadata and the second as the content; the request's
            // Content-Type must be multipart/related.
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
            // The expected length comes from X-Upload-Content-Length, and a missing header reads
            // as 0, after which only an empty PUT is accepted.
            d.uploads.insert(sid,
                Upload { parent, meta.value("name").toString(),
                    headerOf(r, "X-Upload-Content-Length").toLongLong(), {}, {} });
            Reply rep;
            rep.headers.push_back(
                { "Location", (base().toString() + QStringLiteral("/google/session/") + sid).toUtf8() });
            return rep;
        }
    }
    // An upload/files POST with any other uploadType also ends here with a 404.
    return error(s, 404, QStringLiteral("notFound"), QStringLiteral("no such route: ") + rest);
}
