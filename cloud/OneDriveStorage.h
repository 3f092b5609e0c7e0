#pragma once

#include "cloud/CloudStorage.h"

struct ListingPage;

// OneDrive through Microsoft Graph: the whole drive from one delta stream,
// upload sessions above the simple limit.
class OneDriveStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit OneDriveStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();

protected:
    void listDrive(Callback<QList<CloudItem>> done) override;
    void createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done) override;
    void uploadToService(
        const CloudItem *target, const QString &localPath, Callback<CloudItem> done) override;
    void deleteOnService(const CloudItem &item, Callback<void> done) override;
    void askPreviewAddress(const CloudItem &item, Callback<Preview> done) override;
    ApiRequest testRequest() const override;
    ApiRequest downloadRequest(const CloudItem &item) const override;
    QString errorText(int status, const QByteArray &body) const override;

private:
    // address: a page of the listing that began at first.
    void listPage(const QUrl &first, const QUrl &address, Callback<ListingPage> done);
    CloudItem itemOf(const QJsonObject &o) const;
    void uploadPart(const QUrl &session, const QString &localPath, qint64 offset, qint64 total,
        Callback<ApiResponse> done);
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QString itemPath(const CloudItem *folder) const;
    QString m_rootId;
};
