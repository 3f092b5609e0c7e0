#include "cloud/BoxStorage.h"

#include "cloud/FileSegment.h"
#include "cloud/RestHelpers.h"

#include <QFileInfo>
#include <QQueue>
#include <QRandomGenerator>

using namespace Rest;

namespace {
const QString kFields = QStringLiteral("id,type,name,size,created_at,modified_at,content_created_at,"
                                       "content_modified_at,parent");

// SHA-1 of part of a file, read from disk in pieces.
QByteArray sha1Of(const QString &path, qint64 offset, qint64 length, QCryptographicHash *whole)
{
    std::unique_ptr<QIODevice> d = FileSegment::open(path, offset, length);
    if (!d)
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 n;
    while ((n = d->read(buffer.data(), buffer.size())) > 0) {
        h.addData(QByteArrayView(buffer.constData(), n));
        if (whole)
            whole->addData(QByteArrayView(buffer.constData(), n));
    }
    return n < 0 ? QByteArray() : h.result();
}
} // namespace

struct BoxStorage::Walk
{
    QQueue<QString> folders = [] {
        QQueue<QString> start;
        start.enqueue(QStringLiteral("0")); // the root folder's id
        return start;
    }();
    QString marker;
    QVector<CloudItem> items;
    Listed done;
};

struct BoxStorage::Session
{
    QString id;
    QString localPath;
    qint64 total = 0;
    qint64 partSize = 0;
    qint64 offset = 0; // where the next part starts
    QMap<qint64, QJsonObject> parts; // confirmed parts by offset
    QMap<qint64, qint64> sent; // bytes on their way, by part
    int inFlight = 0;
    bool failed = false;
    QCryptographicHash whole { QCryptographicHash::Sha1 };
    std::function<void(const ApiResponse &)> done;
};

BoxStorage::BoxStorage(QNetworkAccessManager *network, QObject *parent)
    : CloudStorage(QStringLiteral("Box"), QStringLiteral("BoxDrive"), network, parent)
{ }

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

ApiRequest BoxStorage::testRequest() const
{
    return request("GET", api(QStringLiteral("/users/me")));
}

QString BoxStorage::errorText(int status, const QByteArray &body) const
{
    const QString why = firstText(json(body), { "message", "code", "error_description", "error" });
    if (why.isEmpty())
        return {};
    return QStringLiteral("Box: %1 (HTTP %2)").arg(why).arg(status);
}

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
    i.parentId = parent == QLatin1String("0") ? QString() : parent;
    return i;
}

void BoxStorage::listDrive(Listed done)
{
    auto walk = std::make_shared<Walk>();
    walk->done = std::move(done);
    listFolder(walk);
}

void BoxStorage::listFolder(std::shared_ptr<Walk> walk)
{
    if (walk->folders.isEmpty()) {
        fillPaths(walk->items);
        walk->done(QString(), walk->items);
        return;
    }
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("fields"), kFields);
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("1000"));
    q.addQueryItem(QStringLiteral("usemarker"), QStringLiteral("true"));
    if (!walk->marker.isEmpty())
        q.addQueryItem(QStringLiteral("marker"), QString::fromLatin1(QUrl::toPercentEncoding(walk->marker)));
    const QString folder = walk->folders.head();
    m_api->send(request("GET", api(QStringLiteral("/folders") + seg(folder) + QStringLiteral("/items"), q)),
        [this, walk, folder](const ApiResponse &a) {
            if (!a.ok()) {
                walk->done(a.error, {});
                return;
            }
            const QJsonObject o = json(a.body);
            const QJsonArray entries = o.value(QStringLiteral("entries")).toArray();
            if (walk->items.size() + entries.size() > MaxDriveItems) {
                walk->done(QStringLiteral("The Box drive holds more than %1 items.").arg(MaxDriveItems), {});
                return;
            }
            for (const QJsonValue &v : entries) {
                CloudItem i = itemOf(v.toObject());
                if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("web_link"))
                    continue;
                i.parentId = folder == QLatin1String("0") ? QString() : folder;
                if (i.isFolder)
                    walk->folders.enqueue(i.id);
                walk->items.append(i);
            }
            walk->marker = o.value(QStringLiteral("next_marker")).toString();
            if (walk->marker.isEmpty())
                walk->folders.dequeue();
            listFolder(walk);
        });
}

void BoxStorage::createFolder(const CloudItem *parent, const QString &name, Done done)
{
    const QString parentPath = parent ? parent->path : QString();
    m_api->send(
        jsonRequest("POST", api(QStringLiteral("/folders"), QUrlQuery(QStringLiteral("fields=") + kFields)),
            { { QStringLiteral("name"), name },
                { QStringLiteral("parent"),
                    QJsonObject { { QStringLiteral("id"), parent ? parent->id : QStringLiteral("0") } } } }),
        [this, done, parentPath](const ApiResponse &a) {
            if (!a.ok()) {
                done(a.error);
                return;
            }
            CloudItem i = itemOf(json(a.body));
            i.isFolder = true;
            i.path = parentPath + QLatin1Char('/') + i.name;
            addItem(i);
            done(QString());
        });
}

void BoxStorage::upload(const CloudItem *target, const QString &localPath, Uploaded done)
{
    const CloudItem *folder = uploadFolder(target);
    const QString name = QFileInfo(localPath).fileName();
    const qint64 total = QFileInfo(localPath).size();
    const QString folderId = folder ? folder->id : QStringLiteral("0");
    const QString parentPath = folder ? folder->path : QString();
    auto finished = [this, done, parentPath](const ApiResponse &a) {
        if (!a.ok()) {
            done(a.error, std::nullopt);
            return;
        }
        QJsonObject file = json(a.body);
        if (file.contains(QStringLiteral("entries")))
            file = file.value(QStringLiteral("entries")).toArray().at(0).toObject();
        CloudItem i = itemOf(file);
        i.path = parentPath + QLatin1Char('/') + i.name;
        addItem(i);
        done(QString(), i);
    };
    if (total <= m_config.simpleUploadLimit) {
        // The attributes part must come before the file part.
        const QByteArray boundary
            = "tovalen" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        const QByteArray attributes = compact({ { QStringLiteral("name"), name },
            { QStringLiteral("parent"), QJsonObject { { QStringLiteral("id"), folderId } } } });
        QByteArray quotedName = name.toUtf8();
        quotedName.replace('"', "%22").replace('\r', "").replace('\n', "");
        const QByteArray head = "--" + boundary
            + "\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n" + attributes + "\r\n--"
            + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quotedName
            + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const QByteArray tail = "\r\n--" + boundary + "--\r\n";
        ApiRequest r = request("POST", uploadUrl(QStringLiteral("/files/content")));
        r.headers.push_back({ "Content-Type", "multipart/form-data; boundary=" + boundary });
        r.bodySource = [=] { return JoinedDevice::open(head, localPath, 0, total, tail); };
        r.bodySize = head.size() + total + tail.size();
        r.uploadProgress = [this, localPath, total, hs = head.size()](qint64 s, qint64) {
            reportProgress(localPath, qBound<qint64>(0, s - hs, total), total);
        };
        m_api->send(r, finished);
        return;
    }
    m_api->send(jsonRequest("POST", uploadUrl(QStringLiteral("/files/upload_sessions")),
                    { { QStringLiteral("folder_id"), folderId }, { QStringLiteral("file_size"), total },
                        { QStringLiteral("file_name"), name } }),
        [this, localPath, total, finished](const ApiResponse &a) {
            if (!a.ok()) {
                finished(a);
                return;
            }
            const QJsonObject o = json(a.body);
            auto s = std::make_shared<Session>();
            s->id = o.value(QStringLiteral("id")).toString();
            s->partSize = int64(o.value(QStringLiteral("part_size")));
            s->localPath = localPath;
            s->total = total;
            s->done = finished;
            if (s->id.isEmpty() || s->partSize <= 0) {
                ApiResponse failed = a;
                failed.error = QStringLiteral("Box did not open an upload session.");
                finished(failed);
                return;
            }
            uploadPart(s);
        });
}

void BoxStorage::uploadPart(std::shared_ptr<Session> s)
{
    // A few parts travel at once, so one part's digest and check overlap another's bytes.
    while (!s->failed && s->inFlight < MaxPartsInFlight && s->offset < s->total) {
        const qint64 offset = s->offset;
        const qint64 length = qMin(s->partSize, s->total - offset);
        // Parts start in order, so the whole file's digest grows in order too.
        const QByteArray digest = sha1Of(s->localPath, offset, length, &s->whole);
        if (digest.isEmpty()) {
            s->failed = true;
            ApiResponse failed;
            failed.error = QStringLiteral("Cannot read %1.").arg(s->localPath);
            s->done(failed);
            return;
        }
        ApiRequest r = request("PUT", uploadUrl(QStringLiteral("/files/upload_sessions") + seg(s->id)));
        r.headers.push_back({ "Content-Type", "application/octet-stream" });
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
        s->offset += length;
        ++s->inFlight;
        m_api->send(r, [this, s, offset, length](const ApiResponse &a) {
            --s->inFlight;
            if (s->failed)
                return;
            if (!a.ok()) {
                s->failed = true;
                s->done(a);
                return;
            }
            s->parts.insert(offset, json(a.body).value(QStringLiteral("part")).toObject());
            s->sent[offset] = length;
            if (s->offset >= s->total && s->inFlight == 0)
                commit(s);
            else
                uploadPart(s);
        });
    }
}

void BoxStorage::commit(std::shared_ptr<Session> s)
{
    ApiRequest r = jsonRequest("POST",
        uploadUrl(QStringLiteral("/files/upload_sessions") + seg(s->id) + QStringLiteral("/commit")),
        { { QStringLiteral("parts"), QJsonArray::fromVariantList([&s] {
               QVariantList parts;
               for (const QJsonObject &p : std::as_const(s->parts))
                   parts.append(p.toVariantMap());
               return parts;
           }()) } });
    r.headers.push_back({ "Digest", "sha=" + s->whole.result().toBase64() });
    r.retryOn202 = true; // Box may still be putting the parts together
    m_api->send(r, [s](const ApiResponse &a) { s->done(a); });
}

void BoxStorage::deleteItem(const CloudItem &item, Done done)
{
    const QString id = item.id;
    const QUrl address = item.isFolder
        ? api(QStringLiteral("/folders") + seg(id), QUrlQuery(QStringLiteral("recursive=true")))
        : api(QStringLiteral("/files") + seg(id));
    m_api->send(request("DELETE", address), [this, id, done](const ApiResponse &a) {
        if (a.ok())
            removeItem(id);
        done(a.error);
    });
}

ApiRequest BoxStorage::downloadRequest(const CloudItem &item) const
{
    ApiRequest r = request("GET", api(QStringLiteral("/files") + seg(item.id) + QStringLiteral("/content")));
    r.followRedirectsWithoutToken = true;
    r.retryOn202 = true;
    return r;
}

void BoxStorage::previewAddress(const CloudItem &item, PreviewDone done)
{
    ApiRequest r = jsonRequest("PUT",
        api(QStringLiteral("/files") + seg(item.id), QUrlQuery(QStringLiteral("fields=shared_link"))),
        { { QStringLiteral("shared_link"),
            QJsonObject { { QStringLiteral("access"), QStringLiteral("open") } } } });
    m_api->send(r, [done](const ApiResponse &a) {
        Preview p;
        if (a.ok())
            p.url = QUrl(json(a.body)
                             .value(QStringLiteral("shared_link"))
                             .toObject()
                             .value(QStringLiteral("download_url"))
                             .toString());
        done(a.error, p);
    });
}

void BoxStorage::loadFileInfo(const CloudItem &item, Done done)
{
    if (item.isFolder) {
        done(QString());
        return;
    }
    const QString id = item.id;
    m_api->send(request("GET",
                    api(QStringLiteral("/files") + seg(id), QUrlQuery(QStringLiteral("fields=") + kFields))),
        [this, id, done](const ApiResponse &a) {
            if (!a.ok()) {
                done(a.error);
                return;
            }
            if (const CloudItem *old = this->item(id)) {
                CloudItem fresh = itemOf(json(a.body));
                CloudItem updated = *old;
                updated.size = fresh.size;
                updated.created = fresh.created;
                updated.modified = fresh.modified;
                addItem(updated);
            }
            done(QString());
        });
}
