/*
 * Reads memory figures from the Linux /proc status files, and restarts this process's peak
 * resident size through clear_refs.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

qint64 memoryKiB(const char *field, qint64 pid)
{
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // With the colon, a line "VmHWM:   1234 kB" yields 1234, the first word after it.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
