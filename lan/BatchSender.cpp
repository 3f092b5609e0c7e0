/*
 * Runs a queue of file sends through the LAN layer, with at most Limits::inFlight streams started
 * at once, and matches the layer's progress and finish signals to entries by the id sendStream
 * returned. send appends to the queue and startMore fills the free slots. onSendFinished either
 * puts a file refused as busy back at the front and starts the pause timer, whose timeout calls
 * startMore again, or ends the file with fileFinished and starts more. idle is emitted once both
 * the queue and the map of streams on their way are empty.
 */
#include "lan/BatchSender.h"

#include "lan/LanLayer.h"

#include <QRandomGenerator>

BatchSender::BatchSender(LanLayer &lan, QObject *parent)
    : BatchSender(lan, Limits(), parent)
{ }

BatchSender::BatchSender(LanLayer &lan, Limits limits, QObject *parent)
    : QObject(parent)
    , m_lan(lan)
    , m_limits(limits)
{
    // startMore does nothing while the pause runs, so its timeout is what resumes the queue.
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &BatchSender::startMore);
    connect(&m_lan, &LanLayer::sendProgress, this, &BatchSender::onSendProgress);
    connect(&m_lan, &LanLayer::sendFinished, this, &BatchSender::onSendFinished);
}

void BatchSender::send(const tethering::RemoteProfile &to, const QList<File> &files)
{
    for (const File &f : files)
        m_queue.enqueue({ to, f, 0 });
    startMore();
}

void BatchSender::dropQueued(const QString &reason)
{
    m_pause.stop();
    // Only a call that dropped something may announce idle, so dropping from an already empty
    // queue emits nothing.
    const bool dropping = !m_queue.isEmpty();
    while (!m_queue.isEmpty())
        finishOne(m_queue.dequeue(), false, reason);
    if (dropping && isIdle())
        Q_EMIT idle();
}

void BatchSender::startMore()
{
    // With inFlight 4 and six files queued, four start now and the other two wait for finishes.
    while (!m_pause.isActive() && !m_queue.isEmpty() && m_onTheirWay.size() < m_limits.inFlight) {
        const Entry entry = m_queue.dequeue();
        // The layer reports even a send refused at once through sendFinished, after this returns.
        const quint64 id = m_lan.sendStream(entry.to, entry.file.description, entry.file.path);
        m_onTheirWay.insert(id, entry);
        Q_EMIT fileStarted(entry.file.path);
    }
}

void BatchSender::onSendProgress(quint64 id, qint64 sent, qint64 total)
{
    // Ids this sender did not start are ignored.
    if (const auto it = m_onTheirWay.constFind(id); it != m_onTheirWay.cend())
        Q_EMIT fileProgress(it->file.path, sent, total);
}

void BatchSender::onSendFinished(quint64 id, bool ok, const QString &error)
{
    const auto it = m_onTheirWay.find(id);
    if (it == m_onTheirWay.end())
        return;
    Entry entry = *it;
    m_onTheirWay.erase(it);
    // Only refusals the tethering layer marks as busy are retried, up to busyRetries per file; any
    // other failure, or a busy refusal after the last retry, ends the file.
    if (!ok && tethering::isPeerBusyRefusal(error) && entry.busyRefusals < m_limits.busyRetries) {
        // Again first, once the receiver had time to answer what it holds.
        ++entry.busyRefusals;
        m_queue.prepend(entry);
        // The pause doubles with each refusal in a row and is clipped to longestPauseMs; the shift
        // is capped at 16 so it cannot overflow. With the defaults that gives 250, 500, 1000,
        // 2000, 4000, then 8000 ms from the sixth refusal in a row on, plus up to a quarter more
        // at random.
        const int base = qMin(m_limits.longestPauseMs, m_limits.firstPauseMs << qMin(m_busyInARow, 16));
        ++m_busyInARow;
        // A pause already running is not lengthened by refusals of other files on their way.
        if (!m_pause.isActive())
            m_pause.start(base + int(QRandomGenerator::global()->bounded(base / 4 + 1)));
        return;
    }
    // Only a success resets the run of refusals; a failure that is not a busy refusal leaves it as
    // it is.
    if (ok)
        m_busyInARow = 0;
    finishOne(entry, ok, error);
    startMore();
    if (isIdle())
        Q_EMIT idle();
}

void BatchSender::finishOne(const Entry &entry, bool ok, const QString &error)
{
    Q_EMIT fileFinished(entry.file.path, ok, error);
}
