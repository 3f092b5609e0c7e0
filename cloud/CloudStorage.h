#pragma once

#include "cloud/CloudItem.h"
#include "cloud/oauth/ApiClient.h"
#include "cloud/oauth/OAuthClient.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrlQuery>
#include <QVector>
#include <functional>
#include <optional>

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
    int transferTimeoutMs = 60000;
};

// One cloud storage service: sign-in and tokens, the drive list, and the
// operations of the Cloud tab. Everything is asynchronous; each operation
// reports once through its callback, with an empty error on success.
class CloudStorage : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QString &error)>;
    using Answer = std::function<void(bool ok, const QString &error)>;
    using Uploaded = std::function<void(const QString &error, const std::optional<CloudItem> &item)>;
    struct Preview
    {
        QUrl url;
        bool needsBearer = false;
    };
    using PreviewDone = std::function<void(const QString &error, const Preview &preview)>;
    using PictureDone = std::function<void(const QString &error, const QImage &picture)>;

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
    // ok when the service accepts the access token; an error only when it could not be asked.
    void testTokens(Answer done);
    // ok when a new access token came with the stored refresh token.
    void refreshAccess(Answer done);
    // Forgets the tokens and starts a sign-in; returns the address to open in a
    // browser, or an empty one with the reason in signInError().
    QUrl startSignIn();
    QString signInError() const;
    bool acceptPastedAddress(const QUrl &address);
    void cancelSignIn();
    bool isSigningIn() const;

    // The whole drive, read afresh.
    void loadDriveList(Done done);
    const QVector<CloudItem> &driveList() const { return m_items; }
    const CloudItem *item(const QString &id) const;
    void clearDriveList();

    // parent null: the drive's top level. The new folder joins the drive list.
    virtual void createFolder(const CloudItem *parent, const QString &name, Done done) = 0;
    // Into the target folder (a file target: into its folder). The new file joins the drive list.
    virtual void upload(const CloudItem *target, const QString &localPath, Uploaded done) = 0;
    // Streams the file to localPath; on failure nothing is left under that name.
    void download(const CloudItem &item, const QString &localPath, Done done);
    // Removes the item (a folder with what it holds) from the service and the drive list.
    virtual void deleteItem(const CloudItem &item, Done done) = 0;
    // Where the item's picture can be read.
    virtual void previewAddress(const CloudItem &item, PreviewDone done) = 0;
    // Fills in the item's details from the service, where the listing lacks them.
    virtual void loadFileInfo(const CloudItem &item, Done done);
    // Reads a picture of at most MaxPreviewBytes (see readPicture for its pixels), decoded off the
    // window's thread.
    void fetchPicture(const Preview &preview, PictureDone done);

    static constexpr qint64 MaxPreviewBytes = 20 * 1024 * 1024;
    static constexpr int MaxDriveItems = 500000;

Q_SIGNALS:
    // A sign-in delivered an access token (already saved).
    void accessTokenReceived();
    void signInFailed(const QString &message);
    void uploadProgress(const QString &fileName, qint64 position, qint64 total);

protected:
    using Listed = std::function<void(const QString &error, const QVector<CloudItem> &items)>;
    virtual void listDrive(Listed done) = 0;
    virtual ApiRequest testRequest() const = 0;
    virtual ApiRequest downloadRequest(const CloudItem &item) const = 0;
    virtual QString errorText(int status, const QByteArray &body) const = 0;

    // The folder an upload goes to: the target, or the folder of a file target.
    const CloudItem *uploadFolder(const CloudItem *target) const;
    void addItem(const CloudItem &item);
    void removeItem(const QString &id);
    // Full names from the parents, for services that list ids only.
    void fillPaths(QVector<CloudItem> &items) const;
    void reportProgress(const QString &localPath, qint64 position, qint64 total);

    ApiClient *m_api;
    OAuthSession *m_session;
    CloudServiceConfig m_config;
    QVector<CloudItem> m_items;
    QHash<QString, int> m_index;

private:
    void reindex();
    QString m_name;
    QString m_logName;
};

// A name from a service as a bare file name: no folders, nothing that leaves
// a folder, no control characters.
QString bareName(const QString &name);
