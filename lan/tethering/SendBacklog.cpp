/*
 * Clamps cap and deadline to at least one and fires `expired` when the backlog stays at the cap.
 */
#include "lan/tethering/SendBacklog.h"

namespace tethering {

SendBacklog::SendBacklog(qint64 cap, int deadlineMs, std::function<void()> expired)
    : m_cap(qMax<qint64>(cap, 1))
    , m_deadlineMs(qMax(deadlineMs, 1))
{
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, std::move(expired));
}

bool SendBacklog::blocks(qint64 held)
{
    // Dropping below the cap stops the timer, so the next stall gets the full deadline again.
    if (held < m_cap) {
        m_deadline.stop();
        return false;
    }
    if (!m_deadline.isActive())
        m_deadline.start(m_deadlineMs);
    return true;
}

} // namespace tethering
