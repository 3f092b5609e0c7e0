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

#include <QBuffer>
#include <QFile>
#include <QLocale>

MessageSender::MessageSender(AppState &state, LanLayer &lan, PeerLink &link, SharePanel &share, Records &records,
                             Clock &clock, Prompter &prompter, Shell &shell, QObject *parent)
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
}

void MessageSender::setBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
    if ((busy && m_busy == 1) || (!busy && m_busy == 0))
        Q_EMIT busyChanged(busy);
}

void MessageSender::SendMsgBtnClick(const QStringList &composeLines)
{
    if (composeLines.isEmpty())
        return;
    if (m_link.peers.count() == 0)
        return;
    if (!m_link.hasChosen())
        m_link.choosePeer(0);
    m_link.linkIfNeeded();
    m_lan.sendBytes(m_link.chosenProfile(), Catalogue::textDescription(m_state.LOCAL_USER),
                    Catalogue::encodeLines(composeLines));
}

void MessageSender::SendPhoto()
{
    if (m_link.peers.count() == 0 || !m_link.hasChosen())
        return;
    if (!m_share.hasPicture()) {
        m_prompter.notify(QStringLiteral("Please, take a photo before sending"));
        return;
    }
    if (m_photo.id != 0)
        return; // the last picture is still on its way
    setBusy(true);
    m_link.linkIfNeeded();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    m_share.picture().save(&buffer, "PNG");
    m_photo.tag = m_share.pictureTag();
    m_photo.path = m_state.WKFILENAME2;
    m_photo.remoteUser = m_state.REMOTE_USER;
    m_photo.id = m_lan.sendBytes(m_link.chosenProfile(), Catalogue::photoDescription(m_photo.tag), png);
}

void MessageSender::SendFileBtnClick(int selectedRow)
{
    if (m_share.fileCount() == 0 || selectedRow < 0 || !m_link.hasChosen())
        return;
    if (isSendingFiles())
        return;
    for (int row = 0; row < m_share.fileCount(); ++row) {
        if (m_share.fileList.isChecked(row))
            m_fileQueue.enqueue({ row, m_share.fileList.text(row), QString() });
    }
    if (m_fileQueue.isEmpty())
        return;
    setBusy(true);
    m_statusBefore = m_shell.statusText();
    sendNextFile();
}

void MessageSender::sendNextFile()
{
    if (m_fileQueue.isEmpty()) {
        m_shell.setStatusText(m_statusBefore);
        setBusy(false);
        return;
    }
    m_current = m_fileQueue.dequeue();
    m_current.stamp = dateTimeText(m_clock.now());
    m_link.linkIfNeeded();
    QFile file(m_current.path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The file system's error ends the whole operation.
        m_fileQueue.clear();
        m_shell.setStatusText(m_statusBefore);
        setBusy(false);
        m_prompter.showError(QStringLiteral("Cannot open file \"%1\". %2").arg(m_current.path, file.errorString()));
        return;
    }
    file.close();
    const QString description
        = Catalogue::fileDescription(m_current.path, m_state.FILE_DELIM2, m_state.LOCAL_USER);
    m_fileSend = m_lan.sendStream(m_link.chosenProfile(), description, m_current.path);
}

void MessageSender::onSendProgress(quint64 id, qint64 sent, qint64 total)
{
    if (id != m_fileSend || id == 0 || total <= 0)
        return;
    const QLocale locale;
    const QString name = m_current.path.mid(m_current.path.lastIndexOf(m_state.FILE_DELIM2) + 1);
    m_shell.setStatusText(QStringLiteral("Sending %1: %2 of %3 (%4%)")
                              .arg(name, locale.formattedDataSize(sent), locale.formattedDataSize(total))
                              .arg(int(sent * 100 / total)));
}

void MessageSender::onSendFinished(quint64 id, bool ok, const QString &error)
{
    if (id != 0 && id == m_photo.id) {
        const PhotoSend photo = m_photo;
        m_photo = PhotoSend();
        guarded(m_prompter, [&] {
            if (ok)
                m_share.appendPictureLine(photo.tag + QStringLiteral(" - Sent: ") + dateTimeText(m_clock.now()));
            m_state.WKFILENAME = photo.path;
            m_state.WKREMOTE_USER = photo.remoteUser;
            m_records.AddHistory(QStringLiteral("S"));
        });
        setBusy(false);
        if (!ok)
            m_prompter.showError(error);
        return;
    }
    if (id != 0 && id == m_accountSend) {
        // Close the link once the account is through; the next send must link again.
        m_accountSend = 0;
        m_link.disconnectChosen();
        m_state.WKConnected = false;
        if (!ok)
            m_prompter.showError(error);
        return;
    }
    if (id != 0 && id == m_fileSend) {
        m_fileSend = 0;
        const bool recorded = guarded(m_prompter, [&] {
            m_state.WKFILENAME = m_current.path;
            m_state.WKREMOTE_USER = m_state.REMOTE_USER;
            if (m_current.row < m_share.fileCount() && m_share.fileList.text(m_current.row) == m_current.path)
                m_share.setStatus(m_current.row, QStringLiteral("Sent: ") + m_current.stamp);
            m_records.AddHistory(QStringLiteral("S"));
        });
        if (!ok || !recorded) {
            m_fileQueue.clear();
            if (!ok)
                m_prompter.showError(error);
        }
        sendNextFile();
    }
}

void MessageSender::SendAccountToPeer(const Catalogue::Account &account)
{
    const QStringList lines = Catalogue::accountLines(account);
    if (m_link.peers.count() == 0)
        return;
    if (!m_link.hasChosen())
        m_link.choosePeer(0);
    m_link.linkIfNeeded();
    m_accountSend = m_lan.sendBytes(m_link.chosenProfile(), Catalogue::kAccountDescription,
                                    Catalogue::encodeLines(lines));
}
