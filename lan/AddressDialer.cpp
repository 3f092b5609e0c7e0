/*
 * Feeds remembered peer addresses to the LAN layer one at a time. dial splits each entry into host
 * and port and queues IP literals at once. Host names are resolved asynchronously, and only the
 * first IPv4 answer is kept. The first queued address goes out immediately, and the timer spaces
 * the rest kSpacingMs apart until the queue is empty. A generation counter discards lookups that
 * belong to an earlier dial.
 */
#include "lan/AddressDialer.h"

#include "lan/LanLayer.h"
#include "lan/PeerAddresses.h"

#include <QHostAddress>
#include <QHostInfo>

AddressDialer::AddressDialer(LanLayer &lan, QObject *parent)
    : QObject(parent)
    , m_lan(lan)
{
    m_timer.setInterval(kSpacingMs);
    connect(&m_timer, &QTimer::timeout, this, &AddressDialer::next);
}

void AddressDialer::dial(const QStringList &entries)
{
    m_ready.clear();
    m_timer.stop();
    const int generation = ++m_generation;
    for (const QString &entry : entries) {
        QString host;
        quint16 port = 0;
        PeerAddresses::split(entry, &host, &port);
        auto queue = [this, port](const QHostAddress &address) {
            // A port of zero means the entry had none, so the bare address is queued.
            m_ready << (port ? address.toString() + QLatin1Char(':') + QString::number(port)
                             : address.toString());
            // An idle timer means nothing is currently being spaced, so this address goes out at
            // once and the next one waits a full interval.
            if (!m_timer.isActive()) {
                next();
                m_timer.start();
            }
        };
        const QHostAddress literal(host);
        if (!literal.isNull()) {
            queue(literal);
            continue;
        }
        // With this as the context, no answer arrives once the dialer is gone.
        QHostInfo::lookupHost(host, this, [this, entry, generation, queue](const QHostInfo &info) {
            // A later dial raises the generation, so answers to earlier lookups are dropped
            // instead of joining its queue.
            if (generation != m_generation)
                return;
            // The layer asks over IPv4.
            for (const QHostAddress &a : info.addresses()) {
                if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                    queue(a);
                    return;
                }
            }
            Q_EMIT lookupFailed(entry,
                info.error() == QHostInfo::NoError ? QStringLiteral("no IPv4 address") : info.errorString());
        });
    }
}

void AddressDialer::next()
{
    // The timer stops when the queue is empty, so the next address queued goes out at once and
    // restarts the timer.
    if (m_ready.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_lan.discoverManagersAt(m_ready.takeFirst());
}
