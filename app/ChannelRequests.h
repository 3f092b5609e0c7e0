#pragma once

#include "instance/ProgramChannel.h"
#include "lan/tethering/Types.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

class MainWindow;

// What the running program does for those who reach it on its channel: files handed over by a second
// start or the desktop come to the window, and tovalen-cli's peers and send are served with the window's
// LAN layer, peer list and file queue, so no second LAN layer works on the same folder.
class ChannelRequests : public QObject
{
    Q_OBJECT
public:
    explicit ChannelRequests(MainWindow &window, QObject *parent = nullptr);

    // Serves the requests that come on channel.
    void serve(ProgramChannel &channel);
    void handle(const Channel::Request &request, ChannelCaller *caller);
    // Files named at this run's start or handed over: the window comes forward and offers them.
    void openFiles(const QStringList &paths);

private:
    struct TextSend
    {
        QPointer<ChannelCaller> caller;
        QString to;
    };
    struct FileBatch
    {
        QPointer<ChannelCaller> caller;
        QString to;
        int left = 0;
        int failed = 0;
    };

    void bringForward();
    void listPeers(ChannelCaller *caller);
    // Waits until lookUntil for the peer the request names to be listed, then sends.
    void sendWhenListed(
        const Channel::Request &request, QPointer<ChannelCaller> caller, QDeadlineTimer lookUntil);
    void startSend(
        const Channel::Request &request, ChannelCaller *caller, const tethering::RemoteProfile &peer);
    void onSendFinished(quint64 id, bool ok, const QString &error);
    void onFileSendFinished(int batch, const QString &path, bool ok, const QString &error);
    QString addressOf(const QString &managerIdentifier) const;

    MainWindow &m_window;
    QHash<quint64, TextSend> m_textSends;
    QHash<int, FileBatch> m_fileBatches;
    bool m_lanConnected = false;
};
