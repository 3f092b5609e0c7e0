#pragma once

#include "mail/MailConnection.h"

#include <QFile>
#include <QSet>
#include <deque>
#include <memory>

// An asynchronous POP3 client. Connecting logs in (after STLS when the server
// offers it and the connection is not TLS already; with requireTls, not at all
// without TLS), sends NOOP and reads STAT.
// The header listing sends TOP n 0 for every message; when the server announces
// PIPELINING many are in flight at once and the answers are read in order.
// RETR writes the message to a file as it arrives.
class Pop3Client : public MailConnection
{
    Q_OBJECT
public:
    struct Settings
    {
        QString host;
        quint16 port = 110;
        QString user;
        QString password;
        bool implicitTls = false;
        // No USER/PASS over a connection that is not TLS.
        bool requireTls = true;
    };

    explicit Pop3Client(QObject *parent = nullptr);

    // loggedIn(count) or failed(message).
    void connectAndLogin(const Settings &settings);
    // headerReceived(n, bytes) for 1..count in order, then headersDone(), or failed().
    void listHeaders(int count);
    // retrieved(n, path) once the whole message is in the file, or failed().
    void retrieve(int n, const QString &path);
    // deleted(n) or failed(); the server removes the message when the session ends.
    void deleteMessage(int n);
    // QUIT, which commits deletions; closed() follows. Nothing when not connected.
    void quit();

    bool isBusy() const { return !m_pending.empty() || !m_inFlight.empty(); }
    bool pipelining() const { return m_caps.contains(QByteArrayLiteral("PIPELINING")); }
    bool usesTls() const { return isEncrypted(); }
    int messageCount() const { return m_count; }
    // How many TOP commands may be in flight at once with PIPELINING.
    void setPipelineDepth(int depth) { m_depth = depth; }

    // The largest header and message accepted from a server.
    static constexpr qsizetype kMaxHeaderBytes = 1024 * 1024;
    static constexpr qint64 kMaxMessageBytes = qint64(1) << 31;

Q_SIGNALS:
    void loggedIn(int count);
    void headerReceived(int n, const QByteArray &header);
    void headersDone();
    void retrieved(int n, const QString &path);
    // Bytes of message n written so far, about every megabyte.
    void retrieveProgress(int n, qint64 bytes);
    void deleted(int n);
    void closed();

protected:
    void onConnected() override;
    void onEncrypted() override;
    void onLine(const QByteArray &line) override;
    void onClosedByServer() override;

private:
    enum class Kind { Greeting, Capa, Stls, User, Pass, Noop, Stat, Top, Retr, Dele, Quit };
    struct Command
    {
        Kind kind;
        QByteArray line;
        bool multiline = false;
        int n = 0;
    };

    void enqueue(Command command);
    void pump();
    void answered(const Command &command, bool ok, const QByteArray &status);
    void bodyLine(const QByteArray &line);
    void bodyDone();
    void login();
    QString serverText(const QByteArray &status) const;

    Settings m_settings;
    std::deque<Command> m_pending;
    std::deque<Command> m_inFlight;
    QSet<QByteArray> m_caps;
    bool m_inBody = false;
    QByteArray m_body;
    std::unique_ptr<QFile> m_sink;
    qint64 m_sinkBytes = 0;
    QString m_sinkPath;
    int m_count = 0;
    int m_depth = 256; // about 3 KB of commands: well inside any socket buffer
    bool m_quitting = false;
};
