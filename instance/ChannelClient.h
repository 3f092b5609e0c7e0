#pragma once

#include "common/Result.h"
#include "instance/ChannelMessages.h"

#include <QLocalSocket>

// A caller on the channel of the program running on a folder: a second start of the program, tovalen-cli.
// It waits for each answer (it has nothing else to do meanwhile) and speaks only to a program of its own
// user.
class ChannelClient
{
public:
    // True when a program runs on programFolder and took the connection within timeoutMs.
    bool connectTo(const QString &programFolder, int timeoutMs);
    Status send(const Channel::Request &request);
    // The next reply; a failure when the program hung up, answered nonsense or took longer than timeoutMs
    // (-1: as long as the program runs).
    Result<Channel::Reply> nextReply(int timeoutMs);

    // A second start: hands files (none: only the window) to the program holding programFolder, which
    // brings its window forward. The program may still be starting: it is waited for up to waitMs.
    static Status openOnRunningProgram(const QString &programFolder, const QStringList &files, int waitMs);

private:
    QLocalSocket m_socket;
    QByteArray m_buffer;
};
