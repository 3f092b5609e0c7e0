#pragma once

#include "lan/MessageCatalogue.h"
#include "lan/tethering/Types.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QStringList>

struct AppState;
class Clock;
class LanLayer;
class PeerLink;
class Prompter;
class Records;
class SharePanel;
class Shell;

// The four senders: a text message, the share panel picture, the ticked
// files and a mail account. Sends are asynchronous; the bookkeeping of each
// runs when the LAN layer reports the outcome, and only a send the receiver
// confirmed is recorded as sent.
class MessageSender : public QObject
{
    Q_OBJECT
public:
    MessageSender(AppState &state, LanLayer &lan, PeerLink &link, SharePanel &share, Records &records,
        Clock &clock, Prompter &prompter, Shell &shell, QObject *parent = nullptr);

    void sendMessage(const QStringList &composeLines);
    void sendPhoto();
    // selectedRow: the file list's selected row, or -1. The ticked files go to the peer chosen now, even
    // if the choice changes while they travel; a press while files travel queues the new batch after them.
    void sendTickedFiles(int selectedRow);
    // The files at these rows of the share panel go to `to` as one batch, after any batch on its way.
    // batch: a number from newBatch(), for one who follows its files' outcomes (some may be told before
    // this returns); 0: a new one. Returns the batch's number, or 0 when there is nothing to send.
    int sendFileRows(
        const QList<int> &rows, const tethering::RemoteProfile &to, const QString &remoteUser, int batch = 0);
    int newBatch() { return ++m_batches; }
    void sendAccount(const Catalogue::Account &account);

    bool isSendingFiles() const { return !m_fileQueue.isEmpty() || m_fileSend != 0; }

Q_SIGNALS:
    // The busy cursor over the window and the button that started it.
    void busyChanged(bool busy);
    // The peer confirmed a text message: who it went to, its lines and when it was confirmed.
    void messageDelivered(const QString &to, const QStringList &lines, const QDateTime &when);
    // Each file of a batch, once it arrived, failed or was dropped with its batch.
    void fileSendFinished(int batch, const QString &path, bool ok, const QString &error);

private:
    struct FileSend
    {
        int batch = 0;
        int row = -1;
        QString path;
        QString stamp;
        tethering::RemoteProfile to;
        QString remoteUser;
    };

    void sendNextFile();
    void failBatch(const FileSend &failed, const QString &reason);
    void onSendProgress(quint64 id, qint64 sent, qint64 total);
    void onSendFinished(quint64 id, bool ok, const QString &error);
    void onPeerLeft(const QString &managerIdentifier);
    bool linkTo(const tethering::RemoteProfile &profile);
    void setBusy(bool busy);
    QString fileName(const QString &path) const;

    AppState &m_state;
    LanLayer &m_lan;
    PeerLink &m_link;
    SharePanel &m_share;
    Records &m_records;
    Clock &m_clock;
    Prompter &m_prompter;
    Shell &m_shell;

    struct PhotoSend
    {
        quint64 id = 0;
        QString tag;
        QString path;
        QString remoteUser;
    } m_photo;

    QQueue<FileSend> m_fileQueue;
    FileSend m_current;
    quint64 m_fileSend = 0;
    int m_batches = 0;
    quint64 m_accountSend = 0;
    struct TextSend
    {
        QString to; // the user it went to
        QStringList lines;
    };
    QHash<quint64, TextSend> m_textSends;
    QString m_statusBefore;
    QElapsedTimer m_progressShown; // since the file on its way last showed how far it is
    static constexpr int kProgressEveryMs = 250;
    int m_busy = 0;
};
