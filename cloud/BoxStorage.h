/*
 * Declares the Box service for the cloud tab: the CloudStorage overrides, plus private helpers
 * whose Walk and Session state carry a drive listing and a chunked upload between callbacks.
 */
#pragma once

#include "cloud/CloudStorage.h"

struct ListingPage;

// Box API 2.0: the tree folder by folder, chunked upload sessions above the simple limit.
class BoxStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit BoxStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();
    // The number of parts of one upload session that may be digesting or sending at once;
    // uploadPart stops starting parts at this count.
    static constexpr int kMaxPartsInFlight = 3;

protected:
    void listDrive(Callback<QList<CloudItem>> done) override;
    void createFolderOnService(const CloudItem *parent, const QString &name, Callback<void> done) override;
    void uploadToService(
        const CloudItem *target, const QString &localPath, Callback<CloudItem> done) override;
    void deleteOnService(const CloudItem &item, Callback<void> done) override;
    void askPreviewAddress(const CloudItem &item, Callback<Preview> done) override;
    void askFileInfo(const CloudItem &item, Callback<void> done) override;
    ApiRequest testRequest() const override;
    ApiRequest downloadRequest(const CloudItem &item) const override;
    QString errorText(int status, const QByteArray &body) const override;

private:
    struct Walk;
    void listFolder(std::shared_ptr<Walk> walk);
    void listFolderPage(const QString &folder, const QString &marker, Callback<ListingPage> done);
    CloudItem itemOf(const QJsonObject &o) const;
    struct Session;
    void uploadPart(std::shared_ptr<Session> s);
    void sendPart(std::shared_ptr<Session> s, qint64 offset, qint64 length, const QByteArray &digest);
    void commit(std::shared_ptr<Session> s);
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QUrl uploadUrl(const QString &path) const;
};
