/*
 * Runs the reading side of the mail tab. It copies the chosen table record into the shared
 * MailAccount and drives a Pop3Client whose signals are all wired in the constructor. Messages are
 * listed from their headers and then fetched one at a time into files in a private temporary
 * folder, and attachments are saved or unpacked. m_op records which request is outstanding, so
 * that failed() can be routed to the right report. m_receiving, m_showRow and m_pendingShow decide
 * whether a new click is served, queued or refused. In GMail mode each action is handed to the
 * matching std::function member instead.
 */
#include "mail/MailReader.h"

#include "common/Prompter.h"
#include "data/AppState.h"
#include "data/Table.h"
#include "mail/MailError.h"
#include "mail/MailPasswords.h"
#include "mail/MailTabState.h"
#include "mail/MailTls.h"
#include "mail/MailView.h"
#include "mail/ZipFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool isPictureExtension(const QString &ext)
{
    // The extension is expected with its leading dot and in lower case, as openSavedAttachment()
    // builds it; the match is exact.
    static const QStringList pictures { ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".png", ".bmp", ".ico",
        ".icns", ".psd", ".wmp" };
    return pictures.contains(ext);
}

MailReader::MailReader(const AppState &settings, MailTabState &state, Table &accounts, MailAccount &account,
    const MailPasswords &passwords, MailView &view, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(state)
    , m_accounts(accounts)
    , m_account(account)
    , m_passwords(passwords)
    , m_view(view)
    , m_prompter(prompter)
{
    connect(&m_pop, &Pop3Client::loggedIn, this, [this](int count) {
        m_messageCount = count;
        // The view stays busy, because listing follows directly on the same session.
        if (count > 0) {
            listPop3Headers(count);
            return;
        }
        // An empty mailbox leaves the list as it was.
        m_op = Op::None;
        m_receiving = false;
        m_view.setBusy(false);
        m_view.setStatus(QStringLiteral("The mailbox is empty."));
        Q_EMIT listingFinished(true);
    });
    // A header that cannot be parsed still adds a row, so row n stays message n+1 for the later
    // retrieve and delete calls.
    connect(&m_pop, &Pop3Client::headerReceived, this, [this](int n, const QByteArray &header) {
        QString date, from, subject;
        if (const Result<MimeMessage> m = MimeMessage::fromBytes(header)) {
            date = listDateText(m->date);
            from = m->fromDisplay;
            subject = m->subject;
        } else {
            subject = QStringLiteral("(message %1 has unreadable headers)").arg(n);
        }
        messages.addRow(date, from, subject);
        ++m_listed;
        // For example, with 120 messages the status changes at 50, 100 and 120.
        if (m_listed % 50 == 0 || m_listed == m_messageCount)
            m_view.setStatus(QStringLiteral("Listed %1 of %2 messages").arg(m_listed).arg(m_messageCount));
    });
    connect(&m_pop, &Pop3Client::headersDone, this, [this] {
        m_op = Op::None;
        m_receiving = false;
        m_view.setBusy(false);
        // m_listed stays below the count when the listing was cut at kMaxListedMessages.
        m_view.setStatus(m_listed < m_messageCount
                ? QStringLiteral("Listed the first %1 of %2 messages").arg(m_listed).arg(m_messageCount)
                : QStringLiteral("Listed %1 of %2 messages").arg(m_listed).arg(m_messageCount));
        Q_EMIT listingFinished(true);
    });
    connect(&m_pop, &Pop3Client::retrieved, this, [this](int, const QString &path) {
        // Cleared first, so that dropPartialFetch() never removes a file that arrived whole.
        m_fetching.clear();
        if (m_op != Op::Show) {
            // Receive was pressed while the message came: the new listing goes on, the message is not shown.
            QFile::remove(path);
            return;
        }
        const int row = m_showRow;
        m_op = Op::None;
        m_showRow = -1;
        if (Result<MimeMessage> parsed = MimeMessage::fromFile(path)) {
            // The previous message's file is removed only after the new one parsed, so a parse
            // failure leaves the shown message and its file alone.
            const QString previous = m_currentFile;
            m_current = std::move(parsed).value();
            m_currentFile = path;
            if (!previous.isEmpty())
                QFile::remove(previous);
            fillFromMessage();
            Q_EMIT messageShown(row);
        } else {
            QFile::remove(path);
            m_view.setStatus(parsed.error());
        }
        m_view.setBusy(false);
        // A click made during the fetch was parked in m_pendingShow; only the latest is served,
        // after this one.
        if (m_pendingShow >= 0) {
            const int next = std::exchange(m_pendingShow, -1);
            showMessage(next);
        }
    });
    connect(&m_pop, &Pop3Client::retrieveProgress, this, [this](int n, qint64 bytes) {
        // Whole mebibytes: 3,500,000 bytes show as 3.
        m_view.setStatus(QStringLiteral("Fetching message %1: %2 MB").arg(n).arg(bytes >> 20));
    });
    connect(&m_pop, &Pop3Client::deleted, this, [this](int n) {
        // A Receive started since the delete owns m_op now, so it is left unchanged.
        if (m_op == Op::Delete) // not a Receive started since
            m_op = Op::None;
        m_view.setStatus(QStringLiteral("Message %1 is deleted when this session ends.").arg(n));
    });
    // With no Receive waiting, reconnect() does nothing and the session simply stays closed.
    connect(&m_pop, &Pop3Client::closed, this, [this] { reconnect(); });
    connect(&m_pop, &MailConnection::failed, this, [this](const QString &message) {
        // Whatever stopped a fetch (the network, the size cap, the session ending), its part is no message.
        dropPartialFetch();
        // true when a Receive was waiting on the old session's quit; this failure then belongs to
        // that ending session, and the new log-in goes ahead.
        if (reconnect())
            return; // only the old session's goodbye failed
        // m_op is reset before dispatch, so that whatever follows starts from None.
        const Op op = std::exchange(m_op, Op::None);
        switch (op) {
        case Op::Login:
        case Op::List:
            listingFailed(message);
            break;
        case Op::Show:
            // The session is gone; the next click fails the same way until Receive.
            m_showRow = -1;
            m_pendingShow = -1;
            m_view.setBusy(false);
            m_view.setStatus(QStringLiteral("The message could not be shown: %1").arg(message));
            break;
        case Op::Delete:
        case Op::None:
            m_view.setStatus(message);
            reportLater(message);
            break;
        }
    });
}

MailReader::~MailReader()
{
    // A fetch still in progress when the reader goes away leaves no partial file behind.
    dropPartialFetch();
}

void MailReader::dropPartialFetch()
{
    if (!m_fetching.isEmpty())
        QFile::remove(std::exchange(m_fetching, QString()));
}

bool MailReader::reconnect()
{
    if (!m_reconnect)
        return false;
    // The settings are taken out, so a second closed or failed signal does not log in twice.
    const Pop3Client::Settings settings = *std::exchange(m_reconnect, std::nullopt);
    // Queued, so that the new log-in starts only after the client has finished emitting its
    // current signal.
    QMetaObject::invokeMethod(
        this, [this, settings] { m_pop.connectAndLogin(settings); }, Qt::QueuedConnection);
    return true;
}

QString MailReader::attachmentsFolder() const
{
    return m_settings.rootPath + m_settings.pathDelimiter + QStringLiteral("EMailAttm");
}

void MailReader::reportLater(const QString &message)
{
    // Never a modal box inside a network signal.
    QMetaObject::invokeMethod(
        this, [this, message] { m_prompter.showError(message); }, Qt::QueuedConnection);
}

void MailReader::listingFailed(const QString &message)
{
    m_receiving = false;
    m_view.setBusy(false);
    // For example: "Receive stopped after 40 of 300 messages: …".
    m_view.setStatus(m_listed > 0 ? QStringLiteral("Receive stopped after %1 of %2 messages: %3")
                                        .arg(m_listed)
                                        .arg(m_messageCount)
                                        .arg(message)
                                  : QStringLiteral("Receive failed: %1").arg(message));
    reportLater(message);
    Q_EMIT listingFinished(false);
}

void MailReader::loadAccounts()
{
    // An empty table leaves the list and the current account as they were.
    if (!m_accounts.isEmpty()) {
        fillAccountList();
        useCurrentAccount();
    }
}

void MailReader::fillAccountList()
{
    // Reset here; useCurrentAccount() changes it only for the two SMTPType values it knows.
    m_account.authType = 1;
    QStringList names;
    const QList<TableRow> rows = m_accounts.rows();
    for (const TableRow &row : rows)
        names << row.text(QStringLiteral("AccountName"));
    // The cursor goes to the last record.
    if (!rows.isEmpty())
        m_accounts.locateId(rows.last().id());
    accountNames.setStringList(names);
}

void MailReader::useCurrentAccount()
{
    const Table &t = m_accounts;
    m_account.popServer = t.text(QStringLiteral("POPServer"));
    m_account.popPort = t.field(QStringLiteral("POPPort")).toInt();
    m_account.popUser = t.text(QStringLiteral("POPAccount"));
    // The table's password or the keyring's; an account with neither keeps the one before.
    const auto stored = [&](MailPasswords::Which which) {
        // The key is built from the current record's ID.
        return m_passwords.plain(t.id(), which, t.text(MailPasswords::field(which)));
    };
    if (const QString pop = stored(MailPasswords::Which::Pop); !pop.isEmpty())
        m_account.popPassword = pop;
    m_account.smtpServer = t.text(QStringLiteral("SMTPServer"));
    m_account.smtpPort = t.field(QStringLiteral("SMTPPort")).toInt();
    m_account.smtpUser = t.text(QStringLiteral("SMTPAccount"));
    if (const QString smtp = stored(MailPasswords::Which::Smtp); !smtp.isEmpty())
        m_account.smtpPassword = smtp;
    const QString type = t.text(QStringLiteral("SMTPType"));
    // Any other SMTPType value leaves authType as it was.
    if (type == QLatin1String("None"))
        m_account.authType = 0;
    else if (type == QLatin1String("Simple Login"))
        m_account.authType = 1;
    m_account.security
        = storedMailSecurity(m_settings.rootPath, t.text(QStringLiteral("AccountName")), m_account.popPort);
    m_state.fromEmail = t.text(QStringLiteral("EMailAddress"));
}

void MailReader::chooseAccount(const QString &name)
{
    if (m_accounts.locate(QStringLiteral("AccountName"), name))
        useCurrentAccount();
    m_state.mode = MailMode::Reading;
}

void MailReader::afterSetup()
{
    // The file is closed and opened again to read what the accounts window wrote. The index is set
    // again so that chooseAccount() can locate a record by name.
    const QString path = m_settings.rootPath + m_settings.pathDelimiter + m_accounts.layout().fileName;
    m_accounts.close();
    m_accounts.open(path);
    m_accounts.setIndexField(QStringLiteral("AccountName"));
    fillAccountList();
}

void MailReader::receive()
{
    // A second Receive during a listing is refused instead of starting a second session.
    if (m_receiving) {
        m_view.setStatus(QStringLiteral("Receive is already running."));
        return;
    }
    m_state.draftKind = DraftKind::New;
    // The GMail listing is optional; without one, only the mode changes.
    if (m_state.useGmail) {
        // The listing keeps the busy cursors until its page has arrived.
        if (listGMailInbox)
            listGMailInbox();
        m_state.mode = MailMode::Reading;
        return;
    }
    receivePop3();
}

void MailReader::receivePop3()
{
    m_view.setAttachButtonsEnabled(false, false);
    m_view.setSaveEnabled(false);
    m_messageCount = 0;
    m_listed = 0;
    m_pendingShow = -1;
    m_showRow = -1;
    // The exception comes before m_receiving and m_op are set, so a missing server leaves the
    // reader idle.
    if (m_account.popServer.trimmed().isEmpty())
        throw MailError(QStringLiteral("No POP3 server is set: choose an account or press Setup."));
    m_pop.setSslConfiguration(mailSslConfiguration(m_settings.rootPath));
    m_receiving = true;
    m_op = Op::Login;
    m_view.setBusy(true);
    m_view.setStatus(QStringLiteral("Connecting to %1 ...").arg(m_account.popServer));
    const ConnectionSecurity security = connectionSecurity(m_account.security, m_account.popPort);
    const Pop3Client::Settings settings { m_account.popServer, quint16(m_account.popPort), m_account.popUser,
        m_account.popPassword, security.implicitTls, security.requireTls };
    // The old session is ended first; its closed or failed signal then calls reconnect(), which
    // logs in with these settings.
    if (m_pop.isConnected()) {
        // The old session ends first, so that its deletions take effect.
        m_reconnect = settings;
        m_pop.quit();
        return;
    }
    m_pop.connectAndLogin(settings);
}

void MailReader::listPop3Headers(int count)
{
    m_op = Op::List;
    m_view.setBusy(true);
    // The list is cleared only here, once the count is positive, so an empty mailbox keeps the old
    // rows.
    messages.clearRows();
    m_listed = 0;
    // A mailbox beyond the cap is listed up to it; the status bar shows how many there are.
    m_pop.listHeaders(std::min(count, kMaxListedMessages));
}

void MailReader::showMessage(int row)
{
    if (row < 0 || row >= messages.rowCount())
        return;
    if (m_state.useGmail) {
        if (showGMailMessage)
            showGMailMessage(row);
        return;
    }
    // Row numbers are not final until the listing ends, so clicks are refused meanwhile.
    if (m_receiving) {
        m_view.setStatus(QStringLiteral("The list is still being received."));
        return;
    }
    // One fetch at a time: a click during a fetch is queued rather than refused.
    if (m_showRow >= 0) {
        m_pendingShow = row; // the latest click wins
        return;
    }
    if (!m_pop.isConnected()) {
        m_view.setStatus(QStringLiteral("Not connected: press Receive to read messages."));
        return;
    }
    m_view.setBusy(true);
    m_view.setSaveEnabled(false);
    m_showRow = row;
    m_op = Op::Show;
    // Each fetch gets a new file name, so the next fetch never overwrites the file of the message
    // being shown.
    m_fetching = QDir(m_work.path()).filePath(QStringLiteral("message-%1.eml").arg(++m_fetchCounter));
    // POP3 numbers messages from 1, so row 0 asks for message 1.
    m_pop.retrieve(row + 1, m_fetching);
}

void MailReader::fillFromMessage()
{
    const MimeMessage &m = *m_current;
    // The body goes in first, and then each text part replaces it, so the last text part wins. If
    // all of that leaves the box empty, the body is set again at the end.
    m_view.setBoxText(MailView::Box::Text, m.bodyLines.join(QLatin1Char('\n')));
    m_view.setBoxText(MailView::Box::Cc, m.cc);
    QStringList names;
    for (const MimeMessage::Part &part : m.parts) {
        if (part.isText) {
            m_view.setBoxText(MailView::Box::Text, part.lines.join(QLatin1Char('\n')));
        } else {
            names << part.fileName;
            // Any part that is not text counts as an attachment, and its presence enables Save,
            // which showMessage() had disabled.
            m_view.setSaveEnabled(true);
        }
    }
    attachments.setStringList(names);
    m_view.setBoxText(MailView::Box::From, m.fromDisplay);
    m_view.setBoxText(MailView::Box::To, m.to);
    m_view.setBoxText(MailView::Box::Subject, m.subject);
    m_view.setDateText(listDateText(m.date));
    m_view.setDateVisible(true);
    if (m_view.boxText(MailView::Box::Text).isEmpty())
        m_view.setBoxText(MailView::Box::Text, m.bodyLines.join(QLatin1Char('\n')));
}

void MailReader::deleteMessage(int row)
{
    if (row < 0 || row >= messages.rowCount())
        return;
    if (m_state.useGmail) {
        if (deleteGMailMessage)
            deleteGMailMessage(row);
        return;
    }
    // A delete is refused while any answer is pending, so that two requests never overlap on the
    // session.
    if (m_receiving || m_showRow >= 0) {
        m_view.setStatus(QStringLiteral("Wait until the mail server has answered."));
        return;
    }
    if (!m_pop.isConnected()) {
        m_view.setStatus(QStringLiteral("Not connected: press Receive first."));
        return;
    }
    m_op = Op::Delete;
    // The message is only marked; endSession()'s quit makes the deletion take effect.
    m_pop.deleteMessage(row + 1);
}

void MailReader::saveAttachment(int row)
{
    const QStringList names = attachments.stringList();
    if (names.isEmpty() || row < 0 || row >= names.size())
        return;
    if (m_state.useGmail) {
        if (saveGMailAttachment)
            saveGMailAttachment(row);
        return;
    }
    // In POP3 mode, nothing is saved until a message has been shown.
    if (!m_current)
        return;
    QDir().mkpath(attachmentsFolder());
    // An empty result changes no status.
    const QStringList saved = m_current->saveAttachment(names.at(row), attachmentsFolder());
    if (!saved.isEmpty())
        m_view.setStatus(QStringLiteral("Saved %1").arg(saved.join(QStringLiteral(", "))));
}

QString MailReader::resolveInFolder(const QString &name) const
{
    // A name without a folder is taken to be in the attachments folder.
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir(attachmentsFolder()).filePath(name);
}

MailReader::Opened MailReader::openAttachment(int row)
{
    const QStringList names = attachments.stringList();
    if (names.isEmpty() || row < 0 || row >= names.size())
        return {};
    saveAttachment(row);
    return openSavedAttachment(names.at(row));
}

MailReader::Opened MailReader::openSavedAttachment(const QString &name)
{
    // For example, Photo.JPG gives .jpg. A name with no suffix gives an empty extension, which is
    // neither a picture nor a zip, so the result is Nothing.
    const QString ext = QFileInfo(name).suffix().isEmpty()
        ? QString()
        : QLatin1Char('.') + QFileInfo(name).suffix().toLower();
    if (isPictureExtension(ext))
        return { Opened::Picture, resolveInFolder(name) };
    if (ext != QLatin1String(".zip"))
        return {};
    // Unpacked into the attachments folder whatever folder the zip is in.
    const QString zip = resolveInFolder(name);
    QDir().mkpath(attachmentsFolder());
    // Unpacked off the window's thread; the list shows the entries once it is done.
    ZipFiles::extractLater(
        zip, attachmentsFolder(), this, [this, zip](const Result<ZipFiles::Extracted> &unpacked) {
            if (!unpacked) {
                m_prompter.showError(unpacked.error());
                return;
            }
            const ZipFiles::Extracted &result = unpacked.value();
            attachments.setStringList(result.entries);
            if (!result.refused.isEmpty())
                m_view.setStatus(
                    QStringLiteral("Not unpacked from %1: %2")
                        .arg(QFileInfo(zip).fileName(), result.refused.join(QStringLiteral(", "))));
            if (!result.stopped.isEmpty())
                m_prompter.notify(QStringLiteral("Unpacking %1 stopped: %2.")
                                      .arg(QFileInfo(zip).fileName(), result.stopped));
        });
    // Returns at once with Zip; the attachment list changes only when the unpacking has finished.
    return { Opened::Zip, zip };
}

QString MailReader::writeMessagePage()
{
    // The page always has the same name, so each view overwrites the last one.
    const QString path = QDir(m_work.path()).filePath(QStringLiteral("a.htm"));
    QString text = m_view.boxText(MailView::Box::Text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QByteArray bytes;
    // The page says how it is encoded, whatever the message declared.
    if (!text.contains(QLatin1String("charset"), Qt::CaseInsensitive))
        bytes = "<meta charset=\"utf-8\">\r\n";
    for (const QString &line : text.split(QLatin1Char('\n')))
        bytes += line.toUtf8() + "\r\n";
    QSaveFile file(path);
    // QSaveFile replaces the file only on commit. If it cannot be opened, the path is returned all
    // the same.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
    return path;
}

void MailReader::viewInBrowser()
{
    const QString path = writeMessagePage();
    m_view.setBusy(true);
    // An unset openFile counts as not opened.
    const bool opened = openFile && openFile(path);
    m_view.setBusy(false);
    if (!opened)
        m_view.setStatus(
            QStringLiteral("No program on this computer opened the page; it is saved as %1.").arg(path));
}

void MailReader::endSession()
{
    // During a listing the session is left open, because Receive is still using it.
    if (m_pop.isConnected() && !m_receiving)
        m_pop.quit();
}
