#pragma once

#include "common/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

// What tovalen-cli was asked to do, read from its arguments.
struct CliCommand
{
    enum Verb { Peers, SendText, SendFiles, Receive, Known, Forget, Help, Version, Invalid };

    // Exit statuses. kExitStatuses below describes each for --help; the manual page and the README list
    // the same.
    enum Status {
        Ok = 0,
        Failed = 1, // a send did not arrive, or a received item could not be kept
        Usage = 2, // the arguments are wrong
        PeerNotFound = 3, // no copy with that name answered in time
        LanUnavailable = 4, // the program folder or the LAN side could not be set up
        NotTrusted = 5, // several copies answer to the name, or it answers with another identity than before
        WrongPassword = 6, // the copies found refused our LAN password, and none of them is the one sought
    };

    Verb verb = Invalid;
    QString error; // why the arguments are wrong (Invalid)
    QString folder; // the program folder (absolute)
    QString name; // our user name on the network; empty: from the program's settings
    QString to; // the peer's user name or identity (send)
    QString text; // SendText, unless textFromStdin
    bool textFromStdin = false; // SendText: --text -
    QStringList files; // SendFiles (absolute, each once)
    QString into; // Receive: where files go; empty: the program folder's Files
    QStringList targets; // addresses asked directly, beside broadcast
    QStringList forget; // Forget: names or identities
    bool forgetAll = false; // Forget: every known copy
    int waitSeconds = 10; // how long to look for peers
    bool passwordFromStdin = false;
    bool quiet = false; // only errors, and what the command was asked to show
    bool verbose = false; // the LAN layer's log lines too
    bool json = false; // peers: one JSON object per line
};

struct CliExitStatus
{
    CliCommand::Status status;
    const char *meaning;
};
// Every exit status tovalen-cli gives, with what it means to the user.
inline constexpr CliExitStatus kExitStatuses[] = {
    { CliCommand::Ok, "done (send: everything arrived)" },
    { CliCommand::Failed, "a send failed, or something that arrived could not be kept" },
    { CliCommand::Usage, "wrong arguments; nothing was sent" },
    { CliCommand::PeerNotFound, "no copy with that name answered in time" },
    { CliCommand::LanUnavailable, "the program folder or the LAN side could not be set up" },
    { CliCommand::NotTrusted, "several copies answer to the name, or it answers with another identity" },
    { CliCommand::WrongPassword, "copies answered but refused the LAN password" },
};

// tovalen-cli [options] peers [--json] | send --to PEER --text TEXT | send --to PEER FILE...
//                       | receive [--into DIR] | known | forget NAME... | forget --all
CliCommand parseCliCommand(const QStringList &arguments, const QString &defaultFolder);
QString cliHelpText(const QString &defaultFolder);

// The pairing code's limit: a longer password would be cut, and then match no other copy.
inline constexpr int kLongestCliPassword = 255;
// The first line of in, without its line end; refused when longer than kLongestCliPassword bytes.
Result<QString> readPasswordLine(std::FILE *in);
// All of in as a message (one final line end dropped); refused when empty or when it would travel as more
// than a receiver takes for a message.
Result<QString> readMessageText(std::FILE *in);
// Why this text cannot go as one message; empty when it can.
QString messageTextProblem(const QString &text);
