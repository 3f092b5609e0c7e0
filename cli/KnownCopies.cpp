/*
 * Lists and forgets the copies this command line has kept as trusted, working only on the layer's
 * stored list of known managers, never on the network. Both functions refuse to work on a list
 * that cannot be read, except forgetting everything, which is the way out of that state. Each
 * returns a command exit status.
 */
#include "cli/KnownCopies.h"

#include "cli/PeerChoice.h"
#include "lan/LanLayer.h"

#include <algorithm>

namespace KnownCopies {

namespace {

const QString kUnreadable = QStringLiteral(
    "The list of known copies cannot be read, so no new copy is trusted; 'tovalen-cli forget --all' sets it "
    "aside and starts a new one.");

// A copy is named by its exact user name, its exact manager id, or at least 6 leading hex digits
// of its fingerprint, matched without regard to case; "A1B2C3" names a fingerprint starting
// a1b2c3.
bool names(const QString &which, const tethering::KnownManager &m)
{
    const QString hex = QString::fromLatin1(m.fingerprint.toHex());
    return which == m.userName || which == m.managerIdentifier
        || (which.size() >= 6 && hex.startsWith(which.toLower()));
}

QString describe(const tethering::KnownManager &m)
{
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(m.userName, m.managerName, identityText(m.fingerprint), m.lastSeen.toString(Qt::ISODate));
}

} // namespace

int list(const LanLayer &lan, const CliOutput &output)
{
    if (lan.knownManagersUnreadable()) {
        output.error(kUnreadable);
        return CliCommand::Failed;
    }
    QList<tethering::KnownManager> known = lan.knownManagers();
    // Most recently seen first.
    std::sort(
        known.begin(), known.end(), [](const auto &a, const auto &b) { return a.lastSeen > b.lastSeen; });
    for (const tethering::KnownManager &m : std::as_const(known))
        output.result(describe(m));
    if (known.isEmpty())
        output.note(QStringLiteral("No copy is known yet: a copy becomes known when a send reaches it."));
    return CliCommand::Ok;
}

int forget(LanLayer &lan, const CliCommand &command, const CliOutput &output)
{
    // Forgetting all skips the readability check, because it is what clears an unreadable list;
    // the count is taken before the list is dropped.
    if (command.forgetAll) {
        const int count = int(lan.knownManagers().size());
        if (const Status done = lan.forgetAllKnownManagers(); !done) {
            output.error(done.error());
            return CliCommand::Failed;
        }
        output.done(QStringLiteral("Forgot %1 known copies.").arg(count));
        return CliCommand::Ok;
    }
    if (lan.knownManagersUnreadable()) {
        output.error(kUnreadable);
        return CliCommand::Failed;
    }
    const QList<tethering::KnownManager> known = lan.knownManagers();
    int status = CliCommand::Ok;
    // One argument can match several entries, and all of them are forgotten; a store failure stops
    // at once with Failed, while an argument that matches nothing only sets PeerNotFound and the
    // rest still run.
    for (const QString &which : command.forget) {
        bool found = false;
        for (const tethering::KnownManager &m : known) {
            if (!names(which, m))
                continue;
            found = true;
            if (const Status done = lan.forgetKnownManager(m.managerIdentifier); !done) {
                output.error(done.error());
                return CliCommand::Failed;
            }
            output.done(QStringLiteral("Forgot ") + describe(m));
        }
        if (!found) {
            output.error(QStringLiteral("No known copy is named %1.").arg(which));
            status = CliCommand::PeerNotFound;
        }
    }
    return status;
}

} // namespace KnownCopies
