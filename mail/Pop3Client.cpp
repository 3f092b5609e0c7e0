/*
 * Drives a POP3 session as a queue of commands: callers and answers add Command entries to
 * m_pending, pump() moves them to m_inFlight and sends their lines, and onLine matches each server
 * line to the oldest command in flight. A status line ends a one-line command; a multi-line
 * command's body is gathered into m_body, or streamed into the m_sink file for RETR, until the
 * lone dot. answered() then acts on the result, mostly by queueing the next step, so login runs
 * greeting, CAPA, optional STLS, USER, PASS, NOOP and STAT by itself. After fail(), pump sends
 * nothing more.
 */
#include "mail/Pop3Client.h"

Pop3Client::Pop3Client(QObject *parent)
    : MailConnection(parent)
{
    // A fetch that fails for any reason leaves no part of its file, nor the file open (a removed file that is
    // still open keeps its disk space).
    connect(this, &MailConnection::failed, this, [this] {
        // Only a retrieval in progress holds m_sink; every other failure has no file to close or
        // remove.
        if (!m_sink)
            return;
        m_sink.reset();
        QFile::remove(m_sinkPath);
    });
}

void Pop3Client::connectAndLogin(const Settings &settings)
{
    // Every per-session field is reset so one client can run session after session; a leftover
    // queued command or m_inBody flag would otherwise be matched against the new greeting.
    m_settings = settings;
    m_pending.clear();
    m_inFlight.clear();
    m_caps.clear();
    m_inBody = false;
    m_body.clear();
    m_sink.reset();
    m_count = 0;
    m_quitting = false;
    beginSession(settings.host);
    // User name and password go verbatim into USER and PASS lines, so a line break in either is
    // refused before any connection is opened; a true result ends the call with nothing opened.
    if (failOnLineBreaks({ { QStringLiteral("POP3 user name"), settings.user },
            { QStringLiteral("POP3 password"), settings.password } }))
        return;
    openConnection(settings.host, settings.port, settings.implicitTls);
}

void Pop3Client::onConnected()
{
    // The greeting is the answer to no command.
    m_inFlight.push_back({ Kind::Greeting, {}, false, 0 });
}

void Pop3Client::onEncrypted()
{
    // Capabilities may differ once the connection is private.
    m_caps.clear();
    // The new CAPA answer goes on to login, because isEncrypted() now holds and STLS is not asked
    // for twice.
    enqueue({ Kind::Capa, "CAPA", true, 0 });
}

void Pop3Client::enqueue(Command command)
{
    m_pending.push_back(std::move(command));
    pump();
}

// Sends as many queued commands as the rules allow. A command goes out when nothing is in flight,
// or when it is TOP, the server announced PIPELINING, everything in flight is TOP and fewer than
// m_depth are in flight. Example: with depth 256 and 1000 TOP commands queued, 256 go out at once;
// each finished answer reaches pump again through bodyDone and frees one slot for the next.
void Pop3Client::pump()
{
    if (hasFailed())
        return;
    while (!m_pending.empty()) {
        const Command &next = m_pending.front();
        // Only header requests travel together, and only when the server allows it.
        const bool together = next.kind == Kind::Top && pipelining()
            && std::all_of(
                m_inFlight.begin(), m_inFlight.end(), [](const Command &c) { return c.kind == Kind::Top; });
        if (!m_inFlight.empty() && !(together && int(m_inFlight.size()) < m_depth))
            break;
        m_inFlight.push_back(next);
        m_pending.pop_front();
        sendLine(m_inFlight.back().line);
    }
    // Called after every pass so that an empty in-flight queue stops the wait for an answer.
    expectAnswer(!m_inFlight.empty());
}

void Pop3Client::onLine(const QByteArray &line)
{
    if (m_inFlight.empty()) {
        fail(QStringLiteral("The POP3 server %1 sent an answer to no command.").arg(m_host));
        return;
    }
    // Inside a multi-line answer the lone dot ends it, and a leading dot is removed from any other
    // line: "..x" becomes ".x".
    if (m_inBody) {
        if (line == ".") {
            bodyDone();
            return;
        }
        bodyLine(line.startsWith('.') ? line.mid(1) : line);
        return;
    }
    const Command &command = m_inFlight.front();
    // The status line of a multi-line answer is not kept, so answered later receives an empty
    // status for it.
    if (line.startsWith("+OK")) {
        if (command.multiline) {
            m_inBody = true;
            m_body.clear();
            return;
        }
        // The command is copied before pop_front because the reference into the deque dies with
        // the pop, and answered may queue more.
        const Command done = command;
        m_inFlight.pop_front();
        answered(done, true, line);
    } else if (line.startsWith("-ERR")) {
        const Command done = command;
        m_inFlight.pop_front();
        answered(done, false, line);
    } else {
        // Anything else ends the session at once; pump is not reached.
        fail(QStringLiteral("The POP3 server %1 sent an answer that is not POP3.").arg(m_host));
        return;
    }
    pump();
}

void Pop3Client::bodyLine(const QByteArray &line)
{
    const Command &command = m_inFlight.front();
    if (command.kind == Kind::Retr) {
        // Each line counts two extra bytes for the CRLF written after it.
        m_sinkBytes += line.size() + 2;
        if (m_sinkBytes > kMaxMessageBytes) {
            fail(QStringLiteral("Message %1 on %2 is larger than %3 MB; it was not fetched.")
                     .arg(command.n)
                     .arg(m_host)
                     .arg(kMaxMessageBytes >> 20));
            return;
        }
        // Progress fires when the count crosses a megabyte boundary: with 1048000 bytes before and
        // a 1000-byte line, the count becomes 1049002, and shifting by 20 gives 0 before and 1
        // after, so it fires once.
        if ((m_sinkBytes >> 20) != ((m_sinkBytes - line.size() - 2) >> 20))
            Q_EMIT retrieveProgress(command.n, m_sinkBytes);
        // A failed write goes through fail, whose handler closes and removes the partial file.
        if (m_sink->write(line) < 0 || m_sink->write("\r\n", 2) < 0) {
            fail(QStringLiteral("Message %1 could not be written to %2: %3")
                     .arg(command.n)
                     .arg(m_sinkPath, m_sink->errorString()));
        }
        return;
    }
    // The check comes before appending, so m_body never grows past kMaxHeaderBytes.
    if (m_body.size() + line.size() + 2 > kMaxHeaderBytes) {
        fail(QStringLiteral("The POP3 server %1 sent an answer larger than %2 KB.")
                 .arg(m_host)
                 .arg(kMaxHeaderBytes >> 10));
        return;
    }
    m_body += line;
    m_body += "\r\n";
}

void Pop3Client::bodyDone()
{
    m_inBody = false;
    // A multi-line answer that reached its dot always counts as a success; the empty status is
    // never read on that path.
    const Command done = m_inFlight.front();
    m_inFlight.pop_front();
    answered(done, true, {});
    pump();
}

QString Pop3Client::serverText(const QByteArray &status) const
{
    // "-ERR mailbox locked" gives "mailbox locked". Without a blank, indexOf is -1 and mid(0)
    // would return the whole line, which is why contains(' ') is checked; a bare "-ERR" gives "no
    // reason given".
    const QByteArray text = status.mid(status.indexOf(' ') + 1).trimmed();
    return status.contains(' ') && !text.isEmpty() ? QString::fromUtf8(text)
                                                   : QStringLiteral("no reason given");
}

void Pop3Client::answered(const Command &command, bool ok, const QByteArray &status)
{
    switch (command.kind) {
    case Kind::Greeting:
        if (!ok)
            return fail(QStringLiteral("The POP3 server %1 turned the connection away: %2")
                            .arg(m_host, serverText(status)));
        enqueue({ Kind::Capa, "CAPA", true, 0 });
        break;
    case Kind::Capa:
        // Each CAPA line adds its upper-cased first word, e.g. "SASL PLAIN" adds SASL. A refused
        // CAPA leaves the set empty, so neither STLS nor PIPELINING is used afterwards.
        if (ok) {
            for (const QByteArray &capLine : m_body.split('\n')) {
                const QByteArray cap = capLine.trimmed().split(' ').value(0).toUpper();
                if (!cap.isEmpty())
                    m_caps.insert(cap);
            }
        }
        m_body.clear();
        // A plain connection that offers STLS upgrades first. Without STLS, requireTls stops
        // before USER is sent; with requireTls off, login goes ahead over the plain connection.
        if (!isEncrypted() && m_caps.contains("STLS"))
            enqueue({ Kind::Stls, "STLS", false, 0 });
        else if (!isEncrypted() && m_settings.requireTls)
            fail(QStringLiteral("The POP3 server %1 offers no private connection (STLS), so the password "
                                "was not sent. In Setup, choose SSL/TLS if the server takes it, or None "
                                "only if the password may travel readable.")
                     .arg(m_host));
        else
            login();
        break;
    case Kind::Stls:
        if (!ok)
            return fail(
                QStringLiteral("The POP3 server %1 offered a private connection (STLS) and then refused it; "
                               "the password was not sent.")
                    .arg(m_host));
        startTls();
        break;
    case Kind::User:
        if (!ok)
            return fail(QStringLiteral("The POP3 server %1 refused the user %2: %3")
                            .arg(m_host, m_settings.user, serverText(status)));
        enqueue({ Kind::Pass, "PASS " + m_settings.password.toUtf8(), false, 0 });
        break;
    case Kind::Pass:
        if (!ok)
            return fail(QStringLiteral("The POP3 server %1 refused the login of %2: %3")
                            .arg(m_host, m_settings.user, serverText(status)));
        enqueue({ Kind::Noop, "NOOP", false, 0 });
        break;
    case Kind::Noop:
        if (!ok)
            return fail(
                QStringLiteral("The POP3 server %1 refused NOOP: %2").arg(m_host, serverText(status)));
        enqueue({ Kind::Stat, "STAT", false, 0 });
        break;
    case Kind::Stat: {
        if (!ok)
            return fail(
                QStringLiteral("The POP3 server %1 refused STAT: %2").arg(m_host, serverText(status)));
        // "+OK 3 4200" splits into three words: the count 3 is kept, and the size 4200 is only
        // checked to be a number.
        const QList<QByteArray> words = status.simplified().split(' ');
        bool countOk = false, sizeOk = false;
        const int count = words.value(1).toInt(&countOk);
        words.value(2).toLongLong(&sizeOk);
        if (words.size() < 3 || !countOk || !sizeOk || count < 0)
            return fail(QStringLiteral("The POP3 server %1 sent a malformed message count.").arg(m_host));
        m_count = count;
        Q_EMIT loggedIn(count);
        break;
    }
    case Kind::Top:
        if (!ok)
            return fail(QStringLiteral("The POP3 server %1 refused the headers of message %2: %3")
                            .arg(m_host)
                            .arg(command.n)
                            .arg(serverText(status)));
        {
            const QByteArray header = m_body;
            m_body.clear();
            Q_EMIT headerReceived(command.n, header);
        }
        // headersDone follows the last TOP answer only when no other command is queued or in
        // flight.
        if (m_inFlight.empty() && m_pending.empty())
            Q_EMIT headersDone();
        break;
    case Kind::Retr:
        if (!ok) {
            // The file is closed and removed here, before fail, so the failed handler then finds
            // no m_sink.
            m_sink.reset();
            QFile::remove(m_sinkPath);
            return fail(QStringLiteral("The POP3 server %1 refused message %2: %3")
                            .arg(m_host)
                            .arg(command.n)
                            .arg(serverText(status)));
        }
        // Buffered bytes must reach the file before its path is handed out; resetting m_sink
        // closes it.
        if (!m_sink->flush())
            return fail(
                QStringLiteral("Message %1 could not be written to %2.").arg(command.n).arg(m_sinkPath));
        m_sink.reset();
        Q_EMIT retrieved(command.n, m_sinkPath);
        break;
    case Kind::Dele:
        if (!ok)
            return fail(QStringLiteral("The POP3 server %1 refused to delete message %2: %3")
                            .arg(m_host)
                            .arg(command.n)
                            .arg(serverText(status)));
        Q_EMIT deleted(command.n);
        break;
    case Kind::Quit:
        // The answer to QUIT is not checked: the session ends either way.
        closeConnection();
        Q_EMIT closed();
        break;
    }
}

void Pop3Client::login()
{
    enqueue({ Kind::User, "USER " + m_settings.user.toUtf8(), false, 0 });
}

void Pop3Client::listHeaders(int count)
{
    // All TOP commands are queued before a single pump, so with pipelining many go out together.
    for (int n = 1; n <= count; ++n)
        m_pending.push_back({ Kind::Top, "TOP " + QByteArray::number(n) + " 0", true, n });
    // With count 0 no answer would ever come, so headersDone is posted through the event loop and
    // arrives after this call returns, as it would for a real listing.
    if (count <= 0)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT headersDone(); }, Qt::QueuedConnection);
    pump();
}

void Pop3Client::retrieve(int n, const QString &path)
{
    m_sinkPath = path;
    m_sinkBytes = 0;
    m_sink = std::make_unique<QFile>(path);
    // The file is opened and truncated before RETR goes out, so the body always has somewhere to
    // go; if it cannot be opened, nothing is sent.
    if (!m_sink->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = m_sink->errorString();
        m_sink.reset();
        fail(QStringLiteral("Message %1 could not be written to %2: %3").arg(n).arg(path, why));
        return;
    }
    enqueue({ Kind::Retr, "RETR " + QByteArray::number(n), true, n });
}

void Pop3Client::deleteMessage(int n)
{
    enqueue({ Kind::Dele, "DELE " + QByteArray::number(n), false, n });
}

void Pop3Client::quit()
{
    if (!isConnected())
        return;
    // m_quitting lets onClosedByServer tell a hang-up after QUIT from a lost connection.
    m_quitting = true;
    enqueue({ Kind::Quit, "QUIT", false, 0 });
}

void Pop3Client::onClosedByServer()
{
    // QUIT already answered and handled: the connection was closed in answered and nothing is left
    // to do.
    if (m_quitting && m_inFlight.empty())
        return;
    if (m_quitting) {
        // Closed right after QUIT: the session ended as asked.
        m_inFlight.clear();
        m_pending.clear();
        closeConnection();
        Q_EMIT closed();
        return;
    }
    // Without QUIT, the loss of the connection is handled as the base class handles it.
    MailConnection::onClosedByServer();
}
