#pragma once

#include "common/NetworkTimeout.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <functional>
#include <utility>

// The line-based connection under the POP3 and SMTP clients: one socket on the
// event loop, implicit TLS or STARTTLS, certificates verified, a cap on the
// length of a line, a deadline for each answer. Failures arrive through
// failed(), always queued, after the socket is gone.
class MailConnection : public QObject
{
    Q_OBJECT
public:
    using SocketFactory = std::function<QSslSocket *()>;

    explicit MailConnection(QObject *parent = nullptr);
    ~MailConnection() override;

    // Tests hand in their own sockets; the default is a plain QSslSocket.
    void setSocketFactory(SocketFactory factory) { m_factory = std::move(factory); }
    void setSslConfiguration(const QSslConfiguration &config) { m_ssl = config; }
    // The time a command's whole answer may take; every byte that moves earns
    // a little more (kMinBytesPerSecond), so a large message has time in
    // proportion to its size while a server trickling bytes still runs out.
    void setAnswerTimeout(int ms) { m_timeoutMs = ms; }
    static constexpr qint64 kMinBytesPerSecond = 16 * 1024;

    bool isConnected() const;
    bool isEncrypted() const { return m_socket && m_socket->isEncrypted(); }
    // Drops the connection at once, without a word to the server.
    void abortConnection();

Q_SIGNALS:
    void failed(const QString &message);

protected:
    // Forgets the last session (its socket, its failure) before a new one;
    // openConnection() does it too.
    void beginSession(const QString &host);
    void openConnection(const QString &host, quint16 port, bool implicitTls);
    // After the server agreed to STARTTLS/STLS: the handshake, then onEncrypted().
    void startTls();
    void sendLine(const QByteArray &line);
    void sendRaw(const QByteArray &bytes);
    qint64 bytesToWrite() const { return m_socket ? m_socket->bytesToWrite() : 0; }
    // Ends the connection after the server's goodbye; no failure is reported.
    void closeConnection();
    // Reports the failure (queued) and drops the connection.
    void fail(const QString &message);
    bool hasFailed() const { return m_failed; }
    // Starts a new answer's deadline, or stops it.
    void expectAnswer(bool waiting);
    // Fails, naming the field, when a value holds CR, LF or NUL, which would
    // end or split a protocol line. Call before anything is sent.
    bool failOnLineBreaks(const QList<std::pair<QString, QString>> &fields);

    virtual void onConnected() = 0;
    virtual void onEncrypted() = 0;
    virtual void onLine(const QByteArray &line) = 0;
    virtual void onBytesWritten() { }
    // The server closed the connection; a client that expected it says so.
    virtual void onClosedByServer();

    QString m_host;
    // The longest line accepted; a body line of a message may be long.
    qsizetype m_maxLine = 8 * 1024 * 1024;

private:
    void readLines();
    void dropSocket();
    void socketError(QAbstractSocket::SocketError error);
    void serverClosed();
    void allowMoreTimeFor(qint64 bytes);

    SocketFactory m_factory;
    QSslConfiguration m_ssl;
    QPointer<QSslSocket> m_socket;
    QByteArray m_buffer;
    QString m_sslErrors;
    QTimer m_timeout;
    int m_timeoutMs = kNetworkTimeoutMs;
    qint64 m_movedBytes = 0; // since the answer's deadline began
    qint64 m_grantedMs = 0;
    bool m_implicitTls = false;
    bool m_tlsStarting = false;
    bool m_failed = false;
    bool m_closing = false;
    bool m_reading = false;
};
