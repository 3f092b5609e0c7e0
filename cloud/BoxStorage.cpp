/*
 * Connects the cloud tab to Box's REST API: it lists the whole drive, creates and deletes items,
 * reads file details, and uploads files either as one multipart POST or through a chunked upload
 * session. A drive listing keeps its state in a shared Walk, and each finished folder adds to it
 * until its queue of folders is empty. A chunked upload keeps its state in a shared Session that
 * uploadPart, sendPart and commit pass to one another; SHA-1 digests are worked out on worker
 * threads and their results are handled back on this object's thread. Every JSON item the service
 * returns becomes a CloudItem through itemOf.
 */
#include "cloud/BoxStorage.h"

#include "cloud/FileSegment.h"
#include "cloud/PagedListing.h"
#include "cloud/Sha1.h"
#include "oauth/RestHelpers.h"

#include <QFileInfo>
#include <QFuture>
#include <QQueue>
#include <QRandomGenerator>
#include <QtConcurrent>
#include <atomic>

using namespace Rest;

namespace {
const QString kFiles = QStringLiteral("/files");
const QString kFolders = QStringLiteral("/folders");
const QString kUploadSessions = QStringLiteral("/files/upload_sessions");
const QString kRootId = QStringLiteral("0"); // the id Box gives the top folder
// Listing, folder creation and file info all ask for these fields, so every answer carries what
// itemOf reads: both pairs of dates and the parent.
const QString kFields = QStringLiteral("id,type,name,size,created_at,modified_at,content_created_at,"
                                       "content_modified_at,parent");

// SHA-1 of part of a file, read from disk in pieces; empty when it cannot be read or when stop is set.
// Runs on a worker thread.
QByteArray sha1Of(const QString &path, qint64 offset, qint64 length, const std::atomic_bool &stop)
{
    // A segment that cannot be opened gives an empty digest, which callers take to mean the file
    // is unreadable.
    std::unique_ptr<QIODevice> d = FileSegment::open(path, offset, length);
    if (!d)
        return {};
    Sha1 h;
    // Reading 1 MiB at a time keeps memory use flat, however large the part is.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 n;
    while ((n = d->read(buffer.data(), buffer.size())) > 0) {
        // The stop flag is checked once per piece, so hashing ends within about 1 MiB of reading
        // after a session fails.
        if (stop)
            return {};
        h.addData(QByteArrayView(buffer.constData(), n));
    }
    // A negative read means an error and gives an empty result; a zero read is the end of the data
    // and gives the finished digest.
    return n < 0 ? QByteArray() : h.result();
}
} // namespace

// The state of one drive listing, held by every page callback through a shared_ptr so that it
// lives until the walk ends.
struct BoxStorage::Walk
{
    // The queue starts with the top folder, and folders are taken from its front one at a time, so
    // the drive is walked breadth first.
    QQueue<QString> folders = [] {
        QQueue<QString> start;
        start.enqueue(kRootId);
        return start;
    }();
    // Items from every folder collect here; paths are filled in only once the queue is empty.
    QList<CloudItem> items;
    // Every item met so far: a folder that lists itself, an ancestor or an item met before adds nothing,
    // so the walk ends.
    QSet<QString> seen { kRootId };
    int pages = 0; // over the whole walk, against kMaxListingPages
    // Called once the queue is empty, or with the first listing failure, which ends the walk.
    Callback<QList<CloudItem>> done;
};

// One chunked upload, shared by the part tasks and the commit. Parts may finish in any order, so
// every count and map here is keyed or updated per part.
struct BoxStorage::Session
{
    QString id;
    QString localPath;
    qint64 total = 0;
    // Box picks this size when it opens the session; every part has this length except the last,
    // which may be shorter.
    qint64 partSize = 0;
    qint64 offset = 0; // where the next part starts
    // A QMap keeps the parts sorted by offset, so the commit lists them in file order whichever
    // part was confirmed first.
    QMap<qint64, QJsonObject> parts; // confirmed parts by offset
    // Progress is the sum of this map, so parts sent side by side add up. For example, 3 MiB of
    // one part plus 5 MiB of another reports 8 MiB.
    QMap<qint64, qint64> sent; // bytes on their way, by part
    int inFlight = 0; // parts being digested or sent
    // Once set, late digests and late answers only decrement inFlight and do nothing else, so done
    // is reached no more than once.
    bool failed = false;
    // The digests are worked out on other threads, so the window's thread keeps the parts in flight fed.
    QFuture<QByteArray> wholeDigest;
    // The worker lambdas capture only this flag and not the session, so they can see a stop
    // without holding the session alive.
    std::shared_ptr<std::atomic_bool> stop = std::make_shared<std::atomic_bool>(false);
    Callback<ApiResponse> done;

    // Sets failed before reporting, so callbacks that arrive afterwards see it and return.
    void fail(Failure why)
    {
        failed = true;
        *stop = true;
        done(std::move(why));
    }
};

BoxStorage::BoxStorage(QNetworkAccessManager *network, QObject *parent)
    : CloudStorage(QStringLiteral("Box"), QStringLiteral("BoxDrive"), network, parent)
{ }

// The API host and the upload host differ, which is why api() and uploadUrl() build on different
// bases.
CloudServiceConfig BoxStorage::defaults()
{
    CloudServiceConfig c;
    c.oauth.authorizeUrl = QUrl(QStringLiteral("https://account.box.com/api/oauth2/authorize"));
    c.oauth.tokenUrl = QUrl(QStringLiteral("https://api.box.com/oauth2/token"));
    c.oauth.pkce = false; // Box has none; it takes the secret
    c.oauth.sendSecret = true;
    c.oauth.redirectPort = 8888;
    c.apiUrl = QUrl(QStringLiteral("https://api.box.com/2.0"));
    c.contentUrl = QUrl(QStringLiteral("https://upload.box.com/api/2.0"));
    // Files of up to 52,428,800 bytes go in a single multipart request; larger files open an
    // upload session.
    c.simpleUploadLimit = 50LL * 1024 * 1024;
    c.chunkSize = 0; // Box decides the part size
    return c;
}

QUrl BoxStorage::api(const QString &path, const QUrlQuery &q) const
{
    return join(m_config.apiUrl, path, q);
}

QUrl BoxStorage::uploadUrl(const QString &path) const
{
    return join(m_config.contentUrl, path);
}

// Asking for the current user checks whether the stored tokens still work.
ApiRequest BoxStorage::testRequest() const
{
    return request("GET", api(QStringLiteral("/users/me")));
}

// Takes the first of these keys that holds text. For example, status 404 with {"message":"Not
// Found"} gives "Box: Not Found (HTTP 404)". Returns empty when the body names none of them.
QString BoxStorage::errorText(int status, const QByteArray &body) const
{
    const QString why = firstText(json(body), { "message", "code", "error_description", "error" });
    if (why.isEmpty())
        return {};
    return QStringLiteral("Box: %1 (HTTP %2)").arg(why).arg(status);
}

// The content_* dates are preferred and Box's own created_at and modified_at are the fallback. A
// parent id of "0" becomes empty, so items in the top folder have no parent.
CloudItem BoxStorage::itemOf(const QJsonObject &o) const
{
    CloudItem i;
    i.id = o.value(QStringLiteral("id")).toString();
    i.name = o.value(QStringLiteral("name")).toString();
    i.isFolder = o.value(QStringLiteral("type")).toString() == QLatin1String("folder");
    i.size = int64(o.value(QStringLiteral("size")));
    i.created = time(o.value(QStringLiteral("content_created_at")));
    if (!i.created.isValid())
        i.created = time(o.value(QStringLiteral("created_at")));
    i.modified = time(o.value(QStringLiteral("content_modified_at")));
    if (!i.modified.isValid())
        i.modified = time(o.value(QStringLiteral("modified_at")));
    const QString parent
        = o.value(QStringLiteral("parent")).toObject().value(QStringLiteral("id")).toString();
    i.parentId = parent == kRootId ? QString() : parent;
    return i;
}

void BoxStorage::listDrive(Callback<QList<CloudItem>> done)
{
    auto walk = std::make_shared<Walk>();
    walk->done = std::move(done);
    listFolder(walk);
}

// Lists one folder through every page of it, then calls itself again from the result callback,
// until the queue is empty and done is called.
void BoxStorage::listFolder(std::shared_ptr<Walk> walk)
{
    if (walk->folders.isEmpty()) {
        fillPaths(walk->items);
        walk->done(std::move(walk->items));
        return;
    }
    const QString folder = walk->folders.dequeue();
    listPages(
        [this, folder, walk](const QString &marker, Callback<ListingPage> page) {
            // The page count is kept on the walk, so kMaxListingPages limits the whole drive and
            // not each folder separately.
            if (++walk->pages > kMaxListingPages) {
                page(Failure { QStringLiteral("%1 sent more than %2 pages of its listing.")
                                   .arg(name())
                                   .arg(kMaxListingPages) });
                return;
            }
            listFolderPage(folder, marker, page);
        },
        { name(), QStringLiteral("The Box drive"), kMaxDriveItems, kMaxListingPages,
            int(walk->items.size()) },
        [this, walk](Result<QList<CloudItem>> listed) {
            if (!listed) {
                walk->done(std::move(listed));
                return;
            }
            for (const CloudItem &i : std::as_const(*listed)) {
                // Skipping ids already seen keeps a folder that reappears from being queued again.
                // The top folder "0" is in seen from the start, so an entry pointing back to it
                // adds nothing.
                if (walk->seen.contains(i.id))
                    continue;
                walk->seen.insert(i.id);
                if (i.isFolder)
                    walk->folders.enqueue(i.id);
                walk->items.append(i);
            }
            listFolder(walk);
        });
}

// Asks for up to 1000 entries per page, using marker-based paging; the marker from the previous
// page is percent-encoded into the query.
void BoxStorage::listFolderPage(const QString &folder, const QString &marker, Callback<ListingPage> done)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("fields"), kFields);
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    q.addQueryItem(QStringLiteral("usemarker"), QStringLiteral("true"));
    if (!marker.isEmpty())
        q.addQueryItem(QStringLiteral("marker"), QString::fromLatin1(QUrl::toPercentEncoding(marker)));
    m_api->send(request("GET", api(kFolders + seg(folder) + QStringLiteral("/items"), q)), this,
        [this, folder, done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            const QJsonObject o = json(a->body);
            ListingPage page;
            for (const QJsonValue &v : o.value(QStringLiteral("entries")).toArray()) {
                CloudItem i = itemOf(v.toObject());
                // web_link entries are left out of the page, so only the other entry types reach
                // the tree.
                if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("web_link"))
                    continue;
                // The parent is taken from the folder that was asked for, with the top folder
                // again mapped to empty.
                i.parentId = folder == kRootId ? QString() : folder;
                page.items.append(i);
            }
            // When next_marker is absent, the token is empty.
            page.nextToken = o.value(QStringLiteral("next_marker")).toString();
            done(std::move(page));
        });
}

// A null parent creates the folder in the top folder "0", and its path then starts from the empty
// string.
void BoxStorage::createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done)
{
    const QString parentPath = parent ? parent->path : QString();
    m_api->send(jsonRequest("POST", api(kFolders, QUrlQuery(QStringLiteral("fields=") + kFields)),
                    { { QStringLiteral("name"), name },
                        { QStringLiteral("parent"),
                            QJsonObject { { QStringLiteral("id"), parent ? parent->id : kRootId } } } }),
        this, [this, done, parentPath](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            CloudItem i = itemOf(json(a->body));
            i.isFolder = true;
            // The path is the parent's path plus the name. For example, parent "/Photos" and name
            // "Trips" give "/Photos/Trips"; in the top folder the path is "/Trips".
            i.path = parentPath + QLatin1Char('/') + i.name;
            addItem(i);
            done({});
        });
}

void BoxStorage::uploadToService(const CloudItem *target, const QString &localPath, Callback<CloudItem> done)
{
    const CloudItem *folder = uploadFolder(target);
    const QString name = QFileInfo(localPath).fileName();
    const qint64 total = QFileInfo(localPath).size();
    const QString folderId = folder ? folder->id : kRootId;
    const QString parentPath = folder ? folder->path : QString();
    // Shared by both upload routes: it turns Box's answer into an item, adds it, and reports it.
    Callback<ApiResponse> finished = [this, done, parentPath](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        QJsonObject file = json(a->body);
        // When the answer is wrapped in an entries list, the first entry is taken as the file.
        if (file.contains(QStringLiteral("entries")))
            file = file.value(QStringLiteral("entries")).toArray().at(0).toObject();
        CloudItem i = itemOf(file);
        i.path = parentPath + QLatin1Char('/') + i.name;
        addItem(i);
        done(i);
    };
    if (total <= m_config.simpleUploadLimit) {
        // The attributes part must come before the file part.
        const QByteArray boundary
            = "tovalen" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const QByteArray attributes = compact({ { QStringLiteral("name"), name },
            { QStringLiteral("parent"), QJsonObject { { QStringLiteral("id"), folderId } } } });
        QByteArray quotedName = name.toUtf8();
        // Quotes are percent-encoded and CR and LF are removed, so a file name cannot end the
        // quoted filename value or the header line.
        quotedName.replace('"', "%22").replace('\r', "").replace('\n', "");
        const QByteArray head = "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n" + attributes + "\r\n--"
            + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quotedName
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const QByteArray tail = "\r\n--" + boundary + "--\r\n";
        ApiRequest r = request("POST", uploadUrl(QStringLiteral("/files/content")));
        r.headers.push_back({ "Content-Type", "multipart/form-data; boundary=" + boundary });
        // A factory: a new device joining head, file and tail is opened whenever the request needs
        // its body, so the file is streamed from disk.
        r.bodySource = [=] { return JoinedDevice::open(head, localPath, 0, total, tail); };
        r.bodySize = head.size() + total + tail.size();
        // The multipart head is subtracted and the result clamped to the file. For example, with a
        // head of 300 bytes and total 1000, sent 650 reports 350 and sent 1400 reports 1000.
        r.uploadProgress = [this, localPath, total, hs = head.size()](qint64 s, qint64) {
            reportProgress(localPath, qBound<qint64>(0, s - hs, total), total);
        };
        m_api->send(r, this, finished);
        return;
    }
    m_api->send(jsonRequest("POST", uploadUrl(kUploadSessions),
                    { { QStringLiteral("folder_id"), folderId }, { QStringLiteral("file_size"), total },
                        { QStringLiteral("file_name"), name } }),
        this, [this, localPath, total, finished](Result<ApiResponse> a) {
            if (!a) {
                finished(std::move(a));
                return;
            }
            const QJsonObject o = json(a->body);
            auto s = std::make_shared<Session>();
            s->id = o.value(QStringLiteral("id")).toString();
            s->partSize = int64(o.value(QStringLiteral("part_size")));
            s->localPath = localPath;
            s->total = total;
            s->done = finished;
            // A missing id, or a part size of zero or less, would give nothing to send parts to or
            // an endless part loop, so the upload stops here.
            if (s->id.isEmpty() || s->partSize <= 0) {
                finished(Failure { QStringLiteral("Box did not open an upload session.") });
                return;
            }
            // The whole file's digest, needed only at the commit, is read beside the parts.
            s->wholeDigest = QtConcurrent::run(
                [path = s->localPath, total, stop = s->stop] { return sha1Of(path, 0, total, *stop); });
            // Starts the first window of parts; later windows are refilled from sendPart as
            // answers come in.
            uploadPart(s);
        });
}

void BoxStorage::uploadPart(std::shared_ptr<Session> s)
{
    // A few parts travel at once; each is digested on a worker thread before it leaves, so one part's
    // digest overlaps another's bytes on the wire.
    while (!s->failed && s->inFlight < kMaxPartsInFlight && s->offset < s->total) {
        // The offset moves forward before the digest runs, so the next loop pass takes the next
        // part. For example, with a part size of 8 MiB and a total of 20 MiB, three parts start at
        // 0, 8 and 16 MiB with lengths 8, 8 and 4 MiB.
        const qint64 offset = s->offset;
        const qint64 length = qMin(s->partSize, s->total - offset);
        s->offset += length;
        ++s->inFlight;
        QtConcurrent::run([path = s->localPath, offset, length, stop = s->stop] {
            return sha1Of(path, offset, length, *stop);
        }).then(this, [this, s, offset, length](const QByteArray &digest) {
            if (s->failed) {
                --s->inFlight;
                return;
            }
            // An empty digest means the part could not be read, or that stop was set.
            if (digest.isEmpty()) {
                --s->inFlight;
                s->fail(Failure { QStringLiteral("Cannot read %1.").arg(s->localPath) });
                return;
            }
            sendPart(s, offset, length, digest);
        });
    }
}

// Each part is sent with its SHA-1 digest in base64 and an inclusive byte range. For example,
// offset 0 and length 8388608 of 20971520 give "bytes 0-8388607/20971520".
void BoxStorage::sendPart(std::shared_ptr<Session> s, qint64 offset, qint64 length, const QByteArray &digest)
{
    ApiRequest r = request("PUT", uploadUrl(kUploadSessions + seg(s->id)));
    r.headers.push_back({ "Content-Type", kOctetStream });
    r.headers.push_back({ "Digest", "sha=" + digest.toBase64() });
    r.headers.push_back({ "Content-Range",
        QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + length - 1).arg(s->total).toLatin1() });
    const QString path = s->localPath;
    r.bodySource = [path, offset, length] { return FileSegment::open(path, offset, length); };
    r.bodySize = length;
    r.uploadProgress = [this, s, offset](qint64 bytes, qint64) {
        s->sent[offset] = bytes;
        qint64 sum = 0;
        for (const qint64 b : std::as_const(s->sent))
            sum += b;
        reportProgress(s->localPath, sum, s->total);
    };
    m_api->send(r, this, [this, s, offset, length](Result<ApiResponse> a) {
        // The count drops before the failed check, so a late answer after a failure still leaves
        // inFlight correct.
        --s->inFlight;
        if (s->failed)
            return;
        if (!a) {
            s->fail(Failure { a.error() });
            return;
        }
        s->parts.insert(offset, json(a->body).value(QStringLiteral("part")).toObject());
        // The confirmed part counts in full, even if the last progress report fell short of its
        // length.
        s->sent[offset] = length;
        // Commits only when every part has started and none is still in flight, so the last part
        // to finish triggers the commit; otherwise the window is refilled.
        if (s->offset >= s->total && s->inFlight == 0)
            commit(s);
        else
            uploadPart(s);
    });
}

// Waits for the whole-file digest, which may still be computing; the continuation runs back on
// this object's thread.
void BoxStorage::commit(std::shared_ptr<Session> s)
{
    s->wholeDigest.then(this, [this, s](const QByteArray &whole) {
        if (whole.isEmpty()) {
            s->fail(Failure { QStringLiteral("Cannot read %1.").arg(s->localPath) });
            return;
        }
        ApiRequest r
            = jsonRequest("POST", uploadUrl(kUploadSessions + seg(s->id) + QStringLiteral("/commit")),
                { { QStringLiteral("parts"), QJsonArray::fromVariantList([&s] {
                       QVariantList parts;
                       for (const QJsonObject &p : std::as_const(s->parts))
                           parts.append(p.toVariantMap());
                       return parts;
                   }()) } });
        r.headers.push_back({ "Digest", "sha=" + whole.toBase64() });
        r.retryOn202 = true; // Box may still be putting the parts together
        // The final answer goes to the callback set up in uploadToService, which parses the
        // entries and adds the file.
        m_api->send(r, this, [s](Result<ApiResponse> a) { s->done(std::move(a)); });
    });
}

// Folders are deleted with recursive=true, so a folder that still has contents goes too. The item
// leaves the local list only after Box confirms.
void BoxStorage::deleteOnService(const CloudItem &item, Callback<void> done)
{
    const QString id = item.id;
    const QUrl address = item.isFolder ? api(kFolders + seg(id), QUrlQuery(QStringLiteral("recursive=true")))
                                       : api(kFiles + seg(id));
    m_api->send(request("DELETE", address), this, [this, id, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        removeItem(id);
        done({});
    });
}

// Box's content address may redirect, and the token is not carried to the redirect target. A 202
// answer is retried, like the commit, instead of being taken as the content.
ApiRequest BoxStorage::downloadRequest(const CloudItem &item) const
{
    ApiRequest r = request("GET", api(kFiles + seg(item.id) + QStringLiteral("/content")));
    r.followRedirectsWithoutToken = true;
    r.retryOn202 = true;
    return r;
}

void BoxStorage::askPreviewAddress(const CloudItem &, Callback<Preview> done)
{
    // Box would give an address only through a shared link, which anyone holding it could open: the preview
    // reads the file itself instead.
    Preview p;
    p.viaDownload = true;
    done(p);
}

// Folders need no extra details. For files, only size and the two dates are copied into the known
// item, so its path and parent stay as listed. If the item has gone meanwhile, nothing is updated
// and done still reports success.
void BoxStorage::askFileInfo(const CloudItem &item, Callback<void> done)
{
    if (item.isFolder) {
        done({});
        return;
    }
    const QString id = item.id;
    m_api->send(request("GET", api(kFiles + seg(id), QUrlQuery(QStringLiteral("fields=") + kFields))), this,
        [this, id, done](Result<ApiResponse> a) {
            if (!a) {
                done(Failure { a.error() });
                return;
            }
            if (const CloudItem *old = this->item(id)) {
                CloudItem fresh = itemOf(json(a->body));
                CloudItem updated = *old;
                updated.size = fresh.size;
                updated.created = fresh.created;
                updated.modified = fresh.modified;
                addItem(updated);
            }
            done({});
        });
}
