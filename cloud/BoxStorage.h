#pragma once

#include "cloud/CloudStorage.h"

#include <QCryptographicHash>

// Box API 2.0: the tree folder by folder, chunked upload sessions above the simple limit.
class BoxStorage : public CloudStorage
{
    Q_OBJECT
public:
    explicit BoxStorage(QNetworkAccessManager *network, QObject *parent = nullptr);

    static CloudServiceConfig defaults();
    static constexpr int MaxPartsInFlight = 3;

    void createFolder(const CloudItem *parent, const QString &name, Done done) override;
    void upload(const CloudItem *target, const QString &localPath, Uploaded done) override;
    void deleteItem(const CloudItem &item, Done done) override;
    void previewAddress(const CloudItem &item, PreviewDone done) override;
    void loadFileInfo(const CloudItem &item, Done done) override;

protected:
    void listDrive(Listed done) override;
    ApiRequest testRequest() const override;
    ApiRequest downloadRequest(const CloudItem &item) const override;
    QString errorText(int status, const QByteArray &body) const override;

private:
    struct Walk;
    void listFolder(std::shared_ptr<Walk> walk);
    CloudItem itemOf(const QJsonObject &o) const;
    struct Session;
    void uploadPart(std::shared_ptr<Session> s);
    void commit(std::shared_ptr<Session> s);
    QUrl api(const QString &path, const QUrlQuery &q = QUrlQuery()) const;
    QUrl uploadUrl(const QString &path) const;
};
