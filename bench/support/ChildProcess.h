#pragma once

// Small helpers for benchmarks that run their sides as child processes and read their line output.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ctime>

// One clock for every process on the machine (network namespaces do not change it).
inline qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Reads a child's stdout line by line, waiting for lines that start with a prefix.
class LineReader
{
public:
    explicit LineReader(QProcess &process)
        : m_process(process)
    { }

    // The first line starting with prefix (without it), or a null string after timeoutMs.
    QString waitFor(const QString &prefix, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i].startsWith(prefix)) {
                    const QString rest = m_lines[i].mid(prefix.size());
                    m_lines.remove(0, i + 1);
                    return rest.isNull() ? QStringLiteral("") : rest;
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                readMore(0);
                if (deadline.hasExpired() || !hasLine(prefix))
                    return {};
                continue;
            }
            readMore(int(qMin<qint64>(deadline.remainingTime(), 200)));
        }
    }

    QStringList seen() const { return m_all; }

private:
    bool hasLine(const QString &prefix) const
    {
        for (const QString &l : m_lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }

    void readMore(int ms)
    {
        if (ms > 0)
            m_process.waitForReadyRead(ms);
        m_buffer += m_process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
            m_lines << line;
            m_all << line;
        }
    }

    QProcess &m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    QStringList m_all;
};
