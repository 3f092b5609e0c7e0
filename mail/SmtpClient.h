#pragma once

#include "mail/MailConnection.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <memory>

// An asynchronous SMTP client for one message: EHLO, STARTTLS when the server
// offers it and the connection is not TLS already, AUTH LOGIN (or PLAIN) when
// asked to log in (with requireTls, only over TLS), MAIL, RCPT for every
// recipient, DATA with the message read from a file and dot-stuffed as it
// goes, QUIT. A server that answers while the message is still going out
// (a refusal, then a hang-up) is heard: its code and text are the failure.
class SmtpClient : public MailConnection
{
    Q_OBJECT
public:
    struct Job
    {
        QString host;
        quint16 port = 25;
        bool implicitTls = false;
        bool authenticate = false; // skipped when user is empty
        QString user;
        QString password;
        QString from; // envelope sender, a bare address
        QStringList recipients; // bare addresses
        QString messagePath; // the whole message, CRLF line ends
        bool requireTls = true; // no login over a connection that is not TLS
    };

    explicit SmtpClient(QObject *parent = nullptr);

    // sent() or failed(message); the connection is closed either way.
    void send(const Job &job);
    bool isBusy() const { return m_step != Step::Idle; }
    bool usedTls() const { return m_usedTls; }

Q_SIGNALS:
    void sent();
    void progress(qint64 done, qint64 total);

protected:
    void onConnected() override;
    void onEncrypted() override;
    void onLine(const QByteArray &line) override;
    void onBytesWritten() override;
    void onClosedByServer() override;

private:
    enum class Step {
        Idle,
        Greeting,
        Ehlo,
        Helo,
        StartTls,
        AuthLogin,
        AuthUser,
        AuthPass,
        AuthPlain,
        Mail,
        Rcpt,
        Data,
        Body,
        Accepted,
        Quit
    };
    void reply(int code, const QByteArray &text);
    void command(Step step, const QByteArray &line);
    void afterHello();
    void mailFrom();
    void writeBody();
    void refuse(const QString &what, int code, const QByteArray &text);

    Job m_job;
    Step m_step = Step::Idle;
    QByteArray m_text; // the lines of a multi-line reply so far
    QSet<QByteArray> m_ehlo;
    QByteArray m_authMechanisms;
    int m_nextRecipient = 0;
    std::unique_ptr<QFile> m_body;
    bool m_atLineStart = true;
    bool m_bodyDone = false;
    qint64 m_bodySize = 0;
    bool m_usedTls = false;
    bool m_answeredEarly = false;
    QByteArray m_ehloName;
};
