/*
 * Forms the base of the mail protocol clients. It owns one QSslSocket per session, cuts the bytes
 * it reads into lines handed to onLine, and reports at most one failure per session through the
 * failed signal. openConnection starts a session: connected or encrypted leads to onConnected,
 * startTls followed by encrypted leads to onEncrypted, and bytesWritten leads to onBytesWritten. A
 * single-shot timer watches for a silent server, and bytes moved either way extend it. fail,
 * closeConnection and abortConnection retire the socket, and the m_failed and m_closing flags keep
 * late socket signals from acting afterwards.
 */
#include "mail/MailConnection.h"

#include <QSslError>

#include <limits>

MailConnection::MailConnection(QObject *parent)
    : QObject(parent)
{
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_timeout.setSingleShot(true);
    // Example with a rate of R bytes per second: bytes equal to 50 seconds at R, with 20000 ms
    // already granted, restart the timer for 30000 ms; nothing earned means failure.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Bytes that moved since the answer began earn their time only now, so
        // a chunk costs no timer restart.
        const qint64 earned = m_movedBytes * 1000 / kMinBytesPerSecond - m_grantedMs;
        if (earned > 0) {
            // QTimer takes an int of milliseconds, so a huge grant is capped at the int maximum.
            const int more = int(std::min<qint64>(earned, std::numeric_limits<int>::max()));
            m_grantedMs += more;
            m_timeout.start(more);
            return;
        }
        fail(QStringLiteral("The mail server %1 did not answer within %2 seconds.")
                 .arg(m_host)
                 .arg(m_timeoutMs / 1000));
    });
}

MailConnection::~MailConnection()
{
    // Signals are cut before abort so the abort cannot call back into an object being destroyed;
    // here the socket is deleted at once.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket.data();
    }
}

bool MailConnection::isConnected() const
{
    // After a failure this is false even while the socket itself still reports a connection.
    return m_socket && !m_failed && m_socket->state() == QAbstractSocket::ConnectedState;
}

void MailConnection::beginSession(const QString &host)
{
    // Any earlier socket is dropped, so a new session never hears the old one's signals.
    dropSocket();
    m_host = host;
    m_buffer.clear();
    m_sslErrors.clear();
    m_failed = false;
    m_closing = false;
    m_tlsStarting = false;
}

void MailConnection::openConnection(const QString &host, quint16 port, bool implicitTls)
{
    beginSession(host);
    m_implicitTls = implicitTls;
    // m_factory may supply the socket; either way it is parented to this object.
    QSslSocket *socket = m_factory ? m_factory() : new QSslSocket;
    socket->setParent(this);
    socket->setSslConfiguration(m_ssl);
    socket->setPeerVerifyName(host);
    // A fast server waits for us instead of filling memory while a large message arrives.
    socket->setReadBufferSize(1024 * 1024);
    m_socket = socket;

    // Certificate errors are kept as text for the refusal message that socketError builds.
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        m_sslErrors = texts.join(QStringLiteral("; "));
    });
    connect(socket, &QAbstractSocket::connected, this, [this] {
        // With implicit TLS, connected is ignored: the session starts on encrypted, after the
        // handshake.
        if (!m_implicitTls && !m_failed) {
            expectAnswer(true);
            onConnected();
        }
    });
    connect(socket, &QSslSocket::encrypted, this, [this] {
        if (m_failed)
            return;
        expectAnswer(true);
        // encrypted comes either after startTls (onEncrypted) or as the first connection of
        // implicit TLS (onConnected); readLines then takes bytes that arrived during the
        // handshake.
        if (m_tlsStarting) {
            m_tlsStarting = false;
            onEncrypted();
        } else {
            onConnected();
        }
        readLines();
    });
    connect(socket, &QIODevice::readyRead, this, [this] { readLines(); });
    connect(socket, &QIODevice::bytesWritten, this, [this](qint64 bytes) {
        if (m_failed)
            return;
        // Every written chunk earns time, so a large message being sent does not trip the timer.
        allowMoreTimeFor(bytes);
        onBytesWritten();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError error) { socketError(error); });
    connect(socket, &QAbstractSocket::disconnected, this, [this] { serverClosed(); });

    expectAnswer(true);
    if (implicitTls)
        socket->connectToHostEncrypted(host, port, host);
    else
        socket->connectToHost(host, port);
}

void MailConnection::socketError(QAbstractSocket::SocketError error)
{
    // Errors after a failure or a chosen close are not reported a second time.
    if (m_failed || m_closing || !m_socket)
        return;
    switch (error) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::SslInternalError:
        fail(QStringLiteral("The certificate of the mail server %1 was refused: %2. Nothing was sent.")
                 .arg(m_host, m_sslErrors.isEmpty() ? m_socket->errorString() : m_sslErrors));
        break;
    // A remote close goes through serverClosed so the server's last lines are still read.
    case QAbstractSocket::RemoteHostClosedError:
        serverClosed();
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(QStringLiteral("The mail server %1 was not found.").arg(m_host));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(QStringLiteral("The mail server %1 refused the connection.").arg(m_host));
        break;
    default:
        fail(QStringLiteral("The connection to the mail server %1 failed: %2")
                 .arg(m_host, m_socket->errorString()));
        break;
    }
}

void MailConnection::serverClosed()
{
    if (m_failed || m_closing || !m_socket)
        return;
    // What came before the close still counts: a server may refuse a message
    // and hang up while we are still writing it. (When our write fails first,
    // the socket has closed itself and what it had not read is gone.)
    if (!m_reading)
        readLines();
    if (!m_failed && !m_closing)
        onClosedByServer();
}

void MailConnection::onClosedByServer()
{
    fail(QStringLiteral("The mail server %1 closed the connection.").arg(m_host));
}

void MailConnection::startTls()
{
    if (!m_socket)
        return;
    // Bytes that came before the handshake were not protected: drop them.
    m_buffer.clear();
    // m_tlsStarting pauses readLines until encrypted arrives.
    m_tlsStarting = true;
    expectAnswer(true);
    m_socket->startClientEncryption();
}

void MailConnection::sendLine(const QByteArray &line)
{
    sendRaw(line + "\r\n");
}

void MailConnection::sendRaw(const QByteArray &bytes)
{
    // After a failure, writes are dropped without notice.
    if (!m_socket || m_failed)
        return;
    m_socket->write(bytes);
}

void MailConnection::expectAnswer(bool waiting)
{
    // Each new wait starts from zero moved bytes; a timeout of 0 or less turns the timer off.
    m_movedBytes = 0;
    m_grantedMs = 0;
    if (waiting && m_timeoutMs > 0)
        m_timeout.start(m_timeoutMs);
    else
        m_timeout.stop();
}

void MailConnection::allowMoreTimeFor(qint64 bytes)
{
    m_movedBytes += bytes;
}

bool MailConnection::failOnLineBreaks(const QList<std::pair<QString, QString>> &fields)
{
    for (const auto &[name, value] : fields) {
        // A value such as "user\r\nQUIT" fails here; true tells the caller to send nothing.
        if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))
            || value.contains(QChar(0))) {
            fail(QStringLiteral("The %1 holds a line break or a NUL character, which the mail server would "
                                "read as a command; nothing was sent. Correct it in Setup.")
                     .arg(name));
            return true;
        }
    }
    return false;
}

void MailConnection::readLines()
{
    // m_reading stops a nested call, since onLine may trigger another read.
    if (!m_socket || m_failed || m_tlsStarting || m_reading)
        return;
    m_reading = true;
    const QByteArray chunk = m_socket->readAll();
    allowMoreTimeFor(chunk.size());
    m_buffer += chunk;
    qsizetype start = 0;
    while (!m_failed && !m_tlsStarting) {
        // Lines end at LF with a trailing CR dropped: "250 OK\r\n" gives "250 OK", and a lone "\n"
        // gives an empty line.
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        qsizetype len = end - start;
        if (len > 0 && m_buffer.at(end - 1) == '\r')
            --len;
        const QByteArray line = m_buffer.mid(start, len);
        start = end + 1;
        onLine(line);
    }
    // Once onLine has started TLS, the rest of the buffer was unprotected and is discarded.
    if (m_tlsStarting)
        m_buffer.clear();
    else
        m_buffer.remove(0, start);
    // Only an unfinished remainder is measured, so a partial line longer than m_maxLine fails the
    // session.
    if (!m_failed && m_buffer.size() > m_maxLine)
        fail(QStringLiteral("The mail server %1 sent a line longer than %2 bytes.")
                 .arg(m_host)
                 .arg(m_maxLine));
    m_reading = false;
    // More may have come in while lines were handled.
    if (!m_failed && !m_tlsStarting && m_socket && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this, [this] { readLines(); }, Qt::QueuedConnection);
}

void MailConnection::fail(const QString &message)
{
    // Only the first failure counts; the timer is stopped so it cannot add a second one.
    if (m_failed)
        return;
    m_failed = true;
    expectAnswer(false);
    // Never inside the socket's own signal: drop it and report from the loop.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            dropSocket();
            Q_EMIT failed(message);
        },
        Qt::QueuedConnection);
}

void MailConnection::closeConnection()
{
    m_closing = true;
    expectAnswer(false);
    if (!m_socket)
        return;
    // The QPointer lets the queued call skip a socket already destroyed; disconnectFromHost lets
    // pending writes go out, unlike abort.
    QPointer<QSslSocket> socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    QMetaObject::invokeMethod(
        socket,
        [socket] {
            if (socket) {
                socket->disconnectFromHost();
                socket->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

void MailConnection::abortConnection()
{
    // An abort drops the socket at once, pending writes included.
    m_closing = true;
    expectAnswer(false);
    dropSocket();
}

void MailConnection::dropSocket()
{
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    // Signals are cut before abort so its disconnected and error signals are not handled;
    // deleteLater allows a call from inside the socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
