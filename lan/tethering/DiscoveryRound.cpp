#include "lan/tethering/DiscoveryRound.h"

#include <algorithm>

namespace tethering {

DiscoveryRound::DiscoveryRound(QObject *parent)
    : QObject(parent)
{
    m_window.setSingleShot(true);
    m_window.setTimerType(Qt::PreciseTimer);
    connect(&m_window, &QTimer::timeout, this, [this] { Q_EMIT reported(m_found); });
    // Reported from the event loop, never from inside the discovery socket's readyRead: the application may
    // disable or delete the manager in its slot.
    m_report.setSingleShot(true);
    m_report.setInterval(0);
    connect(&m_report, &QTimer::timeout, this, [this] { Q_EMIT reported(m_found); });
}

void DiscoveryRound::start(int windowMs)
{
    m_found.clear();
    m_started = true;
    m_report.stop();
    m_window.start(windowMs);
}

void DiscoveryRound::stop()
{
    m_started = false;
    m_window.stop();
    m_report.stop();
}

void DiscoveryRound::add(const RemoteManager &manager)
{
    if (!m_started)
        return;
    bool changed = true;
    auto same = std::find_if(m_found.begin(), m_found.end(),
        [&](const RemoteManager &r) { return r.managerIdentifier == manager.managerIdentifier; });
    if (same != m_found.end()) {
        // A copy that restarted answers from another port: the list keeps where it is now.
        changed = !(*same == manager);
        *same = manager;
    } else {
        if (m_found.size() >= kMaxListed)
            m_found.removeFirst();
        m_found.append(manager);
    }
    if (!changed)
        return;
    m_window.stop();
    if (!m_report.isActive())
        m_report.start();
}

} // namespace tethering
