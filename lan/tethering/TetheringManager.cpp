/*
 * Runs a tethering manager: enable() loads the identity, listens for links and starts discovery,
 * while disable() stops discovery, the server and every link. Incoming sockets pass admission and
 * a per-source handshake budget and become Responder links; pairManager() records a wanted manager
 * and queues a dial, and dialNext() turns queued ids into Initiator links one per timer tick. Each
 * Link's signals come back here: acceptHello settles duplicate links, onPaired pins the peer,
 * onClosed schedules retries and tells the application, and send and receive events go to the
 * owning TetheringAppProfile through m_sendOwners or the profile identifier. m_links, m_wanted,
 * m_dialQueue and m_dialBackoff are shared by all of these, and dialling only happens while
 * enabled.
 */
#include "lan/tethering/TetheringManager.h"
#include "lan/tethering/TetheringManager_p.h"

#include "lan/tethering/Discovery.h"
#include "lan/tethering/Identity.h"
#include "lan/tethering/Link.h"
#include "lan/tethering/Logging.h"
#include "lan/tethering/TetheringAppProfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>

#include <functional>

#include <unistd.h>

namespace tethering {

namespace {

// Caps a retry's base delay at half this value (30 s), and is the pause set on a manager once
// retries are given up.
constexpr int kMaxBackoffMs = 60000;
// Caps the share-based reserve at 10 GiB; the minimum set by setDiskReserve is applied afterwards
// and can still exceed it.
constexpr qint64 kMaxReserveBytes = 10LL * 1024 * 1024 * 1024;
// Dials of a round go out this far apart (plus up to as much again at random); a failed one is retried
// after 0.5, 1, 2 ... 30 s (plus up to half as much at random), at most this many times.
constexpr int kDialSpacingMs = 10;
// Base delay of the first retry, doubled with each further strike.
constexpr int kFirstRetryMs = 500;
// Retries stop when the strike count goes above this, so the ninth failure in a row ends them.
constexpr int kMaxDialRetries = 8;
// Limits m_wanted; when it is full, a new id evicts the entry at its begin().
constexpr int kMaxWanted = 256;
// The larger identifier waits this long plus up to half as much again before dialling a peer it is
// still discovering.
constexpr int kDeferredDialMs = 3000;
// Created under the incoming folder; the destructor removes it only if it is empty.
constexpr auto kStagingName = ".tethering-staging";
const QString kNotEnabled = QStringLiteral("manager is not enabled");
const QString kPairingSuspended = QStringLiteral("pairing is suspended after too many failed attempts");

} // namespace

// Built from the identity and from the instance id chosen at each enable; the link port is 0 while
// no server exists.
wire::Hello TetheringManager::Private::localHello() const
{
    wire::Hello h;
    h.managerId = m_identity.managerId();
    h.instanceId = m_instanceId;
    h.name = QSysInfo::machineHostName();
    h.text = m_text;
    h.adapters = m_adapters;
    h.linkPort = m_server ? m_server->serverPort() : 0;
    return h;
}

// A handler that writes into answer while the signal is emitted sets the password for this
// manager; an answer left null falls back to the manager-wide password, while an empty but
// non-null one is used as given.
QString TetheringManager::Private::passwordFor(const QString &managerId)
{
    QString answer;
    Q_EMIT q->passwordRequested(managerId, &answer);
    return answer.isNull() ? m_password : answer;
}

bool TetheringManager::Private::mayCheckProof(Link *link, QString *why)
{
    return m_admission.mayCheckProof(link, m_identity, why);
}

// Admission returns a non-empty message only when the failures suspend pairing, and that message
// goes to the application.
void TetheringManager::Private::countFailedGuess(Link *link)
{
    const QString message = m_admission.countFailedGuess(link);
    if (!message.isEmpty())
        Q_EMIT q->pairingSuspended(message);
}

// Returns false to refuse the new link; an empty reason makes the refusal quiet. A link it keeps
// may be marked with replaces, and the old link is closed only once the new one pairs.
bool TetheringManager::Private::acceptHello(Link *link, QString *reason)
{
    const QString id = link->peerId();
    if (id == m_identity.managerId()) {
        *reason = QStringLiteral("peer claims our own identifier");
        return false;
    }
    // Admission decides whether this peer may be pinned, and the callback lets it ask the pin
    // store whether a new pairing is allowed.
    if (!m_admission.mayPin(link, m_identity, [this](QString *why) { return m_pins.mayPairNew(why); }, reason))
        return false;
    const QList<Link *> links = m_links; // closing a duplicate below removes it from m_links
    for (Link *other : links) {
        if (other == link || other->state() == Link::State::Closed || other->peerId() != id)
            continue;
        // An incoming link whose hello has not arrived yet neither blocks this one nor is replaced
        // by it.
        if (other->role() == Link::Role::Responder && !other->helloSeen())
            continue;
        if (other->isPaired() && other->peerInstance() != link->peerInstance()) {
            // The peer restarted and its old link has not been noticed as gone yet.
            link->replaces = other;
            continue;
        }
        // Same role on both links means the peer dialled twice or was dialled twice; the newer
        // link takes over when it pairs.
        if (other->role() == link->role()) {
            link->replaces = other;
            continue;
        }
        // Both sides dialled each other at once: both keep the link opened by the smaller identifier.
        const bool weAreSmaller = m_identity.managerId() < id;
        const bool linkIsOurs = link->role() == Link::Role::Initiator;
        if (weAreSmaller != linkIsOurs) {
            *reason = QString(); // quiet refusal
            return false;
        }
        // Closed as Refused, so onClosed neither logs it nor emits anything.
        other->close(Link::End::Refused, wire::kGoodbyeDuplicate, QStringLiteral("duplicate link"));
    }
    return true;
}

// Only enabled profiles that belong to this manager are advertised, each with fixed type, version
// and adapter fields.
QList<wire::LocalProfileRecord> TetheringManager::Private::localProfiles() const
{
    QList<wire::LocalProfileRecord> out;
    for (TetheringAppProfile *p : profiles()) {
        if (!p->isEnabled())
            continue;
        out.append({ p->identifier(), p->text(), p->group(), QStringLiteral("Mirror"), 1, kDefaultAdapter });
    }
    return out;
}

// Returns an empty string to take the stream, otherwise the first refusal met, checking in this
// order: target profile, sender known on this link, application filter, disk space. Because the
// filter runs before the disk check, it sees every stream addressed to an existing sender.
QString TetheringManager::Private::checkIncoming(Link *link, const wire::StreamBegin &begin)
{
    TetheringAppProfile *to = localProfile(begin.toProfile);
    if (!to || !to->isEnabled())
        return QStringLiteral("no such profile here");
    // The sender must be among the profiles this link advertised; the last match wins, and an
    // empty identifier means none matched.
    RemoteProfile from;
    for (const RemoteProfile &p : link->profiles())
        if (p.profileIdentifier == begin.fromProfile)
            from = p;
    if (from.profileIdentifier.isEmpty())
        return QStringLiteral("unknown sending profile");
    if (to->m_filter) {
        const QString refusal = to->m_filter(from, begin.description, begin.size);
        if (!refusal.isEmpty())
            return refusal;
    }
    // A share of the disk stays free whatever arrives, so that a peer never fills it for everything else.
    // Streams still arriving will write the rest of what they announced: that space is spoken for.
    const QStorageInfo storage(m_incomingFolder);
    // If the folder's storage cannot be read, the disk check is skipped and the stream is taken.
    if (storage.isValid()) {
        qint64 promised = 0;
        for (const Link *other : std::as_const(m_links))
            if (other != link)
                promised += other->incomingBytesLeft();
        // Example: 50 GB available, other links still owe 5 GB and the stream is 2 GB, which
        // leaves 43 GB. With a 500 GB disk and a share of 0.05 the reserve is min(10 GiB, 25 GB) =
        // 10 GiB, raised to the minimum if that is larger, so the stream is taken. This link's own
        // outstanding bytes are left out of promised.
        const qint64 free = storage.bytesAvailable() - promised - begin.size;
        const qint64 reserve = qMax(m_diskReserveMinimum,
            qMin(kMaxReserveBytes, qint64(double(storage.bytesTotal()) * m_diskReserveShare)));
        // The callback is only asked about streams small enough to qualify; an exempt stream needs
        // only kMaxReserveExemptBytes free after it, instead of the full reserve.
        const bool exempt = begin.size <= kMaxReserveExemptBytes && to->m_reserveExemption
            && to->m_reserveExemption(begin.description, begin.size);
        if (free < (exempt ? kMaxReserveExemptBytes : reserve))
            return Link::noDiskSpaceText();
    }
    return {};
}

void TetheringManager::Private::deliver(Link *link, const QString &toProfile, const RemoteResource &resource)
{
    Q_UNUSED(link)
    // Never from inside the link's frame loop: a handler may run a nested event loop or drop the link.
    // Should the profile go first, the resource is dropped unopened and its receipt refuses the stream.
    const QPointer<TetheringAppProfile> to = localProfile(toProfile);
    // An identifier with no enabled or disabled profile of this manager emits nothing.
    if (!to)
        return;
    QMetaObject::invokeMethod(
        to.data(), [to, resource] { Q_EMIT to->resourceReceived(resource); }, Qt::QueuedConnection);
}

// Returns an empty string when no usable folder exists. The path is refused if it is a symlink or
// not a directory, and an existing folder must belong to the effective user. info was read before
// mkpath, so a folder created here skips the owner check.
QString TetheringManager::Private::stagingFolder()
{
    if (m_incomingFolder.isEmpty())
        return {};
    // A private folder beside the received files: keeping content is then a rename, nobody else can read it
    // meanwhile, and leftovers of a run that ended early are found again.
    const QString folder = QDir(m_incomingFolder).filePath(QLatin1String(kStagingName));
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        qCWarning(lcLan).noquote() << folder
                                   << "is not a folder of ours; nothing is received until it is removed";
        return {};
    }
    if (!info.exists() && !QDir().mkpath(folder))
        return {};
    if (info.exists() && info.ownerId() != ::geteuid())
        return {};
    // Owner-only access is set again on every call, whatever an earlier run left.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// Runs at enable, before any link exists, so every matching file belongs to an earlier run.
void TetheringManager::Private::sweepStaging()
{
    const QString folder = stagingFolder();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QStringList left
        = dir.entryList({ QStringLiteral(".tethering-*.part") }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : left)
        dir.remove(name);
    if (!left.isEmpty())
        qCInfo(lcLan) << "removed" << left.size() << "partly received files of an earlier run";
}

// Guarded pointers that are already gone, and profiles now attached to another manager, are left
// out.
QList<TetheringAppProfile *> TetheringManager::Private::profiles() const
{
    QList<TetheringAppProfile *> out;
    for (const auto &p : m_profiles)
        if (p && p->manager() == q)
            out << p.data();
    return out;
}

TetheringAppProfile *TetheringManager::Private::localProfile(const QString &id) const
{
    for (TetheringAppProfile *p : profiles())
        if (p->identifier() == id)
            return p;
    return nullptr;
}

// Returns the first paired link; during a replacement two paired links to the same id can exist.
Link *TetheringManager::Private::pairedLink(const QString &managerId) const
{
    for (Link *l : m_links)
        if (l->isPaired() && l->peerId() == managerId)
            return l;
    return nullptr;
}

void TetheringManager::Private::profilesChanged()
{
    for (Link *l : std::as_const(m_links))
        l->sendProfiles();
}

// Loads once and caches the result. A failure leaves the identity unloaded, so the next call tries
// again, and stores the error in lastError. The default folder is used only when none was set.
bool TetheringManager::Private::ensureIdentity()
{
    if (m_identityLoaded)
        return true;
    if (m_identityFolder.isEmpty())
        m_identityFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/tethering");
    QString error;
    if (!m_identity.load(m_identityFolder, &error)) {
        m_lastError = error;
        qCWarning(lcLan).noquote() << "no identity:" << error;
        return false;
    }
    m_identityLoaded = true;
    m_admission.setKnownAddresses(m_identity.lastAddresses());
    return true;
}

// Steps run in order, each needing the one before: identity, incoming folder and sweep, instance
// id, server, discovery. If listening fails, the server is deleted and the manager stays disabled.
bool TetheringManager::Private::enable()
{
    if (m_enabled)
        return true;
    if (!ensureIdentity())
        return false;
    QDir().mkpath(m_incomingFolder);
    sweepStaging();
    // A new id on every enable lets peers tell a restart from an old link (see acceptHello's
    // peerInstance check).
    m_instanceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_server = new LinkServer;
    m_server->setParent(q);
    m_server->onIncoming = [this](qintptr fd) { accept(fd); };
    if (!m_server->listen(m_listenAddress, m_linkPort)) {
        m_lastError = QStringLiteral("cannot listen for links: %1").arg(m_server->errorString());
        qCWarning(lcLan).noquote() << m_lastError;
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_discovery = new Discovery(q);
    m_discovery->setPort(m_discoveryPort);
    m_discovery->setIncludeLoopback(m_includeLoopback);
    m_discovery->setInterfaces(m_interfaces);
    // Discovery announces the server's port rather than m_linkPort.
    m_discovery->setLocal(
        { m_identity.managerId(), QSysInfo::machineHostName(), m_text, m_adapters, m_server->serverPort() });
    // Lets discovery tell which ids already have a paired link.
    m_discovery->setPairedCheck([this](const QString &id) { return pairedLink(id) != nullptr; });
    // Found managers are collected into the round, which reports them through managersDiscovered
    // (connected in the constructor).
    QObject::connect(
        m_discovery, &Discovery::managerFound, q, [this](const RemoteManager &m) { m_round.add(m); });
    QString error;
    if (!m_discovery->start(&error)) {
        // Links still work (pairing by address); only discovery is lost.
        m_lastError = error;
        qCWarning(lcLan).noquote() << error;
    }
    m_enabled = true;
    qCInfo(lcLan).noquote() << "manager" << m_identity.managerId() << "enabled; links on port"
                            << m_server->serverPort();
    return true;
}

// The flag drops first so that retry timers and dialNext, which check m_enabled, do nothing
// afterwards. Links are closed from a copy because onClosed removes them from m_links.
void TetheringManager::Private::disable()
{
    if (!m_enabled)
        return;
    m_enabled = false;
    m_round.stop();
    m_dialQueue.clear();
    m_dialTimer.stop();
    m_wanted.clear();
    m_dialBackoff.clear();
    const QList<Link *> links = m_links;
    for (Link *l : links)
        l->close(Link::End::Local, wire::kGoodbyeShutdown, QStringLiteral("manager disabled"));
    // Either may be up the stack (a peer found, a link accepted): both go quiet and free their ports now,
    // and are freed from the event loop.
    m_discovery->stop();
    // Stops any managerFound that is already queued from reaching the round after the pointer is
    // cleared.
    QObject::disconnect(m_discovery, nullptr, q, nullptr);
    m_discovery->deleteLater();
    m_discovery = nullptr;
    m_server->close();
    m_server->deleteLater();
    m_server = nullptr;
}

// Checks run from cheapest to dearest: enabled and admission, then the per-source handshake
// budget, and only then TLS. Each refusal aborts the socket and frees it later.
void TetheringManager::Private::accept(qintptr fd)
{
    auto *socket = new TlsStream;
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        return;
    }
    const auto refuse = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    if (!m_enabled || !m_admission.mayConnect(socket->peerAddress(), m_links))
        return refuse();
    // Before any TLS work: a stranger must not choose how much CPU we spend on it.
    const QString source = Admission::sourceOf(socket->peerAddress());
    if (!m_handshakeBudget.take(source)) {
        int skipped = 0;
        // Refusal messages are rate-limited, and the next logged message reports how many were
        // skipped.
        if (m_refusalLog.allow(&skipped))
            qCInfo(lcLan).noquote() << "refusing" << source << ": too many handshakes lately"
                                    << LogLimiter::leftOut(skipped);
        return refuse();
    }
    Link *link = addLink(Link::Role::Responder, socket);
    link->startServer();
    // Admission closes the link if its hello does not come within the handshake deadline.
    m_admission.watchHello(link, m_linkSettings.handshakeDeadlineMs);
}

// Initiator links get at least m_initiatorDeadlineMs to finish their handshake. The link is
// parented to the manager, and every one of its signals is handled here.
Link *TetheringManager::Private::addLink(Link::Role role, TlsStream *socket)
{
    Link::Settings settings = m_linkSettings;
    if (role == Link::Role::Initiator)
        settings.handshakeDeadlineMs = qMax(settings.handshakeDeadlineMs, m_initiatorDeadlineMs);
    auto *link = new Link(role, socket, this, settings, q);
    m_links.append(link);
    QObject::connect(link, &Link::paired, q, [this](Link *l) { onPaired(l); });
    QObject::connect(link, &Link::profilesChanged, q,
        [this](Link *) { Q_EMIT q->profilesDiscovered(q->remoteProfiles()); });
    QObject::connect(link, &Link::closed, q,
        [this](Link *l, Link::End end, const QString &reason) { onClosed(l, end, reason); });
    QObject::connect(link, &Link::guessFailed, q, [this](Link *l) { countFailedGuess(l); });
    QObject::connect(link, &Link::authenticationFailed, q,
        [this](Link *l, const QString &reason) { m_admission.authenticationFailed(l, reason); });
    QObject::connect(link, &Link::sendProgress, q, [this](quint64 id, qint64 sent, qint64 total) {
        // Progress on an id with no owner, including one already finished, is dropped.
        if (TetheringAppProfile *p = m_sendOwners.value(id))
            Q_EMIT p->sendProgress(id, sent, total);
    });
    QObject::connect(link, &Link::receiveProgress, q,
        [this](Link *l, const QString &toProfile, const QString &fromProfile, const QString &description,
            qint64 received, qint64 total) {
            TetheringAppProfile *to = localProfile(toProfile);
            if (!to)
                return;
            for (const RemoteProfile &from : l->profiles())
                if (from.profileIdentifier == fromProfile)
                    Q_EMIT to->receiveProgress(from, description, received, total);
        });
    QObject::connect(link, &Link::receiveAbandoned, q,
        [this](Link *l, const QString &toProfile, const QString &fromProfile, const QString &description,
            const QString &reason) {
            TetheringAppProfile *to = localProfile(toProfile);
            if (!to)
                return;
            // Said even when the peer's profiles are gone with its link: the stream came from that manager.
            RemoteProfile from;
            from.managerIdentifier = l->peerId();
            from.profileIdentifier = fromProfile;
            for (const RemoteProfile &p : l->profiles())
                if (p.profileIdentifier == fromProfile)
                    from = p;
            Q_EMIT to->receiveAbandoned(from, description, reason);
        });
    QObject::connect(link, &Link::sendFinished, q, [this](quint64 id, bool ok, const QString &error) {
        // take() removes the owner, so each send id finishes at most once.
        if (TetheringAppProfile *p = m_sendOwners.take(id))
            Q_EMIT p->sendFinished(id, ok, error);
    });
    return link;
}

// A pin that cannot be stored ends the link as Failed with an unpair goodbye. On success, retries
// and the wanted entry for the peer are dropped, and a link this one replaces is closed as Local,
// which onClosed neither logs nor reports.
void TetheringManager::Private::onPaired(Link *link)
{
    if (!m_pins.paired(link->peerId(), link->peerFingerprint(), link->peerManager().managerName,
            link->peerAddress().toString())) {
        link->close(Link::End::Failed, wire::kGoodbyeUnpair, QStringLiteral("cannot pin its certificate"));
        return;
    }
    m_admission.setKnownAddresses(m_identity.lastAddresses());
    m_admission.paired(link);
    m_dialBackoff.remove(link->peerId());
    m_wanted.remove(link->peerId());
    qCInfo(lcLan).noquote() << "paired with" << link->peerId() << "at" << link->peerAddress().toString();
    if (Link *old = link->replaces.data()) {
        link->replaces = nullptr;
        old->close(Link::End::Local, {}, QStringLiteral("replaced by a newer link"));
    }
}

// Any link that is not closed counts, paired or not, and so does a queued dial; dialling skips ids
// for which this is true.
bool TetheringManager::Private::linked(const QString &managerId) const
{
    for (Link *l : m_links)
        if (l->state() != Link::State::Closed && l->peerId() == managerId)
            return true;
    return m_dialQueue.contains(managerId);
}

// A zero-delay start runs dialNext from the event loop, never inside the caller.
void TetheringManager::Private::queueDial(const QString &managerId)
{
    if (m_dialQueue.contains(managerId))
        return;
    m_dialQueue.append(managerId);
    if (!m_dialTimer.isActive())
        m_dialTimer.start(0);
}

// Opens at most one link per tick, skipping ids that are no longer wanted or already linked. The
// host is whatever comes before the last colon, with IPv6 brackets removed: "[fe80::1]:4000" gives
// host "fe80::1" and port 4000.
void TetheringManager::Private::dialNext()
{
    if (!m_enabled) {
        m_dialQueue.clear();
        return;
    }
    while (!m_dialQueue.isEmpty()) {
        const QString id = m_dialQueue.takeFirst();
        const auto it = m_wanted.constFind(id);
        if (it == m_wanted.cend() || linked(id))
            continue;
        const QString &cs = it->connectionString;
        const int colon = cs.lastIndexOf(QLatin1Char(':'));
        QString host = cs.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        Link *link = addLink(Link::Role::Initiator, new TlsStream);
        link->connectTo(host, quint16(cs.mid(colon + 1).toUInt()), id);
        break;
    }
    // Copies that start together would otherwise all dial all at the same instant.
    if (!m_dialQueue.isEmpty())
        m_dialTimer.start(kDialSpacingMs + int(QRandomGenerator::global()->bounded(kDialSpacingMs)));
}

// Only managers still in m_wanted get a strike.
void TetheringManager::Private::pairingFailedOut(Link *link)
{
    const QString id = link->peerId();
    if (!m_wanted.contains(id))
        return;
    Strikes &b = m_dialBackoff[id];
    ++b.count;
    if (link->guessSpent() || b.count > kMaxDialRetries) {
        // A wrong password is not tried again on its own (each try spends a guess); nor is a manager that
        // keeps failing. The application asking again dials it once the pause is over.
        m_wanted.remove(id);
        // pairManager will not dial this id until the deadline expires.
        b.until = QDeadlineTimer(kMaxBackoffMs);
        return;
    }
    // Example: the third strike gives 500 << 2 = 2000 ms plus up to 1000 ms; the seventh gives
    // 32000, capped to 30000. Limiting the shift to 10 keeps it from overflowing.
    const int base = qMin(kMaxBackoffMs / 2, kFirstRetryMs << qMin(b.count - 1, 10));
    const int delay = base + int(QRandomGenerator::global()->bounded(base / 2 + 1));
    b.until = QDeadlineTimer(delay);
    // Conditions are checked again when the timer fires, since the manager may have paired, been
    // disabled or been dropped meanwhile.
    QTimer::singleShot(delay, q, [this, id] {
        if (m_enabled && m_wanted.contains(id) && !linked(id))
            queueDial(id);
    });
}

// Deleted later because the link may still be on the stack emitting closed. When another paired
// link to the same peer remains, as after a replacement, profile connections are kept and none of
// the signals below fire.
void TetheringManager::Private::onClosed(Link *link, Link::End end, const QString &reason)
{
    m_links.removeOne(link);
    m_admission.closed(link);
    link->deleteLater();
    const QString id = link->peerId();
    const bool stillPaired = pairedLink(id) != nullptr;
    if (!stillPaired) {
        for (TetheringAppProfile *p : profiles()) {
            // Drops every connection that local profiles hold to a profile of this peer.
            for (auto it = p->m_connected.begin(); it != p->m_connected.end();)
                it = it.value() == id ? p->m_connected.erase(it) : std::next(it);
        }
    }
    // Refused and Local ends are not logged; a peer that never said who it is is named by its
    // source address.
    if (end != Link::End::Refused && end != Link::End::Local)
        qCInfo(lcLan).noquote() << "link with"
                                << (id.isEmpty() ? Admission::sourceOf(link->peerAddress()) : id)
                                << "ended:" << reason;
    // Retries only our own dials that never paired and ended as Failed or Lost.
    if (link->role() == Link::Role::Initiator && !link->wasPaired() && !stillPaired
        && (end == Link::End::Failed || end == Link::End::Lost))
        pairingFailedOut(link);
    switch (end) {
    case Link::End::Shutdown:
    case Link::End::Lost:
        if (link->wasPaired() && !stillPaired)
            Q_EMIT q->remoteManagerShutdown(id);
        break;
    case Link::End::Unpaired:
        if (link->wasPaired() && !stillPaired)
            Q_EMIT q->profilesDiscovered(q->remoteProfiles());
        break;
    case Link::End::Failed:
        if (!id.isEmpty() && !stillPaired)
            Q_EMIT q->pairingFailed(id, reason);
        // Emitted alongside pairingFailed when the link found the passwords differ.
        if (!id.isEmpty() && !stillPaired && link->passwordMismatched())
            Q_EMIT q->passwordMismatch(id, link->peerAddress().toString());
        break;
    case Link::End::Refused:
    case Link::End::Local:
        break;
    }
}

// --- TetheringManager ---

TetheringManager::TetheringManager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // The temporary folder is the default for received files. The metatypes are registered so
    // these types can travel through queued signals.
    d->m_incomingFolder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    qRegisterMetaType<RemoteManager>();
    qRegisterMetaType<RemoteProfile>();
    qRegisterMetaType<RemoteResource>();
    qRegisterMetaType<QList<RemoteManager>>();
    qRegisterMetaType<QList<RemoteProfile>>();
    d->m_dialTimer.setSingleShot(true);
    connect(&d->m_dialTimer, &QTimer::timeout, this, [this] { d->dialNext(); });
    connect(&d->m_round, &DiscoveryRound::reported, this, &TetheringManager::managersDiscovered);
}

TetheringManager::~TetheringManager()
{
    // Say goodbye on every link so that peers notice at once, without waiting for the event loop.
    const QList<Link *> links = d->m_links;
    // m_links is emptied first, so it no longer lists these links while they are closed and
    // deleted here.
    d->m_links.clear();
    for (Link *l : links) {
        l->closeNow(wire::kGoodbyeShutdown);
        delete l;
    }
    delete d->m_discovery;
    d->m_discovery = nullptr;
    // The staging folder goes with the run once nothing is left in it; a file still in it is swept at the
    // next start.
    if (!d->m_incomingFolder.isEmpty())
        QDir(d->m_incomingFolder).rmdir(QLatin1String(kStagingName));
}

QString TetheringManager::text() const
{
    return d->m_text;
}
void TetheringManager::setText(const QString &text)
{
    d->m_text = text;
}
QString TetheringManager::allowedAdapters() const
{
    return d->m_adapters;
}
void TetheringManager::setAllowedAdapters(const QString &adapters)
{
    d->m_adapters = adapters;
}
bool TetheringManager::isEnabled() const
{
    return d->m_enabled;
}
QString TetheringManager::password() const
{
    return d->m_password;
}
void TetheringManager::setPassword(const QString &password)
{
    d->m_password = password;
}
QString TetheringManager::identityFolder() const
{
    return d->m_identityFolder;
}
QString TetheringManager::incomingFolder() const
{
    return d->m_incomingFolder;
}
void TetheringManager::setDiscoveryPort(quint16 port)
{
    d->m_discoveryPort = port;
}
quint16 TetheringManager::discoveryPort() const
{
    return d->m_discoveryPort;
}
void TetheringManager::setLinkPort(quint16 port)
{
    d->m_linkPort = port;
}
quint16 TetheringManager::linkPort() const
{
    // While enabled, returns the server's port; otherwise the configured one.
    return d->m_server ? d->m_server->serverPort() : d->m_linkPort;
}
void TetheringManager::setListenAddress(const QHostAddress &address)
{
    d->m_listenAddress = address;
}
void TetheringManager::setIncludeLoopback(bool on)
{
    d->m_includeLoopback = on;
}
void TetheringManager::setDiscoveryInterfaces(const QStringList &names)
{
    d->m_interfaces = names;
}
void TetheringManager::setDiscoveryWindow(int ms)
{
    d->m_windowMs = ms;
}
void TetheringManager::setHandshakeDeadline(int ms)
{
    d->m_linkSettings.handshakeDeadlineMs = ms;
}
QString TetheringManager::lastError() const
{
    return d->m_lastError;
}

void TetheringManager::setKeepAlive(int intervalMs, int timeoutMs)
{
    d->m_linkSettings.keepAliveIntervalMs = intervalMs;
    d->m_linkSettings.keepAliveTimeoutMs = timeoutMs;
}

void TetheringManager::setSendBacklog(qint64 cap, int deadlineMs)
{
    d->m_linkSettings.sendCap = cap;
    d->m_linkSettings.sendStallMs = deadlineMs;
}

// The result of enable is dropped; a failure is left in lastError.
void TetheringManager::setEnabled(bool enabled)
{
    if (enabled)
        d->enable();
    else
        d->disable();
}

QString TetheringManager::identifier() const
{
    // Loads the identity when needed, and returns an empty string if it cannot be loaded.
    return d->ensureIdentity() ? d->m_identity.managerId() : QString();
}

void TetheringManager::setIdentityFolder(const QString &dir)
{
    if (dir == d->m_identityFolder)
        return;
    d->m_identityFolder = dir;
    // The identity is read from the new folder at the next ensureIdentity call.
    d->m_identityLoaded = false;
}

void TetheringManager::setIncomingFolder(const QString &dir)
{
    d->m_incomingFolder = dir;
    QDir().mkpath(dir);
}

// The round starts before the enabled check, so a window runs even when the query cannot be sent.
void TetheringManager::discoverManagers(const QString &target)
{
    d->m_round.start(d->m_windowMs);
    if (!d->m_enabled || !d->m_discovery) {
        d->m_lastError = kNotEnabled;
        return;
    }
    d->m_discovery->query(target);
}

void TetheringManager::pairManager(const RemoteManager &manager)
{
    const QString id = manager.managerIdentifier;
    const auto fail = [this, id](const QString &why) {
        d->m_lastError = why;
        QTimer::singleShot(0, this, [this, id, why] { Q_EMIT pairingFailed(id, why); });
    };
    if (!d->m_enabled)
        return fail(kNotEnabled);
    if (d->pairingSuspended() && d->m_identity.knownFingerprint(id).isEmpty())
        return fail(kPairingSuspended);
    if (id.isEmpty() || id == d->m_identity.managerId() || d->linked(id))
        return; // paired or pairing already
    const int colon = manager.connectionString.lastIndexOf(QLatin1Char(':'));
    QString host = manager.connectionString.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = manager.connectionString.mid(colon + 1).toUInt(&portOk);
    if (colon <= 0 || !portOk || port == 0 || port > 65535 || QHostAddress(host).isNull())
        return fail(QStringLiteral("bad connection string '%1'").arg(manager.connectionString));
    if (d->m_wanted.size() >= kMaxWanted && !d->m_wanted.contains(id))
        d->m_wanted.erase(d->m_wanted.begin());
    d->m_wanted.insert(id, manager);
    // A manager that failed lately is dialled again by its retry, not by every discovery answer.
    const auto backoff = d->m_dialBackoff.constFind(id);
    // A manager still in its pause is left to its pending retry, or to the next call after the
    // pause ends.
    if (backoff != d->m_dialBackoff.cend() && !backoff->until.hasExpired())
        return;
    // Two copies that find each other both dial; only one link survives, and on a crowded network the wasted
    // handshakes are what makes pairings miss their deadlines. The larger identifier waits and dials only if
    // the other has not.
    if (d->m_discovery && d->m_discovery->isDiscovering(id) && d->m_identity.managerId() > id) {
        // Example: 3000 ms plus 0 to 1499 ms. The backoff entry keeps repeated discovery answers
        // from dialling during the wait.
        const int delay = kDeferredDialMs + int(QRandomGenerator::global()->bounded(kDeferredDialMs / 2));
        d->m_dialBackoff[id].until = QDeadlineTimer(delay);
        QTimer::singleShot(delay, this, [this, id] {
            if (d->m_enabled && d->m_wanted.contains(id) && !d->linked(id))
                d->queueDial(id);
        });
        return;
    }
    d->queueDial(id);
}

// Closes every link to that manager, whether paired or not, as Local, which onClosed neither logs
// nor reports.
void TetheringManager::unpairManager(const RemoteManager &manager)
{
    const QList<Link *> links = d->m_links;
    for (Link *l : links)
        if (l->peerId() == manager.managerIdentifier)
            l->close(Link::End::Local, wire::kGoodbyeUnpair, QStringLiteral("unpaired"));
}

// Each peer appears once, taken from its first paired link.
QList<RemoteManager> TetheringManager::pairedManagers() const
{
    QList<RemoteManager> out;
    QStringList seen;
    for (Link *l : d->m_links) {
        if (!l->isPaired() || seen.contains(l->peerId()))
            continue;
        seen << l->peerId();
        out << l->peerManager();
    }
    return out;
}

// Lists only profiles whose group matches an enabled local profile's group, with each peer read
// from its first paired link.
QList<RemoteProfile> TetheringManager::remoteProfiles() const
{
    QStringList groups;
    for (TetheringAppProfile *p : d->profiles())
        if (p->isEnabled())
            groups << p->group();
    QList<RemoteProfile> out;
    QStringList seen;
    for (Link *l : d->m_links) {
        if (!l->isPaired() || seen.contains(l->peerId()))
            continue;
        seen << l->peerId();
        for (const RemoteProfile &p : l->profiles())
            if (groups.contains(p.profileGroup))
                out << p;
    }
    return out;
}

void TetheringManager::setHandshakeRate(int handshakes, int windowMs)
{
    d->m_handshakeBudget.setLimit(handshakes, windowMs);
}

void TetheringManager::setPairingBudget(int failures, int windowMs, int suspendMs)
{
    d->m_admission.setBudget(failures, windowMs, suspendMs);
}

void TetheringManager::setAdmissionLimits(const AdmissionLimits &limits)
{
    d->m_admission.setLimits(limits);
}

void TetheringManager::setDiskReserve(double share, qint64 minimumBytes)
{
    // The share is clamped to 0..1 and a negative minimum becomes 0.
    d->m_diskReserveShare = qBound(0.0, share, 1.0);
    d->m_diskReserveMinimum = qMax<qint64>(0, minimumBytes);
}

void TetheringManager::setMaxKnownManagers(int count)
{
    d->m_identity.setMaxPins(count);
}

bool TetheringManager::resetKnownManagers()
{
    QString error;
    if (!d->ensureIdentity() || !d->m_identity.resetPins(&error)) {
        d->m_lastError = error;
        return false;
    }
    // Once the pins are reset, admission no longer treats any address as known.
    d->m_admission.setKnownAddresses({});
    return true;
}

} // namespace tethering
