#pragma once

#include "cloud/CloudStorage.h"

// Dropbox API v2: one recursive listing, uploads in sessions above the simple limit.
class DropboxStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit DropboxStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();
    // The JSON of a Dropbox-API-Arg header: every character above 0x7E escaped.
    static QByteArray headerArg(const QJsonObject &o);

    void createFolder(const CloudItem *parent, const QString &name, Done done) override;
    void upload(const CloudItem *target, const QString &localPath, Uploaded done) override;
    void deleteItem(const CloudItem &item, Done done) override;
    void previewAddress(const CloudItem &item, PreviewDone done) override;

protected:
    void listDrive(Listed done) override;
    ApiRequest testRequest() const override;
    ApiRequest downloadRequest(const CloudItem &item) const override;
    QString errorText(int status, const QByteArray &body) const override;

private:
    void listPage(const QString &cursor, std::shared_ptr<QVector<CloudItem>> items, Listed done);
    CloudItem itemOf(const QJsonObject &entry) const;
    using Finished = std::function<void(const QString &error, const QByteArray &body)>;
    void uploadChunk(const QString &path, const QString &localPath, const QString &session, qint64 offset,
        qint64 total, Finished done);
    QUrl rpc(const QString &route) const;
    QUrl content(const QString &route) const;
};
