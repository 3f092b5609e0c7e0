#pragma once

#include "common/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines a running program and its callers (a second start, tovalen-cli) exchange on the program's
// local channel: one JSON object per line, each with "tovalen": kChannelVersion. The caller writes one
// request and reads replies until the one that carries "end". docs/architecture.md lists them.
namespace Channel {

inline constexpr int kVersion = 1;
// What one caller may send: a request line, and the files it names.
inline constexpr qsizetype kLongestRequest = 256 * 1024;
inline constexpr int kMostFiles = 1000;
// What one reply line may be, read by a caller.
inline constexpr qsizetype kLongestReply = 64 * 1024;
// How long a peer may be waited for on the program's side.
inline constexpr int kLongestWaitSeconds = 600;

struct Request
{
    enum Kind { Open, Peers, Send };
    Kind kind = Open;
    QStringList files; // Open: files for the share panel; Send: files to send (absolute)
    QString to; // Send: the peer's user name or identity
    QString text; // Send: a text message, when no files
    int waitSeconds = 10; // Send: how long to wait for the peer to be listed
};

struct Reply
{
    enum Kind { Peer, Sent, NotSent, Notice, End };
    Kind kind = End;
    QString name; // Peer: user name; Sent, NotSent: what was sent
    QString address; // Peer
    QString identity; // Peer
    QString to; // Sent, NotSent: the peer's name
    QString text; // NotSent: why; Notice: the text
    int status = 0; // End: tovalen-cli's exit status

    static Reply peer(const QString &name, const QString &address, const QString &identity);
    static Reply sent(const QString &what, const QString &to);
    static Reply notSent(const QString &what, const QString &to, const QString &why);
    static Reply notice(const QString &text);
    static Reply end(int status);
};

// Each with its line end.
QByteArray encode(const Request &request);
QByteArray encode(const Reply &reply);
// One line, without its line end. A line of another version, or one that is not what it claims, fails.
Result<Request> decodeRequest(const QByteArray &line);
Result<Reply> decodeReply(const QByteArray &line);

} // namespace Channel
