#include "mail/Pop3Client.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/Waiting.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The POP3 client against scripted servers: login, pipelined and one-at-a-time
// header listing, streamed RETR, and a failure at each step.
class TestPop3Client : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsHeadersInOrder_data();
    void listsHeadersInOrder();
    void failureAtEachStep_data();
    void failureAtEachStep();
    void dropMidListingKeepsWhatArrived();
    void retrieveStreamsToFileUnstuffed();
    void deleteAndQuit();
};

namespace {

using Step = ScriptedMailServer::Step;

const QByteArray kGreeting = "+OK ready\r\n";

QList<Step> login(const QByteArray &capa)
{
    return { { "CAPA", "+OK\r\n" + capa + ".\r\n" }, { "USER ann", "+OK\r\n" },
        { "PASS s3cret", "+OK logged in\r\n" }, { "NOOP", "+OK\r\n" }, { "STAT", "+OK 3 600\r\n" } };
}

QByteArray header(int n)
{
    return "From: Ann <ann@example.org>\r\nSubject: number " + QByteArray::number(n) + "\r\n\r\n";
}

Pop3Client::Settings settings(const ScriptedMailServer &server)
{
    return { QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("ann"), QStringLiteral("s3cret"),
        false };
}

} // namespace

void TestPop3Client::listsHeadersInOrder_data()
{
    QTest::addColumn<QByteArray>("capa");
    QTest::addColumn<bool>("together");
    QTest::newRow("pipelining") << QByteArray("USER\r\nPIPELINING\r\nTOP\r\n") << true;
    QTest::newRow("one at a time") << QByteArray("USER\r\nTOP\r\n") << false;
}

void TestPop3Client::listsHeadersInOrder()
{
    QFETCH(QByteArray, capa);
    QFETCH(bool, together);
    QList<Step> steps = login(capa);
    for (int n = 1; n <= 3; ++n)
        // A header line that starts with a dot comes dot-stuffed.
        steps << Step { "TOP " + QByteArray::number(n) + " 0", "+OK\r\n" + header(n) + "..dotted\r\n.\r\n" };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy headers(&pop, &Pop3Client::headerReceived);
    QSignalSpy done(&pop, &Pop3Client::headersDone);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    QCOMPARE(loggedIn.at(0).at(0).toInt(), 3);
    QCOMPARE(pop.pipelining(), together);
    pop.listHeaders(3);
    QVERIFY(done.wait(5000) || done.size() == 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(headers.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(headers.at(n - 1).at(0).toInt(), n);
        QCOMPARE(headers.at(n - 1).at(1).toByteArray(), header(n) + ".dotted\r\n");
    }
    QVERIFY(server.mismatches.isEmpty());
    if (together)
        QVERIFY(server.mostInOneRead > 1);
    else
        QCOMPARE(server.mostInOneRead, 1);
}

void TestPop3Client::failureAtEachStep_data()
{
    QTest::addColumn<int>("failAt"); // index of the step that answers badly
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("user refused") << 1 << QByteArray("-ERR no such user\r\n")
                                  << "The POP3 server 127.0.0.1 refused the user ann: no such user";
    QTest::newRow("password refused") << 2 << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
                                      << "The POP3 server 127.0.0.1 refused the login of ann: [AUTH] "
                                         "Authentication failed.";
    QTest::newRow("malformed STAT") << 4 << QByteArray("+OK lots\r\n")
                                    << "The POP3 server 127.0.0.1 sent a malformed message count.";
    QTest::newRow("not POP3") << 3 << QByteArray("220 smtp here\r\n")
                              << "The POP3 server 127.0.0.1 sent an answer that is not POP3.";
}

void TestPop3Client::failureAtEachStep()
{
    QFETCH(int, failAt);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QList<Step> steps = login("USER\r\n");
    steps[failAt].reply = reply;
    steps = steps.mid(0, failAt + 1);
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QVERIFY(!failed.at(0).at(0).toString().contains(QStringLiteral("s3cret")));
    QCOMPARE(loggedIn.size(), 0);
    QVERIFY(!pop.isConnected());
}

void TestPop3Client::dropMidListingKeepsWhatArrived()
{
    QList<Step> steps = login("PIPELINING\r\n");
    steps << Step { "TOP 1 0", "+OK\r\n" + header(1) + ".\r\n" }
          << Step { "TOP 2 0", "+OK\r\nFrom: half", true };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy headers(&pop, &Pop3Client::headerReceived);
    QSignalSpy done(&pop, &Pop3Client::headersDone);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    pop.listHeaders(3);
    QVERIFY(failed.wait(5000));
    QCOMPARE(
        failed.at(0).at(0).toString(), QStringLiteral("The mail server 127.0.0.1 closed the connection."));
    QCOMPARE(headers.size(), 1);
    QCOMPARE(done.size(), 0);
}

void TestPop3Client::retrieveStreamsToFileUnstuffed()
{
    QByteArray body;
    for (int i = 0; i < 5000; ++i)
        body += "line " + QByteArray::number(i) + "\r\n";
    const QByteArray message = "Subject: big\r\n\r\n" + body + ".\r\n..\r\n";
    QByteArray stuffed = "Subject: big\r\n\r\n" + body + "..\r\n...\r\n";
    QList<Step> steps = login("USER\r\n");
    steps << Step { "RETR 2", "+OK\r\n" + stuffed + ".\r\n" };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy retrieved(&pop, &Pop3Client::retrieved);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2.eml"));
    pop.retrieve(2, path);
    QVERIFY(retrieved.wait(5000));
    QCOMPARE(retrieved.at(0).at(1).toString(), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), message);
}

void TestPop3Client::deleteAndQuit()
{
    QList<Step> steps = login("USER\r\n");
    steps << Step { "DELE 2", "+OK marked\r\n" } << Step { "QUIT", "+OK bye\r\n", true };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy deleted(&pop, &Pop3Client::deleted);
    QSignalSpy closed(&pop, &Pop3Client::closed);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    pop.deleteMessage(2);
    QVERIFY(deleted.wait(5000));
    pop.quit();
    QVERIFY(closed.wait(5000) || closed.size() == 1);
    QVERIFY(nothingHappensWithin(100, [&] { return !failed.isEmpty(); }));
    QCOMPARE(failed.size(), 0);
    QVERIFY(server.mismatches.isEmpty());
    QVERIFY(!pop.isConnected());
}

QTEST_GUILESS_MAIN(TestPop3Client)
#include "test_pop3_client.moc"
