/*
 * Copies a file in 1 MiB chunks from a QFile into a QSaveFile, so the target is replaced only by
 * commit(). Every open, read, write or commit failure returns a Failure with the device's message,
 * and read and write failures cancel the save file first.
 */
#include "files/FileCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

Status copyFileWhole(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (!info.exists())
        return Failure { QStringLiteral("the file does not exist") };
    if (!info.isFile())
        return Failure { QStringLiteral("it is not a file") };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Failure { in.errorString() };
    // QSaveFile writes beside the target and renames over it on commit().
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return Failure { out.errorString() };
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return Failure { in.errorString() };
        }
        // A short write counts as a failure. The message is taken before cancelWriting, so the
        // write error is what gets returned.
        if (out.write(chunk) != chunk.size()) {
            const QString cause = out.errorString();
            out.cancelWriting();
            return Failure { cause };
        }
    }
    out.setPermissions(in.permissions());
    if (!out.commit())
        return Failure { out.errorString() };
    return {};
}
