/*
 * Drives Pop3Client against ScriptedMailServer instances on the loopback address, each scripted
 * with a greeting and a list of Steps pairing an expected command with the reply to send. Each
 * test starts the client with connectAndLogin and waits on QSignalSpy objects for loggedIn,
 * headerReceived, headersDone, retrieved, deleted, closed, or the failed signal declared by
 * MailConnection. It then inspects what the server recorded: the received commands, mismatches
 * against the script, and the most commands that arrived in one read. The login helper fixes the
 * order the client must follow after the greeting: CAPA, USER, PASS, NOOP, STAT.
 */
#include "mail/Pop3Client.h"
#include "tests/support/ScriptedMailServer.h"
#include "tests/support/Waiting.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The POP3 client against scripted servers: login, pipelined and one-at-a-time
// header listing, streamed RETR, a failure at each step, no password without
// TLS unless the account allows it, line breaks refused, the answer deadline.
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
    void retrieveCutOffLeavesNothing();
    void deleteAndQuit();
    void noPasswordWithoutTls_data();
    void noPasswordWithoutTls();
    void refusesLineBreaksInFields_data();
    void refusesLineBreaksInFields();
    void answerDeadline_data();
    void answerDeadline();
};

namespace {

using Step = ScriptedMailServer::Step;

const QByteArray kGreeting = "+OK ready\r\n";

// Steps are indexed 0 to 4, and failureAtEachStep and noPasswordWithoutTls replace replies by
// these indexes. The STAT answer reports 3 messages, which loggedIn passes on as its first
// argument.
QList<Step> login(const QByteArray &capa)
{
    return { { "CAPA", "+OK\r\n" + capa + ".\r\n" }, { "USER ann", "+OK\r\n" },
        { "PASS s3cret", "+OK logged in\r\n" }, { "NOOP", "+OK\r\n" }, { "STAT", "+OK 3 600\r\n" } };
}

// A header block ending in its blank line; the tests expect it back byte for byte.
QByteArray header(int n)
{
    return "From: Ann <ann@example.org>\r\nSubject: number " + QByteArray::number(n) + "\r\n\r\n";
}

// The scripted servers speak plain text: the account allows that unless asked not to.
Pop3Client::Settings settings(const ScriptedMailServer &server, bool requireTls = false)
{
    // Host and port point at the scripted server, and the user and password match the USER and
    // PASS steps of login.
    return { QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("ann"), QStringLiteral("s3cret"),
        false, requireTls };
}

// Expected for every row that requires TLS and finds no STLS offer.
const QString kNoStls = QStringLiteral(
    "The POP3 server 127.0.0.1 offers no private connection (STLS), so the password was not sent. In "
    "Setup, choose SSL/TLS if the server takes it, or None only if the password may travel readable.");

} // namespace

void TestPop3Client::listsHeadersInOrder_data()
{
    QTest::addColumn<QByteArray>("capa");
    QTest::addColumn<bool>("together");
    // PIPELINING in the CAPA answer lets the client send the three TOP commands without waiting
    // for each answer. The server then sees more than one command in a single read.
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
    // Waits at most 5 seconds; loggedIn carries the message count from STAT.
    QVERIFY(loggedIn.wait(5000));
    QCOMPARE(loggedIn.at(0).at(0).toInt(), 3);
    QCOMPARE(pop.pipelining(), together);
    pop.listHeaders(3);
    // The spy counts emissions since it was created. A headersDone emitted before wait started is
    // therefore still accepted through the size check.
    QVERIFY(done.wait(5000) || done.size() == 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(headers.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        QCOMPARE(headers.at(n - 1).at(0).toInt(), n);
        // The server sent "..dotted" and the client returns ".dotted": one leading dot is removed,
        // and the lone "." terminator is not part of the header.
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
    // The reply's -ERR prefix is dropped and the rest quoted, giving "refused the user ann: no
    // such user".
    QTest::newRow("user refused") << 1 << QByteArray("-ERR no such user\r\n")
                                  << "The POP3 server 127.0.0.1 refused the user ann: no such user";
    QTest::newRow("password refused") << 2 << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
                                      << "The POP3 server 127.0.0.1 refused the login of ann: [AUTH] "
                                         "Authentication failed.";
    QTest::newRow("malformed STAT") << 4 << QByteArray("+OK lots\r\n")
                                    << "The POP3 server 127.0.0.1 sent a malformed message count.";
    // An SMTP-style answer to NOOP, starting with neither +OK nor -ERR.
    QTest::newRow("not POP3") << 3 << QByteArray("220 smtp here\r\n")
                              << "The POP3 server 127.0.0.1 sent an answer that is not POP3.";
}

void TestPop3Client::failureAtEachStep()
{
    QFETCH(int, failAt);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    QList<Step> steps = login("USER\r\n");
    // The chosen step answers badly and the script ends there, so no later step exists for the
    // client to reach.
    steps[failAt].reply = reply;
    steps = steps.mid(0, failAt + 1);
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    // The failure text must not carry the password, even when the PASS step itself fails.
    QVERIFY(!failed.at(0).at(0).toString().contains(QStringLiteral("s3cret")));
    QCOMPARE(loggedIn.size(), 0);
    // Each failure during login leaves the client disconnected.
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
    // Header 1 was complete and stays reported; the cut-off header 2 is not emitted, and
    // headersDone never comes.
    QCOMPARE(headers.size(), 1);
    QCOMPARE(done.size(), 0);
}

void TestPop3Client::retrieveStreamsToFileUnstuffed()
{
    QByteArray body;
    for (int i = 0; i < 5000; ++i)
        body += "line " + QByteArray::number(i) + "\r\n";
    // Expected file contents: the two last lines are "." and "..".
    const QByteArray message = "Subject: big\r\n\r\n" + body + ".\r\n..\r\n";
    // On the wire each line gets one more leading dot, giving ".." and "...", and the real
    // terminator "." follows in the RETR step. The 5000 body lines make the answer span many
    // socket reads.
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
    // The second argument of retrieved is the file path that was passed to retrieve.
    QCOMPARE(retrieved.at(0).at(1).toString(), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the message alone: no +OK status line, no terminator, and the dots unstuffed.
    QCOMPARE(file.readAll(), message);
}

void TestPop3Client::retrieveCutOffLeavesNothing()
{
    QList<Step> steps = login("USER\r\n");
    // The server hangs up before the terminator, so the message never completes.
    steps << Step { "RETR 2", "+OK\r\nSubject: cut\r\n\r\nfirst lines\r\n", true };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2.eml"));
    pop.retrieve(2, path);
    QVERIFY(failed.wait(5000));
    // An incomplete message is removed rather than left behind looking complete.
    QVERIFY(!QFile::exists(path));
    // Nor held open: a removed file that is still open keeps its disk space.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Linux-only check: each entry of /proc/self/fd is a link to an open file. startsWith also
    // catches names that merely begin with the path.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        QVERIFY2(!QFile::symLinkTarget(fds.filePath(fd)).startsWith(path), qPrintable(fd));
}

void TestPop3Client::deleteAndQuit()
{
    QList<Step> steps = login("USER\r\n");
    // The server hangs up right after its QUIT answer, and the client must treat that as a normal
    // end.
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
    // Gives a late failed signal 100 ms to appear after closed.
    QVERIFY(nothingHappensWithin(100, [&] { return !failed.isEmpty(); }));
    QCOMPARE(failed.size(), 0);
    QVERIFY(server.mismatches.isEmpty());
    QVERIFY(!pop.isConnected());
}

void TestPop3Client::noPasswordWithoutTls_data()
{
    QTest::addColumn<QByteArray>("capa"); // the whole answer to CAPA
    QTest::addColumn<bool>("requireTls");
    QTest::addColumn<QString>("message"); // empty: the login goes on
    const QByteArray plain = "+OK\r\nUSER\r\nTOP\r\n.\r\n";
    // A man in the middle overwrites the offer rather than removing the line.
    const QByteArray stripped = "+OK\r\nUSER\r\nXXXX\r\nTOP\r\n.\r\n";
    QTest::newRow("STLS not offered") << plain << true << kNoStls;
    QTest::newRow("STLS offer stripped") << stripped << true << kNoStls;
    // A refused CAPA tells the client nothing about STLS, so it refuses to send the password as
    // well.
    QTest::newRow("CAPA refused") << QByteArray("-ERR unknown command\r\n") << true << kNoStls;
    QTest::newRow("None chosen, not offered") << plain << false << QString();
    QTest::newRow("None chosen, offer stripped") << stripped << false << QString();
}

void TestPop3Client::noPasswordWithoutTls()
{
    QFETCH(QByteArray, capa);
    QFETCH(bool, requireTls);
    QFETCH(QString, message);
    QList<Step> steps = login({});
    steps[0].reply = capa;
    // When a refusal is expected, the script stops after CAPA, so any USER command would find no
    // step.
    ScriptedMailServer server(kGreeting, message.isEmpty() ? steps : steps.mid(0, 1));
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server, requireTls));
    if (message.isEmpty()) {
        QVERIFY(loggedIn.wait(5000));
        QVERIFY(server.mismatches.isEmpty());
        return;
    }
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), message);
    // Waits 100 ms for any further command. Only CAPA may arrive, so the user name and password
    // never left.
    QVERIFY(nothingHappensWithin(100, [&] { return server.received.size() > 1; }));
    QCOMPARE(server.received, QList<QByteArray> { "CAPA" });
    QCOMPARE(loggedIn.size(), 0);
}

void TestPop3Client::refusesLineBreaksInFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("field");
    QTest::newRow("CR LF in the user") << "ann\r\nDELE 1"
                                       << "s3cret"
                                       << "POP3 user name";
    QTest::newRow("LF in the password") << "ann"
                                        << "s3cret\nQUIT"
                                        << "POP3 password";
    // A NUL counts like a line break, as the failure text says.
    QTest::newRow("NUL in the password")
        << "ann" << QStringLiteral("s3") + QChar(0) + QStringLiteral("cret") << "POP3 password";
}

void TestPop3Client::refusesLineBreaksInFields()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, field);
    // The full login script is offered, so only the client's own check keeps these values from
    // being sent.
    ScriptedMailServer server(kGreeting, login("USER\r\n"));
    Pop3Client pop;
    QSignalSpy failed(&pop, &MailConnection::failed);
    Pop3Client::Settings s = settings(server);
    s.user = user;
    s.password = password;
    pop.connectAndLogin(s);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(),
        QStringLiteral("The %1 holds a line break or a NUL character, which the mail server would read as a "
                       "command; nothing was sent. Correct it in Setup.")
            .arg(field));
    // Nothing may reach the server, not even CAPA, so the values are refused before any command
    // goes out.
    QVERIFY(nothingHappensWithin(100, [&] { return !server.received.isEmpty(); }));
    QVERIFY(!pop.isConnected());
}

void TestPop3Client::answerDeadline_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("pieceMs");
    QTest::addColumn<bool>("inTime");
    QByteArray small, large;
    for (int i = 0; i < 2000; ++i)
        small += "line " + QByteArray::number(i) + "\r\n";
    // Lines of 70 'x' plus CRLF, 72 bytes each, added until the total reaches at least 640 KiB.
    while (large.size() < 640 * 1024)
        large += QByteArray(70, 'x') + "\r\n";
    // Every byte restarted the old timeout: a byte every 20 ms held the client for good.
    QTest::newRow("trickling server") << small << 1 << 20 << false;
    // Ten pieces half a second apart outlast the deadline, but each brings time with it.
    QTest::newRow("large message at a steady pace") << large << 64 * 1024 << 500 << true;
}

void TestPop3Client::answerDeadline()
{
    QFETCH(QByteArray, message);
    QFETCH(int, pieceBytes);
    QFETCH(int, pieceMs);
    QFETCH(bool, inTime);
    QList<Step> steps = login("USER\r\n");
    // The false flag keeps the connection open. The reply goes out in pieces of pieceBytes bytes,
    // pieceMs milliseconds apart.
    steps << Step { "RETR 1", "+OK\r\n" + message + ".\r\n", false, pieceBytes, pieceMs };
    ScriptedMailServer server(kGreeting, steps);
    Pop3Client pop;
    QSignalSpy loggedIn(&pop, &Pop3Client::loggedIn);
    QSignalSpy retrieved(&pop, &Pop3Client::retrieved);
    QSignalSpy failed(&pop, &MailConnection::failed);
    pop.connectAndLogin(settings(server));
    QVERIFY(loggedIn.wait(5000));
    // Set after login, so only the RETR answer runs under the 2 second limit that the failure text
    // names.
    pop.setAnswerTimeout(2000);
    QTemporaryDir dir;
    pop.retrieve(1, dir.filePath(QStringLiteral("1.eml")));
    // Allows up to 60 seconds for either outcome; the trickle row must fail long before its last
    // byte arrives.
    QVERIFY(QTest::qWaitFor([&] { return retrieved.size() + failed.size() > 0; }, 60000));
    if (inTime) {
        QCOMPARE(failed.size(), 0);
        // No line starts with a dot, and neither status line nor terminator is written, so the
        // file size equals the message size.
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("1.eml"))).size(), message.size());
    } else {
        QCOMPARE(failed.at(0).at(0).toString(),
            QStringLiteral("The mail server 127.0.0.1 did not answer within 2 seconds."));
        QCOMPARE(retrieved.size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestPop3Client)
#include "test_pop3_client.moc"
