#pragma once

#include "cloud/CloudItem.h"
#include "common/NetworkTimeout.h"
#include "oauth/ApiClient.h"
#include "oauth/Callback.h"
#include "oauth/OAuthClient.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrlQuery>

class OAuthSession;

// What one service needs to be reached: the program's key and secret, the
// token file, every address (so tests and proxies can point elsewhere) and the
// sizes above which uploads go in parts.
struct CloudServiceConfig
{
    QString key;
    QString secret;
    QString tokenFile;
    OAuthConfig oauth; // addresses, scope and redirect; key and secret are filled in from above
    QUrl apiUrl; // the service's programming interface
    QUrl contentUrl; // uploads and downloads, where the service keeps them apart
    qint64 simpleUploadLimit = 4 * 1024 * 1024;
    qint64 chunkSize = 10 * 1024 * 1024;
    int transferTimeoutMs = kNetworkTimeoutMs;
};

// One cloud storage service: sign-in and tokens, the drive list, and the
// operations of the Cloud tab. Everything is asynchronous; each operation
// reports once through its callback, unless its context is gone by then (as
// with connect(); context null: whenever the answer comes).
class CloudStorage : public QObject
{
    Q_OBJECT
public:
    struct Preview
    {
        QUrl url;
        bool needsBearer = false;
        // No address to read from: the picture is the file itself, read through the signed-in download.
        bool viaDownload = false;
    };

    CloudStorage(QString name, QString logName, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~CloudStorage() override;

    QString name() const { return m_name; }
    // How the transfer log names the service.
    QString logName() const { return m_logName; }
    virtual void configure(const CloudServiceConfig &config);
    const CloudServiceConfig &config() const { return m_config; }
    QString key() const { return m_config.key; }

    // Tokens.
    void loadTokens();
    void saveTokens();
    void clearTokens();
    QString accessToken() const;
    // true when the service accepts the access token, false when it refuses it; a failure only when it
    // could not be asked.
    void testTokens(const QObject *context, Callback<bool> done);
    // true when a new access token came with the stored refresh token, false when the service refused it.
    void refreshAccess(const QObject *context, Callback<bool> done);
    // Forgets the tokens and starts a sign-in: the address to open in a browser, or why it cannot start.
    Result<QUrl> startSignIn();
    bool acceptPastedAddress(const QUrl &address);
    void cancelSignIn();
    bool isSigningIn() const;

    // The whole drive, read afresh.
    void loadDriveList(const QObject *context, Callback<void> done);
    const QList<CloudItem> &driveList() const { return m_items; }
    const CloudItem *item(const QString &id) const;
    void clearDriveList();

    // parent null: the drive's top level. The new folder joins the drive list.
    void createFolder(
        const CloudItem *parent, const QString &name, const QObject *context, Callback<void> done);
    // Into the target folder (a file target: into its folder). The new file joins the drive list.
    void upload(
        const CloudItem *target, const QString &localPath, const QObject *context, Callback<CloudItem> done);
    // Streams the file to localPath; on failure nothing is left under that name.
    void download(
        const CloudItem &item, const QString &localPath, const QObject *context, Callback<void> done);
    // Removes the item (a folder with what it holds) from the service and the drive list.
    void deleteItem(const CloudItem &item, const QObject *context, Callback<void> done);
    // Where the item's picture can be read.
    void previewAddress(const CloudItem &item, const QObject *context, Callback<Preview> done);
    // Fills in the item's details from the service, where the listing lacks them.
    void loadFileInfo(const CloudItem &item, const QObject *context, Callback<void> done);
    // Reads a picture of at most maxPreviewBytes (see readPicture for its pixels), decoded off the
    // window's thread.
    void fetchPicture(const Preview &preview, const QObject *context, Callback<QImage> done);

    // Ends the requests in flight; their operations report ApiClient::kCancelled.
    void cancelRequests();

    static constexpr qint64 kMaxPreviewBytes = 20 * 1024 * 1024;
    qint64 maxPreviewBytes = kMaxPreviewBytes;
    static constexpr int kMaxDriveItems = 500000;
    // A listing longer than this is taken for one that goes round for ever.
    static constexpr int kMaxListingPages = 10000;

Q_SIGNALS:
    // A sign-in delivered an access token (already saved).
    void accessTokenReceived();
    void signInFailed(const QString &message);
    void uploadProgress(const QString &fileName, qint64 position, qint64 total);

protected:
    // What each service does for the operations above; the callbacks are already bound to their context.
    virtual void listDrive(Callback<QList<CloudItem>> done) = 0;
    virtual void createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done) = 0;
    virtual void uploadToService(const CloudItem *target, const QString &localPath, Callback<CloudItem> done)
        = 0;
    virtual void deleteOnService(const CloudItem &item, Callback<void> done) = 0;
    virtual void askPreviewAddress(const CloudItem &item, Callback<Preview> done) = 0;
    virtual void askFileInfo(const CloudItem &item, Callback<void> done);
    virtual ApiRequest testRequest() const = 0;
    virtual ApiRequest downloadRequest(const CloudItem &item) const = 0;
    virtual QString errorText(int status, const QByteArray &body) const = 0;

    // The folder an upload goes to: the target, or the folder of a file target.
    const CloudItem *uploadFolder(const CloudItem *target) const;
    void addItem(const CloudItem &item);
    void removeItem(const QString &id);
    // Full names from the parents, for services that list ids only.
    void fillPaths(QList<CloudItem> &items) const;
    void reportProgress(const QString &localPath, qint64 position, qint64 total);

    ApiClient *m_api;
    OAuthSession *m_session;
    CloudServiceConfig m_config;
    QList<CloudItem> m_items;
    QHash<QString, int> m_index;

private:
    void reindex();
    QString m_name;
    QString m_logName;
};

// A name from a service as a bare file name: no folders, nothing that leaves
// a folder, no control or format characters.
QString bareName(const QString &name);
// A name or path from a service as it is shown and logged: without the characters that reorder or hide text.
QString shownName(const QString &name);
