/*
 * Decides when a peer's certificate fingerprint is pinned in the Identity store, and carries out
 * TetheringManager's public calls on the list of known managers. mayPairNew and paired follow the
 * pin-on-pairing setting; pin refuses a changed fingerprint or a newcomer without room, and
 * otherwise remembers and names the peer. A refusal for want of room raises knownManagersFull
 * through noticeFull, rate-limited. The manager calls that change the list refresh the admission's
 * known addresses from identity.lastAddresses afterwards.
 */
#include "lan/tethering/PinKeeper.h"

#include "lan/tethering/Identity.h"
#include "lan/tethering/Logging.h"
#include "lan/tethering/TetheringManager.h"
#include "lan/tethering/TetheringManager_p.h"

namespace tethering {

PinKeeper::PinKeeper(Identity &identity, TetheringManager *manager)
    : m_identity(identity)
    , m_manager(manager)
{ }

bool PinKeeper::mayPairNew(QString *why)
{
    if (!m_pinOnPairing || m_identity.canPinNew(why))
        return true;
    noticeFull();
    return false;
}

bool PinKeeper::paired(
    const QString &managerId, const QByteArray &fingerprint, const QString &name, const QString &address)
{
    // With pinning at pairing off, a peer with no stored fingerprint is accepted unpinned. A peer
    // already known still goes through pin, so a changed certificate is refused either way. The
    // reason is dropped here because pin logs it.
    if (!m_pinOnPairing && m_identity.knownFingerprint(managerId).isEmpty())
        return true;
    QString why;
    return pin(managerId, fingerprint, name, address, &why);
}

bool PinKeeper::pin(const QString &managerId, const QByteArray &fingerprint, const QString &name,
    const QString &address, QString *why)
{
    const QByteArray known = m_identity.knownFingerprint(managerId);
    const auto refuse = [&](const QString &reason) {
        *why = reason;
        qCWarning(lcLan).noquote() << "not pinning manager" << managerId << "-" << reason;
        return false;
    };
    // The mismatch check comes before the room check, so a known manager never needs room and is
    // never written over with another certificate.
    if (!known.isEmpty() && known != fingerprint)
        return refuse(QStringLiteral("certificate does not match the one known for this manager"));
    if (known.isEmpty() && !m_identity.canPinNew(why)) {
        noticeFull();
        return refuse(*why);
    }
    if (!m_identity.remember(managerId, fingerprint, address))
        return refuse(QStringLiteral("cannot write the list of known managers"));
    m_identity.nameKnown(managerId, name, {});
    return true;
}

void PinKeeper::noticeFull()
{
    // m_nextNotice starts expired, so the first refusal is announced at once. Example: refusals at
    // 0 s, 20 s and 61 s give notices at 0 s and 61 s.
    if (!m_nextNotice.hasExpired())
        return;
    m_nextNotice = QDeadlineTimer(kNoticeIntervalMs);
    // Found inside a link's frame loop: the application hears it from the event loop.
    QMetaObject::invokeMethod(
        m_manager, [manager = m_manager] { Q_EMIT manager->knownManagersFull(); }, Qt::QueuedConnection);
}

// --- the manager's list of known managers ---

QList<KnownManager> TetheringManager::knownManagers() const
{
    return d->ensureIdentity() ? d->m_identity.knownManagers() : QList<KnownManager>();
}

bool TetheringManager::knownManagersUnreadable() const
{
    return d->ensureIdentity() && d->m_identity.pinsUnreadable();
}

bool TetheringManager::forgetManager(const QString &managerIdentifier)
{
    if (!d->ensureIdentity())
        return false;
    if (!d->m_identity.forget(managerIdentifier)) {
        // Tells the user whether the stored list could not be read or could not be written.
        d->m_lastError = d->m_identity.pinsUnreadable()
            ? QStringLiteral("the list of known managers cannot be read")
            : QStringLiteral("cannot write the list of known managers");
        return false;
    }
    d->m_admission.setKnownAddresses(d->m_identity.lastAddresses());
    return true;
}

bool TetheringManager::forgetAllManagers()
{
    QString error;
    if (!d->ensureIdentity())
        return false;
    if (!d->m_identity.forgetAll(&error)) {
        d->m_lastError = error;
        return false;
    }
    d->m_admission.setKnownAddresses(d->m_identity.lastAddresses());
    return true;
}

void TetheringManager::nameKnownManager(const QString &managerIdentifier, const QString &userName)
{
    if (d->ensureIdentity())
        d->m_identity.nameKnown(managerIdentifier, {}, userName);
}

void TetheringManager::setPinOnPairing(bool on)
{
    d->m_pins.setPinOnPairing(on);
}

bool TetheringManager::pinManager(const QString &managerIdentifier)
{
    // Fingerprint, name and address all come from the live link, so only a paired manager can be
    // pinned. pin then applies the same checks as at pairing, whatever the setting.
    const Link *link = d->pairedLink(managerIdentifier);
    if (!link) {
        d->m_lastError = QStringLiteral("manager %1 is not paired").arg(managerIdentifier);
        return false;
    }
    QString why;
    if (!d->m_pins.pin(managerIdentifier, link->peerFingerprint(), link->peerManager().managerName,
            link->peerAddress().toString(), &why)) {
        d->m_lastError = why;
        return false;
    }
    d->m_admission.setKnownAddresses(d->m_identity.lastAddresses());
    return true;
}

QByteArray TetheringManager::managerFingerprint(const QString &managerIdentifier) const
{
    const Link *link = d->pairedLink(managerIdentifier);
    // Empty for a manager that is not paired now, even when a pin is stored for it.
    return link ? link->peerFingerprint() : QByteArray();
}

} // namespace tethering
