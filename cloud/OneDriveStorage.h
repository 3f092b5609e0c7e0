#pragma once

#include "cloud/CloudStorage.h"

// OneDrive through Microsoft Graph: the whole drive from one delta stream,
// upload sessions above the simple limit.
class OneDriveStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit OneDriveStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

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
    void listPage(const QUrl &address, std::shared_ptr<QVector<CloudItem>> items, Listed done);
    CloudItem itemOf(const QJsonObject &o) const;
    using Finished = std::function<void(const ApiResponse &)>;
    void uploadPart(
        const QUrl &session, const QString &localPath, qint64 offset, qint64 total, Finished done);
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QString itemPath(const CloudItem *folder) const;
    QString m_rootId;
};
