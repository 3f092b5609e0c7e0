#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A mail server on 127.0.0.1 that plays a transcript: it greets, then answers
// each line it reads with the next step's reply, checking that the line
// starts as the step expects. It records what it read, and how many lines
// came in one read (the client had them in flight together). A reply may go
// out in pieces, one every few milliseconds (a slow or trickling server), and
// the server may refuse a message as soon as its first bytes arrive.
class ScriptedMailServer : public QObject
{
public:
    struct Step
    {
        QByteArray expect; // the start of the line the client must send
        QByteArray reply; // sent as it stands
        bool closeAfter = false; // hang up after the reply
        int pieceBytes = 0; // when set, the reply goes out this many bytes at a time
        int pieceMs = 0; // the pause between pieces
    };

    explicit ScriptedMailServer(QByteArray greeting, QList<Step> steps)
        : m_greeting(std::move(greeting))
        , m_steps(std::move(steps))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_pieces, &QTimer::timeout, this, [this] {
            if (!m_client || m_unsent.isEmpty()) {
                m_pieces.stop();
                return;
            }
            m_client->write(m_unsent.left(m_pieceBytes));
            m_unsent.remove(0, m_pieceBytes);
        });
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_client = m_server.nextPendingConnection();
            connect(m_client, &QTcpSocket::readyRead, this, [this] { readLines(); });
            m_client->write(m_greeting);
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> received; // every line read, without its line end
    QStringList mismatches; // lines that did not start as expected
    int mostInOneRead = 0;
    QByteArray dataBlock; // what came between DATA's 354 and the lone "."
    // When set, sent as soon as the message's first bytes arrive; the rest is read and dropped.
    QByteArray refuseDataWith;

private:
    void readLines()
    {
        m_buffer += m_client->readAll();
        if (m_inData && !refuseDataWith.isEmpty()) {
            if (dataBlock.isEmpty())
                m_client->write(refuseDataWith);
            dataBlock += m_buffer;
            m_buffer.clear();
            return;
        }
        int inThisRead = 0;
        qsizetype end;
        while (m_client && (end = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            if (m_inData) {
                if (line == ".")
                    m_inData = false;
                else {
                    dataBlock += line + "\r\n";
                    continue;
                }
            } else {
                received << line;
                ++inThisRead;
            }
            if (m_next >= m_steps.size()) {
                mismatches << QStringLiteral("unscripted: ") + QString::fromUtf8(line);
                continue;
            }
            const Step step = m_steps.at(m_next++);
            if (!line.startsWith(step.expect) && !(step.expect == "." && !m_inData))
                mismatches << QString::fromUtf8(line) + QStringLiteral(" (expected ")
                        + QString::fromUtf8(step.expect) + QLatin1Char(')');
            if (step.pieceBytes > 0) {
                m_unsent = step.reply;
                m_pieceBytes = step.pieceBytes;
                m_pieces.start(step.pieceMs);
            } else {
                m_client->write(step.reply);
            }
            if (step.reply.startsWith("354"))
                m_inData = true;
            if (step.closeAfter) {
                m_client->flush();
                m_client->disconnectFromHost();
                m_client = nullptr;
            }
        }
        mostInOneRead = std::max(mostInOneRead, inThisRead);
    }

    QTcpServer m_server;
    QTimer m_pieces;
    QByteArray m_unsent;
    int m_pieceBytes = 0;
    QPointer<QTcpSocket> m_client;
    QByteArray m_greeting;
    QList<Step> m_steps;
    QByteArray m_buffer;
    int m_next = 0;
    bool m_inData = false;
};
