#pragma once

#include "lan/tethering/AdmissionLimits.h"
#include "lan/tethering/Logging.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace tethering {

class Identity;
class Link;

// Who may connect and try the password before proving it, and what failed pairings cost: unpaired
// connection slots, the hello deadline, refusals per source address and the budget of failed guesses,
// kept per source and for the whole network. Sources are IPv4 addresses and IPv6 /64s.
class Admission
{
public:
    static QString sourceOf(const QHostAddress &address);

    void setLimits(const AdmissionLimits &limits) { m_limits = limits; }
    void setBudget(int failures, int windowMs, int suspendMs);

    // A connection just accepted, before TLS: false (logged) when its source is refused for a while or no
    // unpaired slot is left for it.
    bool mayConnect(const QHostAddress &address, const QList<Link *> &links);
    // Closes an accepted connection whose hello has not arrived in time.
    void watchHello(Link *link, int handshakeDeadlineMs) const;
    // The peer's certificate against the pins: false (logged, with the reason) when it is not the one
    // pinned for its identifier, or a new manager cannot be pinned now (mayPairNew says, with the reason).
    bool mayPin(Link *link, const Identity &identity, const std::function<bool(QString *)> &mayPairNew,
        QString *reason);
    // Pinned managers always may; strangers not while the network-wide budget or their source's is spent.
    bool mayCheckProof(Link *link, const Identity &identity, QString *why) const;
    // Counts a wrong guess; returns the line for the user when it starts a network-wide pause.
    QString countFailedGuess(Link *link);
    void authenticationFailed(Link *link, const QString &why);
    void paired(Link *link);
    void closed(Link *link);
    bool suspended() const { return !m_suspendedUntil.hasExpired(); }
    // Unpaired slots are kept for the addresses where pinned managers were last seen.
    void setKnownAddresses(const QStringList &addresses);

private:
    struct Strikes
    {
        int count = 0;
        QDeadlineTimer until;
    };
    struct SourceGuesses
    {
        QList<QDeadlineTimer> failures; // when each leaves the window
        int pauses = 0;
        QDeadlineTimer pausedUntil;
    };
    struct FailedGuess
    {
        QDeadlineTimer until;
        QString source;
    };

    void strike(const QHostAddress &address, const QString &why);
    qint64 pauseLength(int pausesBefore) const;
    bool networkBudgetSpent();

    AdmissionLimits m_limits;
    int m_budget = 10;
    int m_budgetWindowMs = 10 * 60 * 1000;
    int m_suspendMs = 15 * 60 * 1000;
    QHash<QString, Strikes> m_strikes;
    QHash<QString, SourceGuesses> m_sources;
    QList<FailedGuess> m_failedGuesses;
    QDeadlineTimer m_suspendedUntil;
    int m_suspensions = 0;
    QSet<QString> m_knownSources;
    // Refused for reasons that are not theirs (no room for a new pin): no strike against their address.
    QSet<const Link *> m_refusedForRoom;
    LogLimiter m_refusalLog;
};

} // namespace tethering
