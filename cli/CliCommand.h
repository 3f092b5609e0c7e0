#pragma once

#include <QString>
#include <QStringList>

// What tovalen-cli was asked to do, read from its arguments.
struct CliCommand
{
    enum Verb { Peers, SendText, SendFiles, Receive, Help, Version, Invalid };

    // Exit statuses, as the help text and the README list them.
    enum Status {
        Ok = 0,
        Failed = 1, // a send did not arrive, or a received item could not be kept
        Usage = 2, // the arguments are wrong
        PeerNotFound = 3, // no copy with that name answered in time
        LanUnavailable = 4, // the program folder or the LAN side could not be set up
    };

    Verb verb = Invalid;
    QString error; // why the arguments are wrong (Invalid)
    QString folder; // the program folder (absolute)
    QString name; // our user name on the network; empty: from the program's settings
    QString to; // the peer's user name (send)
    QString text; // SendText
    QStringList files; // SendFiles (absolute)
    QString into; // Receive: where files go; empty: the program folder's Files
    QStringList targets; // addresses asked directly, beside broadcast
    int waitSeconds = 10; // how long to look for peers
    bool passwordFromStdin = false;
};

// tovalen-cli [options] peers | send --to NAME TEXT... | send --to NAME FILE... | receive [--into DIR]
CliCommand parseCliCommand(const QStringList &arguments, const QString &defaultFolder);
QString cliHelpText(const QString &defaultFolder);
