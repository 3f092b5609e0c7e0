#pragma once

#include "lan/tethering/AdmissionLimits.h"
#include "lan/tethering/KnownManager.h"
#include "lan/tethering/Types.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace tethering {

class TetheringAppProfile;

// Finds other managers on the LAN, pairs with them over TLS and carries the streams of the profiles that
// use it. Everything runs on the thread that owns the object; nothing here blocks on the network.
//
// Discovery: discoverManagers() sends a burst of queries (0, 0.1, 0.5 and 2 s; one more every 30 s and on a
// change of network interfaces). managersDiscovered is raised as soon as the first answer is read (answers
// read together are reported together), or with an empty list once the discovery window (50 ms by default)
// passes unanswered; it is raised again, with the whole updated list, whenever a manager that was not listed
// yet answers later.
//
// Pairing is mutual and needs the same password on both sides: both ends raise profilesDiscovered once the
// other's profiles are known. A failed pairing raises pairingFailed on the side that sees it.
class TetheringManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString allowedAdapters READ allowedAdapters WRITE setAllowedAdapters)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(QString identifier READ identifier)

public:
    static constexpr quint16 kDefaultDiscoveryPort = 21760;

    explicit TetheringManager(QObject *parent = nullptr);
    ~TetheringManager() override;

    QString text() const;
    void setText(const QString &text);
    QString allowedAdapters() const;
    void setAllowedAdapters(const QString &adapters);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    QString password() const;
    void setPassword(const QString &password);
    QString identifier() const; // stable across runs: stored in the identity folder

    void setIdentityFolder(const QString &dir);
    QString identityFolder() const;
    void setIncomingFolder(const QString &dir);
    QString incomingFolder() const;

    void setDiscoveryPort(quint16 port);
    quint16 discoveryPort() const;
    void setLinkPort(quint16 port); // 0 (default): any free port
    quint16 linkPort() const; // the port actually listened on while enabled
    void setListenAddress(const QHostAddress &address);
    // Loopback is left out of discovery unless asked for (tests, several copies on one machine).
    void setIncludeLoopback(bool on);
    // Restrict discovery to these interface names; empty means every up IPv4 interface.
    void setDiscoveryInterfaces(const QStringList &names);
    void setDiscoveryWindow(int ms);
    void setKeepAlive(int intervalMs, int timeoutMs);
    // Most a link holds to send before it stops reading its peer, and how long it may stay there.
    void setSendBacklog(qint64 cap, int deadlineMs);
    void setHandshakeDeadline(int ms);
    QString lastError() const;

    void discoverManagers(const QString &target = {});
    void pairManager(const RemoteManager &manager);
    void unpairManager(const RemoteManager &manager);
    QList<RemoteManager> pairedManagers() const;
    QList<RemoteProfile> remoteProfiles() const;
    // Drops the pinned certificate of a manager so that it can pair again with a new one; false (see
    // lastError()) when the list of known managers could not be read or written.
    bool forgetManager(const QString &managerIdentifier);
    // Pinned certificates are bounded: a new manager takes the place of the one seen longest ago, unless
    // every pin was seen within the last 30 days; then new managers are refused.
    void setMaxKnownManagers(int count);
    // Incoming streams are refused when they would leave less than this share of the incoming folder's disk
    // free (default 5%, at most 10 GiB), and never less than minimumBytes.
    void setDiskReserve(double share, qint64 minimumBytes = 16 * 1024 * 1024);
    // TLS handshakes one address (IPv6: one /64) may start: this many at once, refilled evenly over the
    // window (default 16 per 2 s). More are closed at accept, before any TLS work.
    void setHandshakeRate(int handshakes, int windowMs);
    // Failed password guesses (ours and strangers', counted when a proof is checked) allowed within the
    // window before pairing with managers not known yet is suspended; each suspension doubles, up to 4 h.
    // Each source address counts for a few of them only (AdmissionLimits::sourceShareOfBudget).
    void setPairingBudget(int failures, int windowMs, int suspendMs);
    // What strangers may hold and try per source address and in all (see AdmissionLimits).
    void setAdmissionLimits(const AdmissionLimits &limits);
    // A pin file that cannot be read whole is kept and new managers are refused (logged) until this is
    // called: it sets the file aside and starts an empty list.
    bool resetKnownManagers();

    // The known managers (pinned certificates), for the user to see and forget.
    QList<KnownManager> knownManagers() const;
    bool knownManagersUnreadable() const;
    // Forgets every pin (an unreadable pin file is set aside); false when the list could not be written.
    bool forgetAllManagers();
    // Notes what the application calls a known manager (a user name), for its list.
    void nameKnownManager(const QString &managerIdentifier, const QString &userName);
    // Off: managers not known yet pair without being pinned, and pinManager() pins the ones the application
    // talks to; known managers are checked against their pin either way. On by default.
    void setPinOnPairing(bool on);
    // Pins a paired manager's certificate; false (see lastError()) when it cannot be pinned.
    bool pinManager(const QString &managerIdentifier);
    // The SHA-256 fingerprint of a paired manager's certificate; empty when it is not paired.
    QByteArray managerFingerprint(const QString &managerIdentifier) const;

Q_SIGNALS:
    void managersDiscovered(const QList<tethering::RemoteManager> &managers);
    void profilesDiscovered(const QList<tethering::RemoteProfile> &profiles);
    void remoteManagerShutdown(const QString &managerIdentifier);
    // Emitted (connect directly) while pairing; leave *password null to use the password property.
    void passwordRequested(const QString &remoteIdentifier, QString *password);
    void pairingFailed(const QString &managerIdentifier, const QString &reason);
    // Pairing with this manager failed on the password proof (either side's check): the two do not share
    // the password. Raised besides pairingFailed; address is the peer's.
    void passwordMismatch(const QString &managerIdentifier, const QString &address);
    // The budget of failed pairings is spent: managers not known yet are refused for a while (the text says
    // how long, for the user).
    void pairingSuspended(const QString &message);
    // A manager not known yet was refused: the known managers are all seen lately and fill the list, or
    // the list cannot be read (knownManagersUnreadable()). Queued; at most once a minute.
    void knownManagersFull();

private:
    friend class TetheringAppProfile;
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace tethering
