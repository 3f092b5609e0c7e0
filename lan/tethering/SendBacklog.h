#pragma once

#include <QTimer>

#include <functional>

namespace tethering {

// What a link holds to send for its peer. Every frame a peer sends may cost an answer, so a peer that stops
// reading could make us queue without end: at the cap the link stops reading that peer until the socket takes
// the backlog below it again, and a link that stays at the cap past the deadline is given up.
class SendBacklog
{
public:
    SendBacklog(qint64 cap, int deadlineMs, std::function<void()> expired);

    // Whether reading must wait, `held` being what is queued to send now. The deadline runs from the first
    // time it must and stops once the backlog falls below the cap.
    bool blocks(qint64 held);
    bool isBlocking() const { return m_deadline.isActive(); }
    qint64 cap() const { return m_cap; }
    void stop() { m_deadline.stop(); }

private:
    qint64 m_cap;
    int m_deadlineMs;
    QTimer m_deadline;
};

} // namespace tethering
