#include "data/AppState.h"

#include <QDir>

void AppState::setDefaults(const QString &root)
{
    *this = AppState();
    rootPath = root;
    pathDelimiter = QString(QDir::separator());
    pathDelimiterChar = QDir::separator();
    soundFilePath = rootPath + pathDelimiter;
    filesPath = rootPath + pathDelimiter + QStringLiteral("Files") + pathDelimiter;
    sendFilePath = filesPath;
}
