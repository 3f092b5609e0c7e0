#pragma once

#include "lan/tethering/Types.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace tethering {

// What discoverManagers() reports: every manager found since it was called. The first answer is reported at
// once and each later one as it comes (answers read in one pass of the event loop go out together), always
// with the whole list; an empty list when the window passes unanswered.
class DiscoveryRound : public QObject
{
    Q_OBJECT
public:
    // Managers kept in the list: answers to re-queries add to it, forged ones included.
    static constexpr int kMaxListed = 256;

    explicit DiscoveryRound(QObject *parent = nullptr);

    void start(int windowMs);
    void stop();
    void add(const RemoteManager &manager);

Q_SIGNALS:
    void reported(const QList<tethering::RemoteManager> &managers);

private:
    QList<RemoteManager> m_found;
    bool m_started = false;
    QTimer m_window;
    QTimer m_report;
};

} // namespace tethering
