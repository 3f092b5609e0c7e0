#include "data/AppState.h"

#include <QDir>

void AppState::setDefaults(const QString &root)
{
    *this = AppState();
    ROOTPATH = root;
    FILE_DELIM = QString(QDir::separator());
    FILE_DELIM2 = QDir::separator();
    AUDFILE_PATH = ROOTPATH + FILE_DELIM;
    FILES_PATH = ROOTPATH + FILE_DELIM + QStringLiteral("Files") + FILE_DELIM;
    SENDFILE_PATH = FILES_PATH;
}
