#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace tethering {

// A manager found on the LAN (or paired with us).
struct RemoteManager
{
    QString ManagerIdentifier;
    QString ManagerName;
    QString ManagerText;
    QString ConnectionString; // "address:port" of its link listener
    QString ManagerAdapters;
    int Version = 1;
    QString Adapter;

    bool operator==(const RemoteManager &) const = default;
};

// A profile offered by a paired manager.
struct RemoteProfile
{
    QString ManagerIdentifier;
    QString ProfileIdentifier;
    QString ProfileText;
    QString ProfileGroup;
    QString ProfileType;
    int ProfileVersion = 1;
    QString AllowedConnections;

    bool operator==(const RemoteProfile &) const = default;
};

// Handed to the application on receipt. filePath is valid only while the ResourceReceived handlers run:
// a handler that wants the content renames the file away; what is left afterwards is deleted.
struct RemoteResource
{
    QString description;
    QString filePath;
    qint64 size = 0;
    RemoteProfile from;
};

} // namespace tethering

Q_DECLARE_METATYPE(tethering::RemoteManager)
Q_DECLARE_METATYPE(tethering::RemoteProfile)
Q_DECLARE_METATYPE(tethering::RemoteResource)
