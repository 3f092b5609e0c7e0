/*
 * Adapts the LAN layer's known managers to the Options window's KnownComputers interface, passing
 * the unreadable flag and forget requests straight through.
 */
#include "app/LanKnownComputers.h"

#include "lan/LanLayer.h"

QList<KnownComputer> LanKnownComputers::knownComputers() const
{
    QList<KnownComputer> out;
    // Each manager becomes one row, its fingerprint shortened by tethering::shortFingerprint for
    // display.
    for (const tethering::KnownManager &m : m_lan.knownManagers())
        out.append({ m.managerIdentifier, m.userName, m.managerName,
            tethering::shortFingerprint(m.fingerprint), m.lastSeen });
    return out;
}

bool LanKnownComputers::knownComputersUnreadable() const
{
    return m_lan.knownManagersUnreadable();
}

Status LanKnownComputers::forgetComputer(const QString &id)
{
    return m_lan.forgetKnownManager(id);
}

Status LanKnownComputers::forgetAllComputers()
{
    return m_lan.forgetAllKnownManagers();
}

QString LanKnownComputers::refusalNotice(bool unreadable)
{
    // The advice differs by cause: an unreadable list needs Forget All, a full one only the
    // removal of single entries.
    return unreadable
        ? QStringLiteral("A new computer was refused: the list of known computers cannot be read. "
                         "Options, Computers tab, Forget All starts a new one.")
        : QStringLiteral("A new computer was refused: the list of known computers is full. "
                         "Forget the ones you no longer use in Options, Computers tab.");
}
