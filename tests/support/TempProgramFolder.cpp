/*
 * Makes a fresh temporary folder current while the object lives and restores the previous
 * directory afterwards.
 */
#include "TempProgramFolder.h"

#include <QDir>

TempProgramFolder::TempProgramFolder()
    : m_previous(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    QDir::setCurrent(m_previous);
}

QString TempProgramFolder::file(const QString &name) const
{
    return m_dir.filePath(name);
}
