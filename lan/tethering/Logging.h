#pragma once

#include <QLoggingCategory>

#include <QElapsedTimer>
#include <QString>

namespace tethering {
Q_DECLARE_LOGGING_CATEGORY(lcLan)

// Keeps lines that others can cause (refusals, a peer's misdeeds) from flooding the log: at most `lines` per
// window; the next window's first line says how many were left out.
class LogLimiter
{
public:
    explicit LogLimiter(int lines = 10, qint64 windowMs = 10000)
        : m_lines(lines)
        , m_windowMs(windowMs)
    { }
    // True when this line may be written; *skipped (if given) is how many were left out before it.
    bool allow(int *skipped = nullptr)
    {
        if (!m_window.isValid() || m_window.elapsed() >= m_windowMs) {
            m_window.start();
            m_used = 0;
        }
        if (m_used >= m_lines) {
            ++m_skipped;
            return false;
        }
        ++m_used;
        if (skipped)
            *skipped = m_skipped;
        m_skipped = 0;
        return true;
    }

    // Appended to a line that allow() let through.
    static QString leftOut(int skipped)
    {
        return skipped ? QStringLiteral("(%1 more not logged)").arg(skipped) : QString();
    }

private:
    int m_lines;
    qint64 m_windowMs;
    QElapsedTimer m_window;
    int m_used = 0;
    int m_skipped = 0;
};
} // namespace tethering
