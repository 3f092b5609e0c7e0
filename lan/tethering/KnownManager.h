#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tethering {

// A manager whose certificate is pinned: what the user sees in a list of known computers.
struct KnownManager
{
    QString managerIdentifier;
    QString managerName; // the computer's name, as it announced itself when last paired
    QString userName; // what the application calls it (empty until it says)
    QByteArray fingerprint; // SHA-256 of its certificate
    QDateTime lastSeen; // to the hour

    bool operator==(const KnownManager &) const = default;
};

// The first 16 hex digits of a fingerprint: enough to tell identities apart when reading a list.
inline QString shortFingerprint(const QByteArray &fingerprint)
{
    return QString::fromLatin1(fingerprint.left(8).toHex());
}

} // namespace tethering
