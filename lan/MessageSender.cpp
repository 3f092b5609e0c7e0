/*
 * Sends the user's text messages, the shared picture, ticked share-panel files and mail accounts
 * to a peer through the LAN layer. The layer's sendProgress and sendFinished signals are turned
 * into status text, share-panel row states, history records and signals of this class. Each kind
 * is tracked by the id that sendBytes or sendStream returned: any number of texts in m_textSends,
 * one picture, one account, and files one at a time from m_fileQueue, grouped into batches that
 * fail together. setBusy counts the picture send and the file run in progress and signals only
 * when the count leaves zero or comes back to it.
 */
#include "lan/MessageSender.h"

#include "common/Clock.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "common/Guard.h"
#include "common/Prompter.h"
#include "common/Shell.h"
#include "data/AppState.h"
#include "files/Records.h"
#include "files/SharePanel.h"
#include "lan/LanLayer.h"
#include "lan/PeerLink.h"
#include "lan/ResourceReceiver.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>

#include <algorithm>

MessageSender::MessageSender(AppState &state, LanLayer &lan, PeerLink &link, SharePanel &share,
    Records &records, Clock &clock, Prompter &prompter, Shell &shell, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_lan(lan)
    , m_link(link)
    , m_share(share)
    , m_records(records)
    , m_clock(clock)
    , m_prompter(prompter)
    , m_shell(shell)
{
    connect(&m_lan, &LanLayer::sendProgress, this, &MessageSender::onSendProgress);
    connect(&m_lan, &LanLayer::sendFinished, this, &MessageSender::onSendFinished);
    connect(&m_lan, &LanLayer::remoteManagerShutdown, this, &MessageSender::onPeerLeft);
}

void MessageSender::setBusy(bool busy)
{
    // Each setBusy(true) needs exactly one setBusy(false): busyChanged fires only on 0 to 1 and 1
    // to 0, so a picture and a file run that overlap give one true and one false.
    m_busy += busy ? 1 : -1;
    if ((busy && m_busy == 1) || (!busy && m_busy == 0))
        Q_EMIT busyChanged(busy);
}

QString MessageSender::fileName(const QString &path) const
{
    return path.mid(path.lastIndexOf(m_state.pathDelimiterChar) + 1);
}

bool MessageSender::linkTo(const tethering::RemoteProfile &profile)
{
    // The chosen peer goes through PeerLink so that its link state stays current; any other
    // profile is connected directly on the layer.
    if (m_link.hasChosen() && m_link.chosenProfile() == profile) {
        m_link.linkIfNeeded();
        return m_link.isLinked();
    }
    return m_lan.connectProfile(profile);
}

void MessageSender::sendMessage(const QStringList &composeLines)
{
    if (composeLines.isEmpty())
        return;
    // With no peers the message is dropped without a word; with peers but none chosen, the first
    // one is chosen.
    if (m_link.peers.count() == 0)
        return;
    if (!m_link.hasChosen())
        m_link.choosePeer(0);
    m_link.linkIfNeeded();
    const quint64 id = m_lan.sendBytes(m_link.chosenProfile(), Catalogue::textDescription(m_state.localUser),
        Catalogue::encodeLines(composeLines));
    // The remote user is taken now, so delivery is reported for the user chosen at sending even if
    // the choice changes meanwhile.
    m_textSends.insert(id, { m_state.remoteUser, composeLines });
}

void MessageSender::sendPhoto()
{
    if (m_link.peers.count() == 0 || !m_link.hasChosen())
        return;
    if (!m_share.hasPicture()) {
        m_prompter.notify(QStringLiteral("Please, take a photo before sending"));
        return;
    }
    // Only one picture is on its way at a time, since the single m_photo tracks it.
    if (m_photo.id != 0) {
        m_shell.setStatusText(
            QStringLiteral("The last picture is still on its way; send this one when it is through."));
        return;
    }
    setBusy(true);
    m_link.linkIfNeeded();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture goes as PNG bytes built in memory; the tag, path and user kept here are used
    // once the layer reports the outcome.
    m_share.picture().save(&buffer, "PNG");
    m_photo.tag = m_share.pictureTag();
    m_photo.path = m_share.picturePath();
    m_photo.remoteUser = m_state.remoteUser;
    m_photo.id = m_lan.sendBytes(m_link.chosenProfile(), Catalogue::photoDescription(m_photo.tag), png);
}

void MessageSender::sendTickedFiles(int selectedRow)
{
    if (m_share.fileCount() == 0 || selectedRow < 0 || !m_link.hasChosen())
        return;
    QList<int> rows;
    for (int row = 0; row < m_share.fileCount(); ++row)
        if (m_share.fileList.isChecked(row))
            rows << row;
    sendFileRows(rows, m_link.chosenProfile(), m_state.remoteUser);
}

int MessageSender::sendFileRows(
    const QList<int> &rows, const tethering::RemoteProfile &to, const QString &remoteUser, int batch)
{
    QList<int> present;
    for (const int row : rows)
        if (row >= 0 && row < m_share.fileCount() && !ResourceReceiver::isArrivalRow(m_share, row))
            present << row;
    if (present.isEmpty())
        return 0;
    // Batch 0 asks for a new batch; a caller passing an existing batch adds these rows to it.
    if (batch == 0)
        batch = newBatch();
    for (const int row : std::as_const(present))
        m_fileQueue.enqueue({ batch, row, m_share.fileList.text(row), QString(), to, remoteUser });
    // With a file already on its way, the rows only join the queue and the running chain sends
    // them in turn, without another setBusy.
    if (m_fileSend != 0) {
        m_shell.setStatusText(
            QStringLiteral("%1 more file(s) for %2 will go when the files on their way are through.")
                .arg(present.size())
                .arg(remoteUser));
        return batch;
    }
    setBusy(true);
    // This status text returns when the queue has emptied.
    m_statusBefore = m_shell.statusText();
    sendNextFile();
    return batch;
}

void MessageSender::failBatch(const FileSend &failed, const QString &reason)
{
    // The row is marked only while it still shows the same path, since the list may have changed
    // while the file waited.
    if (failed.row >= 0 && failed.row < m_share.fileCount()
        && m_share.fileList.text(failed.row) == failed.path)
        m_share.setStatus(failed.row, QStringLiteral("Failed: ") + reason);
    Q_EMIT fileSendFinished(failed.batch, failed.path, false, reason);
    int dropped = 0;
    // Each queued file of the failed batch ends with its own failed fileSendFinished; files of
    // other batches stay queued.
    for (auto it = m_fileQueue.begin(); it != m_fileQueue.end();) {
        if (it->batch == failed.batch) {
            Q_EMIT fileSendFinished(failed.batch, it->path, false, reason);
            it = m_fileQueue.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    QString message = QStringLiteral("\"%1\" was not sent to %2: %3")
                          .arg(fileName(failed.path), failed.remoteUser, reason);
    if (dropped > 0)
        message += QStringLiteral("\n%1 more ticked file(s) were not sent.").arg(dropped);
    // Reached from the layer's signals too: the box must not wait.
    m_prompter.showErrorNonModal(message);
}

void MessageSender::sendNextFile()
{
    while (!m_fileQueue.isEmpty()) {
        m_current = m_fileQueue.dequeue();
        m_current.stamp = dateTimeText(m_clock.now());
        // Checked for each file, since the peer may have left while earlier files went; a failure
        // fails the rest of that batch and the loop goes on with the next file still queued.
        if (!m_lan.remoteProfiles().contains(m_current.to)) {
            failBatch(m_current, QStringLiteral("%1 is no longer on the network.").arg(m_current.remoteUser));
            continue;
        }
        // The file is opened and closed here only to check that it can be read before its send
        // starts.
        QFile file(m_current.path);
        if (!file.open(QIODevice::ReadOnly)) {
            failBatch(m_current, QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
            continue;
        }
        file.close();
        linkTo(m_current.to);
        const QString description
            = Catalogue::fileDescription(m_current.path, m_state.pathDelimiterChar, m_state.localUser);
        m_fileSend = m_lan.sendStream(m_current.to, description, m_current.path);
        // Invalidated so that the first progress report of this file is shown at once.
        m_progressShown.invalidate();
        return;
    }
    // The queue is empty: the run ends, the earlier status text returns and the busy count drops.
    m_shell.setStatusText(m_statusBefore);
    setBusy(false);
}

void MessageSender::onPeerLeft(const QString &managerIdentifier)
{
    // Files bound to a peer that left are not sent to whoever is chosen now.
    // The batch on its way hears of it from the layer's failure, with the rest of it.
    for (;;) {
        // The batch whose file is on its way is skipped. Failing one entry also removes the rest
        // of its batch from the queue, so the loop repeats until no entry for that peer is left.
        const auto it = std::find_if(m_fileQueue.cbegin(), m_fileQueue.cend(), [&](const FileSend &queued) {
            return queued.to.managerIdentifier == managerIdentifier
                && !(m_fileSend != 0 && m_current.batch == queued.batch);
        });
        if (it == m_fileQueue.cend())
            break;
        const FileSend first = *it;
        m_fileQueue.erase(it);
        failBatch(first, QStringLiteral("%1 left the network.").arg(first.remoteUser));
    }
}

void MessageSender::onSendProgress(quint64 id, qint64 sent, qint64 total)
{
    // Only the current file's progress counts, and a total of zero or less would break the
    // division below.
    if (id != m_fileSend || id == 0 || total <= 0)
        return;
    // A few times a second is enough to see it move; every chunk would only keep the window busy.
    if (m_progressShown.isValid() && m_progressShown.elapsed() < kProgressEveryMs && sent < total)
        return;
    m_progressShown.start();
    // 3 MB sent of 12 MB gives 25.
    const int percent = int(sent * 100 / total);
    if (m_current.row >= 0 && m_current.row < m_share.fileCount()
        && m_share.fileList.text(m_current.row) == m_current.path)
        m_share.setStatus(m_current.row, QStringLiteral("Sending %1%").arg(percent));
    const QLocale locale;
    m_shell.setStatusText(
        QStringLiteral("Sending %1: %2 of %3 (%4%)")
            .arg(fileName(m_current.path), locale.formattedDataSize(sent), locale.formattedDataSize(total))
            .arg(percent));
}

void MessageSender::onSendFinished(quint64 id, bool ok, const QString &error)
{
    // 0 is what the trackers hold when nothing is on its way, so it must match none of them.
    if (id == 0)
        return;
    if (id == m_photo.id) {
        const PhotoSend photo = m_photo;
        // Cleared first, so another picture can be sent whatever happens below.
        m_photo = PhotoSend();
        setBusy(false);
        if (!ok) {
            m_prompter.showErrorNonModal(
                QStringLiteral("The picture was not sent to %1: %2").arg(photo.remoteUser, error));
            return;
        }
        guardedNetwork(m_prompter, [&] {
            m_share.appendPictureLine(photo.tag + QStringLiteral(" - Sent: ") + dateTimeText(m_clock.now()));
            m_state.transferFile = photo.path;
            m_state.transferPeer = photo.remoteUser;
            m_records.addHistory(QStringLiteral("S"));
        });
        return;
    }
    if (id == m_accountSend) {
        // Close the link once the account is through; the next send must link again.
        m_accountSend = 0;
        m_link.disconnectChosen();
        if (!ok)
            m_prompter.showErrorNonModal(QStringLiteral("The mail account was not sent: %1").arg(error));
        return;
    }
    // Texts are matched by their own ids, so several can be on their way at once.
    if (const auto text = m_textSends.constFind(id); text != m_textSends.cend()) {
        const TextSend sent = *text;
        m_textSends.erase(text);
        // The compose box keeps the text, so it can be sent again.
        if (!ok) {
            m_prompter.showErrorNonModal(
                QStringLiteral("The message was not sent to %1: %2").arg(sent.to, error));
            return;
        }
        m_shell.setStatusText(QStringLiteral("Sent to ") + sent.to);
        Q_EMIT messageDelivered(sent.to, sent.lines, m_clock.now());
        return;
    }
    if (id == m_fileSend) {
        m_fileSend = 0;
        if (!ok) {
            failBatch(m_current, error);
        } else {
            guardedNetwork(m_prompter, [&] {
                // As in failBatch, a row that no longer shows this path is left alone.
                if (m_current.row < m_share.fileCount()
                    && m_share.fileList.text(m_current.row) == m_current.path)
                    m_share.setStatus(m_current.row, QStringLiteral("Sent: ") + m_current.stamp);
                m_state.transferFile = m_current.path;
                m_state.transferPeer = m_current.remoteUser;
                m_records.addHistory(QStringLiteral("S"));
            });
            Q_EMIT fileSendFinished(m_current.batch, m_current.path, true, QString());
        }
        // After success or failure, the chain moves on to the next queued file.
        sendNextFile();
    }
}

void MessageSender::sendAccount(const Catalogue::Account &account)
{
    const QStringList lines = Catalogue::accountLines(account);
    if (m_link.peers.count() == 0)
        return;
    if (!m_link.hasChosen())
        m_link.choosePeer(0);
    m_link.linkIfNeeded();
    // Whatever its result, the link to the chosen peer is closed when this send finishes.
    m_accountSend = m_lan.sendBytes(
        m_link.chosenProfile(), Catalogue::kAccountDescription, Catalogue::encodeLines(lines));
}
