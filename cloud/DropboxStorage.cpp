/*
 * Talks to Dropbox for the CloudStorage operations. Calls that are not file content go to apiUrl
 * and file content goes to contentUrl, always by POST. Content routes take their arguments in a
 * Dropbox-API-Arg header. The drive list comes from a recursive listing read page by page, and
 * parent links are resolved from paths once every page is in. Uploads up to simpleUploadLimit go
 * in one request; larger ones open an upload session, append chunkSize pieces in turn and finish
 * with a commit. Successful creates, uploads and deletes update the shared drive list through
 * addItem and removeItem.
 */
#include "cloud/DropboxStorage.h"

#include "cloud/FileSegment.h"
#include "cloud/PagedListing.h"
#include "oauth/RestHelpers.h"

#include <QFileInfo>

using namespace Rest;

DropboxStorage::DropboxStorage(QNetworkAccessManager *network, QObject *parent)
    : CloudStorage(QStringLiteral("Dropbox"), QStringLiteral("DropBox"), network, parent)
{ }

CloudServiceConfig DropboxStorage::defaults()
{
    CloudServiceConfig c;
    c.oauth.authorizeUrl = QUrl(QStringLiteral("https://www.dropbox.com/oauth2/authorize"));
    c.oauth.tokenUrl = QUrl(QStringLiteral("https://api.dropboxapi.com/oauth2/token"));
    c.oauth.pkce = true;
    c.oauth.sendSecret = false; // with PKCE Dropbox takes the verifier instead of the secret
    // Offline access asks Dropbox for a refresh token alongside the access token.
    c.oauth.extraAuthorizeParams = { { QStringLiteral("token_access_type"), QStringLiteral("offline") } };
    c.oauth.redirectPort = 8888;
    c.apiUrl = QUrl(QStringLiteral("https://api.dropboxapi.com/2"));
    c.contentUrl = QUrl(QStringLiteral("https://content.dropboxapi.com/2"));
    // These defaults replace CloudServiceConfig's 4 MiB and 10 MiB. So a 150 MiB file still goes
    // in one request, and larger ones go in 64 MiB pieces.
    c.simpleUploadLimit = 150LL * 1024 * 1024;
    c.chunkSize = 64LL * 1024 * 1024;
    return c;
}

QByteArray DropboxStorage::headerArg(const QJsonObject &o)
{
    const QString text = QString::fromUtf8(compact(o));
    QByteArray out;
    for (const QChar c : text) {
        if (c.unicode() < 0x7f)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

// Example: route "files/delete_v2" is appended to apiUrl as "/files/delete_v2".
QUrl DropboxStorage::rpc(const QString &route) const
{
    return join(m_config.apiUrl, QLatin1Char('/') + route);
}

QUrl DropboxStorage::content(const QString &route) const
{
    return join(m_config.contentUrl, QLatin1Char('/') + route);
}

ApiRequest DropboxStorage::testRequest() const
{
    ApiRequest r = request("POST", rpc(QStringLiteral("users/get_current_account")));
    r.headers.push_back({ "Content-Type", "application/json" });
    r.body = "null";
    return r;
}

QString DropboxStorage::errorText(int status, const QByteArray &body) const
{
    const QJsonObject o = json(body);
    // The first non-empty text wins: the summary, then the description, then the error object's
    // .tag.
    QString why = firstText(o, { "error_summary", "error_description", "error..tag" });
    if (why.isEmpty() && !o.isEmpty())
        why = o.value(QStringLiteral("error")).toObject().value(QStringLiteral(".tag")).toString();
    // Only a body that parses to no JSON object falls back to its first 300 bytes. An empty result
    // tells the caller there was no message.
    if (why.isEmpty() && o.isEmpty())
        why = QString::fromUtf8(body.left(300)).trimmed(); // bad input comes as plain text
    if (why.isEmpty())
        return {};
    return QStringLiteral("Dropbox: %1 (HTTP %2)").arg(why).arg(status);
}

CloudItem DropboxStorage::itemOf(const QJsonObject &e) const
{
    CloudItem i;
    i.id = e.value(QStringLiteral("id")).toString();
    i.name = e.value(QStringLiteral("name")).toString();
    i.path = e.value(QStringLiteral("path_display")).toString();
    i.isFolder = e.value(QStringLiteral(".tag")).toString() == QLatin1String("folder");
    i.size = int64(e.value(QStringLiteral("size")));
    i.modified = time(e.value(QStringLiteral("server_modified")));
    // The parent is known by its lower-case path until the whole list is in.
    const QString lower = e.value(QStringLiteral("path_lower")).toString();
    // Example: "/photos/2020/a.jpg" gives "/photos/2020". A top-level "/a.jpg" cuts at position 0,
    // and a path without '/' cuts at -1 raised to 0; both give an empty parent.
    i.parentId = lower.left(qMax<qsizetype>(0, lower.lastIndexOf(QLatin1Char('/'))));
    return i;
}

void DropboxStorage::listDrive(Callback<QList<CloudItem>> done)
{
    // Pages are fetched in turn from the cursor each page returns, capped by CloudStorage's item
    // and page limits.
    listPages([this](const QString &cursor, Callback<ListingPage> page) { listPage(cursor, page); },
        { name(), QStringLiteral("The Dropbox drive"), kMaxDriveItems, kMaxListingPages },
        [done](Result<QList<CloudItem>> listed) {
            if (!listed) {
                done(std::move(listed));
                return;
            }
            QList<CloudItem> items = std::move(listed).value();
            // Parents by path, now that every folder is known.
            QHash<QString, QString> idOfPath;
            // Keys are lower-cased display paths, to match the path_lower parents that itemOf
            // stored.
            for (const CloudItem &i : std::as_const(items))
                idOfPath.insert(i.path.toLower(), i.id);
            for (CloudItem &i : items)
                i.parentId = idOfPath.value(i.parentId);
            done(std::move(items));
        });
}

void DropboxStorage::listPage(const QString &cursor, Callback<ListingPage> done)
{
    // An empty cursor starts a recursive listing of the whole drive, up to 2000 entries a page.
    // Any other cursor continues it.
    ApiRequest r = cursor.isEmpty() ? jsonRequest("POST", rpc(QStringLiteral("files/list_folder")),
                       { { QStringLiteral("path"), QString() }, { QStringLiteral("recursive"), true },
                           { QStringLiteral("limit"), 2000 } })
                                    : jsonRequest("POST", rpc(QStringLiteral("files/list_folder/continue")),
                                        { { QStringLiteral("cursor"), cursor } });
    m_api->send(r, this, [this, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        const QJsonObject o = json(a->body);
        ListingPage page;
        for (const QJsonValue &v : o.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject e = v.toObject();
            // Deleted entries are skipped.
            if (e.value(QStringLiteral(".tag")).toString() != QLatin1String("deleted"))
                page.items.append(itemOf(e));
        }
        // nextToken is set only while more pages remain, so an empty token ends the listing.
        if (o.value(QStringLiteral("has_more")).toBool())
            page.nextToken = o.value(QStringLiteral("cursor")).toString();
        done(std::move(page));
    });
}

void DropboxStorage::createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done)
{
    // Example: a folder "new" under a parent at "/docs" gives "/docs/new"; with no parent it gives
    // "/new". Autorename is off, so the name is not changed to avoid a clash.
    const QString path = (parent ? parent->path : QString()) + QLatin1Char('/') + name;
    const QString parentId = parent ? parent->id : QString();
    m_api->send(jsonRequest("POST", rpc(QStringLiteral("files/create_folder_v2")),
                    { { QStringLiteral("path"), path }, { QStringLiteral("autorename"), false } }),
        this, [this, done, parentId](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            CloudItem i = itemOf(json(a->body).value(QStringLiteral("metadata")).toObject());
            // The folder flag and parent id are set here. itemOf would otherwise have left a
            // lower-case path as parentId, and the later path-to-id pass runs only for a full
            // listing.
            i.isFolder = true;
            i.parentId = parentId;
            addItem(i);
            done({});
        });
}

void DropboxStorage::uploadToService(
    const CloudItem *target, const QString &localPath, Callback<CloudItem> done)
{
    const CloudItem *folder = uploadFolder(target);
    const QString path
        = (folder ? folder->path : QString()) + QLatin1Char('/') + QFileInfo(localPath).fileName();
    const QString parentId = folder ? folder->id : QString();
    const qint64 total = QFileInfo(localPath).size();
    // Shared by both upload paths. The single request and the session's finish request both answer
    // with the file's metadata, which joins the drive list.
    Callback<ApiResponse> finished = [this, done, parentId](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        CloudItem i = itemOf(json(a->body));
        i.parentId = parentId;
        addItem(i);
        done(i);
    };
    // An empty file also takes this path. With mode add and autorename, a name clash gives the
    // upload a new name instead of overwriting.
    if (total <= m_config.simpleUploadLimit) {
        ApiRequest r = request("POST", content(QStringLiteral("files/upload")));
        r.headers.push_back({ "Dropbox-API-Arg",
            headerArg({ { QStringLiteral("path"), path }, { QStringLiteral("mode"), QStringLiteral("add") },
                { QStringLiteral("autorename"), true }, { QStringLiteral("mute"), false } }) });
        r.headers.push_back({ "Content-Type", kOctetStream });
        r.bodySource = [localPath, total] { return FileSegment::open(localPath, 0, total); };
        r.bodySize = total;
        r.uploadProgress
            = [this, localPath, total](qint64 s, qint64) { reportProgress(localPath, s, total); };
        m_api->send(r, this, finished);
        return;
    }
    // The session's start request sends no body; it only gets the session id used by each append.
    ApiRequest start = request("POST", content(QStringLiteral("files/upload_session/start")));
    start.headers.push_back({ "Dropbox-API-Arg", headerArg({ { QStringLiteral("close"), false } }) });
    start.headers.push_back({ "Content-Type", kOctetStream });
    m_api->send(start, this, [this, path, localPath, total, finished](Result<ApiResponse> a) {
        if (!a) {
            finished(std::move(a));
            return;
        }
        uploadChunk(path, localPath, json(a->body).value(QStringLiteral("session_id")).toString(), 0, total,
            finished);
    });
}

void DropboxStorage::uploadChunk(const QString &path, const QString &localPath, const QString &session,
    qint64 offset, qint64 total, Callback<ApiResponse> done)
{
    // Example: 200 MiB with 64 MiB pieces appends at 0, 64 and 128 MiB, then 8 MiB at 192 MiB. The
    // call at offset 200 MiB gets length 0 and finishes with the commit.
    const qint64 length = qMin(m_config.chunkSize, total - offset);
    const QJsonObject cursor { { QStringLiteral("session_id"), session },
        { QStringLiteral("offset"), offset } };
    ApiRequest r;
    r.method = "POST";
    r.headers.push_back({ "Content-Type", kOctetStream });
    if (length > 0) {
        r.url = content(QStringLiteral("files/upload_session/append_v2"));
        r.headers.push_back({ "Dropbox-API-Arg",
            headerArg({ { QStringLiteral("cursor"), cursor }, { QStringLiteral("close"), false } }) });
        r.bodySource = [localPath, offset, length] { return FileSegment::open(localPath, offset, length); };
        r.bodySize = length;
        // Progress counts from the start of the file, not from this piece, so one bar covers the
        // whole upload.
        r.uploadProgress = [this, localPath, offset, total](
                               qint64 s, qint64) { reportProgress(localPath, offset + s, total); };
    } else {
        r.url = content(QStringLiteral("files/upload_session/finish"));
        const QJsonObject commit { { QStringLiteral("path"), path },
            { QStringLiteral("mode"), QStringLiteral("add") }, { QStringLiteral("autorename"), true } };
        r.headers.push_back({ "Dropbox-API-Arg",
            headerArg({ { QStringLiteral("cursor"), cursor }, { QStringLiteral("commit"), commit } }) });
    }
    m_api->send(
        r, this, [this, path, localPath, session, offset, length, total, done](Result<ApiResponse> a) {
            // An append's answer is used only to detect errors. The finish answer, or the first
            // error, goes to done, which is the shared finished callback.
            if (!a || length == 0) {
                done(std::move(a));
                return;
            }
            uploadChunk(path, localPath, session, offset + length, total, done);
        });
}

void DropboxStorage::deleteOnService(const CloudItem &item, Callback<void> done)
{
    const QString id = item.id;
    m_api->send(
        jsonRequest("POST", rpc(QStringLiteral("files/delete_v2")), { { QStringLiteral("path"), id } }), this,
        [this, id, done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            // removeItem also drops everything listed under a deleted folder.
            removeItem(id);
            done({});
        });
}

ApiRequest DropboxStorage::downloadRequest(const CloudItem &item) const
{
    ApiRequest r = request("POST", content(QStringLiteral("files/download")));
    r.headers.push_back({ "Dropbox-API-Arg", headerArg({ { QStringLiteral("path"), item.id } }) });
    return r;
}

void DropboxStorage::askPreviewAddress(const CloudItem &item, Callback<Preview> done)
{
    m_api->send(jsonRequest("POST", rpc(QStringLiteral("files/get_temporary_link")),
                    { { QStringLiteral("path"), item.id } }),
        this, [done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            // A temporary link is read without the bearer token, so needsBearer and viaDownload
            // keep their false defaults.
            Preview p;
            p.url = QUrl(json(a->body).value(QStringLiteral("link")).toString());
            done(p);
        });
}
