/*
 * Connects the LAN layer's discovery to the peer list model and keeps one link to the chosen peer.
 * findPeers empties the list, unpairs everyone and starts discovery. The end of manager discovery
 * reaches pairDiscovered, which pairs only managers that carry kManagerText. The end of profile
 * discovery, or a manager shutting down, rebuilds the list through refreshPeerList, which picks
 * the first peer and links to it. Addresses remembered in Tovalen.ini go to the AddressDialer one
 * spacing interval after the broadcast. m_linked records whether a link is believed open, and
 * choosePeer, linkIfNeeded and disconnectChosen keep it up to date.
 */
#include "lan/PeerLink.h"

#include "data/AppState.h"
#include "data/Startup.h"
#include "lan/AddressDialer.h"
#include "lan/PeerAddresses.h"

#include <QTimer>

PeerLink::PeerLink(AppState &state, LanLayer &lan, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_lan(lan)
    , m_dialer(new AddressDialer(lan, this))
{
    // Discovery runs in two stages: the managers found are paired here, and their profiles are
    // listed once profile discovery ends.
    connect(&m_lan, &LanLayer::endManagersDiscovery, this, &PeerLink::pairDiscovered);
    connect(&m_lan, &LanLayer::endProfilesDiscovery, this, &PeerLink::refreshPeerList);
    connect(&m_lan, &LanLayer::remoteManagerShutdown, this, [this](const QString &) { refreshPeerList(); });
}

void PeerLink::findPeers()
{
    // The list and the choice are cleared first, so views and senders see no peer while the search
    // runs.
    peers.clear();
    m_chosen = -1;
    Q_EMIT chosenChanged(m_chosen);
    const QList<tethering::RemoteManager> paired = m_lan.pairedManagers();
    // Iterates a copy taken before unpairing, so the unpair calls cannot change the list being
    // walked.
    for (auto it = paired.crbegin(); it != paired.crend(); ++it)
        m_lan.unpairManager(*it);
    m_lan.discoverManagers();
    // The broadcast burst goes out first; each address then takes a round of its own.
    QTimer::singleShot(AddressDialer::kSpacingMs, this, &PeerLink::dialRemembered);
}

void PeerLink::pairDiscovered(const QList<tethering::RemoteManager> &managers)
{
    for (const tethering::RemoteManager &manager : managers) {
        if (manager.managerText == kManagerText)
            m_lan.pairManager(manager);
    }
}

void PeerLink::refreshPeerList()
{
    // The buttons stay disabled when the rebuild finds no peer and are enabled again only at the
    // end.
    Q_EMIT sendButtonsEnabled(false);
    peers.clear();
    m_chosen = -1;
    Q_EMIT chosenChanged(m_chosen);
    for (const tethering::RemoteProfile &profile : m_lan.remoteProfiles()) {
        // Only profiles whose text begins with kProfilePrefix belong to the program; the rest of
        // the text is the user name.
        if (profile.profileText.left(kProfilePrefix.size()) == kProfilePrefix)
            peers.append(profile);
    }
    if (peers.count() == 0)
        return;
    // m_chosen was reset above, so the first peer becomes the chosen one.
    if (m_chosen < 0)
        choosePeer(0);
    // choosePeer has already tried to link; this only tries again when that attempt failed.
    if (!m_linked)
        m_linked = m_lan.connectProfile(chosenProfile());
    Q_EMIT sendButtonsEnabled(true);
}

void PeerLink::choosePeer(int row)
{
    // Rows out of range are ignored and the previous choice stays.
    if (row < 0 || row >= peers.count())
        return;
    m_chosen = row;
    Q_EMIT chosenChanged(m_chosen);
    const tethering::RemoteProfile profile = peers.profile(row);
    if (m_linked)
        m_lan.disconnectProfile(profile);
    // The user name is whatever follows the prefix in the profile text.
    m_state.remoteUser = profile.profileText.mid(kProfilePrefix.size());
    m_linked = m_lan.connectProfile(profile);
}

tethering::RemoteProfile PeerLink::chosenProfile() const
{
    // With no valid choice, a default-constructed profile is returned.
    return hasChosen() ? peers.profile(m_chosen) : tethering::RemoteProfile();
}

void PeerLink::linkIfNeeded()
{
    if (!m_linked && hasChosen())
        m_linked = m_lan.connectProfile(chosenProfile());
}

void PeerLink::disconnectChosen()
{
    if (hasChosen())
        m_lan.disconnectProfile(chosenProfile());
    // Cleared even when nothing is chosen, so the next linkIfNeeded connects again.
    m_linked = false;
}

void PeerLink::dialRemembered()
{
    // The file is read again each time, so an address just added is dialed too.
    const QStringList addresses = PeerAddresses::load(m_state.rootPath);
    if (!addresses.isEmpty())
        m_dialer->dial(addresses);
}

QString PeerLink::addPeerAddress(const QString &text)
{
    QString why;
    const QString entry = PeerAddresses::normalize(text, &why);
    if (entry.isEmpty())
        return why;
    // add fails both when 64 addresses are already kept and when the file cannot be written; this
    // one message covers both.
    if (!PeerAddresses::add(m_state.rootPath, entry))
        return QStringLiteral("The address could not be kept in Tovalen.ini (at most 64 addresses).");
    dialRemembered();
    return {};
}
