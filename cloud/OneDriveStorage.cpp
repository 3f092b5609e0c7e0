/*
 * Implements CloudStorage over Microsoft Graph for the signed-in user's OneDrive. Listing walks
 * the drive's delta feed page by page, using each nextLink as the page token. The root entry is
 * not listed, but its id is caught into m_rootId so top-level items get an empty parentId. Small
 * files go up in one PUT to a name-addressed path. Larger ones go through an upload session that
 * uploadPart feeds one part at a time until the service stops answering 202. Each confirmed change
 * is mirrored locally with addItem or removeItem.
 */
#include "cloud/OneDriveStorage.h"

#include "cloud/FileSegment.h"
#include "cloud/PagedListing.h"
#include "oauth/RestHelpers.h"

#include <QFileInfo>

using namespace Rest;

namespace {
const QString kItems = QStringLiteral("/me/drive/items");
const QString kSelect = QStringLiteral(
    "id,name,size,folder,file,root,createdDateTime,lastModifiedDateTime,parentReference,deleted");
// Example: 160 parts make 160 × 327,680 = 52,428,800 bytes, which is the 50 MiB chunkSize below.
constexpr qint64 kPartUnit = 320 * 1024; // parts must be multiples of this
} // namespace

OneDriveStorage::OneDriveStorage(QNetworkAccessManager *network, QObject *parent)
    : CloudStorage(QStringLiteral("OneDrive"), QStringLiteral("OneDrive"), network, parent)
{ }

CloudServiceConfig OneDriveStorage::defaults()
{
    CloudServiceConfig c;
    c.oauth.authorizeUrl
        = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"));
    c.oauth.tokenUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
    c.oauth.pkce = true;
    c.oauth.sendSecret = false; // a public client must not send one
    c.oauth.scope = QStringLiteral("openid profile offline_access Files.Read Files.ReadWrite");
    c.oauth.extraAuthorizeParams = { { QStringLiteral("response_mode"), QStringLiteral("query") } };
    // Microsoft matches http://localhost without its port, so any free port will do.
    c.oauth.redirectHost = QStringLiteral("localhost");
    c.oauth.redirectPort = 0;
    c.apiUrl = QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"));
    c.simpleUploadLimit = 4LL * 1024 * 1024;
    c.chunkSize = 160 * kPartUnit; // 50 MiB
    return c;
}

QUrl OneDriveStorage::api(const QString &path, const QUrlQuery &q) const
{
    return join(m_config.apiUrl, path, q);
}

ApiRequest OneDriveStorage::testRequest() const
{
    return request("GET", api(QStringLiteral("/me/drive"), QUrlQuery(QStringLiteral("$select=id"))));
}

QString OneDriveStorage::errorText(int status, const QByteArray &body) const
{
    const QString why = firstText(json(body), { "error.message", "error.code", "error_description" });
    if (why.isEmpty())
        return {};
    return QStringLiteral("OneDrive: %1 (HTTP %2)").arg(why).arg(status);
}

CloudItem OneDriveStorage::itemOf(const QJsonObject &o) const
{
    CloudItem i;
    i.id = o.value(QStringLiteral("id")).toString();
    i.name = o.value(QStringLiteral("name")).toString();
    // A folder is recognised by the presence of a folder key, not by its value.
    i.isFolder = o.contains(QStringLiteral("folder"));
    i.size = int64(o.value(QStringLiteral("size")));
    i.created = time(o.value(QStringLiteral("createdDateTime")));
    i.modified = time(o.value(QStringLiteral("lastModifiedDateTime")));
    const QString parent
        = o.value(QStringLiteral("parentReference")).toObject().value(QStringLiteral("id")).toString();
    // m_rootId may still be empty while the first delta pages are parsed, so this can leave the
    // root's id in place. listDrive clears it afterwards.
    i.parentId = parent == m_rootId ? QString() : parent;
    // The listed download address; askPreviewAddress fetches a fresh one instead of using it.
    i.link = o.value(QStringLiteral("@microsoft.graph.downloadUrl")).toString();
    return i;
}

void OneDriveStorage::listDrive(Callback<QList<CloudItem>> done)
{
    // Cleared so that an id from an earlier listing cannot match. listPage sets it again when the
    // root entry arrives.
    m_rootId.clear();
    const QUrl first
        = api(QStringLiteral("/me/drive/root/delta"), QUrlQuery(QStringLiteral("$select=") + kSelect));
    // The page token is the paging link itself.
    listPages(
        [this, first](const QString &token, Callback<ListingPage> page) {
            // An empty token requests the first page. Later tokens are full nextLink addresses,
            // and first is passed along for the host check.
            listPage(first, token.isEmpty() ? first : QUrl(token), page);
        },
        { name(), QStringLiteral("The OneDrive drive"), kMaxDriveItems, kMaxListingPages },
        [this, done](Result<QList<CloudItem>> listed) {
            if (!listed) {
                done(std::move(listed));
                return;
            }
            QList<CloudItem> items = std::move(listed).value();
            QSet<QString> ids;
            for (const CloudItem &i : std::as_const(items))
                ids.insert(i.id);
            for (CloudItem &i : items) {
                // A second pass is needed because the root entry may arrive after its children
                // were parsed. Parents equal to the root, or absent from the list, become empty.
                if (i.parentId == m_rootId || !ids.contains(i.parentId))
                    i.parentId.clear();
            }
            fillPaths(items);
            done(std::move(items));
        });
}

void OneDriveStorage::listPage(const QUrl &first, const QUrl &address, Callback<ListingPage> done)
{
    m_api->send(request("GET", address), this, [this, done, first](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        const QJsonObject o = json(a->body);
        ListingPage page;
        for (const QJsonValue &v : o.value(QStringLiteral("value")).toArray()) {
            const QJsonObject e = v.toObject();
            // The root itself is never an item; only its id is kept.
            if (e.contains(QStringLiteral("root"))) {
                m_rootId = e.value(QStringLiteral("id")).toString();
                continue;
            }
            // Entries carrying a deleted key are skipped, so removed items do not appear.
            if (!e.contains(QStringLiteral("deleted")))
                page.items.append(itemOf(e));
        }
        const QUrl next = QUrl(o.value(QStringLiteral("@odata.nextLink")).toString());
        if (next.isValid() && !next.isEmpty()) {
            // Paging links must stay on the service the listing started on.
            if (next.scheme() != first.scheme() || next.host() != first.host()
                || next.port() != first.port()) {
                done(Failure { QStringLiteral("OneDrive sent a paging address on another host.") });
                return;
            }
            // Stored fully encoded, so QUrl(token) in listDrive rebuilds the same address.
            page.nextToken = next.toString(QUrl::FullyEncoded);
        }
        done(std::move(page));
    });
}

// A null folder addresses the drive root; otherwise the address is the item by id.
QString OneDriveStorage::itemPath(const CloudItem *folder) const
{
    return folder ? kItems + seg(folder->id) : QStringLiteral("/me/drive/root");
}

void OneDriveStorage::createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done)
{
    const QString parentId = parent ? parent->id : QString();
    const QString parentPath = parent ? parent->path : QString();
    // With conflictBehavior rename, the created folder's name can differ from the one requested.
    // The path below uses the name the response returns.
    m_api->send(jsonRequest("POST", api(itemPath(parent) + QStringLiteral("/children")),
                    { { QStringLiteral("name"), name }, { QStringLiteral("folder"), QJsonObject() },
                        { QStringLiteral("@microsoft.graph.conflictBehavior"), QStringLiteral("rename") } }),
        this, [this, done, parentId, parentPath](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            CloudItem i = itemOf(json(a->body));
            i.isFolder = true;
            // Taken from what is known locally rather than from the response, so a folder at the
            // top gets an empty parentId even while m_rootId is unknown.
            i.parentId = parentId;
            i.path = parentPath + QLatin1Char('/') + i.name;
            addItem(i);
            done({});
        });
}

void OneDriveStorage::uploadToService(
    const CloudItem *target, const QString &localPath, Callback<CloudItem> done)
{
    const CloudItem *folder = uploadFolder(target);
    const QString name = QFileInfo(localPath).fileName();
    const qint64 total = QFileInfo(localPath).size();
    const QString parentId = folder ? folder->id : QString();
    const QString parentPath = folder ? folder->path : QString();
    Callback<ApiResponse> finished = [this, done, parentId, parentPath](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        CloudItem i = itemOf(json(a->body));
        i.parentId = parentId;
        i.path = parentPath + QLatin1Char('/') + i.name;
        addItem(i);
        done(i);
    };
    // Addresses the new item by parent and name. For example, at the top this is "/me/drive/root:"
    // + seg(name) + ":", and a suffix then names the action.
    const QString addressed = itemPath(folder) + QLatin1Char(':') + seg(name) + QLatin1Char(':');
    if (total <= m_config.simpleUploadLimit) {
        ApiRequest r = request("PUT", api(addressed + QStringLiteral("/content")));
        r.headers.push_back({ "Content-Type", kOctetStream });
        r.bodySource = [localPath, total] { return FileSegment::open(localPath, 0, total); };
        r.bodySize = total;
        // No clamp is needed here: the body is exactly the file, so bytes sent equal file bytes.
        r.uploadProgress
            = [this, localPath, total](qint64 s, qint64) { reportProgress(localPath, s, total); };
        m_api->send(r, this, finished);
        return;
    }
    // The session asks for a rename on a name clash, as folder creation does.
    m_api->send(jsonRequest("POST", api(addressed + QStringLiteral("/createUploadSession")),
                    { { QStringLiteral("item"),
                        QJsonObject { { QStringLiteral("@microsoft.graph.conflictBehavior"),
                            QStringLiteral("rename") } } } }),
        this, [this, localPath, total, finished](Result<ApiResponse> a) {
            if (!a) {
                finished(std::move(a));
                return;
            }
            const QUrl session(json(a->body).value(QStringLiteral("uploadUrl")).toString());
            if (!session.isValid() || session.isEmpty()) {
                finished(Failure { QStringLiteral("OneDrive did not open an upload session.") });
                return;
            }
            uploadPart(session, localPath, 0, total, finished);
        });
}

void OneDriveStorage::uploadPart(
    const QUrl &session, const QString &localPath, qint64 offset, qint64 total, Callback<ApiResponse> done)
{
    // chunkSize is rounded down to a multiple of kPartUnit, with at least one unit. Example:
    // 1,000,000 gives 3 × 327,680 = 983,040, and the last part is whatever remains.
    const qint64 part = qMax(kPartUnit, m_config.chunkSize / kPartUnit * kPartUnit);
    const qint64 length = qMin(part, total - offset);
    ApiRequest r = request("PUT", session);
    r.bearer = false; // the session address carries its own authorisation
    // Example: a 120 MiB file with 50 MiB parts sends bytes 0-52428799/125829120, then
    // 52428800-104857599, then 104857600-125829119.
    r.headers.push_back({ "Content-Range",
        QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + length - 1).arg(total).toLatin1() });
    r.bodySource = [localPath, offset, length] { return FileSegment::open(localPath, offset, length); };
    r.bodySize = length;
    // Adds the part's offset so progress counts across the whole file.
    r.uploadProgress = [this, localPath, offset, total](
                           qint64 s, qint64) { reportProgress(localPath, offset + s, total); };
    m_api->send(r, this, [this, session, localPath, offset, length, total, done](Result<ApiResponse> a) {
        // A 202 reply continues the upload. Any other successful response, or a failure, is handed
        // to finished as the upload's result.
        if (!a || a->status != 202) {
            done(std::move(a));
            return;
        }
        // A 202 for a part that already reaches total is treated as a failure, since no bytes are
        // left to send.
        if (offset + length >= total) {
            done(Failure { QStringLiteral("OneDrive did not confirm the upload.") });
            return;
        }
        // Parts go one after another, each started from the previous reply.
        uploadPart(session, localPath, offset + length, total, done);
    });
}

void OneDriveStorage::deleteOnService(const CloudItem &item, Callback<void> done)
{
    const QString id = item.id;
    m_api->send(request("DELETE", api(kItems + seg(id))), this, [this, id, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        removeItem(id);
        done({});
    });
}

ApiRequest OneDriveStorage::downloadRequest(const CloudItem &item) const
{
    // Downloads use the item's content route by id, not the listed download address, which can
    // expire.
    ApiRequest r = request("GET", api(kItems + seg(item.id) + QStringLiteral("/content")));
    r.followRedirectsWithoutToken = true;
    return r;
}

void OneDriveStorage::askPreviewAddress(const CloudItem &item, Callback<Preview> done)
{
    // The listed address expires within the hour: ask for a fresh one.
    m_api->send(request("GET", api(kItems + seg(item.id))), this, [done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        Preview p;
        // Fetched on every call, so each preview gets an address issued just now.
        p.url = QUrl(json(a->body).value(QStringLiteral("@microsoft.graph.downloadUrl")).toString());
        done(p);
    });
}
