#pragma once

// Keeps every log line of the test run so that a test can check what the layer said (and did not say).

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace logcapture {

inline QMutex g_mutex;
inline QStringList g_lines;
inline QtMessageHandler g_previous = nullptr;

inline void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines << message;
    }
    g_previous(type, context, message);
}

} // namespace logcapture

// Once per test program (initTestCase); lines still reach the usual output.
inline void installLogCapture()
{
    logcapture::g_previous = qInstallMessageHandler(logcapture::capture);
}

inline void clearCapturedLog()
{
    QMutexLocker lock(&logcapture::g_mutex);
    logcapture::g_lines.clear();
}

inline QStringList capturedLog()
{
    QMutexLocker lock(&logcapture::g_mutex);
    return logcapture::g_lines;
}

inline bool logContains(const QString &text)
{
    const QStringList lines = capturedLog();
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}
