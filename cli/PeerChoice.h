#pragma once

#include "lan/tethering/KnownManager.h"
#include "lan/tethering/Types.h"

#include <QList>
#include <QString>

// A copy that answered, as tovalen-cli tells copies apart: the user name it claims and the key it proved.
struct PeerCandidate
{
    tethering::RemoteProfile profile;
    QString name; // the user name from its profile
    QByteArray identity; // SHA-256 fingerprint of its certificate
};

// Whom `--to` names. A name is trusted only while one copy answers to it and, when this copy has sent to
// that name before, with an identity it had then; an identity (or a prefix of at least 6 of its hex
// digits) names one copy whatever name it claims.
struct PeerChoice
{
    enum Outcome {
        Chosen,
        NoMatch, // nobody answers to it (yet)
        Several, // more than one identity answers to it
        NewIdentity, // the name was last seen with another identity
    };
    Outcome outcome = NoMatch;
    PeerCandidate chosen; // Chosen
    QList<PeerCandidate> matches; // Several, NewIdentity: who answers now
    QByteArray lastIdentity; // NewIdentity: the identity the name had before
};

PeerChoice choosePeer(
    const QString &to, const QList<PeerCandidate> &candidates, const QList<tethering::KnownManager> &known);

// An identity as the user reads and types it: 16 hex digits (a longer prefix also names it).
QString identityText(const QByteArray &identity);
