/*
 * Works out where the channel's socket may live and checks who is at the other end of a
 * connection, using POSIX calls directly. socketPaths builds one socket name from a hash of the
 * folder's canonical path. It offers that name in each candidate folder that passes
 * isPrivateFolder and fits a local socket address, and falls back to a per-user folder under the
 * temporary directory. peerIsSameUser compares the connected peer's credentials with this
 * process's effective user.
 */
#include "instance/ChannelPlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ChannelPlace {
namespace {

// A folder only its owner, this user, can enter and write.
bool isPrivateFolder(const QString &folder)
{
    struct stat st = {};
    // lstat does not follow links, so a symbolic link fails the S_ISDIR test. The folder must also
    // belong to the effective user and have no group or other permission bits.
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// $TMPDIR/tovalen-<uid>, made readable by its owner only; empty when it is not ours.
QString privateTemporaryFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/tovalen-") + QString::number(::geteuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

bool fitsLocalSocket(const QString &path)
{
    // The length must be strictly less than sun_path so the terminating zero byte still fits.
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

} // namespace

QString lockPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/Tovalen.lock");
}

QStringList socketPaths(const QString &programFolder)
{
    // canonicalFilePath is empty when the folder does not exist, so the cleaned absolute path is
    // used instead and a name can still be made.
    QString canonical = QFileInfo(programFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
    // The first 20 hex digits of the SHA-256 hash keep the name short: with the 8-character prefix
    // and the 5-character suffix, it is 33 characters long.
    const QString name = QStringLiteral("tovalen-")
        + QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
                .toHex()
                .left(20))
        + QStringLiteral(".sock");
    QStringList folders;
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        folders << QFile::decodeName(runtime);
    folders << canonical;
    QStringList paths;
    for (const QString &folder : std::as_const(folders)) {
        const QString path = folder + QLatin1Char('/') + name;
        // A folder that fails the check is skipped, and contains() prevents the same path being
        // listed twice when the runtime folder and the program folder coincide.
        if (isPrivateFolder(folder) && fitsLocalSocket(path) && !paths.contains(path))
            paths << path;
    }
    if (paths.isEmpty()) {
        // Made only when needed: nothing is left in the temporary folder otherwise.
        const QString temporary = privateTemporaryFolder();
        const QString path = temporary + QLatin1Char('/') + name;
        if (!temporary.isEmpty() && fitsLocalSocket(path))
            paths << path;
    }
    return paths;
}

Result<uint> peerUser(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED reports the peer's credentials from the time it connected. On failure, the text
    // for errno becomes the error.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return Failure { QString::fromLocal8Bit(std::strerror(errno)) };
    return uint(credentials.uid);
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    const Result<uint> user = peerUser(socketDescriptor);
    return user && *user == uint(::geteuid());
}

} // namespace ChannelPlace
