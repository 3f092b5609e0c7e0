/*
 * Keeps the manager's settings and live state, and answers its links as their LinkHost: the local
 * identity and hello, passwords, proof and hello checks, local profiles, and the checking and
 * delivery of incoming streams. A LinkServer hands each accepted descriptor to accept(), Discovery
 * and DiscoveryRound find other managers, and dials to wanted managers go through m_dialQueue,
 * paced by m_dialTimer and held back per manager in m_dialBackoff. Admission and HandshakeBudget
 * limit strangers before and during pairing, and PinKeeper keeps the pinned certificates.
 * TetheringAppProfile, a friend of the manager, reaches this state through d.
 */
#pragma once

// Internal to the tethering library: shared by the manager and the profile.

#include "lan/tethering/Admission.h"
#include "lan/tethering/Discovery.h"
#include "lan/tethering/DiscoveryRound.h"
#include "lan/tethering/HandshakeBudget.h"
#include "lan/tethering/Identity.h"
#include "lan/tethering/Link.h"
#include "lan/tethering/Logging.h"
#include "lan/tethering/PinKeeper.h"
#include "lan/tethering/TetheringManager.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <functional>

namespace tethering {

// Hands each accepted descriptor straight to onIncoming instead of letting QTcpServer wrap it in a
// QTcpSocket and queue it. onIncoming is called without a check, so it has to be set before the
// server listens.
class LinkServer : public QTcpServer
{
public:
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr fd) override { onIncoming(fd); }
};

class TetheringManager::Private : public LinkHost
{
public:
    explicit Private(TetheringManager *q)
        : q(q)
    { }

    // LinkHost
    const Identity &identity() const override { return m_identity; }
    wire::Hello localHello() const override;
    QString passwordFor(const QString &managerId) override;
    bool mayCheckProof(Link *link, QString *why) override;
    bool acceptHello(Link *link, QString *reason) override;
    QList<wire::LocalProfileRecord> localProfiles() const override;
    QString checkIncoming(Link *link, const wire::StreamBegin &begin) override;
    QString stagingFolder() override;
    void deliver(Link *link, const QString &toProfile, const RemoteResource &resource) override;

    void sweepStaging();
    bool ensureIdentity();
    bool enable();
    void disable();
    void accept(qintptr fd);
    Link *addLink(Link::Role role, TlsStream *socket);
    void onPaired(Link *link);
    void onClosed(Link *link, Link::End end, const QString &reason);
    void countFailedGuess(Link *link);
    void queueDial(const QString &managerId);
    void dialNext();
    bool linked(const QString &managerId) const;
    void pairingFailedOut(Link *link);
    bool pairingSuspended() const { return m_admission.suspended(); }
    Link *pairedLink(const QString &managerId) const;
    void profilesChanged();
    TetheringAppProfile *localProfile(const QString &id) const;
    QList<TetheringAppProfile *> profiles() const;

    TetheringManager *q;
    QString m_text;
    QString m_adapters = kDefaultAdapter;
    QString m_password;
    bool m_enabled = false;
    QString m_identityFolder;
    QString m_incomingFolder;
    quint16 m_discoveryPort = TetheringManager::kDefaultDiscoveryPort;
    quint16 m_linkPort = 0;
    QHostAddress m_listenAddress = QHostAddress::Any;
    bool m_includeLoopback = false;
    QStringList m_interfaces;
    int m_windowMs = 50;
    int m_initiatorDeadlineMs = 10000;
    Link::Settings m_linkSettings;
    QString m_lastError;

    Identity m_identity;
    bool m_identityLoaded = false;
    // Initialised from m_identity and q, which are both declared above it and so are ready when
    // the keeper is built; declaring this member earlier would hand it an identity that is not
    // constructed yet.
    PinKeeper m_pins { m_identity, q };
    QString m_instanceId;
    LinkServer *m_server = nullptr;
    Discovery *m_discovery = nullptr;
    QList<Link *> m_links;
    // QPointer, so a profile destroyed elsewhere reads as null here instead of as a dangling
    // pointer.
    QList<QPointer<TetheringAppProfile>> m_profiles;

    DiscoveryRound m_round;

    struct Strikes
    {
        int count = 0;
        QDeadlineTimer until;
    };
    // Managers the application asked to pair with; failed dials are retried after a growing, jittered pause.
    QHash<QString, RemoteManager> m_wanted;
    // Keyed by manager identifier, like m_wanted.
    QHash<QString, Strikes> m_dialBackoff;
    QStringList m_dialQueue;
    QTimer m_dialTimer; // spreads the dials of a round
    // Unpaired connections, the hello deadline and the budgets of failed guesses.
    Admission m_admission;
    // Handshakes per source and second, and the log of refusals for it.
    HandshakeBudget m_handshakeBudget;
    LogLimiter m_refusalLog;
    double m_diskReserveShare = 0.05;
    qint64 m_diskReserveMinimum = 16 * 1024 * 1024;
    // Maps each id taken from m_nextSendId to a profile; the QPointer reads as null once that
    // profile is destroyed.
    QHash<quint64, QPointer<TetheringAppProfile>> m_sendOwners;
    quint64 m_nextSendId = 1;
};

} // namespace tethering
