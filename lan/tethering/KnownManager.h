#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cctype>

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

// Shorter prefixes would name a random identity among a few hundred.
constexpr int kShortestFingerprintPrefix = 6;

// True when text is at least six hex digits (either case) that begin the fingerprint, as a person names a
// computer by the start of its identity.
inline bool startsFingerprint(const QString &text, const QByteArray &fingerprint)
{
    if (text.size() < kShortestFingerprintPrefix || fingerprint.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() > 0x7f || !std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return false;
    return QString::fromLatin1(fingerprint.toHex()).startsWith(text.toLower());
}

} // namespace tethering
