// Dropbox: the part of its programming interface the Cloud tab uses.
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

// Fakes the Dropbox account, listing, folder, delete, link, upload and download routes the Cloud
// tab calls, all against the in-memory drive for the Dropbox service. Temporary links under "tmp/"
// are served without a token. Every other route must pass authorized and reads its JSON arguments
// either from the Dropbox-API-Arg header (routes under "content/") or from the request body. Three
// local helpers are shared by the routes: entry renders metadata, byArg resolves either an "id:"
// argument or a path, and create adds a file with an optional autorename. Upload sessions collect
// their bytes in the uploads map until finish hands them to create.
QString dropboxTime(const QDateTime &t)
{
    // Writes whole seconds in UTC with a literal Z, so no milliseconds and no offset appear.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

} // namespace

StandIn::Reply StandIn::dropbox(const QString &rest, const QHttpServerRequest &r)
{
    const Service s = Dropbox;
    Drive &d = m_drives[s];
    // Only files carry size, times and rev, and rev is the same fixed string for every file;
    // folders report just tag, id, name and both path forms.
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
    // An argument starting with "id:" is passed unchanged to find; anything else is resolved as a
    // path.
    auto byArg = [this, s](const QString &path) -> const Node * {
        return path.startsWith(QLatin1String("id:")) ? find(s, path) : byPath(s, path);
    };
    // Links made by get_temporary_link land here without a token; an id whose node has since been
    // removed gets a 410 with a plain body.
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
        // Any byte at or above 0x80 in the argument header is refused with a plain-text 400, as
        // the service does, so a client must escape non-ASCII characters in that header.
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
    // Drops everything up to the first slash, so "content/files/upload" becomes "files/upload".
    const QString route = rest.mid(rest.indexOf(QLatin1Char('/')) + 1);
    // Splits the path at its last slash: "/a.txt" has an empty parent path and lands in the root,
    // while "/docs/a.txt" needs "/docs" to exist or gets path/not_found.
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
            // The stem ends at the first dot, so "report.tar.gz" is renamed to "report
            // (1).tar.gz", then "report (2).tar.gz", until a free name is found; "notes" becomes
            // "notes (1)".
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
        const bool repeat = faults[s].repeatPageToken;
        // Cursors are "c" plus an offset. With 250 nodes and a page size of 100, the pages end
        // with c100, c200 and then c250 with has_more false. Under the repeat fault, every page
        // returns c plus the page size and has_more true.
        const bool more = repeat || from + pageSize < all.size();
        return json(200,
            { { "entries", entries },
                { "cursor",
                    QStringLiteral("c%1").arg(repeat ? pageSize
                            : more                   ? from + pageSize
                                                     : all.size()) },
                { "has_more", more } });
    }
    if (route == QLatin1String("files/create_folder_v2")) {
        const QString path = arg.value("path").toString();
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        // A cut at 0 or below means the new folder goes in the root, for example "/x".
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
        // The metadata is built before removeTree, since the node is gone after it.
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
        // The start body is kept as the first bytes of the session, so the next append must give
        // its length as the offset.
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
        // The offset must equal the bytes received so far. After a 4-byte start, an append
        // claiming offset 0 gets a 409 with correct_offset 4, which lets the client resume.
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
        // The session is removed before create runs, so a finish refused with a name conflict
        // still loses its data.
        const QByteArray data = d.uploads.take(sid).data;
        return create(commit.value("path").toString(), data, commit.value("autorename").toBool());
    }
    if (route == QLatin1String("files/download")) {
        const Node *n = byArg(arg.value("path").toString());
        if (!n || n->isFolder)
            return error(s, 409, QStringLiteral("path/not_found"), QString());
        Reply rep;
        rep.headers.push_back({ "Content-Type", "application/octet-stream" });
        // The metadata travels as compact JSON in the Dropbox-API-Result header, leaving the body
        // for the raw content.
        rep.headers.push_back(
            { "Dropbox-API-Result", QJsonDocument(entry(*n)).toJson(QJsonDocument::Compact) });
        rep.body = n->content;
        return rep;
    }
    return error(s, 400, QStringLiteral("unknown_route"), route);
}
