/*
 * Connects to the local socket of the program running on a folder, writes one request line and
 * reads reply lines until one ends the exchange. The socket and m_buffer are shared by send and
 * nextReply, and m_buffer keeps any bytes read past a line's end so the next call decodes them
 * first. openOnRunningProgram chains the steps: it retries the connection until waitMs runs out,
 * sends an Open request, then reads replies until End.
 */
#include "instance/ChannelClient.h"

#include "instance/ChannelPlace.h"

#include <QDeadlineTimer>
#include <QThread>

bool ChannelClient::connectTo(const QString &programFolder, int timeoutMs)
{
    // Paths come preferred first. When a connection times out or its peer is another user, it is
    // aborted so the same socket can try the next path.
    for (const QString &path : ChannelPlace::socketPaths(programFolder)) {
        m_socket.connectToServer(path);
        if (m_socket.waitForConnected(timeoutMs)) {
            if (ChannelPlace::peerIsSameUser(m_socket.socketDescriptor()))
                return true;
            m_socket.abort();
            continue;
        }
        m_socket.abort();
    }
    return false;
}

Status ChannelClient::send(const Channel::Request &request)
{
    const QByteArray line = Channel::encode(request);
    // The size is checked after encoding, with the line end included, against the same cap the
    // running program applies.
    if (line.size() > Channel::kLongestRequest)
        return Failure { QStringLiteral("The request is too long for the running program.") };
    m_socket.write(line);
    // Blocks until everything is flushed, and each wait may take up to ten seconds.
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(10000))
            return Failure { QStringLiteral("The running program does not take the request: %1")
                                 .arg(m_socket.errorString()) };
    }
    return {};
}

Result<Channel::Reply> ChannelClient::nextReply(int timeoutMs)
{
    const QDeadlineTimer deadline(
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    for (;;) {
        // A whole buffered line is decoded before any more is read, and whatever follows its
        // newline stays for the next call.
        if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return Channel::decodeReply(line);
        }
        if (m_buffer.size() > Channel::kLongestReply)
            return Failure { QStringLiteral("The running program answered with an overlong line.") };
        if (m_socket.bytesAvailable() > 0) {
            // Reads at most one byte past the cap, so an overlong line without a newline trips the
            // size check on the next pass. For example, with 65000 bytes buffered, at most 537
            // more are read.
            m_buffer += m_socket.read(Channel::kLongestReply + 1 - m_buffer.size());
            continue;
        }
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return Failure { QStringLiteral("The running program hung up before it answered.") };
        const qint64 left = deadline.remainingTime();
        // A wait that fails may still leave data or a hang-up behind, so both are checked before a
        // timeout is reported.
        if (left == 0 || !m_socket.waitForReadyRead(left < 0 ? -1 : int(qMin<qint64>(left, INT_MAX)))) {
            if (m_socket.bytesAvailable() > 0)
                continue;
            if (m_socket.state() != QLocalSocket::ConnectedState)
                return Failure { QStringLiteral("The running program hung up before it answered.") };
            return Failure { QStringLiteral("The running program did not answer in time.") };
        }
    }
}

Status ChannelClient::openOnRunningProgram(const QString &programFolder, const QStringList &files, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    ChannelClient client;
    // Each attempt allows one second, and the loop sleeps 200 ms between failed attempts until
    // waitMs has passed.
    while (!client.connectTo(programFolder, 1000)) {
        if (deadline.hasExpired())
            return Failure { QStringLiteral("It does not answer.") };
        // Its lock is there before its channel: it may be starting.
        QThread::msleep(200);
    }
    Channel::Request request;
    request.kind = Channel::Request::Open;
    request.files = files;
    if (const Status sent = client.send(request); !sent)
        return sent;
    for (;;) {
        const Result<Channel::Reply> reply
            = client.nextReply(int(qMax<qint64>(deadline.remainingTime(), 1000)));
        if (!reply)
            return Failure { reply.error() };
        // Peer, Sent, NotSent and Notice replies are skipped. Only End decides the outcome, and
        // any nonzero status counts as a failure.
        if (reply->kind == Channel::Reply::End)
            return reply->status == 0 ? Status()
                                      : Status(Failure { QStringLiteral("It did not take the files.") });
    }
}
