/*
 * Serves requests that arrive on the program channel using the main window's own LAN layer, peer
 * list and share panel. On the first request, handle connects the LAN layer's and the sender's
 * finish signals, then dispatches by kind. Open ends the caller at once and offers the files on a
 * later event-loop turn. Peers writes one reply per listed peer. Send polls the peer list until
 * one peer matches or the deadline passes. Pending sends are kept in two hashes, keyed by LAN send
 * id or file batch number; their finish signals reply to the caller if it is still connected and
 * end it with a status.
 */
#include "app/ChannelRequests.h"

#include "app/MainWindow.h"
#include "data/Startup.h"
#include "lan/LanLayer.h"
#include "lan/MessageCatalogue.h"
#include "lan/MessageSender.h"
#include "lan/PeerLink.h"
#include "lan/tethering/KnownManager.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// tovalen-cli's exit statuses.
enum CliStatus { Ok = 0, Failed = 1, Usage = 2, PeerNotFound = 3, NotTrusted = 5 };
// The gap between looks at the peer list while a Send waits for its peer to appear.
constexpr int kLookAgainMs = 500;

} // namespace

ChannelRequests::ChannelRequests(MainWindow &window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{ }

void ChannelRequests::serve(ProgramChannel &channel)
{
    // Each request the channel emits goes to handle, with the caller that its replies and exit
    // status go to.
    connect(&channel, &ProgramChannel::requestReceived, this, &ChannelRequests::handle);
}

void ChannelRequests::handle(const Channel::Request &request, ChannelCaller *caller)
{
    if (!m_lanConnected) {
        // The LAN side exists once the window is built; its outcomes are followed from the first request.
        m_lanConnected = true;
        ChatShareController &chat = m_window.chatShare();
        connect(&chat.lan(), &LanLayer::sendFinished, this, &ChannelRequests::onSendFinished);
        connect(&chat.sender(), &MessageSender::fileSendFinished, this, &ChannelRequests::onFileSendFinished);
    }
    switch (request.kind) {
    case Channel::Request::Open:
        // The caller is done once the files are here; the question about the peer comes after.
        caller->end(Ok);
        // Deferred with a zero timer so the caller's end is handled first, since openFiles may go
        // on to ask for a peer. The file list is copied into the lambda because request does not
        // outlive this call.
        QTimer::singleShot(0, this, [this, files = request.files] { openFiles(files); });
        return;
    case Channel::Request::Peers:
        listPeers(caller);
        return;
    case Channel::Request::Send:
        // The cast to qint64 keeps the product out of int range. A wait of 30 seconds gives a
        // 30000 ms deadline, and 0 seconds gives one already expired, so the peer list is looked
        // at just once.
        sendWhenListed(request, caller, QDeadlineTimer(qint64(request.waitSeconds) * 1000));
        return;
    }
}

void ChannelRequests::bringForward()
{
    // showNormal restores a minimized window; raise and activateWindow then put it in front with
    // focus.
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void ChannelRequests::openFiles(const QStringList &paths)
{
    bringForward();
    // An empty list only brings the window forward.
    if (!paths.isEmpty())
        m_window.chatShare().offerFiles(paths);
}

QString ChannelRequests::addressOf(const QString &managerIdentifier) const
{
    // A linear scan of the paired managers; an identifier with no paired entry gives an empty
    // address.
    for (const tethering::RemoteManager &m : m_window.chatShare().lan().pairedManagers())
        if (m.managerIdentifier == managerIdentifier)
            return m.connectionString;
    return {};
}

void ChannelRequests::listPeers(ChannelCaller *caller)
{
    const PeerListModel &peers = m_window.chatShare().peerLink().peers;
    const LanLayer &lan = m_window.chatShare().lan();
    for (int row = 0; row < peers.count(); ++row) {
        const tethering::RemoteProfile &p = peers.profile(row);
        // Each listed peer is one reply: its user name, its paired address and its full identity
        // as hex.
        caller->reply(Channel::Reply::peer(userFromProfileText(p.profileText), addressOf(p.managerIdentifier),
            QString::fromLatin1(lan.identityOf(p.managerIdentifier).toHex())));
    }
    // With nobody listed, the caller still gets a notice and ends with status 0.
    if (peers.count() == 0)
        caller->reply(Channel::Reply::notice(QStringLiteral("No copy of Tovalen was found.")));
    caller->end(Ok);
}

void ChannelRequests::sendWhenListed(
    const Channel::Request &request, QPointer<ChannelCaller> caller, QDeadlineTimer lookUntil)
{
    // caller is held as a QPointer, so a retry scheduled below finds it null once the client has
    // gone, and the polling stops.
    if (!caller)
        return; // the caller hung up while the peer was looked for
    const PeerListModel &peers = m_window.chatShare().peerLink().peers;
    const LanLayer &lan = m_window.chatShare().lan();
    QList<int> matches;
    for (int row = 0; row < peers.count(); ++row) {
        const tethering::RemoteProfile &p = peers.profile(row);
        // A peer matches on an exact user name or when request.to starts its identity fingerprint,
        // so two peers sharing a user name both match.
        if (userFromProfileText(p.profileText) == request.to
            || tethering::startsFingerprint(request.to, lan.identityOf(p.managerIdentifier)))
            matches << row;
    }
    // An ambiguous target sends nothing: each match is listed with its name, address and short
    // fingerprint, and the caller ends with status 5.
    if (matches.size() > 1) {
        caller->reply(Channel::Reply::notice(
            QStringLiteral("Nothing was sent: several copies answer to %1. Choose one with --to IDENTITY:")
                .arg(request.to)));
        for (const int row : std::as_const(matches)) {
            const tethering::RemoteProfile &p = peers.profile(row);
            caller->reply(Channel::Reply::notice(
                QStringLiteral("  %1\t%2\t%3")
                    .arg(userFromProfileText(p.profileText), addressOf(p.managerIdentifier),
                        tethering::shortFingerprint(lan.identityOf(p.managerIdentifier)))));
        }
        caller->end(NotTrusted);
        return;
    }
    if (matches.size() == 1) {
        startSend(request, caller, peers.profile(matches.first()));
        return;
    }
    // No match yet: look again in 500 ms with the same deadline, copying request and caller into
    // the timer lambda.
    if (!lookUntil.hasExpired()) {
        QTimer::singleShot(kLookAgainMs, this,
            [this, request, caller, lookUntil] { sendWhenListed(request, caller, lookUntil); });
        return;
    }
    // The deadline passed with no match: the notice gives the wait in seconds, and the status is
    // 3.
    caller->reply(
        Channel::Reply::notice(QStringLiteral("No copy of Tovalen used by %1 answered within %2 seconds.")
                                   .arg(request.to)
                                   .arg(request.waitSeconds)));
    caller->end(PeerNotFound);
}

void ChannelRequests::startSend(
    const Channel::Request &request, ChannelCaller *caller, const tethering::RemoteProfile &peer)
{
    ChatShareController &chat = m_window.chatShare();
    const QString name = userFromProfileText(peer.profileText);
    // With no files, the request's text is sent as one message, split into lines on each newline.
    if (request.files.isEmpty()) {
        if (!chat.lan().connectProfile(peer)) {
            caller->reply(Channel::Reply::notice(
                QStringLiteral("Nothing was sent: %1 is not linked any more.").arg(name)));
            caller->end(Failed);
            return;
        }
        const quint64 id = chat.lan().sendBytes(peer, Catalogue::textDescription(m_window.state().localUser),
            Catalogue::encodeLines(request.text.split(QLatin1Char('\n'))));
        // Its outcome arrives through onSendFinished, under the id that sendBytes returned.
        m_textSends.insert(id, { caller, name });
        return;
    }
    QStringList files;
    int missing = 0;
    for (const QString &path : request.files) {
        // Each path that is not a regular file gets its own notSent reply and counts as missing.
        if (QFileInfo(path).isFile()) {
            files << path;
        } else {
            ++missing;
            caller->reply(Channel::Reply::notSent(
                QFileInfo(path).fileName(), name, QStringLiteral("It is not a file.")));
        }
    }
    if (files.isEmpty()) {
        caller->end(Failed);
        return;
    }
    // As the window sends them: in the share panel's list, queued behind any batch on its way.
    const QList<int> rows = chat.addFilesToSend(files);
    // Followed before it starts: a file that cannot go is told at once.
    const int batch = chat.sender().newBatch();
    // left counts the rows queued and failed starts at missing. With two files and one folder,
    // left is 2 and failed is 1, so the caller ends Failed even if both files go.
    m_fileBatches.insert(batch, { caller, name, int(rows.size()), missing });
    chat.sender().sendFileRows(rows, peer, name, batch);
}

void ChannelRequests::onSendFinished(quint64 id, bool ok, const QString &error)
{
    // Sends that did not come from a channel request are not in the hash and are ignored.
    const auto it = m_textSends.constFind(id);
    if (it == m_textSends.cend())
        return;
    const TextSend send = *it;
    // The entry is erased before replying, so each id is answered once; a caller that hung up is
    // dropped without a reply.
    m_textSends.erase(it);
    if (!send.caller)
        return;
    if (ok)
        send.caller->reply(Channel::Reply::sent(QStringLiteral("the message"), send.to));
    else
        send.caller->reply(Channel::Reply::notSent(QStringLiteral("the message"), send.to, error));
    send.caller->end(ok ? Ok : Failed);
}

void ChannelRequests::onFileSendFinished(int batch, const QString &path, bool ok, const QString &error)
{
    const auto it = m_fileBatches.find(batch);
    if (it == m_fileBatches.end())
        return;
    // Each file's outcome is replied while the caller lives. The counters are still kept after it
    // is gone, so the entry is erased at the end.
    const QString name = QFileInfo(path).fileName();
    if (it->caller) {
        if (ok)
            it->caller->reply(Channel::Reply::sent(name, it->to));
        else
            it->caller->reply(Channel::Reply::notSent(name, it->to, error));
    }
    if (!ok)
        ++it->failed;
    // Only the batch's last report ends the caller, with Failed if any file failed or any path was
    // missing.
    if (--it->left > 0)
        return;
    if (it->caller)
        it->caller->end(it->failed ? Failed : Ok);
    m_fileBatches.erase(it);
}
