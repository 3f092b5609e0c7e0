/*
 * Implements CloudStorage over the Google Drive v3 REST API: listing, folder creation, upload,
 * deletion, download and preview. Listing first fetches the root folder's id and stores it in
 * m_rootId, because itemOf needs it to give top-level items an empty parentId. Folder creation and
 * upload reuse that stored id. Each confirmed change is mirrored into the local tree with addItem
 * or removeItem before the callback runs. Uploads use one streamed multipart request up to the
 * simple limit, and a two-step resumable session above it.
 */
#include "cloud/GDriveStorage.h"

#include "cloud/FileSegment.h"
#include "cloud/PagedListing.h"
#include "oauth/RestHelpers.h"

#include <QFileInfo>
#include <QRandomGenerator>

using namespace Rest;

namespace {
const QString kFiles = QStringLiteral("/files");
const QString kFolderType = QStringLiteral("application/vnd.google-apps.folder");
// Field mask shared by the listing, folder creation and uploads, so itemOf reads the same keys
// from each response.
const QString kFields = QStringLiteral("id,name,mimeType,size,createdTime,modifiedTime,parents");
} // namespace

GDriveStorage::GDriveStorage(QNetworkAccessManager *network, QObject *parent)
    : CloudStorage(QStringLiteral("Google Drive"), QStringLiteral("GoogleDrive"), network, parent)
{ }

CloudServiceConfig GDriveStorage::defaults()
{
    CloudServiceConfig c;
    c.oauth.authorizeUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    c.oauth.tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    c.oauth.pkce = true;
    c.oauth.sendSecret = true; // desktop clients send their (not really secret) secret as well
    c.oauth.scope
        = QStringLiteral("https://www.googleapis.com/auth/drive https://www.googleapis.com/auth/drive.file");
    c.oauth.extraAuthorizeParams = { { QStringLiteral("access_type"), QStringLiteral("offline") },
        { QStringLiteral("prompt"), QStringLiteral("consent") } };
    c.oauth.redirectPort = 8889;
    c.apiUrl = QUrl(QStringLiteral("https://www.googleapis.com/drive/v3"));
    c.contentUrl = QUrl(QStringLiteral("https://www.googleapis.com/upload/drive/v3"));
    c.simpleUploadLimit = 5LL * 1024 * 1024;
    c.chunkSize = 0; // the resumable upload sends the whole file in one streamed request
    return c;
}

QUrl GDriveStorage::api(const QString &path, const QUrlQuery &q) const
{
    return join(m_config.apiUrl, path, q);
}

QUrl GDriveStorage::mediaAddress(const QString &id) const
{
    return api(kFiles + seg(id), QUrlQuery(QStringLiteral("alt=media")));
}

ApiRequest GDriveStorage::testRequest() const
{
    return request("GET", api(QStringLiteral("/about"), QUrlQuery(QStringLiteral("fields=user"))));
}

QString GDriveStorage::errorText(int status, const QByteArray &body) const
{
    const QString why = firstText(json(body), { "error.message", "error_description", "error" });
    if (why.isEmpty())
        return {};
    return QStringLiteral("Google Drive: %1 (HTTP %2)").arg(why).arg(status);
}

// Only the first parent is read, and a missing parents array yields an empty id. A parent equal to
// rootId is blanked, so items at the top of the drive have an empty parentId. link holds the
// alt=media address, which previews use later.
CloudItem GDriveStorage::itemOf(const QJsonObject &f, const QString &rootId) const
{
    CloudItem i;
    i.id = f.value(QStringLiteral("id")).toString();
    i.name = f.value(QStringLiteral("name")).toString();
    i.isFolder = f.value(QStringLiteral("mimeType")).toString() == kFolderType;
    i.size = int64(f.value(QStringLiteral("size")));
    i.created = time(f.value(QStringLiteral("createdTime")));
    i.modified = time(f.value(QStringLiteral("modifiedTime")));
    const QString parent = f.value(QStringLiteral("parents")).toArray().at(0).toString();
    i.parentId = parent == rootId ? QString() : parent;
    i.link = mediaAddress(i.id).toString();
    return i;
}

void GDriveStorage::listDrive(Callback<QList<CloudItem>> done)
{
    // Two requests run in sequence: first the root's id, then the paged listing, which needs that
    // id to recognise top-level items.
    m_api->send(request("GET", api(QStringLiteral("/files/root"), QUrlQuery(QStringLiteral("fields=id")))),
        this, [this, done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            m_rootId = json(a->body).value(QStringLiteral("id")).toString();
            // Copied into the page lambda so that every page compares against the id fetched here.
            const QString rootId = m_rootId;
            listPages([this, rootId](const QString &token,
                          Callback<ListingPage> page) { listPage(rootId, token, page); },
                { name(), QStringLiteral("The Google drive"), kMaxDriveItems, kMaxListingPages },
                [this, done](Result<QList<CloudItem>> listed) {
                    if (!listed) {
                        done(std::move(listed));
                        return;
                    }
                    QList<CloudItem> items = std::move(listed).value();
                    // Items shared from elsewhere have parents outside this drive: show them at the top.
                    QSet<QString> ids;
                    for (const CloudItem &i : std::as_const(items))
                        ids.insert(i.id);
                    for (CloudItem &i : items) {
                        if (!ids.contains(i.parentId))
                            i.parentId.clear();
                    }
                    fillPaths(items);
                    done(std::move(items));
                });
        });
}

// Asks for up to 1000 non-trashed files per page, restricted to kFields. An empty pageToken
// requests the first page, and nextToken stays empty when the response carries no nextPageToken.
void GDriveStorage::listPage(const QString &rootId, const QString &pageToken, Callback<ListingPage> done)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("q"), QStringLiteral("trashed%3Dfalse"));
    q.addQueryItem(
        QStringLiteral("fields"), QStringLiteral("nextPageToken,files(") + kFields + QLatin1Char(')'));
    q.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
    if (!pageToken.isEmpty())
        q.addQueryItem(QStringLiteral("pageToken"), QString::fromLatin1(QUrl::toPercentEncoding(pageToken)));
    m_api->send(request("GET", api(kFiles, q)), this, [this, rootId, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        const QJsonObject o = json(a->body);
        ListingPage page;
        for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray())
            page.items.append(itemOf(v.toObject(), rootId));
        page.nextToken = o.value(QStringLiteral("nextPageToken")).toString();
        done(std::move(page));
    });
}

void GDriveStorage::createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done)
{
    // A folder is created as a file with the folder MIME type. With no parent, no parents key is
    // sent.
    QJsonObject meta { { QStringLiteral("name"), name }, { QStringLiteral("mimeType"), kFolderType } };
    if (parent)
        meta.insert(QStringLiteral("parents"), QJsonArray { parent->id });
    const QString parentPath = parent ? parent->path : QString();
    m_api->send(jsonRequest("POST", api(kFiles, QUrlQuery(QStringLiteral("fields=") + kFields)), meta), this,
        [this, done, parentPath](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            CloudItem i = itemOf(json(a->body), m_rootId);
            // The path is built from the parent path captured before the request. For example,
            // parent "/Docs" and name "a" give "/Docs/a", and a folder at the top gets "/a".
            i.path = parentPath + QLatin1Char('/') + i.name;
            addItem(i);
            done({});
        });
}

void GDriveStorage::uploadToService(
    const CloudItem *target, const QString &localPath, Callback<CloudItem> done)
{
    const CloudItem *folder = uploadFolder(target);
    const QString name = QFileInfo(localPath).fileName();
    // total is read once here and used for the body size, the progress range and the choice of
    // upload path.
    const qint64 total = QFileInfo(localPath).size();
    QJsonObject meta { { QStringLiteral("name"), name } };
    if (folder)
        meta.insert(QStringLiteral("parents"), QJsonArray { folder->id });
    const QString parentPath = folder ? folder->path : QString();
    auto finished = [this, done, parentPath](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        CloudItem i = itemOf(json(a->body), m_rootId);
        i.path = parentPath + QLatin1Char('/') + i.name;
        addItem(i);
        done(i);
    };
    // Progress is capped at total, so overhead bytes never report more than the file size.
    auto progress
        = [this, localPath, total](qint64 s, qint64) { reportProgress(localPath, qMin(s, total), total); };
    const QUrlQuery fields(QStringLiteral("fields=") + kFields);
    if (total <= m_config.simpleUploadLimit) {
        // The random 64-bit hex suffix makes the boundary unlikely to occur in the metadata or in
        // the file bytes.
        const QByteArray boundary
            = "tovalen" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        // The body is the JSON metadata part followed by the raw file part. Head and tail stay in
        // memory while the file bytes stream from disk through JoinedDevice.
        const QByteArray head = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
            + compact(meta) + "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
        const QByteArray tail = "\r\n--" + boundary + "--\r\n";
        QUrlQuery q = fields;
        q.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("multipart"));
        ApiRequest r = request("POST", join(m_config.contentUrl, kFiles, q));
        r.headers.push_back({ "Content-Type", "multipart/related; boundary=" + boundary });
        // Each call opens a fresh device, so the body can be produced again from its start.
        r.bodySource = [=] { return JoinedDevice::open(head, localPath, 0, total, tail); };
        r.bodySize = head.size() + total + tail.size();
        // Subtracts the head so that progress counts file bytes only. Example: with a 300-byte
        // head, 1,300 bytes sent report 1,000, and bytes sent while still inside the head report
        // 0.
        r.uploadProgress
            = [progress, hs = head.size()](qint64 s, qint64 t) { progress(qMax<qint64>(0, s - hs), t); };
        m_api->send(r, this, finished);
        return;
    }
    QUrlQuery q = fields;
    q.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("resumable"));
    // First step: POST the metadata and announce the content type and length. The session address
    // comes back in the Location header.
    ApiRequest start = jsonRequest("POST", join(m_config.contentUrl, kFiles, q), meta);
    start.headers.push_back({ "X-Upload-Content-Type", kOctetStream });
    start.headers.push_back({ "X-Upload-Content-Length", QByteArray::number(total) });
    m_api->send(start, this, [this, localPath, total, finished, progress](Result<ApiResponse> a) {
        if (!a) {
            finished(std::move(a));
            return;
        }
        // Resolved against the response's address, so a relative Location still yields a full URL.
        const QUrl session = a->url.resolved(QUrl::fromEncoded(a->header("Location")));
        if (!session.isValid() || session.isEmpty()) {
            finished(Failure { QStringLiteral("Google Drive did not open an upload session.") });
            return;
        }
        ApiRequest put = request("PUT", session);
        put.headers.push_back({ "Content-Type", kOctetStream });
        // Second step: the whole file streams in one PUT to the session address.
        put.bodySource = [localPath, total] { return FileSegment::open(localPath, 0, total); };
        put.bodySize = total;
        put.uploadProgress = progress;
        m_api->send(put, this, finished);
    });
}

void GDriveStorage::deleteOnService(const CloudItem &item, Callback<void> done)
{
    const QString id = item.id;
    m_api->send(request("DELETE", api(kFiles + seg(id))), this, [this, id, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        // The local tree changes only after the service confirms the delete.
        removeItem(id);
        done({});
    });
}

ApiRequest GDriveStorage::downloadRequest(const CloudItem &item) const
{
    return request("GET", mediaAddress(item.id));
}

void GDriveStorage::askPreviewAddress(const CloudItem &item, Callback<Preview> done)
{
    Preview p;
    // Uses the media address stored at listing time. needsBearer marks that opening it requires
    // the account's token.
    p.url = QUrl(item.link);
    p.needsBearer = true;
    done(p);
}
