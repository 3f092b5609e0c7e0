/*
 * Both cut after a found position; lastIndexOf gives -1 when there is none, so mid(0) returns the
 * whole path.
 */
#include "files/PathText.h"

QString afterLast(const QString &path, QChar delimiter)
{
    return path.mid(path.lastIndexOf(delimiter) + 1);
}

QString fileNamePart(const QString &path, QChar delimiter)
{
    const qsizetype at = qMax(path.lastIndexOf(delimiter), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(at + 1);
}
