#include "mail/SmtpClient.h"
#include "tests/support/ScriptedMailServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The SMTP client against scripted servers: the whole exchange with a login,
// dot-stuffing of the message, and the refusals that stop a send.
class TestSmtpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void sendsWithLoginAndStuffsDots_data();
    void sendsWithLoginAndStuffsDots();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir m_dir;
    QString m_message;
};

namespace {

using Step = ScriptedMailServer::Step;
const QByteArray kMessage = "Subject: hi\r\n\r\nfirst\r\n.starts with a dot\r\n.\r\nlast\r\n";

SmtpClient::Job job(const ScriptedMailServer &server, const QString &path)
{
    SmtpClient::Job j;
    j.host = QStringLiteral("127.0.0.1");
    j.port = server.port();
    j.authenticate = true;
    j.user = QStringLiteral("ann");
    j.password = QStringLiteral("s3cret");
    j.from = QStringLiteral("ann@example.org");
    j.recipients = { QStringLiteral("bob@example.org"), QStringLiteral("cy@example.org") };
    j.messagePath = path;
    return j;
}

QList<Step> envelope()
{
    return { { "MAIL FROM:<ann@example.org>", "250 ok\r\n" }, { "RCPT TO:<bob@example.org>", "250 ok\r\n" },
        { "RCPT TO:<cy@example.org>", "250 ok\r\n" }, { "DATA", "354 go on\r\n" }, { ".", "250 queued\r\n" },
        { "QUIT", "221 bye\r\n", true } };
}

} // namespace

void TestSmtpClient::init()
{
    m_message = m_dir.filePath(QStringLiteral("out.eml"));
    QFile f(m_message);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kMessage);
}

void TestSmtpClient::sendsWithLoginAndStuffsDots_data()
{
    QTest::addColumn<QByteArray>("ehlo");
    QTest::addColumn<QList<QByteArray>>("login"); // expected lines of the login
    QTest::newRow("AUTH LOGIN") << QByteArray("250-here\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")
                                << QList<QByteArray> { "AUTH LOGIN", "YW5u", "czNjcmV0" };
    QTest::newRow("AUTH PLAIN only") << QByteArray("250-here\r\n250 AUTH PLAIN\r\n")
                                     << QList<QByteArray> { "AUTH PLAIN AGFubgBzM2NyZXQ=" };
    QTest::newRow("no AUTH offered") << QByteArray("250 here\r\n") << QList<QByteArray> {};
}

void TestSmtpClient::sendsWithLoginAndStuffsDots()
{
    QFETCH(QByteArray, ehlo);
    QFETCH(QList<QByteArray>, login);
    QList<Step> steps { { "EHLO ", ehlo } };
    if (login.size() == 3)
        steps << Step { "AUTH LOGIN", "334 VXNlcm5hbWU6\r\n" } << Step { "YW5u", "334 UGFzc3dvcmQ6\r\n" }
              << Step { "czNjcmV0", "235 ok\r\n" };
    else if (login.size() == 1)
        steps << Step { login.at(0), "235 ok\r\n" };
    steps << envelope();
    ScriptedMailServer server("220 sink\r\n", steps);
    SmtpClient smtp;
    QSignalSpy sent(&smtp, &SmtpClient::sent);
    QSignalSpy failed(&smtp, &MailConnection::failed);
    smtp.send(job(server, m_message));
    QVERIFY(sent.wait(5000));
    QCOMPARE(failed.size(), 0);
    QVERIFY2(server.mismatches.isEmpty(), qPrintable(server.mismatches.join(QLatin1Char('\n'))));
    QCOMPARE(server.received.mid(1, login.size()), login);
    QCOMPARE(
        server.dataBlock, QByteArray("Subject: hi\r\n\r\nfirst\r\n..starts with a dot\r\n..\r\nlast\r\n"));
    QVERIFY(!smtp.isBusy());
}

void TestSmtpClient::refusals_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("message");
    const Step ehlo { "EHLO", "250-here\r\n250 AUTH LOGIN\r\n" };
    QTest::newRow("wrong password") << QList<Step> { ehlo, { "AUTH LOGIN", "334 x\r\n" },
        { "YW5u", "334 y\r\n" }, { "czNjcmV0", "535 5.7.8 Authentication failed\r\n" } }
                                    << "The SMTP server 127.0.0.1 refused the login of ann: 535 5.7.8 "
                                       "Authentication failed";
    QTest::newRow("recipient refused")
        << QList<Step> { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" },
               { "RCPT TO:<bob", "250 ok\r\n" }, { "RCPT TO:<cy", "550 no such user\r\n" } }
        << "The SMTP server 127.0.0.1 refused the recipient cy@example.org: 550 no such user";
    QTest::newRow("message refused") << QList<Step> { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" },
        { "RCPT", "250 ok\r\n" }, { "RCPT", "250 ok\r\n" }, { "DATA", "354 go\r\n" },
        { ".", "554 spam\r\n" } } << "The SMTP server 127.0.0.1 refused the message: 554 spam";
    QTest::newRow("hang-up before the message is taken")
        << QList<Step> { { "EHLO", "250 here\r\n", true } }
        << "The mail server 127.0.0.1 closed the connection.";
}

void TestSmtpClient::refusals()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QString, message);
    ScriptedMailServer server("220 sink\r\n", steps);
    SmtpClient smtp;
    QSignalSpy sent(&smtp, &SmtpClient::sent);
    QSignalSpy failed(&smtp, &MailConnection::failed);
    smtp.send(job(server, m_message));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QCOMPARE(sent.size(), 0);
    QVERIFY(!smtp.isBusy());
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
