/*
 * Decides at each stage whether an incoming pairing connection may go on, and charges failed
 * pairings against per-source and network-wide limits. mayConnect runs at accept time against
 * strikes and unpaired slots, watchHello arms a hello timer, and mayPin and mayCheckProof gate the
 * certificate and the password proof. countFailedGuess and authenticationFailed record failures,
 * while paired and closed clear state. Every table is keyed by sourceOf, so an IPv4 address or a
 * whole IPv6 /64 counts as one source; m_refusedForRoom marks links whose refusal must not cost
 * their source a strike.
 */
#include "lan/tethering/Admission.h"

#include "lan/tethering/Identity.h"
#include "lan/tethering/Link.h"

#include <QTimer>

#include <algorithm>

namespace tethering {

namespace {

constexpr int kMaxStrikePauseMs = 60000;
// Caps a pause at four hours; with the default 15-minute m_suspendMs, pauseLength gives 15, 30,
// 60, 120, then 240 minutes, which equals this cap.
constexpr qint64 kMaxPauseMs = 4LL * 3600 * 1000;
// Records of sources are swept once there are this many.
constexpr int kSweepAt = 4096;

const QString kPairingSuspended = QStringLiteral("pairing is suspended after too many failed attempts");
const QString kSourceSuspended
    = QStringLiteral("pairing from this address is suspended after too many failed attempts");

QString moreNotLogged(int skipped)
{
    // Empty when nothing was skipped, so the log line gets no suffix.
    return skipped ? QStringLiteral("(%1 more refusals not logged)").arg(skipped) : QString();
}

QString minutesText(qint64 ms)
{
    // Rounds up to whole minutes, at least one: 61000 ms gives (61000 + 59999) / 60000 = 2, and 0
    // ms gives 1.
    const qint64 minutes = qMax<qint64>(1, (ms + 59999) / 60000);
    return QStringLiteral("%1 %2").arg(minutes).arg(
        minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
}

} // namespace

QString Admission::sourceOf(const QHostAddress &a)
{
    bool v4 = false;
    // IPv4-mapped IPv6 addresses also come back as IPv4 here, so both forms of one host share a
    // key.
    const quint32 ip = a.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip).toString();
    // One host can hold a whole /64.
    if (a.protocol() == QAbstractSocket::IPv6Protocol && !a.isLoopback()) {
        Q_IPV6ADDR bytes = a.toIPv6Address();
        // Zeroes the interface half: 2001:db8:0:0:1:2:3:4 becomes "2001:db8::/64".
        std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    // IPv6 loopback and anything that is neither IPv4 nor IPv6 keep their full address as the key.
    return a.toString();
}

void Admission::setBudget(int failures, int windowMs, int suspendMs)
{
    // At least one, so counted >= m_budget never holds with an empty list.
    m_budget = qMax(1, failures);
    m_budgetWindowMs = windowMs;
    m_suspendMs = suspendMs;
}

void Admission::setKnownAddresses(const QStringList &addresses)
{
    m_knownSources.clear();
    for (const QString &a : addresses)
        m_knownSources.insert(sourceOf(QHostAddress(a)));
}

bool Admission::mayConnect(const QHostAddress &address, const QList<Link *> &links)
{
    const QString source = sourceOf(address);
    const auto s = m_strikes.constFind(source);
    // A strike record whose timer has run out no longer refuses; the record stays until paired()
    // or a sweep removes it.
    if (s != m_strikes.cend() && !s->until.hasExpired()) {
        int skipped = 0;
        if (m_refusalLog.allow(&skipped))
            qCInfo(lcLan).noquote() << "refusing" << source << "for" << s->until.remainingTime()
                                    << "ms after failed pairings" << moreNotLogged(skipped);
        return false;
    }
    int unpaired = 0;
    int fromStrangers = 0;
    int fromSource = 0;
    // Slots are kept only for known copies that may still come: one already linked needs none.
    QSet<QString> linkedKnown;
    // First pass: known sources that already have a paired link need no reserved slot.
    for (const Link *l : links) {
        if (l->state() == Link::State::Paired) {
            const QString from = sourceOf(l->peerAddress());
            if (m_knownSources.contains(from))
                linkedKnown.insert(from);
        }
    }
    // Only incoming links still handshaking occupy unpaired slots.
    for (const Link *l : links) {
        if (l->role() != Link::Role::Responder || l->state() != Link::State::Handshaking)
            continue;
        const QString from = sourceOf(l->peerAddress());
        ++unpaired;
        fromStrangers += m_knownSources.contains(from) ? 0 : 1;
        fromSource += from == source ? 1 : 0;
    }
    const int max = m_limits.maxUnpaired;
    const int stillToCome = int(m_knownSources.size() - linkedKnown.size());
    // With max 32 and reservedForKnown 8: three known sources with one linked leave stillToCome 2,
    // so strangers get 30. With ten known and none linked the reserve caps at 8, leaving 24.
    // qBound keeps the reserve within 0..max.
    const int forStrangers = max - qBound(0, qMin(m_limits.reservedForKnown, stillToCome), max);
    const bool known = m_knownSources.contains(source);
    // Known sources skip the strangers' share but still obey the total and per-source limits.
    if (unpaired < max && fromSource < m_limits.maxUnpairedPerSource
        && (known || fromStrangers < forStrangers))
        return true;
    int skipped = 0;
    if (m_refusalLog.allow(&skipped))
        qCInfo(lcLan).noquote() << "refusing" << source << ": too many unpaired connections"
                                << moreNotLogged(skipped);
    return false;
}

void Admission::watchHello(Link *link, int handshakeDeadlineMs) const
{
    // A connection that trickles its TLS or its hello would hold a slot for the whole handshake deadline.
    const int ms = m_limits.helloDeadlineMs;
    // A hello deadline at or beyond the handshake deadline adds nothing, so no timer is armed.
    if (ms <= 0 || ms >= handshakeDeadlineMs)
        return;
    // The link is the timer's context, so the callback is dropped if the link is destroyed first.
    QTimer::singleShot(ms, link, [link, ms] {
        if (link->state() == Link::State::Handshaking && !link->helloSeen())
            link->close(Link::End::Failed, {}, QStringLiteral("no hello within %1 ms").arg(ms));
    });
}

bool Admission::mayPin(Link *link, const Identity &identity, const std::function<bool(QString *)> &mayPairNew,
    QString *reason)
{
    const QString id = link->peerId();
    const QByteArray known = identity.knownFingerprint(id);
    // An identifier already pinned must present the same fingerprint; unknown identifiers pass
    // this check.
    if (!known.isEmpty() && known != link->peerFingerprint()) {
        qCWarning(lcLan).noquote() << "manager" << id << "at" << link->peerAddress().toString()
                                   << "came back with another certificate" << link->peerFingerprint().toHex()
                                   << "(known:" << known.toHex() << "); refused";
        *reason = QStringLiteral("certificate does not match the one known for this manager");
        return false;
    }
    // mayPairNew is asked only for identifiers with no pin, and it fills in the reason.
    if (known.isEmpty() && !mayPairNew(reason)) {
        qCWarning(lcLan).noquote() << "refusing manager" << id << "at" << link->peerAddress().toString()
                                   << "-" << *reason;
        // Our table is full, the peer did nothing wrong: copies known at the same address keep pairing.
        m_refusedForRoom.insert(link);
        return false;
    }
    return true;
}

bool Admission::mayCheckProof(Link *link, const Identity &identity, QString *why) const
{
    // Managers we already know keep pairing while a budget is spent: they are pinned to their certificate,
    // so nobody else can use their identifier.
    if (!identity.knownFingerprint(link->peerId()).isEmpty())
        return true;
    // The network-wide suspension is checked before the per-source pause.
    if (suspended()) {
        *why = kPairingSuspended;
        return false;
    }
    const auto s = m_sources.constFind(sourceOf(link->peerAddress()));
    if (s != m_sources.cend() && !s->pausedUntil.hasExpired()) {
        *why = kSourceSuspended;
        return false;
    }
    return true;
}

qint64 Admission::pauseLength(int pausesBefore) const
{
    // The shift stops at 4, so the pause grows at most sixteenfold before the four-hour cap.
    return qMin<qint64>(qint64(m_suspendMs) << qMin(pausesBefore, 4), kMaxPauseMs);
}

QString Admission::countFailedGuess(Link *link)
{
    const QString source = sourceOf(link->peerAddress());
    // Records with no live failure and no running pause are dropped, only once the map reaches
    // kSweepAt.
    if (m_sources.size() >= kSweepAt) {
        for (auto it = m_sources.begin(); it != m_sources.end();) {
            const bool active = !it->pausedUntil.hasExpired()
                || std::any_of(it->failures.cbegin(), it->failures.cend(),
                    [](const QDeadlineTimer &t) { return !t.hasExpired(); });
            it = active ? std::next(it) : m_sources.erase(it);
        }
    }
    SourceGuesses &s = m_sources[source];
    // Sliding window: expired failures go first. With sourceFailures 5, the fifth live failure
    // starts a pause. A default QDeadlineTimer counts as expired, so a new record is not paused.
    // While a pause runs, failures still pile up but cannot start another.
    s.failures.removeIf([](const QDeadlineTimer &t) { return t.hasExpired(); });
    s.failures.append(QDeadlineTimer(m_budgetWindowMs));
    if (s.failures.size() >= m_limits.sourceFailures && s.pausedUntil.hasExpired()) {
        const qint64 ms = pauseLength(s.pauses++);
        s.pausedUntil = QDeadlineTimer(ms);
        s.failures.clear();
        qCWarning(lcLan).noquote() << "too many failed pairings from" << source
                                   << "- new computers from there are refused for" << minutesText(ms);
    }
    // Every guess also enters the network-wide list; a message is returned only when this guess
    // starts a suspension.
    m_failedGuesses.append({ QDeadlineTimer(m_budgetWindowMs), source });
    if (!networkBudgetSpent() || suspended())
        return {};
    // Clearing makes the next suspension need a whole new budget of failures.
    m_failedGuesses.clear();
    const qint64 ms = pauseLength(m_suspensions++);
    m_suspendedUntil = QDeadlineTimer(ms);
    const QString message
        = QStringLiteral("Too many failed pairings on the LAN: new computers are refused for %1.")
              .arg(minutesText(ms));
    qCWarning(lcLan).noquote() << message << "(last from" << link->peerAddress().toString() << ")";
    return message;
}

bool Admission::networkBudgetSpent()
{
    m_failedGuesses.removeIf([](const FailedGuess &f) { return f.until.hasExpired(); });
    // Each source counts for a few failures at most, so the budget is spent only by many sources.
    QHash<QString, int> bySource;
    int counted = 0;
    // With share 2 and budget 10, one source with 8 failures counts only 2; five sources with two
    // or more each reach 10.
    for (const FailedGuess &f : std::as_const(m_failedGuesses))
        if (++bySource[f.source] <= m_limits.sourceShareOfBudget)
            ++counted;
    return counted >= m_budget;
}

void Admission::authenticationFailed(Link *link, const QString &why)
{
    // Strikes apply only to incoming links and never to those refused for lack of room.
    if (link->role() == Link::Role::Responder && !m_refusedForRoom.contains(link))
        strike(link->peerAddress(), why);
}

void Admission::strike(const QHostAddress &address, const QString &why)
{
    if (m_strikes.size() > kSweepAt)
        m_strikes.removeIf([](const auto &it) { return it.value().until.hasExpired(); });
    const QString source = sourceOf(address);
    Strikes &s = m_strikes[source];
    ++s.count;
    const int first = qMax(0, m_limits.firstStrikePauseMs);
    // With firstStrikePauseMs 1000: count 1 gives 0, count 2 gives 1000, count 3 gives 2000, count
    // 4 gives 4000, and count 8 would be 64000 but is capped at 60000.
    const int delay = s.count <= 1 || first == 0
        ? 0
        : int(qMin<qint64>(kMaxStrikePauseMs, qint64(first) << qMin(s.count - 2, 16)));
    s.until = QDeadlineTimer(delay);
    if (delay > 0)
        qCWarning(lcLan).noquote() << QStringLiteral(
            "%1 failed pairings from %2 (last: %3); refusing it for %4 ms")
                                          .arg(s.count)
                                          .arg(source, why)
                                          .arg(delay);
}

void Admission::paired(Link *link)
{
    // A successful pairing forgets the source's strikes; its guess records and pauses stay.
    m_strikes.remove(sourceOf(link->peerAddress()));
}

void Admission::closed(Link *link)
{
    // Drops the pointer so a later Link at the same address is not taken for this one.
    m_refusedForRoom.remove(link);
}

} // namespace tethering
