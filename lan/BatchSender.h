#pragma once

#include "lan/tethering/Types.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QTimer>

class LanLayer;

// Sends files to one peer a few at a time: a bounded number of streams on their way, the rest queued in
// order. A receiver holds only so many streams its application has not answered and refuses the rest as
// busy; such a refusal pauses the queue and sends the file again, with a pause that doubles each time,
// a bounded number of times. Every file ends in exactly one fileFinished.
class BatchSender : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int inFlight = 4; // streams started and not yet answered (the receiver takes 16 before "busy")
        int busyRetries = 8; // per file
        int firstPauseMs = 250; // after a busy refusal; doubles on each one in a row
        int longestPauseMs = 8000;
    };
    struct File
    {
        QString path;
        QString description; // what the receiver is told it is (Catalogue::fileDescription)
    };

    explicit BatchSender(LanLayer &lan, QObject *parent = nullptr);
    BatchSender(LanLayer &lan, Limits limits, QObject *parent = nullptr);

    // Queues the files for this peer after those already queued.
    void send(const tethering::RemoteProfile &to, const QList<File> &files);
    // Drops the queued files (each ends with this reason); files on their way finish as the layer says.
    void dropQueued(const QString &reason);
    bool isIdle() const { return m_queue.isEmpty() && m_onTheirWay.isEmpty(); }
    int queuedCount() const { return int(m_queue.size()); }
    int onTheirWayCount() const { return int(m_onTheirWay.size()); }

Q_SIGNALS:
    void fileStarted(const QString &path);
    void fileProgress(const QString &path, qint64 sent, qint64 total);
    void fileFinished(const QString &path, bool ok, const QString &error);
    // Nothing queued and nothing on its way.
    void idle();

private:
    struct Entry
    {
        tethering::RemoteProfile to;
        File file;
        int busyRefusals = 0;
    };

    void startMore();
    void onSendProgress(quint64 id, qint64 sent, qint64 total);
    void onSendFinished(quint64 id, bool ok, const QString &error);
    void finishOne(const Entry &entry, bool ok, const QString &error);

    LanLayer &m_lan;
    Limits m_limits;
    QQueue<Entry> m_queue;
    QHash<quint64, Entry> m_onTheirWay;
    QTimer m_pause; // running: the receiver said it is busy; nothing new starts
    int m_busyInARow = 0;
};
