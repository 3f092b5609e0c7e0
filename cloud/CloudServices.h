#pragma once

#include "cloud/CloudStorage.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <array>

// The four storage services of the Cloud tab, by their tag (1 Box, 2 Dropbox,
// 3 Google Drive, 4 OneDrive), with one network access for all of them.
class CloudServices : public QObject
{
    Q_OBJECT
public:
    // The tags, in the order of the tab's radio buttons; AppState::cloudService holds one.
    // The fifth service has closed: it has a log name and nothing else.
    enum Tag { Box = 1, Dropbox, GoogleDrive, OneDrive, AmazonDrive };

    explicit CloudServices(QObject *parent = nullptr);

    // Keys, secrets and addresses from Tovalen.ini in the program folder;
    // the token files beside it.
    void configureFromIni(const QString &rootPath, const QString &delimiter);
    void configure(int tag, const CloudServiceConfig &config);

    // The service with this tag; null for any other tag (the closed fifth service included).
    CloudStorage *storage(int tag) const;
    // How the transfer log names the service with this tag; empty for none.
    static QString logName(int tag);
    static CloudServiceConfig defaults(int tag);
    static QString tokenFileName(int tag);
    // The name of the service in Tovalen.ini keys ("Box", "Dropbox", "GDrive", "OneDrive").
    static QString iniName(int tag);

    QNetworkAccessManager *network() { return &m_network; }

private:
    QNetworkAccessManager m_network;
    std::array<CloudStorage *, 4> m_services {};
};
