/*
 * Owns one storage object for each of the four services Box, Dropbox, Google Drive and OneDrive;
 * all of them share one network manager and are parented to this object. Tags run in sequence from
 * Box, and each per-tag table is indexed by the tag minus Box. The constructor sets each service
 * to its built-in defaults, and configureFromIni later replaces those settings with what the Cloud
 * group of Tovalen.ini gives.
 */
#include "cloud/CloudServices.h"

#include "cloud/BoxStorage.h"
#include "cloud/DropboxStorage.h"
#include "cloud/GDriveStorage.h"
#include "cloud/OneDriveStorage.h"

#include <QSettings>

CloudServices::CloudServices(QObject *parent)
    : QObject(parent)
{
    m_services = { new BoxStorage(&m_network, this), new DropboxStorage(&m_network, this),
        new GDriveStorage(&m_network, this), new OneDriveStorage(&m_network, this) };
    for (int tag = Box; tag <= OneDrive; ++tag)
        configure(tag, defaults(tag));
}

CloudStorage *CloudServices::storage(int tag) const
{
    // Any tag outside Box to OneDrive gets null.
    return tag >= Box && tag <= OneDrive ? m_services[size_t(tag - Box)] : nullptr;
}

QString CloudServices::logName(int tag)
{
    // This table has one more name than the others, so AmazonDrive gets a log name but no storage,
    // token file or ini name.
    static const char *names[] = { "BoxDrive", "DropBox", "GoogleDrive", "OneDrive", "AmazonCloudDrive" };
    return tag >= Box && tag <= AmazonDrive ? QString::fromLatin1(names[tag - Box]) : QString();
}

QString CloudServices::tokenFileName(int tag)
{
    static const char *names[] = { "boxnetdrive.ini", "dropbox.ini", "gdrive.ini", "skydrive.ini" };
    return tag >= Box && tag <= OneDrive ? QString::fromLatin1(names[tag - Box]) : QString();
}

QString CloudServices::iniName(int tag)
{
    static const char *names[] = { "Box", "Dropbox", "GDrive", "OneDrive" };
    return tag >= Box && tag <= OneDrive ? QString::fromLatin1(names[tag - Box]) : QString();
}

CloudServiceConfig CloudServices::defaults(int tag)
{
    switch (tag) {
    case Box:
        return BoxStorage::defaults();
    case Dropbox:
        return DropboxStorage::defaults();
    case GoogleDrive:
        return GDriveStorage::defaults();
    case OneDrive:
        return OneDriveStorage::defaults();
    default:
        return {};
    }
}

void CloudServices::configure(int tag, const CloudServiceConfig &config)
{
    if (CloudStorage *s = storage(tag))
        s->configure(config);
}

void CloudServices::configureFromIni(const QString &rootPath, const QString &delimiter)
{
    QSettings ini(rootPath + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Cloud"));
    for (int tag = Box; tag <= OneDrive; ++tag) {
        const QString n = iniName(tag);
        CloudServiceConfig c = defaults(tag);
        // A URL key that is absent or blank keeps the default address.
        auto url = [&ini, &n](const char *what, QUrl &target) {
            const QString v = ini.value(n + QLatin1String(what)).toString().trimmed();
            if (!v.isEmpty())
                target = QUrl(v);
        };
        // Unlike the URLs, key and secret always replace the defaults, and they come out empty
        // when the ini has no value.
        c.key = ini.value(n + QStringLiteral("Key")).toString().trimmed();
        c.secret = ini.value(n + QStringLiteral("Secret")).toString().trimmed();
        url("AuthorizeUrl", c.oauth.authorizeUrl);
        url("TokenUrl", c.oauth.tokenUrl);
        url("ApiUrl", c.apiUrl);
        url("ContentUrl", c.contentUrl);
        bool ok = false;
        const int port = ini.value(n + QStringLiteral("RedirectPort")).toInt(&ok);
        // A port is used only when it reads as an integer from 0 to 65535; otherwise the default
        // stays.
        if (ok && port >= 0 && port <= 65535)
            c.oauth.redirectPort = quint16(port);
        // For example, rootPath "/data" and delimiter "/" give "/data/gdrive.ini" for Google
        // Drive.
        c.tokenFile = rootPath + delimiter + tokenFileName(tag);
        configure(tag, c);
    }
}
