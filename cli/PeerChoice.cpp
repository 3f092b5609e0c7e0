/*
 * Decides which answering copy a --to value names and how an identity is shown. A match by name or
 * fingerprint prefix is gathered once per identity, and a name is then checked against the
 * identities kept from earlier sends.
 */
#include "cli/PeerChoice.h"

QString identityText(const QByteArray &identity)
{
    return tethering::shortFingerprint(identity);
}

PeerChoice choosePeer(
    const QString &to, const QList<PeerCandidate> &candidates, const QList<tethering::KnownManager> &known)
{
    PeerChoice choice;
    bool byIdentity = false;
    for (const PeerCandidate &c : candidates) {
        // A copy matches when its claimed name equals --to or --to starts its fingerprint.
        const bool identity = tethering::startsFingerprint(to, c.identity);
        if (c.name != to && !identity)
            continue;
        byIdentity = byIdentity || identity;
        bool seen = false;
        // The same identity seen through more than one profile counts as one copy.
        for (const PeerCandidate &m : std::as_const(choice.matches))
            seen = seen || m.identity == c.identity;
        if (!seen)
            choice.matches.append(c);
    }
    if (choice.matches.isEmpty())
        return choice;
    if (choice.matches.size() > 1) {
        choice.outcome = PeerChoice::Several;
        return choice;
    }
    const PeerCandidate &only = choice.matches.first();
    // A match by identity is trusted as is; a name with no earlier sends is taken as it stands,
    // and one with earlier sends needs one of those identities.
    if (!byIdentity) {
        // The identities this copy sent to under this name before (the latest first, for the message).
        const tethering::KnownManager *last = nullptr;
        bool sameAsBefore = false;
        for (const tethering::KnownManager &k : known) {
            if (k.userName != to)
                continue;
            sameAsBefore = sameAsBefore || k.fingerprint == only.identity;
            if (!last || k.lastSeen > last->lastSeen)
                last = &k;
        }
        if (last && !sameAsBefore) {
            choice.outcome = PeerChoice::NewIdentity;
            choice.lastIdentity = last->fingerprint;
            return choice;
        }
    }
    choice.outcome = PeerChoice::Chosen;
    choice.chosen = only;
    return choice;
}
