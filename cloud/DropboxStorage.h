/*
 * Declares the Dropbox backend of CloudStorage. It fills the same service hooks as the other
 * backends and adds private helpers. listPage fetches one listing page from a cursor, and itemOf
 * turns each JSON entry into a CloudItem. uploadChunk sends one piece of a local file at a given
 * offset within an upload session and is also given the total size. rpc and content each build a
 * request address from a route.
 */
#pragma once

#include "cloud/CloudStorage.h"

struct ListingPage;

// Dropbox API v2: one recursive listing, uploads in sessions above the simple limit.
class DropboxStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit DropboxStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();
    // The JSON of a Dropbox-API-Arg header: every character above 0x7E escaped.
    static QByteArray headerArg(const QJsonObject &o);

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
    void listPage(const QString &cursor, Callback<ListingPage> done);
    CloudItem itemOf(const QJsonObject &entry) const;
    void uploadChunk(const QString &path, const QString &localPath, const QString &session, qint64 offset,
        qint64 total, Callback<ApiResponse> done);
    QUrl rpc(const QString &route) const;
    QUrl content(const QString &route) const;
};
