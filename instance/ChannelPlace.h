#pragma once

#include "common/Result.h"

#include <QString>
#include <QStringList>

// Where the local channel of the program running on a folder lives, and who may speak on it.
namespace ChannelPlace {

// The lock a running program holds in its folder.
QString lockPath(const QString &programFolder);

// The socket paths the channel of programFolder may have, the preferred first: in $XDG_RUNTIME_DIR, in the
// program folder, or, when neither will do, in a folder of the user's own under the temporary folder. Only
// folders readable by their owner alone (and owned by the user) are listed, and only paths short enough for
// a local socket.
// The name comes from the folder's canonical path, so every way of naming the folder meets the same program.
QStringList socketPaths(const QString &programFolder);

// The user id of the process at the other end of a connected local socket, or a failure.
Result<uint> peerUser(qintptr socketDescriptor);
// The peer at the other end runs as this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

} // namespace ChannelPlace
