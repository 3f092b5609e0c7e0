#pragma once

#include "cloud/CloudStorage.h"

// Google Drive API v3: one paged listing of the whole drive, resumable uploads above the simple limit.
class GDriveStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit GDriveStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();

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
    void listPage(const QString &rootId, const QString &pageToken, std::shared_ptr<QVector<CloudItem>> items,
        Listed done);
    CloudItem itemOf(const QJsonObject &f, const QString &rootId) const;
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QUrl mediaAddress(const QString &id) const;
    QString m_rootId;
};
