/*
 * Runs one command-line session over the LAN layer: it discovers managers, pairs with those whose
 * manager text matches, then lists their profiles, sends text or files to one chosen peer, or
 * receives and stores what arrives. Discovery and transfer results arrive as layer signals, and
 * each one feeds the next step: managersFound pairs, profilesFound and the deadline timer pick a
 * recipient, startSending hands off to the layer or the BatchSender, and textSent or fileSent ends
 * the run. Incoming streams are screened twice by admit, in the layer's filter before storage and
 * again in received. finish emits finished once; m_done and m_sending keep later signals from
 * starting a second send or a second end.
 */
#include "cli/CliSession.h"

#include "data/Startup.h"
#include "lan/AddressDialer.h"
#include "lan/BatchSender.h"
#include "lan/MessageCatalogue.h"
#include "lan/ResourceReceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

const QString kManagerText = QStringLiteral("MediaReceiverManager1");
const QString kNotTaken = QStringLiteral("The peer did not take the content.");

// The sender named inside the description itself, read past its first 4 or 5 characters by kind;
// any other kind gives an empty string, and received then falls back to the profile's user name.
QString claimedSender(const QString &description)
{
    switch (Catalogue::kindOf(description)) {
    case Catalogue::Kind::Text:
        return description.mid(4);
    case Catalogue::Kind::Photo:
        return Catalogue::splitPhoto(description.mid(5)).sender;
    case Catalogue::Kind::File:
        return Catalogue::splitFile(description.mid(4)).sender;
    default:
        return {};
    }
}

// Renames relative to the working directory for relative paths and fails with EEXIST instead of
// overwriting an existing target, so the check and the move are one step; errno is left for
// keepFile to inspect.
bool renameNoReplace(const QString &from, const QString &to)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
               QFile::encodeName(to).constData(), RENAME_NOREPLACE)
        == 0;
}

} // namespace

// An empty or blank local user falls back to the identity number, so m_localUser is never empty;
// for example, user "" and number 7 give "7".
CliSession::CliSession(const CliCommand &command, LanLayer &lan, const QString &localUser, int identityNumber,
    QStringList addresses, CliOutput output, QObject *parent)
    : QObject(parent)
    , m_command(command)
    , m_lan(lan)
    , m_localUser(localUser.trimmed().isEmpty() ? QString::number(identityNumber) : localUser)
    , m_addresses(std::move(addresses))
    , m_output(std::move(output))
    , m_dialer(new AddressDialer(lan, this))
    , m_files(new BatchSender(lan, this))
{
    // The same identity text as the program: the user name, a blank and the run's number.
    m_profileText = kProfilePrefix
        + (localUser.trimmed().isEmpty() ? QString::number(identityNumber)
                                         : localUser + QLatin1Char(' ') + QString::number(identityNumber));
    // One shot only: the deadline ends the look-around once, and startSending or finish stop it
    // earlier.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &CliSession::deadline);
    // Each discovery round may report managers again; managersFound ignores those already paired
    // or being paired.
    connect(&m_lan, &LanLayer::endManagersDiscovery, this, &CliSession::managersFound);
    connect(&m_lan, &LanLayer::endProfilesDiscovery, this, &CliSession::profilesFound);
    connect(&m_lan, &LanLayer::sendFinished, this, &CliSession::textSent);
    connect(&m_lan, &LanLayer::resourceReceived, this, &CliSession::received);
    connect(&m_lan, &LanLayer::remoteManagerShutdown, this, &CliSession::peerLeft);
    connect(&m_lan, &LanLayer::passwordMismatch, this, &CliSession::passwordRefused);
    // Pairing suspensions are only reported; they do not end the run.
    connect(&m_lan, &LanLayer::pairingSuspended, this, [this](const QString &m) { m_output.error(m); });
    connect(m_files, &BatchSender::fileProgress, this, &CliSession::fileProgress);
    connect(m_files, &BatchSender::fileFinished, this, &CliSession::fileSent);
    connect(m_dialer, &AddressDialer::lookupFailed, this, [this](const QString &entry, const QString &why) {
        m_output.error(QStringLiteral("%1 could not be looked up: %2").arg(entry, why));
    });
}

CliSession::~CliSession() = default;

void CliSession::start()
{
    // The filter is installed before enable so no stream reaches storage unscreened; a non-empty
    // return is the refusal reason, an empty one admits the stream.
    m_lan.setStreamFilter([this](const tethering::RemoteProfile &, const QString &description, qint64 size) {
        if (m_command.verb != CliCommand::Receive)
            return QStringLiteral("tovalen-cli is not receiving.");
        return admit(description, size);
    });
    // Pairing shows who answers; only the copy a send reaches is trusted from then on.
    m_lan.setPinOnPairing(false);
    m_lan.enable(m_profileText);
    // Discovery is what eventually triggers managersFound, pairing, profile discovery and then
    // profilesFound.
    m_lan.discoverManagers();
    if (!m_addresses.isEmpty()) {
        // The broadcast round goes first; the addresses follow one round each.
        QTimer::singleShot(AddressDialer::kSpacingMs, this, [this] { m_dialer->dial(m_addresses); });
    }
    // Receive has no deadline and only ends when stopped from outside; other verbs look for
    // waitSeconds, for example 5 gives 5000 ms.
    if (m_command.verb != CliCommand::Receive)
        m_deadline.start(m_command.waitSeconds * 1000);
    else
        m_output.note(QStringLiteral("Receiving as %1 into %2; Ctrl+C stops.")
                          .arg(m_localUser, QDir::toNativeSeparators(m_command.into)));
}

void CliSession::managersFound(const QList<tethering::RemoteManager> &managers)
{
    for (const tethering::RemoteManager &m : managers) {
        // Only managers announcing this exact manager text are taken as copies of the program.
        if (m.managerText != kManagerText)
            continue;
        // The address is recorded before pairing so later messages and allAnswered can refer to
        // every manager found, paired or not.
        m_addressOf.insert(m.managerIdentifier, m.connectionString);
        bool paired = false;
        for (const tethering::RemoteManager &p : m_lan.pairedManagers())
            paired = paired || p.managerIdentifier == m.managerIdentifier;
        // m_pairing keeps a manager reported in several rounds from being paired twice while the
        // first attempt is still running.
        if (!paired && !m_pairing.contains(m.managerIdentifier)) {
            m_pairing.insert(m.managerIdentifier);
            m_lan.pairManager(m);
        }
    }
}

void CliSession::profilesFound()
{
    // Peers waits for the deadline and Receive never chooses, so only the two send verbs react to
    // profiles.
    if (m_command.verb != CliCommand::SendText && m_command.verb != CliCommand::SendFiles)
        return;
    // Not final: a missing peer is waited for quietly until the deadline calls with final set.
    chooseRecipient(false);
}

QList<PeerCandidate> CliSession::candidates() const
{
    QList<PeerCandidate> out;
    // Profiles without the program's prefix belong to other software on the same layer and are
    // left out.
    for (const tethering::RemoteProfile &p : m_lan.remoteProfiles())
        if (p.profileText.startsWith(kProfilePrefix))
            out.append({ p, userFromProfileText(p.profileText), m_lan.identityOf(p.managerIdentifier) });
    return out;
}

bool CliSession::allAnswered() const
{
    // Builds the managers that have shown at least one profile; a manager in m_addressOf with none
    // yet makes the answer false, and an empty m_addressOf makes it true.
    QSet<QString> answered;
    for (const tethering::RemoteProfile &p : m_lan.remoteProfiles())
        answered.insert(p.managerIdentifier);
    for (auto it = m_addressOf.cbegin(); it != m_addressOf.cend(); ++it)
        if (!answered.contains(it.key()))
            return false;
    return true;
}

void CliSession::chooseRecipient(bool final)
{
    // Profile rounds keep arriving after a send has started or the run has ended; this stops them
    // from choosing again.
    if (m_sending || m_done)
        return;
    const PeerChoice choice = choosePeer(m_command.to, candidates(), m_lan.knownManagers());
    switch (choice.outcome) {
    case PeerChoice::NoMatch:
        // Only at the deadline is a missing peer an error; if some managers refused the password,
        // the peer may be among them, so that cause is reported instead.
        if (final && !m_passwordRefused.isEmpty()) {
            m_output.error(
                QStringLiteral("Nothing was sent: no copy of Tovalen used by %1 could be asked; the "
                               "copies at %2 refused the LAN password. Give the password they "
                               "use with --password-stdin, TOVALEN_PASSWORD or "
                               "LAN/ManagerPassword in Tovalen.ini.")
                    .arg(m_command.to, refusedAddresses()));
            finish(CliCommand::WrongPassword);
        } else if (final) {
            m_output.error(QStringLiteral("No copy of Tovalen used by %1 answered within %2 seconds.")
                               .arg(m_command.to)
                               .arg(m_command.waitSeconds));
            finish(CliCommand::PeerNotFound);
        }
        return;
    // Both outcomes end the run as not trusted rather than waiting, since more time cannot make an
    // ambiguous or changed name safe.
    case PeerChoice::Several:
    case PeerChoice::NewIdentity:
        refuseRecipient(choice);
        return;
    case PeerChoice::Chosen:
        break;
    }
    // A name waits for every copy found to show who it is, so that a second one claiming it is seen.
    if (!final && choice.chosen.name == m_command.to && !allAnswered())
        return;
    const tethering::RemoteProfile &peer = choice.chosen.profile;
    // The chosen manager is pinned before connecting, so the copy a send reaches becomes the one
    // kept; if it cannot be kept, nothing is sent.
    if (const Status pinned = m_lan.pinManager(peer.managerIdentifier); !pinned) {
        m_output.error(
            QStringLiteral("Nothing was sent: %1's identity cannot be kept (%2). 'tovalen-cli known' lists "
                           "the copies kept; 'tovalen-cli forget' drops them.")
                .arg(choice.chosen.name, pinned.error()));
        finish(CliCommand::Failed);
        return;
    }
    if (!m_lan.connectProfile(peer)) {
        m_output.error(
            QStringLiteral("Nothing was sent: %1 is not linked any more.").arg(choice.chosen.name));
        finish(CliCommand::Failed);
        return;
    }
    // The name and manager id are kept for messages and for peerLeft to tell whether the departing
    // manager is this recipient.
    m_recipient = choice.chosen.name;
    m_recipientManager = peer.managerIdentifier;
    startSending(peer);
}

void CliSession::refuseRecipient(const PeerChoice &choice)
{
    if (choice.outcome == PeerChoice::Several) {
        m_output.error(
            QStringLiteral("Nothing was sent: several copies answer to %1. Choose one with --to IDENTITY:")
                .arg(m_command.to));
    } else {
        // choosePeer returns NewIdentity only with exactly one match, so first() is the copy
        // answering now.
        const QString now = identityText(choice.matches.first().identity);
        m_output.error(
            QStringLiteral("Nothing was sent: %1 answers with identity %2, not with %3 as on earlier sends. "
                           "If it is the same user on a new installation, send with --to %2 (and "
                           "'tovalen-cli forget %3' drops the old one):")
                .arg(m_command.to, now, identityText(choice.lastIdentity)));
    }
    // Each matching copy is listed as name, address and short identity, so the user can pick one
    // for --to.
    for (const PeerCandidate &c : choice.matches)
        m_output.error(
            QStringLiteral("  %1\t%2\t%3")
                .arg(c.name, m_addressOf.value(c.profile.managerIdentifier), identityText(c.identity)));
    finish(CliCommand::NotTrusted);
}

void CliSession::deadline()
{
    // For Peers the deadline is the end of listing; for sends it is the final chance to choose,
    // where a missing peer becomes an error.
    if (m_command.verb == CliCommand::Peers)
        listPeers();
    else
        chooseRecipient(true);
}

void CliSession::listPeers()
{
    int listed = 0;
    for (const tethering::RemoteProfile &p : m_lan.remoteProfiles()) {
        if (!p.profileText.startsWith(kProfilePrefix))
            continue;
        QString address = m_addressOf.value(p.managerIdentifier);
        // A paired manager's own connection string, when non-empty, replaces the address seen at
        // discovery.
        for (const tethering::RemoteManager &m : m_lan.pairedManagers())
            if (m.managerIdentifier == p.managerIdentifier && !m.connectionString.isEmpty())
                address = m.connectionString;
        const QString name = userFromProfileText(p.profileText);
        const QByteArray identity = m_lan.identityOf(p.managerIdentifier);
        // JSON mode writes one compact object per line so each peer can be parsed separately.
        if (m_command.json) {
            // The whole fingerprint: --to takes it as it takes any prefix of it.
            const QJsonObject copy { { QStringLiteral("name"), name },
                { QStringLiteral("identity"), QString::fromLatin1(identity.toHex()) },
                { QStringLiteral("address"), address } };
            m_output.result(QString::fromUtf8(QJsonDocument(copy).toJson(QJsonDocument::Compact)));
        } else {
            m_output.result(name + QLatin1Char('\t') + address + QLatin1Char('\t') + identityText(identity));
        }
        ++listed;
    }
    // With refusals and nobody listed the run fails as WrongPassword; with refusals and some
    // listed it still succeeds, adding a note about the refusing addresses.
    if (!m_passwordRefused.isEmpty()) {
        const QString refused
            = QStringLiteral("The copies at %1 refused the LAN password: they keep another one.")
                  .arg(refusedAddresses());
        if (listed == 0) {
            m_output.error(refused);
            finish(CliCommand::WrongPassword);
            return;
        }
        m_output.note(refused);
    } else if (listed == 0) {
        m_output.note(QStringLiteral("No copy of Tovalen was found."));
    }
    finish(CliCommand::Ok);
}

void CliSession::passwordRefused(const QString &managerIdentifier, const QString &address)
{
    // Falls back to the address the layer gives when the manager was never recorded at discovery.
    const QString where = m_addressOf.value(managerIdentifier, address);
    m_passwordRefused.insert(managerIdentifier, where);
    // Receive has no final report, so the refusal is told at once; the other verbs gather it for
    // their closing message.
    if (m_command.verb == CliCommand::Receive)
        m_output.error(
            QStringLiteral("The copy at %1 could not pair: it keeps another LAN password.").arg(where));
}

QString CliSession::refusedAddresses() const
{
    // Several managers can share an address; sorting then dropping duplicates gives one stable
    // list, for example "b", "a", "b" becomes "a, b".
    QStringList where = m_passwordRefused.values();
    where.sort();
    where.removeDuplicates();
    return where.join(QStringLiteral(", "));
}

void CliSession::startSending(const tethering::RemoteProfile &peer)
{
    // Set before sending so chooseRecipient ignores later rounds, and the deadline is stopped so
    // it cannot report a missing peer mid-send.
    m_sending = true;
    m_deadline.stop();
    if (m_command.verb == CliCommand::SendText) {
        // The returned id is what textSent matches against sendFinished, which may also report
        // other sends.
        m_textSend = m_lan.sendBytes(peer, Catalogue::textDescription(m_localUser),
            Catalogue::encodeLines(m_command.text.split(QLatin1Char('\n'))));
        return;
    }
    QList<BatchSender::File> files;
    for (const QString &path : std::as_const(m_command.files))
        files.append({ path, Catalogue::fileDescription(path, QLatin1Char('/'), m_localUser) });
    m_files->send(peer, files);
}

void CliSession::textSent(quint64 id, bool ok, const QString &error)
{
    // Zero means no text send is pending; any other id belongs to a different send.
    if (id == 0 || id != m_textSend)
        return;
    m_textSend = 0;
    if (ok) {
        m_output.done(QStringLiteral("Sent the message to %1").arg(m_recipient));
        finish(CliCommand::Ok);
    } else {
        m_output.error(QStringLiteral("Could not send the message to %1: %2").arg(m_recipient, error));
        finish(CliCommand::Failed);
    }
}

void CliSession::fileProgress(const QString &path, qint64 sent, qint64 total)
{
    // Nothing is drawn without a known total, which also keeps the division below from dividing by
    // zero.
    if (!m_output.progress || m_output.quiet || total <= 0)
        return;
    // Integer percent, for example 512 of 2048 bytes gives 25; the line is only redrawn when this
    // value changes.
    const int percent = int(sent * 100 / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    // Carriage return plus erase-to-end redraws the same terminal line; the index is the file now
    // in flight, one past those finished.
    const QString line = QStringLiteral("\r\033[K[%1/%2] %3: %4%")
                             .arg(m_filesFinished + 1)
                             .arg(m_command.files.size())
                             .arg(QFileInfo(path).fileName())
                             .arg(percent);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void CliSession::clearProgress()
{
    // Erases only if a progress line was drawn, then resets so the next file's first percentage is
    // drawn even if it equals the last one.
    if (m_output.progress && m_lastPercent >= 0) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    m_lastPercent = -1;
}

void CliSession::fileSent(const QString &path, bool ok, const QString &error)
{
    clearProgress();
    ++m_filesFinished;
    const QString name = QFileInfo(path).fileName();
    if (ok) {
        m_output.done(QStringLiteral("Sent %1 to %2").arg(name, m_recipient));
    } else if (!m_recipientGone.isEmpty() && error == m_recipientGone) {
        ++m_leftUnsent;
    } else {
        ++m_failedSends;
        m_output.error(QStringLiteral("Could not send %1 to %2: %3").arg(name, m_recipient, error));
    }
    // The run ends only when every file has reported, one way or the other.
    if (m_filesFinished < m_command.files.size())
        return;
    if (m_leftUnsent > 0)
        m_output.error(
            QStringLiteral("%1 more file(s) were not sent: %2").arg(m_leftUnsent).arg(m_recipientGone));
    // The summary only adds something with more than one file; for example 5 files with 1 failed
    // and 2 dropped prints "3 of 5 files did not arrive." and ends Failed.
    if (m_failedSends + m_leftUnsent > 0 && m_command.files.size() > 1)
        m_output.error(QStringLiteral("%1 of %2 files did not arrive.")
                           .arg(m_failedSends + m_leftUnsent)
                           .arg(m_command.files.size()));
    finish(m_failedSends + m_leftUnsent > 0 ? CliCommand::Failed : CliCommand::Ok);
}

void CliSession::peerLeft(const QString &managerIdentifier)
{
    // Acts only while sending, only for the recipient's manager and only while files are still
    // queued; a text send or a finished batch is left to its own result.
    if (!m_sending || managerIdentifier != m_recipientManager || m_files->queuedCount() == 0)
        return;
    // What is on its way fails from the layer; the rest is not started at all.
    m_recipientGone = QStringLiteral("%1 left the network.").arg(m_recipient);
    m_files->dropQueued(m_recipientGone);
}

// Empty means admitted; this is called before storage by the layer filter and again in received on
// the stored resource.
QString CliSession::admit(const QString &description, qint64 size) const
{
    switch (Catalogue::kindOf(description)) {
    case Catalogue::Kind::Text:
        // The declared size is checked against the layer's caps here; received checks the stored
        // message size again when reading it.
        return size > ResourceReceiver::kTextCap ? QStringLiteral("A message may be at most 1 MiB.")
                                                 : QString();
    case Catalogue::Kind::Photo:
        return size > ResourceReceiver::kPictureCap ? QStringLiteral("A picture may be at most 64 MiB.")
                                                    : QString();
    case Catalogue::Kind::File: {
        const Catalogue::FileHeader h = Catalogue::splitFile(description.mid(4));
        // A split header gives the name part; otherwise the whole remainder after the first 4
        // characters is taken as the name.
        return Catalogue::receivedNameProblem(Catalogue::bareFileName(h.split ? h.left : description.mid(4)));
    }
    case Catalogue::Kind::EMail:
        return QStringLiteral("tovalen-cli does not keep mail accounts.");
    case Catalogue::Kind::None:
        break;
    }
    // Descriptions of no known kind are refused with the general reason.
    return kNotTaken;
}

void CliSession::received(const tethering::RemoteResource &resource)
{
    const QString sender = claimedSender(resource.description);
    const QString from = sender.isEmpty() ? userFromProfileText(resource.from.profileText) : sender;
    // Every refusal counts toward stopStatus, answers the sender when a receipt exists and is
    // shown to the user.
    auto refuse = [&](const QString &why) {
        ++m_failedArrivals;
        if (resource.receipt)
            resource.receipt->refuse(why);
        m_output.error(QStringLiteral("Not kept (from %1): %2").arg(from, why));
    };
    const QString problem = admit(resource.description, resource.size);
    if (!problem.isEmpty()) {
        refuse(problem);
        return;
    }
    switch (Catalogue::kindOf(resource.description)) {
    case Catalogue::Kind::Text: {
        QFile f(resource.filePath);
        // The stored file is checked too, since its real size can differ from the size declared at
        // admission.
        if (!f.open(QIODevice::ReadOnly) || f.size() > ResourceReceiver::kTextCap) {
            refuse(QStringLiteral("Cannot read the message."));
            return;
        }
        const QStringList lines = Catalogue::decodeLines(f.read(ResourceReceiver::kTextCap));
        resource.receipt->accept();
        m_output.result(QStringLiteral("Text from %1:").arg(from));
        for (const QString &line : lines)
            m_output.result(QStringLiteral("  ") + line);
        return;
    }
    case Catalogue::Kind::Photo:
    case Catalogue::Kind::File: {
        const bool photo = Catalogue::kindOf(resource.description) == Catalogue::Kind::Photo;
        QString left;
        if (photo) {
            const Catalogue::PhotoHeader h = Catalogue::splitPhoto(resource.description.mid(5));
            left = h.split ? h.name : resource.description.mid(5);
        } else {
            const Catalogue::FileHeader h = Catalogue::splitFile(resource.description.mid(4));
            left = h.split ? h.left : resource.description.mid(4);
        }
        // An empty bare name falls back to a fixed one, which is then checked like any received
        // name.
        QString name = Catalogue::bareFileName(left);
        if (name.isEmpty())
            name = QStringLiteral("received file");
        if (const QString p = Catalogue::receivedNameProblem(name); !p.isEmpty()) {
            refuse(p);
            return;
        }
        QString error;
        // keepFile moves the stored file into the target folder; only after that succeeds is the
        // receipt accepted.
        const QString kept = keepFile(resource, name, &error);
        if (kept.isEmpty()) {
            refuse(QStringLiteral("Cannot save \"%1\": %2").arg(name, error));
            return;
        }
        resource.receipt->accept();
        m_output.result(QStringLiteral("%1 from %2: %3 (%4 bytes)")
                            .arg(photo ? QStringLiteral("Picture") : QStringLiteral("File"), from,
                                QDir::toNativeSeparators(kept))
                            .arg(resource.size));
        return;
    }
    default:
        refuse(kNotTaken);
    }
}

// The first try is the plain name; later tries build name@k through Catalogue::fitFileName, for
// example report.pdf, then the name fitted with "@2", and so on up to k = 9999.
QString CliSession::keepFile(const tethering::RemoteResource &resource, const QString &name, QString *error)
{
    // Never over anything already there: name, name@2, name@3 ...
    const QDir into(m_command.into);
    for (int k = 1; k < 10000; ++k) {
        const QString candidate = into.filePath(
            k == 1 ? name : Catalogue::fitFileName(name, QLatin1Char('@') + QString::number(k)));
        // Any error other than an existing target stops the search at once, with the system's
        // message as the reason.
        if (renameNoReplace(resource.filePath, candidate))
            return candidate;
        if (errno != EEXIST) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return {};
        }
    }
    *error = QStringLiteral("too many files of that name");
    return {};
}

void CliSession::finish(int status)
{
    // Only the first call ends the run; later results, such as a late sendFinished, are ignored.
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    Q_EMIT finished(status);
}
