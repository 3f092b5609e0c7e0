#pragma once

#include <QString>
#include <QStringList>

// Addresses of copies that discovery cannot reach (another subnet, a network
// that drops broadcast), kept in Tovalen.ini and asked directly at each round.
namespace PeerAddresses {

// "host", "host:port", "1.2.3.4", "1.2.3.4:port", "[v6]:port" or a bare IPv6 address; the port 1-65535.
// Returns the canonical text, or empty when it is not an address (why says what is wrong).
QString normalize(const QString &text, QString *why);
// Splits a normalized entry into host and port (0: the discovery port).
void split(const QString &entry, QString *host, quint16 *port);

QStringList load(const QString &rootPath);
// Adds one entry (kept once); false when Tovalen.ini cannot be written.
bool add(const QString &rootPath, const QString &entry);
bool remove(const QString &rootPath, const QString &entry);

} // namespace PeerAddresses
