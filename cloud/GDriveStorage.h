/*
 * Declares the Google Drive backend. listDrive first asks for the root folder's id and keeps it in
 * m_rootId, then pulls every page of files through listPage. itemOf turns each file into a
 * CloudItem whose parent is blank at the drive's top. api and mediaAddress build the metadata and
 * download addresses that the other calls share.
 */
#pragma once

#include "cloud/CloudStorage.h"

struct ListingPage;

// Google Drive API v3: one paged listing of the whole drive, resumable uploads above the simple limit.
class GDriveStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit GDriveStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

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
    void listPage(const QString &rootId, const QString &pageToken, Callback<ListingPage> done);
    CloudItem itemOf(const QJsonObject &f, const QString &rootId) const;
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QUrl mediaAddress(const QString &id) const;
    // Set by each listing. Folder creation and uploads pass it to itemOf.
    QString m_rootId;
};
