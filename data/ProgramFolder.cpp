#include "data/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString defaultProgramFolder()
{
    // GenericDataLocation honours XDG_DATA_HOME; the folder is named for the program, not its organisation.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tovalen");
}

bool isDefaultProgramFolder(const QString &folder)
{
    const QString fallback = defaultProgramFolder();
    if (QDir::cleanPath(folder) == QDir::cleanPath(fallback))
        return true;
    // The program folder is entered before it is compared: the current directory names it with links
    // resolved.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(fallback).canonicalFilePath();
}

QString defaultReceivedFolder(const QString &programFolder)
{
    if (isDefaultProgramFolder(programFolder)) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!downloads.isEmpty())
            return QDir::cleanPath(downloads + QStringLiteral("/Tovalen"));
    }
    return QDir::cleanPath(programFolder + QStringLiteral("/Files"));
}

QString receivedFolderFromSetting(const QString &stored, const QString &programFolder)
{
    const QString folder = stored.trimmed().isEmpty() ? QString() : QDir::cleanPath(stored);
    const QString files = QDir::cleanPath(programFolder + QStringLiteral("/Files"));
    const QString filesFound = QFileInfo(files).canonicalFilePath(); // the same folder through other links
    const bool earlierDefault = isDefaultProgramFolder(programFolder)
        && (folder == files
            || (!filesFound.isEmpty() && QFileInfo(folder).canonicalFilePath() == filesFound));
    if (folder.isEmpty() || earlierDefault)
        return defaultReceivedFolder(programFolder) + QDir::separator();
    // Kept as stored: the user chose it.
    return stored.endsWith(QDir::separator()) ? stored : stored + QDir::separator();
}

bool enterProgramFolder(const QString &folder, QString *why)
{
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("The program folder %1 could not be made.")
                   .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // The folder holds the tables, the settings and files kept for the owner: nobody else may look in,
    // however wide the folder above it is.
    if (!QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qWarning(
            "The program folder %s could not be made private.", qPrintable(QDir::toNativeSeparators(folder)));
    if (!QDir::setCurrent(folder)) {
        *why = QStringLiteral("The program folder %1 could not be entered.")
                   .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}
