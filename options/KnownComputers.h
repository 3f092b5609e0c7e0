#pragma once

#include "common/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A computer this copy knows by its key: once paired, nobody else can pose as it.
struct KnownComputer
{
    QString id; // its copy's identifier on the network
    QString userName; // the user name it was last seen with; may be empty
    QString computerName;
    QString identity; // the short fingerprint of its key, as tovalen-cli peers shows it
    QDateTime lastSeen;
};

// The LAN side's list of known computers, as the Options window reaches it.
class KnownComputers
{
public:
    virtual ~KnownComputers() = default;
    virtual QList<KnownComputer> knownComputers() const = 0;
    // The list cannot be read: new computers are refused until it is emptied.
    virtual bool knownComputersUnreadable() const = 0;
    virtual Status forgetComputer(const QString &id) = 0;
    virtual Status forgetAllComputers() = 0;
};
