#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty program folder made the current directory for the test's
// lifetime; the previous current directory comes back afterwards.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
