#pragma once

#include "common/Result.h"
#include "lan/tethering/KnownManager.h"
#include "lan/tethering/Types.h"

#include <QObject>

// What the program needs of the LAN layer. The running program uses the
// tethering layer (TetheringLan); tests drive the program's side with a fake.
class LanLayer : public QObject
{
    Q_OBJECT
public:
    using RemoteManager = tethering::RemoteManager;
    using RemoteProfile = tethering::RemoteProfile;
    using RemoteResource = tethering::RemoteResource;

    using QObject::QObject;

    // Sets the profile's text, enables the profile and then the manager.
    virtual void enable(const QString &profileText) = 0;
    virtual void discoverManagers() = 0;
    // Also asks one address directly (an IP address, optionally ":port"), for copies that broadcast
    // does not reach. A new round of discovery begins with it.
    virtual void discoverManagersAt(const QString &address) { Q_UNUSED(address) }
    virtual QList<RemoteManager> pairedManagers() const = 0;
    virtual void pairManager(const RemoteManager &manager) = 0;
    virtual void unpairManager(const RemoteManager &manager) = 0;
    virtual QList<RemoteProfile> remoteProfiles() const = 0;
    virtual bool connectProfile(const RemoteProfile &profile) = 0;
    virtual void disconnectProfile(const RemoteProfile &profile) = 0;
    // Sends are queued per peer and reported by sendFinished with the returned id.
    virtual quint64 sendStream(
        const RemoteProfile &profile, const QString &description, const QString &filePath)
        = 0;
    virtual quint64 sendBytes(
        const RemoteProfile &profile, const QString &description, const QByteArray &content)
        = 0;
    // Incoming streams are refused at their start when the filter says so (caps per kind, blocked peers).
    virtual void setStreamFilter(tethering::StreamFilter filter) { Q_UNUSED(filter) }
    // Received content is staged beside this folder's files so that keeping it is a rename.
    virtual void setIncomingFolder(const QString &folder) { Q_UNUSED(folder) }
    // The shared LAN password; links made after the change use it.
    virtual void setPassword(const QString &password) { Q_UNUSED(password) }

    // The computers this copy knows: their certificates are pinned, so nobody else can pose as them.
    virtual QList<tethering::KnownManager> knownManagers() const { return {}; }
    // The list of known computers cannot be read: new computers are refused until it is reset.
    virtual bool knownManagersUnreadable() const { return false; }
    virtual Status forgetKnownManager(const QString &managerIdentifier)
    {
        Q_UNUSED(managerIdentifier)
        return {};
    }
    // Forgets them all; a list that cannot be read is set aside.
    virtual Status forgetAllKnownManagers() { return {}; }
    // Off: copies are pinned only by pinManager (a command-line run pins the copies it talks to).
    virtual void setPinOnPairing(bool on) { Q_UNUSED(on) }
    virtual Status pinManager(const QString &managerIdentifier)
    {
        Q_UNUSED(managerIdentifier)
        return {};
    }
    // A paired copy's identity: the SHA-256 fingerprint of its certificate; empty when it is not paired.
    virtual QByteArray identityOf(const QString &managerIdentifier) const
    {
        Q_UNUSED(managerIdentifier)
        return {};
    }

Q_SIGNALS:
    void endManagersDiscovery(const QList<tethering::RemoteManager> &managers);
    void endProfilesDiscovery();
    void remoteManagerShutdown(const QString &managerIdentifier);
    void sendProgress(quint64 id, qint64 sent, qint64 total);
    void sendFinished(quint64 id, bool ok, const QString &error);
    // More of an incoming stream has arrived; the layer says so at most ten times a second.
    void receiveProgress(
        const tethering::RemoteProfile &from, const QString &description, qint64 received, qint64 total);
    // An incoming stream ended before it arrived whole (the link closed, the sender stopped, this disk could
    // not hold it); reason says why, for the user ("the connection was lost.").
    void receiveAbandoned(
        const tethering::RemoteProfile &from, const QString &description, const QString &reason);
    // Queued. Answer resource.receipt once the content is kept or refused (see ResourceReceipt).
    void resourceReceived(const tethering::RemoteResource &resource);
    // Pairing is refused for a while (too many failed attempts on the network): a line for the status bar.
    void pairingSuspended(const QString &message);
    // Pairing with this copy failed on the password proof: it keeps another LAN password than ours.
    void passwordMismatch(const QString &managerIdentifier, const QString &address);
    // A new computer was refused: the known computers fill the list, or it cannot be read.
    void knownManagersFull();
};
