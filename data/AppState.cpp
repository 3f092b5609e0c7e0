/*
 * Resets the whole state and derives the sound, received-files and send folders from the program
 * folder, each ending in the native separator.
 */
#include "data/AppState.h"

#include "data/ProgramFolder.h"

#include <QDir>

void AppState::setDefaults(const QString &root)
{
    *this = AppState();
    rootPath = root;
    pathDelimiter = QString(QDir::separator());
    pathDelimiterChar = QDir::separator();
    soundFilePath = rootPath + pathDelimiter;
    filesPath = QDir::toNativeSeparators(defaultReceivedFolder(rootPath)) + pathDelimiter;
    sendFilePath = filesPath;
}
