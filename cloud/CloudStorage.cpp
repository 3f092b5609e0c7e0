/*
 * Implements the service-independent half of every cloud storage. The constructor builds an
 * OAuthSession and an ApiClient on the shared network access, and turns the sign-in client's
 * granted and failed signals into this object's signals. Each public operation wraps the caller's
 * callback with whileAlive and hands it to a virtual step that the service implements. Service
 * answers come back through loadDriveList, addItem and removeItem into m_items, and m_index maps
 * each id to its position there. Downloads and picture fetches are done here for all services,
 * built from the service's downloadRequest or a preview address.
 */
#include "cloud/CloudStorage.h"

#include "common/Errors.h"
#include "common/TextUtil.h"
#include "oauth/OAuthSession.h"
#include "pictures/Picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

QString shownName(const QString &name)
{
    return withoutHiddenCharacters(name);
}

// Hidden characters go first, so none can sit between a name and a separator. Example:
// "..\\a/b:c.txt" is cut after the last slash to "b:c.txt", and dropping ':' leaves "bc.txt".
QString bareName(const QString &name)
{
    QString n = withoutHiddenCharacters(name);
    const qsizetype cut = qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        n = n.mid(cut + 1);
    QString out;
    for (const QChar c : n) {
        // Drops control characters below 0x20, DEL and ':'. On Windows, ':' marks a drive or a
        // stream.
        if (c.unicode() >= 0x20 && c != QChar(0x7f) && c != QLatin1Char(':'))
            out += c;
    }
    out = out.trimmed();
    // A name that ends up empty, or that would point at the current or upper folder, becomes
    // "download".
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("download");
    return out;
}

CloudStorage::CloudStorage(QString name, QString logName, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_session(new OAuthSession(network, this))
    , m_name(std::move(name))
    , m_logName(std::move(logName))
{
    // The lambda looks up the virtual errorText only when an answer arrives, after construction
    // has finished, so it reaches the service's override.
    m_api = new ApiClient(
        network, m_session, m_name,
        [this](int status, const QByteArray &body) { return errorText(status, body); }, this);
    // setTokens can throw. In that case the sign-in reports signInFailed and accessTokenReceived
    // is not emitted.
    connect(&m_session->client(), &OAuthClient::granted, this, [this](const OAuthTokens &t) {
        try {
            m_session->setTokens(t);
        } catch (const TovalenError &e) {
            Q_EMIT signInFailed(e.message());
            return;
        }
        Q_EMIT accessTokenReceived();
    });
    connect(&m_session->client(), &OAuthClient::failed, this, &CloudStorage::signInFailed);
}

CloudStorage::~CloudStorage() = default;

void CloudStorage::configure(const CloudServiceConfig &config)
{
    // The whole config is copied first, then the key and secret overwrite oauth's client id and
    // secret. So oauth always carries the same key as config.key.
    m_config = config;
    m_config.oauth.clientId = config.key;
    m_config.oauth.clientSecret = config.secret;
    // The same timeout goes to both the sign-in client and the request client.
    m_config.oauth.transferTimeoutMs = config.transferTimeoutMs;
    m_session->client().setConfig(m_config.oauth);
    m_session->store().setPath(config.tokenFile);
    m_api->transferTimeoutMs = config.transferTimeoutMs;
}

void CloudStorage::loadTokens()
{
    m_session->loadTokens();
}

void CloudStorage::saveTokens()
{
    m_session->saveTokens();
}

void CloudStorage::clearTokens()
{
    m_session->clearTokens();
}

QString CloudStorage::accessToken() const
{
    return m_session->accessToken();
}

void CloudStorage::testTokens(const QObject *context, Callback<bool> done)
{
    m_api->testTokens(testRequest(), context, std::move(done));
}

void CloudStorage::refreshAccess(const QObject *context, Callback<bool> done)
{
    m_api->refreshTokens(context, std::move(done));
}

Result<QUrl> CloudStorage::startSignIn()
{
    m_session->clearTokens();
    return m_session->client().startAuthorization();
}

bool CloudStorage::acceptPastedAddress(const QUrl &address)
{
    return m_session->client().acceptRedirect(address);
}

void CloudStorage::cancelSignIn()
{
    m_session->client().cancel();
}

bool CloudStorage::isSigningIn() const
{
    return m_session->client().isWaiting();
}

void CloudStorage::loadDriveList(const QObject *context, Callback<void> done)
{
    // On failure the previous list and index are kept as they were. On success the list is
    // replaced outright.
    listDrive([this, done = whileAlive(context, std::move(done))](Result<QList<CloudItem>> items) {
        if (!items) {
            done(Failure { items.error() });
            return;
        }
        m_items = std::move(items).value();
        for (CloudItem &i : m_items)
            i.name = shownName(i.name);
        // The index is rebuilt before done is called, so item() already finds the new entries when
        // the caller reacts.
        reindex();
        done({});
    });
}

void CloudStorage::createFolder(
    const CloudItem *parent, const QString &name, const QObject *context, Callback<void> done)
{
    createFolderOnService(parent, name, whileAlive(context, std::move(done)));
}

void CloudStorage::upload(
    const CloudItem *target, const QString &localPath, const QObject *context, Callback<CloudItem> done)
{
    uploadToService(target, localPath, whileAlive(context, std::move(done)));
}

void CloudStorage::deleteItem(const CloudItem &item, const QObject *context, Callback<void> done)
{
    deleteOnService(item, whileAlive(context, std::move(done)));
}

void CloudStorage::previewAddress(const CloudItem &item, const QObject *context, Callback<Preview> done)
{
    askPreviewAddress(item, whileAlive(context, std::move(done)));
}

void CloudStorage::loadFileInfo(const CloudItem &item, const QObject *context, Callback<void> done)
{
    askFileInfo(item, whileAlive(context, std::move(done)));
}

const CloudItem *CloudStorage::item(const QString &id) const
{
    // The pointer points into m_items. Any later add, remove or reload can move or free it, so
    // callers must not hold it across such changes.
    const auto it = m_index.constFind(id);
    return it == m_index.constEnd() ? nullptr : &m_items[*it];
}

void CloudStorage::clearDriveList()
{
    m_items.clear();
    m_index.clear();
}

// If two items share an id, QHash::insert keeps the later position.
void CloudStorage::reindex()
{
    m_index.clear();
    for (int i = 0; i < m_items.size(); ++i)
        m_index.insert(m_items[i].id, i);
}

void CloudStorage::addItem(const CloudItem &given)
{
    CloudItem item = given;
    item.name = shownName(item.name);
    // A known id replaces its entry in place, so repeated adds never duplicate an item.
    if (m_index.contains(item.id)) {
        m_items[m_index.value(item.id)] = item;
        return;
    }
    // The new position is the size before the append, and that becomes the appended item's index.
    m_index.insert(item.id, int(m_items.size()));
    m_items.append(item);
}

void CloudStorage::removeItem(const QString &id)
{
    QSet<QString> gone { id };
    // Children follow their folder; parents come before children in no particular order, so repeat.
    bool grew = true;
    // Example: if the list holds C (child of B), B (child of A) and A, removing A adds B on the
    // first pass and C on the second. A third pass adds nothing and the loop ends.
    while (grew) {
        grew = false;
        for (const CloudItem &i : std::as_const(m_items)) {
            if (!gone.contains(i.id) && gone.contains(i.parentId)) {
                gone.insert(i.id);
                grew = true;
            }
        }
    }
    // Every collected id is removed in a single pass. Positions shift as a result, hence the full
    // reindex.
    m_items.removeIf([&gone](const CloudItem &i) { return gone.contains(i.id); });
    reindex();
}

// Each item's path is built by climbing its parents through a local id map. Example: x under a
// folder "docs" that sits at the top level gets "/docs/x".
void CloudStorage::fillPaths(QList<CloudItem> &items) const
{
    QHash<QString, int> at;
    for (int i = 0; i < items.size(); ++i)
        at.insert(items[i].id, i);
    for (CloudItem &item : items) {
        QString path = QLatin1Char('/') + item.name;
        QString parent = item.parentId;
        QSet<QString> seen;
        // The climb stops at an empty or unknown parent, and the seen set stops it on a loop. In
        // either case the path starts at the highest ancestor reached.
        while (!parent.isEmpty() && at.contains(parent) && !seen.contains(parent)) {
            seen.insert(parent);
            const CloudItem &p = items[at.value(parent)];
            path = QLatin1Char('/') + p.name + path;
            parent = p.parentId;
        }
        item.path = path;
    }
}

const CloudItem *CloudStorage::uploadFolder(const CloudItem *target) const
{
    // A null target stays null (the top level). A folder target is used as it is.
    if (!target || target->isFolder)
        return target;
    // A file whose parent is not in the list gives null, so the upload goes to the top level.
    return item(target->parentId);
}

void CloudStorage::reportProgress(const QString &localPath, qint64 position, qint64 total)
{
    Q_EMIT uploadProgress(QFileInfo(localPath).fileName(), position, total);
}

void CloudStorage::askFileInfo(const CloudItem &, Callback<void> done)
{
    // By default the step reports success without asking the service anything.
    done({});
}

void CloudStorage::download(
    const CloudItem &item, const QString &localPath, const QObject *context, Callback<void> done)
{
    // QSaveFile writes beside the target under a temporary name and renames
    // only when everything arrived.
    auto file = std::make_shared<QSaveFile>(localPath);
    // If the target cannot be opened, the request is never sent.
    if (!file->open(QIODevice::WriteOnly)) {
        done(Failure { QStringLiteral("Cannot write %1: %2").arg(localPath, file->errorString()) });
        return;
    }
    ApiRequest r = downloadRequest(item);
    r.sink = file.get();
    // The listing's size is the promise: more is refused as it comes, fewer is a broken transfer.
    if (item.size > 0) {
        r.sinkLimit = item.size;
        r.expectedBytes = item.size;
    }
    // The file is finished (or dropped) even when the caller is gone.
    m_api->send(
        r, this, [file, done = whileAlive(context, std::move(done)), localPath](Result<ApiResponse> a) {
            if (!a) {
                // commit after cancelWriting discards the temporary file and returns false, so
                // nothing appears under localPath.
                file->cancelWriting();
                file->commit();
                done(Failure { a.error() });
                return;
            }
            // commit can still fail here, for example when the rename fails. That is reported as a
            // write error.
            if (!file->commit()) {
                done(Failure { QStringLiteral("Cannot write %1: %2").arg(localPath, file->errorString()) });
                return;
            }
            done({});
        });
}

void CloudStorage::cancelRequests()
{
    m_api->cancelAll();
}

void CloudStorage::fetchPicture(const Preview &preview, const QObject *context, Callback<QImage> done)
{
    ApiRequest r;
    r.url = preview.url;
    r.bearer = preview.needsBearer;
    r.followRedirectsWithoutToken = true;
    // The bytes collect in memory, capped by sinkLimit. The shared_ptr keeps the buffer alive
    // until decoding has copied them.
    auto buffer = std::make_shared<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    r.sink = buffer.get();
    r.sinkLimit = maxPreviewBytes;
    // The decoded picture comes back to the caller's thread, and not at all once the caller is gone.
    QObject *receiver = context ? const_cast<QObject *>(context) : this;
    m_api->send(r, context, [receiver, buffer, done](Result<ApiResponse> a) {
        if (!a) {
            done(Failure { a.error() });
            return;
        }
        // Decoding runs on the thread pool. The continuation runs in receiver's thread and is
        // dropped if receiver is destroyed first.
        QtConcurrent::run([bytes = buffer->buffer()] {
            return readPicture(bytes);
        }).then(receiver, [done](const Result<QImage> &picture) {
            if (picture)
                done(picture.value());
            else
                done(Failure { QStringLiteral("The picture cannot be shown.") });
        });
    });
}
