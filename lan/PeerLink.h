#pragma once

#include "lan/LanLayer.h"
#include "lan/PeerListModel.h"

class AddressDialer;

struct AppState;

// Discovery, the peer list and the link to the chosen peer.
class PeerLink : public QObject
{
    Q_OBJECT
public:
    PeerLink(AppState &state, LanLayer &lan, QObject *parent = nullptr);

    PeerListModel peers; // the Chat / Share tab's peer list, and the Options window's users list

    // Restarts discovery: empties the list, unpairs everyone, looks again, also at the addresses
    // remembered in Tovalen.ini.
    void findPeers();
    // Remembers a host name or address (optionally ":port") and asks it at once. Returns what is wrong
    // with it, or empty.
    QString addPeerAddress(const QString &text);
    // Rebuilds the peer list from the paired managers' profiles and links.
    void refreshPeerList();
    // The user (or a rebuild) chose this entry.
    void choosePeer(int row);
    int chosen() const { return m_chosen; }
    bool hasChosen() const { return m_chosen >= 0 && m_chosen < peers.count(); }
    tethering::RemoteProfile chosenProfile() const;
    // Links to the chosen peer when no link is known yet.
    void linkIfNeeded();
    // Closes the link to the chosen peer; the next send links again.
    void disconnectChosen();
    bool isLinked() const { return m_linked; }

    // Pairs with each discovered manager that belongs to a copy of the program.
    void pairDiscovered(const QList<tethering::RemoteManager> &managers);

    static inline const QString kManagerText = QStringLiteral("MediaReceiverManager1");

Q_SIGNALS:
    // The three send buttons of the Chat / Share tab.
    void sendButtonsEnabled(bool enabled);
    void chosenChanged(int row);

private:
    void dialRemembered();

    AppState &m_state;
    LanLayer &m_lan;
    AddressDialer *m_dialer;
    int m_chosen = -1;
    bool m_linked = false; // a link to the chosen peer is known
};
