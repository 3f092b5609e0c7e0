#pragma once

#include "common/Result.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// What tovalen-cli was asked to do, read from its arguments.
struct CliCommand
{
    enum Verb { Peers, SendText, SendFiles, Receive, Known, Forget, Help, Version, Invalid };

    // Exit statuses, as the help text and the README list them.
    enum Status {
        Ok = 0,
        Failed = 1, // a send did not arrive, or a received item could not be kept
        Usage = 2, // the arguments are wrong
        PeerNotFound = 3, // no copy with that name answered in time
        LanUnavailable = 4, // the program folder or the LAN side could not be set up
        NotTrusted = 5, // several copies answer to the name, or it answers with another identity than before
    };

    Verb verb = Invalid;
    QString error; // why the arguments are wrong (Invalid)
    QString folder; // the program folder (absolute)
    QString name; // our user name on the network; empty: from the program's settings
    QString to; // the peer's user name or identity (send)
    QString text; // SendText
    QStringList files; // SendFiles (absolute)
    QString into; // Receive: where files go; empty: the program folder's Files
    QStringList targets; // addresses asked directly, beside broadcast
    QStringList forget; // Forget: names or identities
    bool forgetAll = false; // Forget: every known copy
    int waitSeconds = 10; // how long to look for peers
    bool passwordFromStdin = false;
};

// tovalen-cli [options] peers | send --to NAME TEXT... | send --to NAME FILE... | receive [--into DIR]
//                       | known | forget NAME... | forget --all
CliCommand parseCliCommand(const QStringList &arguments, const QString &defaultFolder);
QString cliHelpText(const QString &defaultFolder);

// The pairing code's limit: a longer password would be cut, and then match no other copy.
inline constexpr int kLongestCliPassword = 255;
// The first line of in, without its line end; refused when longer than kLongestCliPassword bytes.
Result<QString> readPasswordLine(std::FILE *in);
