#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A mail server on 127.0.0.1 that plays a transcript: it greets, then answers
// each line it reads with the next step's reply, checking that the line
// starts as the step expects. It records what it read, and how many lines
// came in one read (the client had them in flight together).
class ScriptedMailServer : public QObject
{
public:
    struct Step
    {
        QByteArray expect; // the start of the line the client must send
        QByteArray reply; // sent as it stands
        bool closeAfter = false; // hang up after the reply
    };

    explicit ScriptedMailServer(QByteArray greeting, QList<Step> steps)
        : m_greeting(std::move(greeting))
        , m_steps(std::move(steps))
    {
        m_server.listen(QHostAddress::LocalHost);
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

private:
    void readLines()
    {
        m_buffer += m_client->readAll();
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
            m_client->write(step.reply);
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
    QPointer<QTcpSocket> m_client;
    QByteArray m_greeting;
    QList<Step> m_steps;
    QByteArray m_buffer;
    int m_next = 0;
    bool m_inData = false;
};
