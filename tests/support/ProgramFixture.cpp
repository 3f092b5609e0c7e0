/*
 * Sets up program state with defaults for the current folder, and writes scratch files into the
 * fixture's folder.
 */
#include "ProgramFixture.h"

#include <QDir>
#include <QFile>

ProgramFixture::ProgramFixture()
{
    state.setDefaults(QDir::currentPath());
}

QString ProgramFixture::writeFile(const QString &name, const QByteArray &bytes) const
{
    // The file name is resolved inside folder, and that full path is returned to the caller.
    const QString path = folder.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
