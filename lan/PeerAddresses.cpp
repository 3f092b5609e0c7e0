/*
 * Checks, canonicalizes and stores the peer addresses kept under one key of Tovalen.ini in the
 * root path. normalize turns user text into one canonical spelling, and split takes that spelling
 * apart again for dialing. load normalizes every stored entry again, drops duplicates and stops at
 * kMaxEntries. add and remove both start from what load returned and then write the whole list
 * back, so the file only ever holds what load would keep.
 */
#include "lan/PeerAddresses.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("LAN/PeerAddresses");
// load keeps the first 64 distinct entries, and add refuses a 65th.
constexpr int kMaxEntries = 64; // each one is asked at every round

QString iniPath(const QString &rootPath)
{
    return rootPath + QStringLiteral("/Tovalen.ini");
}

} // namespace

namespace PeerAddresses {

void split(const QString &entry, QString *host, quint16 *port)
{
    *port = 0;
    *host = entry;
    // A bracketed host may be followed by ":port"; the port text starts two characters after the
    // closing bracket.
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        *host = entry.mid(1, close - 1);
        if (entry.mid(close + 1).startsWith(QLatin1Char(':')))
            *port = quint16(entry.mid(close + 2).toUInt());
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        *host = entry.left(colon);
        *port = quint16(entry.mid(colon + 1).toUInt());
    }
}

// Example: " Example.LAN:0080 " gives "example.lan:80"; "[::1]" gives "::1"; "host:" is refused
// because its port is empty.
QString normalize(const QString &text, QString *why)
{
    const QString t = text.trimmed();
    QString host = t, portText;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // Refused when there is no closing bracket, or when something other than ":" follows it.
        if (close < 0 || (close + 1 < t.size() && t.at(close + 1) != QLatin1Char(':'))) {
            *why = QStringLiteral("\"%1\" is not a host name or address.").arg(t);
            return {};
        }
        host = t.mid(1, close - 1);
        portText = t.mid(close + 2);
    } else if (t.count(QLatin1Char(':')) == 1) {
        host = t.left(t.indexOf(QLatin1Char(':')));
        portText = t.mid(t.indexOf(QLatin1Char(':')) + 1);
    }
    // A trailing colon with no digits still goes through the port check, which then fails on the
    // empty text.
    if (!portText.isEmpty() || t.endsWith(QLatin1Char(':'))) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            *why = QStringLiteral("The port must be a number from 1 to 65535.");
            return {};
        }
    }
    // Null when the host is not an IP literal, so the host-name pattern decides instead.
    const QHostAddress address(host);
    // Host names as DNS takes them: letters, digits, hyphens and dots.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-"
                       "z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    if (address.isNull() && !name.match(host).hasMatch()) {
        *why = QStringLiteral("\"%1\" is not a host name or address.").arg(t);
        return {};
    }
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    // Names are lower-cased and addresses are printed by QHostAddress, so two spellings of one
    // host compare equal in the stored list.
    const QString canonicalHost = address.isNull() ? host.toLower() : address.toString();
    if (portText.isEmpty())
        return canonicalHost;
    // Only IPv6 is bracketed, which keeps the port colon unambiguous; the port is printed from its
    // number, so "0080" is stored as "80".
    return (v6 ? QLatin1Char('[') + canonicalHost + QLatin1Char(']') : canonicalHost) + QLatin1Char(':')
        + QString::number(portText.toUInt());
}

// An entry that no longer normalizes is dropped silently, and its reason is ignored.
QStringList load(const QString &rootPath)
{
    QStringList out;
    const QSettings s(iniPath(rootPath), QSettings::IniFormat);
    for (const QString &entry : s.value(kKey).toStringList()) {
        QString why;
        const QString n = normalize(entry, &why);
        // Duplicates are judged after normalization, so "Host:80" and "host:80" count once.
        if (!n.isEmpty() && !out.contains(n) && out.size() < kMaxEntries)
            out << n;
    }
    return out;
}

// The entry is expected to be normalized already. An entry that is already present returns true
// without writing; the list being full returns false.
bool add(const QString &rootPath, const QString &entry)
{
    QStringList list = load(rootPath);
    if (list.contains(entry))
        return true;
    if (list.size() >= kMaxEntries)
        return false;
    list << entry;
    // The list from load is written back whole, so entries that load dropped also leave the file.
    QSettings s(iniPath(rootPath), QSettings::IniFormat);
    s.setValue(kKey, list);
    // sync flushes the write now, so status() can report a failed write.
    s.sync();
    return s.status() == QSettings::NoError;
}

bool remove(const QString &rootPath, const QString &entry)
{
    QStringList list = load(rootPath);
    // Removing an entry that is not there still rewrites the list and reports whether that write
    // worked.
    list.removeAll(entry);
    QSettings s(iniPath(rootPath), QSettings::IniFormat);
    s.setValue(kKey, list);
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace PeerAddresses
