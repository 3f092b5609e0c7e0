/*
 * Drives SmtpClient against ScriptedMailServer instances. Each test builds a Job aimed at the
 * scripted server, calls send, and waits for sent or failed. The script lists commands in the
 * order the client must use: EHLO, the optional AUTH exchange, MAIL, one RCPT per recipient, DATA,
 * the end-of-data dot, and QUIT. Each expected command is a prefix of the line the client sends.
 * Afterwards the tests check what the server recorded, including the received lines and the data
 * block, and that isBusy is false again.
 */
#include "mail/SmtpClient.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/Waiting.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The SMTP client against scripted servers: the whole exchange with a login,
// dot-stuffing of the message, the refusals that stop a send (one while the
// message is still going out), no login without TLS unless the account allows
// it, and line breaks refused before anything is sent.
class TestSmtpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void sendsWithLoginAndStuffsDots_data();
    void sendsWithLoginAndStuffsDots();
    void refusals_data();
    void refusals();
    void refusalWhileTheMessageGoesOut();
    void noPasswordWithoutTls_data();
    void noPasswordWithoutTls();
    void refusesLineBreaksInFields_data();
    void refusesLineBreaksInFields();

private:
    // Lives as long as the test object, so every test's message file sits in the same directory.
    QTemporaryDir m_dir;
    // Path of the message file, which init rewrites before each test.
    QString m_message;
};

namespace {

using Step = ScriptedMailServer::Step;
// The line ".starts with a dot" and the lone "." would end or alter the DATA block unless each
// gets an extra leading dot.
const QByteArray kMessage = "Subject: hi\r\n\r\nfirst\r\n.starts with a dot\r\n.\r\nlast\r\n";

// An authenticated job with two recipients. The user and password match the AUTH steps scripted in
// these tests.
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
    j.requireTls = false; // the scripted servers speak plain text
    return j;
}

QList<Step> envelope()
{
    // The RCPT steps follow the order of the job's recipients, and the QUIT step closes the
    // connection after its reply.
    return { { "MAIL FROM:<ann@example.org>", "250 ok\r\n" }, { "RCPT TO:<bob@example.org>", "250 ok\r\n" },
        { "RCPT TO:<cy@example.org>", "250 ok\r\n" }, { "DATA", "354 go on\r\n" }, { ".", "250 queued\r\n" },
        { "QUIT", "221 bye\r\n", true } };
}

} // namespace

void TestSmtpClient::init()
{
    m_message = m_dir.filePath(QStringLiteral("out.eml"));
    // WriteOnly truncates the file, so whatever an earlier test wrote there, such as the 4 MiB
    // message of refusalWhileTheMessageGoesOut, is replaced.
    QFile f(m_message);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kMessage);
}

void TestSmtpClient::sendsWithLoginAndStuffsDots_data()
{
    QTest::addColumn<QByteArray>("ehlo");
    QTest::addColumn<QList<QByteArray>>("login"); // expected lines of the login
    // Offered both PLAIN and LOGIN, the client takes AUTH LOGIN, sending the user and the password
    // as separate lines after each 334.
    QTest::newRow("AUTH LOGIN") << QByteArray("250-here\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")
                                << QList<QByteArray> { "AUTH LOGIN", "YW5u", "czNjcmV0" };
    // With PLAIN alone, both values travel in one line.
    QTest::newRow("AUTH PLAIN only") << QByteArray("250-here\r\n250 AUTH PLAIN\r\n")
                                     << QList<QByteArray> { "AUTH PLAIN AGFubgBzM2NyZXQ=" };
    // With no AUTH offered and TLS not required, the client sends without logging in, so no login
    // lines are expected.
    QTest::newRow("no AUTH offered") << QByteArray("250 here\r\n") << QList<QByteArray> {};
}

void TestSmtpClient::sendsWithLoginAndStuffsDots()
{
    QFETCH(QByteArray, ehlo);
    QFETCH(QList<QByteArray>, login);
    QList<Step> steps { { "EHLO ", ehlo } };
    // Three expected lines select the LOGIN dialogue, one selects the PLAIN line, and none adds no
    // AUTH steps at all.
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
    // received[0] is the EHLO line; the login lines, if any, follow it directly.
    QCOMPARE(server.received.mid(1, login.size()), login);
    QCOMPARE(
        server.dataBlock, QByteArray("Subject: hi\r\n\r\nfirst\r\n..starts with a dot\r\n..\r\nlast\r\n"));
    // After sent, the client is idle again and can take the next job.
    QVERIFY(!smtp.isBusy());
}

void TestSmtpClient::refusals_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("message");
    const Step ehlo { "EHLO", "250-here\r\n250 AUTH LOGIN\r\n" };
    // The failure text quotes the server's reply line, code included.
    QTest::newRow("wrong password") << QList<Step> { ehlo, { "AUTH LOGIN", "334 x\r\n" },
        { "YW5u", "334 y\r\n" }, { "czNjcmV0", "535 5.7.8 Authentication failed\r\n" } }
                                    << "The SMTP server 127.0.0.1 refused the login of ann: 535 5.7.8 "
                                       "Authentication failed";
    // The second recipient is refused, and the failure names that recipient.
    QTest::newRow("recipient refused")
        << QList<Step> { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" },
               { "RCPT TO:<bob", "250 ok\r\n" }, { "RCPT TO:<cy", "550 no such user\r\n" } }
        << "The SMTP server 127.0.0.1 refused the recipient cy@example.org: 550 no such user";
    QTest::newRow("message refused") << QList<Step> { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" },
        { "RCPT", "250 ok\r\n" }, { "RCPT", "250 ok\r\n" }, { "DATA", "354 go\r\n" },
        { ".", "554 spam\r\n" } } << "The SMTP server 127.0.0.1 refused the message: 554 spam";
    // The server hangs up after its EHLO answer.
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

void TestSmtpClient::refusalWhileTheMessageGoesOut()
{
    // Far more than the socket buffers hold: the server answers while we still write
    // (it then drops the rest; a server that hangs up instead resets the connection).
    QFile f(m_message);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Subject: big\r\n\r\n");
    // 4096 lines of 1024 bytes each, 4 MiB of body.
    for (int i = 0; i < 4 * 1024; ++i)
        f.write(QByteArray(1022, 'x') + "\r\n");
    f.close();
    ScriptedMailServer server("220 sink\r\n",
        { { "EHLO", "250 here\r\n" }, { "MAIL", "250 ok\r\n" }, { "RCPT", "250 ok\r\n" },
            { "RCPT", "250 ok\r\n" }, { "DATA", "354 go\r\n" } });
    // The server answers with this two-line refusal while the DATA block is still arriving. Only
    // the last line appears in the failure text.
    server.refuseDataWith = "554-5.7.1 Message refused:\r\n554 5.7.1 looks like spam\r\n";
    SmtpClient smtp;
    QSignalSpy sent(&smtp, &SmtpClient::sent);
    QSignalSpy failed(&smtp, &MailConnection::failed);
    SmtpClient::Job j = job(server, m_message);
    // This script has no AUTH steps, so the job sends without a login.
    j.authenticate = false;
    smtp.send(j);
    // Ten seconds here, since several megabytes are being written.
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).toString(),
        QStringLiteral("The SMTP server 127.0.0.1 refused the message: 554 5.7.1 looks like spam"));
    // Part of the message reached the server before the refusal.
    QVERIFY(!server.dataBlock.isEmpty());
    QCOMPARE(sent.size(), 0);
    QVERIFY(!smtp.isBusy());
}

void TestSmtpClient::noPasswordWithoutTls_data()
{
    QTest::addColumn<QByteArray>("ehlo");
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("message"); // empty: the login and the message go through
    const QByteArray plain = "250-here\r\n250 AUTH LOGIN\r\n";
    // A man in the middle overwrites the offer rather than removing the line.
    const QByteArray stripped = "250-here\r\n250-XXXXXXXA\r\n250 AUTH LOGIN\r\n";
    const QString refused = QStringLiteral(
        "The SMTP server 127.0.0.1 offers no private connection (STARTTLS), so the password was not sent. "
        "In Setup, choose SSL/TLS if the server takes it, or None only if the password may travel readable.");
    QTest::newRow("STARTTLS not offered") << plain << true << refused;
    QTest::newRow("STARTTLS offer stripped") << stripped << true << refused;
    // Without a login the message would go out readable, to whoever stripped it.
    QTest::newRow("STARTTLS and AUTH stripped")
        << QByteArray("250-here\r\n250 8BITMIME\r\n") << true << refused;
    QTest::newRow("None chosen, not offered") << plain << false << QString();
    QTest::newRow("None chosen, offer stripped") << stripped << false << QString();
}

void TestSmtpClient::noPasswordWithoutTls()
{
    QFETCH(QByteArray, ehlo);
    QFETCH(bool, requireTls);
    QFETCH(QString, message);
    QList<Step> steps { { "EHLO ", ehlo } };
    // Only the runs that go through get the login and envelope steps; a refusal script holds just
    // EHLO.
    if (message.isEmpty())
        steps << Step { "AUTH LOGIN", "334 VXNlcm5hbWU6\r\n" } << Step { "YW5u", "334 UGFzc3dvcmQ6\r\n" }
              << Step { "czNjcmV0", "235 ok\r\n" } << envelope();
    ScriptedMailServer server("220 sink\r\n", steps);
    SmtpClient smtp;
    QSignalSpy sent(&smtp, &SmtpClient::sent);
    QSignalSpy failed(&smtp, &MailConnection::failed);
    SmtpClient::Job j = job(server, m_message);
    j.requireTls = requireTls;
    smtp.send(j);
    if (message.isEmpty()) {
        QVERIFY(sent.wait(5000));
        QVERIFY2(server.mismatches.isEmpty(), qPrintable(server.mismatches.join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    // Waits 100 ms for a second command. Only EHLO may have arrived, so no AUTH or MAIL went out.
    QVERIFY(nothingHappensWithin(100, [&] { return server.received.size() > 1; }));
    QCOMPARE(server.received.size(), 1);
    QVERIFY(server.received.at(0).startsWith("EHLO "));
    QCOMPARE(sent.size(), 0);
}

void TestSmtpClient::refusesLineBreaksInFields_data()
{
    QTest::addColumn<QString>("name"); // the Job member the value goes into
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field"); // as the message names it
    QTest::newRow("user") << "user"
                          << "ann\r\nMAIL FROM:<x@y>"
                          << "SMTP user name";
    QTest::newRow("password") << "password" << QStringLiteral("s3") + QChar(0) + QStringLiteral("cret")
                              << "SMTP password";
    QTest::newRow("sender") << "from"
                            << "ann@example.org>\r\nRCPT TO:<eve@example.org"
                            << "sender address";
    QTest::newRow("recipient") << "to"
                               << "bob@example.org>\nRCPT TO:<eve@example.org"
                               << "recipient address";
}

void TestSmtpClient::refusesLineBreaksInFields()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, field);
    ScriptedMailServer server("220 sink\r\n", envelope());
    SmtpClient::Job j = job(server, m_message);
    // Logs in only when the bad value is the user or password, so the check is reached through a
    // field the job actually uses.
    j.authenticate = name == QLatin1String("user") || name == QLatin1String("password");
    if (name == QLatin1String("user"))
        j.user = value;
    else if (name == QLatin1String("password"))
        j.password = value;
    else if (name == QLatin1String("from"))
        j.from = value;
    else
        j.recipients.append(value);
    SmtpClient smtp;
    QSignalSpy failed(&smtp, &MailConnection::failed);
    smtp.send(j);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(),
        QStringLiteral("The %1 holds a line break or a NUL character, which the mail server would read as a "
                       "command; nothing was sent. Correct it in Setup.")
            .arg(field));
    // The server receives nothing at all, not even EHLO.
    QVERIFY(nothingHappensWithin(100, [&] { return !server.received.isEmpty(); }));
    QVERIFY(!smtp.isBusy());
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
