/*
 * Runs the POP3 and SMTP clients against live local servers reached through MailServers, which
 * supplies ports by key, the account, the certificate authorities, the seeded message count and
 * what the sink received. Each POP3 case builds a client, gives it a configuration from tls(), and
 * waits in logIn for either loggedIn or failed. The SMTP cases write a message file, send it as a
 * Job, and then compare what the sink received, and its metadata, with that file. The servers are
 * reset once before any case and again at the start of each smtpSendsOverTls row.
 */
#include "mail/MimeMessage.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/support/MailServers.h"

#include <QHostInfo>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QtTest>

// The POP3 and SMTP clients against real dovecot and an aiosmtpd sink:
// STLS/STARTTLS and implicit TLS with the certificate checked, the seeded
// mailbox listed and fetched, and the failures a user meets.
class TestMailServers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void popLogsInOverTls_data();
    void popLogsInOverTls();
    void popRefusals_data();
    void popRefusals();
    void listsAndFetchesTheSeededMailbox();
    void smtpSendsOverTls_data();
    void smtpSendsOverTls();
    void smtpWrongPassword();

private:
    QSslConfiguration tls(const QString &caFile) const;
    MailServers m_servers;
};

namespace {

// Waits for login or failure; the failure text, or empty.
QString logIn(Pop3Client &pop, const Pop3Client::Settings &s)
{
    // Both spies are attached before connectAndLogin, so a signal emitted during that call is
    // still counted.
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(s);
    // On timeout a fixed text is returned rather than an empty one, so a caller comparing with
    // QString() fails instead of passing on silence.
    if (!QTest::qWaitFor([&] { return loggedIn.size() + failed.size() > 0; }, 20000))
        return QStringLiteral("no answer");
    // Only the first argument of the first failed emission is returned.
    return failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
}

} // namespace

void TestMailServers::initTestCase()
{
    // Every later case reads the seeded servers; if the reset fails here, QtTest runs none of the
    // test functions.
    SKIP_WITHOUT_MAIL_SERVERS(m_servers);
    QVERIFY(m_servers.reset());
}

// Verifies the peer against the certificates read from caFile only. Passing the other authority's
// file is how the wrong CA row of popRefusals gets its refusal.
QSslConfiguration TestMailServers::tls(const QString &caFile) const
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    c.setCaCertificates(QSslCertificate::fromPath(caFile));
    return c;
}

void TestMailServers::popLogsInOverTls_data()
{
    QTest::addColumn<QString>("portKey");
    QTest::addColumn<bool>("implicitTls");
    QTest::addColumn<bool>("requireTls");
    // Each row names a port key for MailServers::port and the two TLS flags, which become the last
    // two Settings fields.
    QTest::newRow("STLS on the plain port") << "pop3" << false << true;
    QTest::newRow("implicit TLS") << "pop3s" << true << true;
    // None means "do not require": an offer is still taken.
    QTest::newRow("None chosen, STLS offered") << "pop3" << false << false;
}

void TestMailServers::popLogsInOverTls()
{
    QFETCH(QString, portKey);
    QFETCH(bool, implicitTls);
    QFETCH(bool, requireTls);
    Pop3Client pop;
    pop.setSslConfiguration(tls(m_servers.ca()));
    // Settings is filled in the order host, port, user, password, implicitTls, requireTls. An
    // empty failure text means loggedIn arrived first.
    QCOMPARE(logIn(pop,
                 { QStringLiteral("127.0.0.1"), m_servers.port(qPrintable(portKey)), m_servers.user(),
                     m_servers.password(), implicitTls, requireTls }),
        QString());
    // This is checked in every row, including the one where TLS was not required.
    QVERIFY(pop.usesTls());
    QVERIFY(pop.pipelining());
    // The count after login must equal the number of messages the server was seeded with.
    QCOMPARE(pop.messageCount(), m_servers.value("messages").toInt());
}

void TestMailServers::popRefusals_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("otherCa");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // The expected texts are compared whole, so any change in the client's wording breaks these
    // rows.
    QTest::newRow("wrong CA")
        << "127.0.0.1" << true << "secret"
        << "The certificate of the mail server 127.0.0.1 was refused: The issuer certificate of "
           "a locally looked up certificate could not be found; No certificates could be verified. "
           "Nothing was sent.";
    QTest::newRow("wrong password")
        << "127.0.0.1" << false << "wrong"
        << "The POP3 server 127.0.0.1 refused the login of test: [AUTH] Authentication "
           "failed.";
    // The machine's own name reaches the same server; the certificate does not name it.
    const QString name = QHostInfo::localHostName();
    QTest::newRow("wrong host name") << name << false << "secret"
                                     << QStringLiteral(
                                            "The certificate of the mail server %1 was refused: The host "
                                            "name did not match any of the valid hosts for this "
                                            "certificate. Nothing was sent.")
                                            .arg(name);
}

void TestMailServers::popRefusals()
{
    QFETCH(QString, host);
    QFETCH(bool, otherCa);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // Only the host-name row uses another name. It is skipped unless that name resolves to the
    // IPv4 loopback address, because the row needs the same server under a name the certificate
    // lacks.
    if (host != QLatin1String("127.0.0.1")
        && !QHostInfo::fromName(host).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
        QSKIP("this machine's name does not lead to 127.0.0.1");
    Pop3Client pop;
    pop.setSslConfiguration(tls(otherCa ? m_servers.otherCa() : m_servers.ca()));
    // Every row logs in with implicit TLS on the pop3s port, and requireTls is not given.
    const QString failure = logIn(pop, { host, m_servers.port("pop3s"), m_servers.user(), password, true });
    QCOMPARE(failure, message);
    // A refused login must not echo the password into the text shown to the user, and the
    // connection must be dropped.
    QVERIFY(!failure.contains(password));
    QVERIFY(!pop.isConnected());
}

void TestMailServers::listsAndFetchesTheSeededMailbox()
{
    Pop3Client pop;
    pop.setSslConfiguration(tls(m_servers.ca()));
    // The mailbox is read on the plain port without implicit TLS.
    QCOMPARE(logIn(pop,
                 { QStringLiteral("127.0.0.1"), m_servers.port("pop3"), m_servers.user(),
                     m_servers.password(), false }),
        QString());
    const int count = pop.messageCount();
    QMap<int, QByteArray> headers;
    // Headers are stored by message number. Because a map keeps one entry per key, a size equal to
    // count means count distinct numbers arrived.
    connect(
        &pop, &Pop3Client::headerReceived, this, [&](int n, const QByteArray &h) { headers.insert(n, h); });
    QSignalSpy done(&pop, &Pop3Client::headersDone);
    pop.listHeaders(count);
    // Listing and retrieval get 60 seconds, more than login, because the last message carries a 20
    // MiB attachment.
    QVERIFY(QTest::qWaitFor([&] { return done.size() == 1; }, 60000));
    QCOMPARE(headers.size(), count);
    // Message 2's subject holds non-ASCII text, so this checks header decoding. The last message
    // is the large one fetched below.
    QCOMPARE(MimeMessage::fromBytes(headers.value(2))->subject, QStringLiteral("Grüße aus Köln"));
    QCOMPARE(MimeMessage::fromBytes(headers.value(count))->subject, QStringLiteral("Big one"));

    // The big message is written to disk as it comes and its attachment decoded from there.
    QTemporaryDir dir;
    QSignalSpy retrieved(&pop, &Pop3Client::retrieved);
    pop.retrieve(count, dir.filePath(QStringLiteral("big.eml")));
    QVERIFY(QTest::qWaitFor([&] { return retrieved.size() == 1; }, 60000));
    Result<MimeMessage> parsed = MimeMessage::fromFile(dir.filePath(QStringLiteral("big.eml")));
    QVERIFY2(parsed, qPrintable(parsed.error()));
    const MimeMessage big = std::move(parsed).value();
    // The attachment is the second part, at index 1.
    QCOMPARE(big.parts.size(), 2);
    QCOMPARE(big.parts.at(1).fileName, QStringLiteral("big.bin"));
    big.saveAttachment(QStringLiteral("big.bin"), dir.path());
    // 20 * 1024 * 1024 is 20,971,520 bytes, and the decoded file must have exactly that size.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("big.bin"))).size(), 20 * 1024 * 1024);
}

void TestMailServers::smtpSendsOverTls_data()
{
    QTest::addColumn<QString>("portKey");
    QTest::addColumn<bool>("implicitTls");
    QTest::addColumn<bool>("requireTls");
    // These are the same three TLS cases as the POP3 rows, on the SMTP ports.
    QTest::newRow("STARTTLS") << "smtp" << false << true;
    QTest::newRow("implicit TLS") << "smtps" << true << true;
    QTest::newRow("None chosen, STARTTLS offered") << "smtp" << false << false;
}

void TestMailServers::smtpSendsOverTls()
{
    QFETCH(QString, portKey);
    QFETCH(bool, implicitTls);
    QFETCH(bool, requireTls);
    // Resetting at the start of each row lets waitForSunk(1, ...) below expect this row's message
    // as the first.
    QVERIFY(m_servers.reset());
    QTemporaryDir dir;
    OutgoingMessage out;
    out.from = QStringLiteral("test@example.org");
    out.to = QStringLiteral("a@example.org; b@example.org");
    out.cc = QStringLiteral("c@example.org");
    out.subject = QStringLiteral("Über TLS");
    // The second line starts with a dot, which SMTP dot-stuffing must escape on the wire. The
    // byte-for-byte comparison at the end shows it arrives unchanged.
    out.bodyLines = { QStringLiteral("line"), QStringLiteral(".dot") };
    const QString path = dir.filePath(QStringLiteral("out.eml"));
    writeOutgoingMessage(out, path);

    SmtpClient smtp;
    smtp.setSslConfiguration(tls(m_servers.ca()));
    QSignalSpy sent(&smtp, &SmtpClient::sent);
    QSignalSpy failed(&smtp, &MailConnection::failed);
    // The To text is split into two addresses and the Cc address is appended, giving a, b, c in
    // that order, which rcpt_tos must match.
    SmtpClient::Job job { QStringLiteral("127.0.0.1"), m_servers.port(qPrintable(portKey)), implicitTls, true,
        m_servers.user(), m_servers.password(), QStringLiteral("test@example.org"),
        addressesOf(out.to) + addressesOf(out.cc), path, requireTls };
    smtp.send(job);
    QVERIFY(QTest::qWaitFor([&] { return sent.size() + failed.size() > 0; }, 20000));
    // Even if sent fired, any failed emission fails the row.
    QCOMPARE(failed.size(), 0);
    QByteArray message;
    QJsonObject meta;
    QVERIFY(m_servers.waitForSunk(1, message, meta));
    // The sink reports whether TLS was in use and which login it accepted.
    QCOMPARE(meta.value(QStringLiteral("tls")).toBool(), true);
    QCOMPARE(meta.value(QStringLiteral("login")).toString(), m_servers.user());
    QCOMPARE(meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
        QStringList({ "a@example.org", "b@example.org", "c@example.org" }));
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The received data must equal the file the client sent.
    QCOMPARE(message, original.readAll());
}

void TestMailServers::smtpWrongPassword()
{
    QTemporaryDir dir;
    OutgoingMessage out;
    out.from = QStringLiteral("test@example.org");
    out.to = QStringLiteral("a@example.org");
    const QString path = dir.filePath(QStringLiteral("out.eml"));
    writeOutgoingMessage(out, path);
    SmtpClient smtp;
    smtp.setSslConfiguration(tls(m_servers.ca()));
    QSignalSpy failed(&smtp, &MailConnection::failed);
    // This uses the plain SMTP port without implicit TLS, and requireTls is not given.
    smtp.send({ QStringLiteral("127.0.0.1"), m_servers.port("smtp"), false, true, m_servers.user(),
        QStringLiteral("wrong"), out.from, { QStringLiteral("a@example.org") }, path });
    QVERIFY(QTest::qWaitFor([&] { return failed.size() > 0; }, 20000));
    // The text names the server and the user, then quotes the server's 535 reply.
    QCOMPARE(failed.at(0).at(0).toString(),
        QStringLiteral(
            "The SMTP server 127.0.0.1 refused the login of test: 535 5.7.8 Authentication credentials "
            "invalid"));
}

// Only network clients are exercised, so no widget application is created.
QTEST_GUILESS_MAIN(TestMailServers)
#include "test_mail_servers.moc"
