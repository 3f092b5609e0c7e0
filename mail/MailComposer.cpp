/*
 * Runs the writing side of the EMail tab. composeOrSend moves the shared mode from Reading to
 * Composing to Sent and back, while reply and forward fill the address boxes from the message
 * read, or through the GMail callbacks in GMail mode. Sending gathers the boxes into an
 * OutgoingMessage and checks it. It then resolves the attachments, packing them into a zip off the
 * window's thread when asked, writes the message to a work-folder file and hands a job to the
 * SmtpClient. The client's sent and failed signals end each send in sendDone or sendFailed, which
 * remove that file, stop the busy bar and emit sendFinished.
 */
#include "mail/MailComposer.h"

#include "common/Guard.h"
#include "common/Prompter.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "mail/MailError.h"
#include "mail/MailReader.h"
#include "mail/MailTabState.h"
#include "mail/MailTls.h"
#include "mail/MailView.h"
#include "mail/MimeMessage.h"
#include "mail/ZipFiles.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

MailComposer::MailComposer(const AppState &settings, MailTabState &state, MailAccount &account,
    MailReader &reader, MailView &view, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(state)
    , m_account(account)
    , m_reader(reader)
    , m_view(view)
    , m_prompter(prompter)
{
    // Connected once: every send reuses this client, so sendDone and sendFailed always act on the
    // message file and draftKind of the send in progress.
    connect(&m_smtp, &SmtpClient::sent, this, [this] { sendDone(); });
    connect(&m_smtp, &MailConnection::failed, this, [this](const QString &message) { sendFailed(message); });
    connect(&m_smtp, &SmtpClient::progress, this, [this](qint64 done, qint64 total) {
        // Progress shows only for messages over 1 MB (1048576 bytes); shifting right by 10 gives
        // KB, so 3145728 of 5242880 bytes reads "3072 of 5120 KB".
        if (total > 1024 * 1024)
            m_view.setStatus(QStringLiteral("Sending: %1 of %2 KB").arg(done >> 10).arg(total >> 10));
    });
}

void MailComposer::composeOrSend()
{
    switch (m_state.mode) {
    case MailMode::Reading:
        m_state.draftKind = DraftKind::New;
        m_view.setSendCaption(QStringLiteral("Send"));
        m_view.setAttachButtonsEnabled(true, true);
        m_view.setModeLine(QStringLiteral(" - Compose New - "));
        m_view.setBoxText(MailView::Box::From, m_state.fromEmail);
        m_view.setBoxText(MailView::Box::Cc, {});
        m_view.setBoxText(MailView::Box::Subject, {});
        m_view.setBoxText(MailView::Box::To, {});
        m_view.setBoxText(MailView::Box::Text, {});
        // To was just emptied, so fillDefaultRecipients starts from an empty string; without the
        // setting or the callback a new draft has no recipient.
        if (m_settings.useDefaultRecipients && defaultRecipients)
            m_view.setBoxText(MailView::Box::To,
                fillDefaultRecipients(m_view.boxText(MailView::Box::To), defaultRecipients()));
        m_view.focusBox(MailView::Box::To);
        m_state.mode = MailMode::Composing;
        break;
    case MailMode::Composing:
        // A second press while the SMTP job or the zip packing runs is refused, so the one message
        // file and m_leftOut serve only one send at a time.
        if (sending()) {
            m_view.setStatus(QStringLiteral("The message is still being sent."));
            return;
        }
        // Sending waits until the GMail forward's attachment fetch has finished.
        if (m_state.useGmail && gmailForwardPending && gmailForwardPending()) {
            m_view.setStatus(QStringLiteral("The attachments to forward are still being fetched."));
            return;
        }
        m_view.setSendCaption(QStringLiteral("Send"));
        sendCurrentMessage();
        break;
    // After a new message went out, the button returns to reading with caption "New" and today's
    // date; the boxes keep what was sent.
    case MailMode::Sent:
        m_state.draftKind = DraftKind::New;
        m_view.setSendCaption(QStringLiteral("New"));
        m_view.setModeLine(QStringLiteral(" - Receive Mode - "));
        m_view.setDateText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        m_state.mode = MailMode::Reading;
        break;
    }
}

void MailComposer::reply()
{
    // With an empty message list there is nothing to reply to. The addresses swap: the reply goes
    // from the address the read message was sent to, back to its sender.
    if (m_reader.messages.rowCount() == 0)
        return;
    if (m_state.useGmail) {
        QString from, to;
        if (!gmailReplyAddresses || !gmailReplyAddresses(from, to))
            return;
        m_view.setBoxText(MailView::Box::From, from);
        m_view.setBoxText(MailView::Box::To, to);
    } else {
        const MimeMessage *read = m_reader.current();
        if (!read)
            return;
        m_view.setBoxText(MailView::Box::From, read->to);
        m_view.setBoxText(MailView::Box::To, read->fromDisplay);
    }
    // Outside Reading mode only the address boxes change, so Reply pressed while composing keeps
    // the draft's text, subject and kind.
    if (m_state.mode == MailMode::Reading) {
        m_view.setSendCaption(QStringLiteral("Send"));
        m_state.mode = MailMode::Composing;
        m_view.setModeLine(QStringLiteral(" - Compose Reply - "));
        m_state.draftKind = DraftKind::Reply;
        m_view.focusBox(MailView::Box::Text);
    }
}

void MailComposer::forward()
{
    // In GMail mode a forward starts only from Reading mode and only when gmailForward reports a
    // message to fetch.
    if (m_state.useGmail) {
        // The recipient is the user's to choose; the text, subject and attachments go along.
        if (m_state.mode != MailMode::Reading || !gmailForward || !gmailForward())
            return;
        m_view.setBoxText(MailView::Box::To, {});
    } else {
        const MimeMessage *read = m_reader.current();
        if (!read)
            return;
        m_view.setBoxText(MailView::Box::To, read->fromDisplay);
    }
    if (m_state.mode == MailMode::Reading) {
        m_view.setSendCaption(QStringLiteral("Send"));
        m_state.mode = MailMode::Composing;
        m_view.setModeLine(QStringLiteral(" - Forward Message - "));
        m_state.draftKind = DraftKind::Forward;
        m_view.focusBox(MailView::Box::To);
    }
}

QStringList MailComposer::attachmentFiles(QStringList &dropped) const
{
    // A full path is the user's file; a bare name came with a received
    // message and is taken from the attachments folder where it was saved.
    QStringList files;
    for (const QString &entry : m_reader.attachments.stringList()) {
        if (QDir::isAbsolutePath(entry)) {
            files << entry;
            continue;
        }
        const QString saved = QDir(m_reader.attachmentsFolder()).filePath(entry);
        // A received attachment missing from the folder, say "report.pdf" never saved, lands in
        // dropped, so the send names it instead of failing.
        if (QFileInfo(saved).isFile())
            files << saved;
        else
            dropped << entry;
    }
    return files;
}

QString MailComposer::zipPath() const
{
    const QString path = m_view.boxText(MailView::Box::ZipPath);
    // With a delimiter, the part before the last one must be an existing folder:
    // "/tmp/out/mail.zip" needs "/tmp/out"; a bare "mail.zip" passes this check.
    const int slash = path.lastIndexOf(m_settings.pathDelimiterChar);
    if (slash >= 0 && !QFileInfo(path.left(slash)).isDir())
        return {};
    if (path.trimmed().isEmpty())
        return {};
    return path;
}

void MailComposer::checkCanSend(const OutgoingMessage &out) const
{
    // Cc alone is enough as a recipient; the MailError stops the send before anything has started.
    if (m_account.smtpServer.trimmed().isEmpty())
        throw MailError(QStringLiteral("No SMTP server is set: choose an account or press Setup."));
    if (addressesOf(out.to).isEmpty() && addressesOf(out.cc).isEmpty())
        throw MailError(QStringLiteral("The message has no recipient: fill in the To box."));
}

void MailComposer::sendCurrentMessage()
{
    OutgoingMessage out;
    out.bodyLines = m_view.boxText(MailView::Box::Text).split(QLatin1Char('\n'));
    out.from = m_state.fromEmail;
    out.replyTo = m_state.fromEmail;
    out.to = m_view.boxText(MailView::Box::To);
    out.subject = m_view.boxText(MailView::Box::Subject);
    out.cc = m_view.boxText(MailView::Box::Cc);
    // Before the busy bar starts, and before a zip is packed for a message that cannot go.
    checkCanSend(out);
    // The busy bar starts only after the check, so a refused message never leaves it running.
    m_view.setBusy(true);

    QStringList dropped;
    const QStringList files = attachmentFiles(dropped);
    // Attachments of a received message that were never saved cannot go out again.
    QString notice = dropped.isEmpty()
        ? QString()
        : QStringLiteral("Not attached (not saved in EMailAttm): %1").arg(dropped.join(QStringLiteral(", ")));
    // leftOut starts with the unsaved received attachments and later gains any files a failed zip
    // could not carry.
    QStringList leftOut = dropped;
    if (!files.isEmpty() || !dropped.isEmpty()) {
        // Unzipped, each file goes as its own attachment.
        if (!m_view.zipChecked()) {
            out.attachmentPaths = files;
        } else if (const QString zip = zipPath(); !zip.isEmpty()) {
            // Packed off the window's thread; the message goes on once the zip is whole.
            m_zipping = true;
            // The callback runs later, so a throw inside it cannot reach this method's caller; it
            // runs under guarded with the prompter. out is captured by value and mutable so the
            // zip can be set on it.
            ZipFiles::createLater(
                zip, files, this, [this, out, files, leftOut, notice, zip](const Status &zipped) mutable {
                    m_zipping = false;
                    guarded(m_prompter, [&] {
                        if (!zipped) {
                            // The busy bar is stopped here because this throw never passes through
                            // sendMessage's cleanup.
                            m_view.setBusy(false);
                            throw MailError(zipped.error());
                        }
                        // If packing reports success but no file is there, every file's name joins
                        // leftOut and the message goes without attachments.
                        if (QFileInfo(zip).isFile())
                            out.attachmentPaths = { zip };
                        else
                            leftOut += fileNames(files);
                        sendMessage(out, leftOut, notice);
                    });
                });
            // The send continues from the zip callback, not from here.
            return;
        } else {
            // An unusable zip path does not stop the message: it goes without the files, the
            // notice leads the status, and trimmed drops the trailing space when there was no
            // earlier notice.
            notice = (QStringLiteral(
                          "Could Not Create Zip File - Invalid Folder Location - Double Click to Locate ")
                + notice)
                         .trimmed();
            m_view.focusBox(MailView::Box::ZipPath);
            leftOut += fileNames(files);
        }
    }
    sendMessage(out, leftOut, notice);
}

QStringList MailComposer::fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

void MailComposer::sendMessage(const OutgoingMessage &out, const QStringList &leftOut, const QString &notice)
{
    try {
        startSending(out, leftOut, notice);
    } catch (...) {
        m_view.setBusy(false);
        throw;
    }
}

void MailComposer::startSending(const OutgoingMessage &out, const QStringList &leftOut, const QString &notice)
{
    // Checked again because, after a zip, the account may have changed while it was packed.
    checkCanSend(out);
    // Any other authType keeps the previous choice, which starts as false.
    if (m_account.authType == 0)
        m_authenticate = false;
    else if (m_account.authType == 1)
        m_authenticate = true;

    SmtpClient::Job job;
    job.host = m_account.smtpServer;
    job.port = quint16(m_account.smtpPort);
    const ConnectionSecurity security = connectionSecurity(m_account.security, m_account.smtpPort);
    job.implicitTls = security.implicitTls;
    job.requireTls = security.requireTls;
    job.authenticate = m_authenticate;
    job.user = m_account.smtpUser;
    job.password = m_account.smtpPassword;
    // The envelope sender is the first address of the From value; value(0) gives an empty string
    // when there is none.
    job.from = addressesOf(out.from).value(0);
    job.recipients = addressesOf(out.to) + addressesOf(out.cc);

    // One fixed file name suffices because only one send runs at a time; sendDone and sendFailed
    // both remove it.
    m_messageFile = QDir(m_reader.workFolder()).filePath(QStringLiteral("outgoing.eml"));
    writeOutgoingMessage(out, m_messageFile);
    job.messagePath = m_messageFile;

    m_reader.endSession();
    m_smtp.setSslConfiguration(mailSslConfiguration(m_settings.rootPath));
    m_leftOut = leftOut;
    // A notice about left-out attachments replaces the "Sending to" line so the user sees it while
    // the message goes out.
    if (!notice.isEmpty())
        m_view.setStatus(notice);
    else
        m_view.setStatus(QStringLiteral("Sending to %1 ...").arg(job.host));
    m_smtp.send(job);
}

void MailComposer::sendDone()
{
    QFile::remove(m_messageFile);
    // A new message goes to Sent so the next press of the button returns to reading; replies and
    // forwards return to Reading at once.
    switch (m_state.draftKind) {
    case DraftKind::New:
        m_view.setModeLine(QStringLiteral(" - New Message Sent - "));
        m_state.mode = MailMode::Sent;
        break;
    case DraftKind::Reply:
        m_view.setModeLine(QStringLiteral(" - Reply Message Sent - "));
        m_state.mode = MailMode::Reading;
        break;
    case DraftKind::Forward:
        m_view.setModeLine(QStringLiteral(" - Forward Message Sent - "));
        m_state.mode = MailMode::Reading;
        break;
    }
    m_view.setBusy(false);
    // The last word says what did not go along, so a forward without its attachment is not taken for whole.
    if (!m_view.modeLine().isEmpty() && !m_view.sendCaption().isEmpty())
        m_view.setStatus(m_leftOut.isEmpty()
                ? QStringLiteral("Message sent.")
                : QStringLiteral("Message sent without %1.").arg(m_leftOut.join(QStringLiteral(", "))));
    Q_EMIT sendFinished(true);
}

void MailComposer::sendFailed(const QString &message)
{
    QFile::remove(m_messageFile);
    // The draft stays as it is, to be sent again.
    m_view.setBusy(false);
    m_view.setStatus(QStringLiteral("Not sent: %1").arg(message));
    // Queued, so the error dialog opens only after this handler has returned and sendFinished has
    // been emitted.
    QMetaObject::invokeMethod(
        this, [this, message] { m_prompter.showError(message); }, Qt::QueuedConnection);
    Q_EMIT sendFinished(false);
}

void MailComposer::addAttachment()
{
    const QStringList chosen
        = m_prompter.openFiles(QStringLiteral("Open"), QStringLiteral("All Files (*)"), false);
    if (chosen.isEmpty())
        return;
    // Only the first chosen file is appended; in GMail mode it also goes to the GMail client's
    // list.
    QStringList list = m_reader.attachments.stringList();
    list << chosen.first();
    m_reader.attachments.setStringList(list);
    if (m_state.useGmail && addGMailFile)
        addGMailFile(chosen.first());
}

void MailComposer::removeAttachment(int row)
{
    // A row of -1 or past the end, as from an empty selection, is ignored.
    if (m_reader.attachments.rowCount() > 0 && row >= 0 && row < m_reader.attachments.rowCount())
        m_reader.attachments.removeRows(row, 1);
}

void MailComposer::chooseZipPath()
{
    const QStringList chosen
        = m_prompter.openFiles(QStringLiteral("Open"), QStringLiteral("Zip Files (*.zip)"), false);
    if (chosen.isEmpty())
        return;
    QString path = chosen.first();
    // The check ignores case: "mail.ZIP" is kept as it is, "mail" becomes "mail.zip".
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        path += QStringLiteral(".zip");
    m_view.setBoxText(MailView::Box::ZipPath, path);
}
