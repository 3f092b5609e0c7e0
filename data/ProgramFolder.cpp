#include "data/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString defaultProgramFolder()
{
    // GenericDataLocation honours XDG_DATA_HOME; the folder is named for the program, not its organisation.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tovalen");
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
