/*
 * Sends one message as a state machine: m_step names the command whose answer is awaited,
 * command() sends a line and sets it, and reply() decides on each complete answer what to send
 * next. onLine joins multi-line answers (code followed by '-') up to the last line (code followed
 * by a blank) and hands code and text to reply. writeBody streams the message from its file,
 * refilled through onBytesWritten and dot-stuffed on the way. Every failure goes through fail(),
 * whose handler returns m_step to Idle and closes the message file.
 */
#include "mail/SmtpClient.h"

#include <QHostInfo>

SmtpClient::SmtpClient(QObject *parent)
    : MailConnection(parent)
{
    connect(this, &MailConnection::failed, this, [this] {
        m_step = Step::Idle;
        m_body.reset();
    });
}

void SmtpClient::send(const Job &job)
{
    m_job = job;
    m_ehlo.clear();
    m_authMechanisms.clear();
    m_text.clear();
    m_nextRecipient = 0;
    m_usedTls = false;
    m_answeredEarly = false;
    m_step = Step::Greeting;
    beginSession(job.host);
    m_ehloName = QHostInfo::localHostName().toUtf8();
    if (m_ehloName.isEmpty())
        m_ehloName = "localhost";
    // Every value that goes into a command line is checked for line breaks before anything is
    // opened; recipients are added one by one.
    QList<std::pair<QString, QString>> fields { { QStringLiteral("SMTP user name"), job.user },
        { QStringLiteral("SMTP password"), job.password }, { QStringLiteral("sender address"), job.from },
        { QStringLiteral("computer name sent in EHLO"), QString::fromUtf8(m_ehloName) } };
    for (const QString &to : job.recipients)
        fields.append({ QStringLiteral("recipient address"), to });
    if (failOnLineBreaks(fields))
        return;
    // The message file is opened before connecting, so a missing file fails without contacting the
    // server; its size is the total that progress reports against.
    m_body = std::make_unique<QFile>(job.messagePath);
    if (!m_body->open(QIODevice::ReadOnly)) {
        m_body.reset();
        fail(QStringLiteral("The message to send could not be read."));
        return;
    }
    m_bodySize = m_body->size();
    openConnection(job.host, job.port, job.implicitTls);
}

void SmtpClient::onConnected()
{
    // m_usedTls records whether the connection is private from the start; onEncrypted sets it
    // later after STARTTLS.
    m_usedTls = isEncrypted();
}

void SmtpClient::onEncrypted()
{
    m_usedTls = true;
    // The extensions from before STARTTLS no longer count, so the set is cleared and EHLO is sent
    // again.
    m_ehlo.clear();
    command(Step::Ehlo, "EHLO " + m_ehloName);
}

void SmtpClient::command(Step step, const QByteArray &line)
{
    m_step = step;
    m_text.clear();
    sendLine(line);
    expectAnswer(true);
}

void SmtpClient::onLine(const QByteArray &line)
{
    if (m_step == Step::Body) {
        // The server answers before the whole message is in: usually a
        // refusal, and a hang-up follows. Stop writing and hear it out.
        m_answeredEarly = true;
        m_bodyDone = true;
        m_body.reset();
        m_step = Step::Accepted;
        m_text.clear();
    }
    if (m_step == Step::Idle) {
        fail(QStringLiteral("The SMTP server %1 sent an answer to no command.").arg(m_host));
        return;
    }
    bool ok = false;
    // A valid line is three digits followed by nothing, a blank or '-': "250-SIZE 1000" continues
    // the answer, "250 OK" ends it.
    const int code = line.left(3).toInt(&ok);
    if (!ok || line.size() < 3 || (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')) {
        fail(QStringLiteral("The SMTP server %1 sent an answer that is not SMTP.").arg(m_host));
        return;
    }
    // mid(4) drops code and separator; the lines are joined with '\n' so reply can split them
    // again.
    m_text += line.mid(4) + '\n';
    if (line.size() > 3 && line.at(3) == '-') {
        // Only continuation lines are limited, at 64 KB of collected text.
        if (m_text.size() > 64 * 1024)
            fail(QStringLiteral("The SMTP server %1 sent too long an answer.").arg(m_host));
        return;
    }
    const QByteArray text = m_text.trimmed();
    m_text.clear();
    reply(code, text);
}

void SmtpClient::refuse(const QString &what, int code, const QByteArray &text)
{
    // Only the last line of the answer is quoted, after the code, e.g. "550 no such user".
    fail(QStringLiteral("The SMTP server %1 refused %2: %3 %4")
             .arg(m_host, what)
             .arg(code)
             .arg(QString::fromUtf8(text.split('\n').last())));
}

void SmtpClient::reply(int code, const QByteArray &text)
{
    switch (m_step) {
    case Step::Greeting:
        if (code != 220)
            return refuse(QStringLiteral("the connection"), code, text);
        command(Step::Ehlo, "EHLO " + m_ehloName);
        break;
    case Step::Ehlo:
        // A refused EHLO falls back to HELO, which lists no extensions, so m_ehlo stays empty and
        // neither STARTTLS nor AUTH is tried.
        if (code != 250) {
            command(Step::Helo, "HELO " + m_ehloName);
            break;
        }
        // Each extension line adds its first word to m_ehlo; the AUTH line is also kept whole and
        // upper-cased, e.g. "AUTH PLAIN LOGIN", for afterHello to search.
        for (const QByteArray &l : text.split('\n')) {
            const QList<QByteArray> words = l.trimmed().toUpper().split(' ');
            m_ehlo.insert(words.value(0));
            if (words.value(0) == "AUTH")
                m_authMechanisms = l.trimmed().toUpper();
        }
        if (!isEncrypted() && m_ehlo.contains("STARTTLS")) {
            command(Step::StartTls, "STARTTLS");
            break;
        }
        afterHello();
        break;
    case Step::Helo:
        if (code != 250)
            return refuse(QStringLiteral("the greeting"), code, text);
        afterHello();
        break;
    case Step::StartTls:
        if (code != 220)
            return fail(QStringLiteral(
                "The SMTP server %1 offered a private connection (STARTTLS) and then refused it; "
                "the password was not sent.")
                            .arg(m_host));
        startTls();
        break;
    case Step::AuthLogin:
        // AUTH LOGIN takes three answers: 334 to the command, 334 after the base64 user name, 235
        // after the base64 password.
        if (code != 334)
            return refuse(QStringLiteral("the login of %1").arg(m_job.user), code, text);
        command(Step::AuthUser, m_job.user.toUtf8().toBase64());
        break;
    case Step::AuthUser:
        if (code != 334)
            return refuse(QStringLiteral("the login of %1").arg(m_job.user), code, text);
        command(Step::AuthPass, m_job.password.toUtf8().toBase64());
        break;
    case Step::AuthPass:
    case Step::AuthPlain:
        if (code != 235)
            return refuse(QStringLiteral("the login of %1").arg(m_job.user), code, text);
        mailFrom();
        break;
    case Step::Mail:
        if (code != 250)
            return refuse(QStringLiteral("the sender %1").arg(m_job.from), code, text);
        // MAIL's 250 falls through to send the first RCPT. m_nextRecipient has already moved past
        // the recipient being answered, hence the -1 when naming a refused one.
        [[fallthrough]];
    case Step::Rcpt:
        if (m_step == Step::Rcpt && code != 250 && code != 251)
            return refuse(QStringLiteral("the recipient %1").arg(m_job.recipients.value(m_nextRecipient - 1)),
                code, text);
        if (m_nextRecipient < m_job.recipients.size()) {
            command(Step::Rcpt, "RCPT TO:<" + m_job.recipients.at(m_nextRecipient++).toUtf8() + '>');
            break;
        }
        command(Step::Data, "DATA");
        break;
    case Step::Data:
        if (code != 354)
            return refuse(QStringLiteral("the message"), code, text);
        // From here on, a line from the server is treated by onLine as an early answer unless
        // writeBody has finished and switched to Accepted.
        m_step = Step::Body;
        m_atLineStart = true;
        m_bodyDone = false;
        writeBody();
        break;
    case Step::Body:
        // Never reached with an answer: onLine moves a Body step to Accepted before calling reply.
        break;
    case Step::Accepted:
        if (code != 250)
            return refuse(QStringLiteral("the message"), code, text);
        // An early answer is a failure even when it is 250, since not all of the message was
        // written.
        if (m_answeredEarly)
            return fail(QStringLiteral("The SMTP server %1 answered before the whole message was sent: %2 %3")
                            .arg(m_host)
                            .arg(code)
                            .arg(QString::fromUtf8(text.split('\n').last())));
        command(Step::Quit, "QUIT");
        break;
    case Step::Quit:
        m_step = Step::Idle;
        closeConnection();
        Q_EMIT sent();
        break;
    case Step::Idle:
        break;
    }
}

void SmtpClient::afterHello()
{
    // Without login wanted, or with an empty user, the message goes straight to MAIL FROM.
    if (!m_job.authenticate || m_job.user.isEmpty()) {
        mailFrom();
        return;
    }
    // Checked before the mechanisms: a server that hides STARTTLS may hide AUTH too.
    if (!isEncrypted() && m_job.requireTls)
        return fail(QStringLiteral("The SMTP server %1 offers no private connection (STARTTLS), so the "
                                   "password was not sent. In Setup, choose SSL/TLS if the server takes it, "
                                   "or None only if the password may travel readable.")
                        .arg(m_host));
    // LOGIN is used whenever the AUTH line lists it, PLAIN only when LOGIN is missing.
    const bool login = m_authMechanisms.contains(" LOGIN");
    const bool plain = m_authMechanisms.contains(" PLAIN");
    if (!login && plain) {
        // The PLAIN token is an empty authorization identity, NUL, user, NUL, password, all
        // encoded in base64.
        const QByteArray token = QByteArray(1, '\0') + m_job.user.toUtf8() + '\0' + m_job.password.toUtf8();
        command(Step::AuthPlain, "AUTH PLAIN " + token.toBase64());
        return;
    }
    if (!login && !m_ehlo.contains("AUTH")) {
        // A server that takes no login: the message goes out without one.
        mailFrom();
        return;
    }
    // Also reached when the AUTH line lists neither LOGIN nor PLAIN: AUTH LOGIN is tried, and a
    // refusal fails the send.
    command(Step::AuthLogin, "AUTH LOGIN");
}

void SmtpClient::mailFrom()
{
    if (m_job.recipients.isEmpty())
        return fail(QStringLiteral("The message has no recipient."));
    // The RCPT loop in reply starts again from the first address.
    m_nextRecipient = 0;
    command(Step::Mail, "MAIL FROM:<" + m_job.from.toUtf8() + '>');
}

void SmtpClient::onBytesWritten()
{
    // Each drain of the socket lets writeBody queue more of the message.
    if (m_step == Step::Body)
        writeBody();
}

void SmtpClient::writeBody()
{
    // Keep about a megabyte queued; the rest follows as the socket drains.
    while (m_step == Step::Body && !m_bodyDone && bytesToWrite() < 1024 * 1024) {
        QByteArray chunk = m_body->read(256 * 1024);
        // At end of file a lone dot ends the data, preceded by a CRLF only when the message did
        // not end on a line feed: a file ending "x\r\n" gets ".\r\n", one ending "x" gets
        // "\r\n.\r\n".
        if (chunk.isEmpty()) {
            m_bodyDone = true;
            QByteArray end = m_atLineStart ? QByteArray() : QByteArray("\r\n");
            end += ".\r\n";
            m_body.reset();
            sendRaw(end);
            m_step = Step::Accepted;
            m_text.clear();
            expectAnswer(true);
            break;
        }
        QByteArray out;
        out.reserve(chunk.size() + 64);
        // m_atLineStart carries over between chunks, so a line starting with '.' gets a second dot
        // even when it begins a new chunk.
        for (const char c : chunk) {
            if (m_atLineStart && c == '.')
                out += '.';
            out += c;
            m_atLineStart = c == '\n';
        }
        sendRaw(out);
        // Progress comes from the file position, so it counts bytes read, not the dot-stuffed
        // bytes sent.
        Q_EMIT progress(m_body->pos(), m_bodySize);
    }
}

void SmtpClient::onClosedByServer()
{
    // Idle means the message was already sent or the send already failed, so a hang-up changes
    // nothing.
    if (m_step == Step::Idle)
        return;
    if (m_step == Step::Quit) {
        // The message was accepted before QUIT; a server may just hang up.
        m_step = Step::Idle;
        closeConnection();
        Q_EMIT sent();
        return;
    }
    // A hang-up while the body is going out or its acceptance is awaited means the message was not
    // taken; in the other steps the base class handles it.
    if (m_step == Step::Body || m_step == Step::Accepted)
        return fail(
            QStringLiteral("The SMTP server %1 closed the connection before it took the message; it "
                           "may have refused it (for example for its size). The message was not sent.")
                .arg(m_host));
    MailConnection::onClosedByServer();
}
