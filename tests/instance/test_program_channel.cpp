// The program's local channel: its lines, the lock that makes one run per folder, and the callers it refuses
// (too much, too slow, too many, another user) before their requests cause any work.

#include "instance/ChannelMessages.h"
#include "instance/ChannelPlace.h"
#include "instance/ProgramChannel.h"

#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets Channel::Request travel in a QVariant, which QSignalSpy needs for requestReceived.
// initTestCase also registers it, and the ChannelCaller pointer, at run time.
Q_DECLARE_METATYPE(Channel::Request)

class TestProgramChannel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void requestsSurviveTheLine();
    void badRequests_data();
    void badRequests();
    void oneRunHoldsAFolder();
    void aLockLeftByAnEndedRunIsTakenOver();
    void aCallerGetsItsAnswers();
    void aDeepFolderStillGetsAChannel();
    void callersThatAskTooMuchOrTooLateAreDropped();
    void anotherUserIsRefused();

private:
    // One temporary folder for the whole case, removed when the test object goes. Each test uses
    // its own subfolder, so no two share a lock or a socket.
    QTemporaryDir m_work;
};

void TestProgramChannel::initTestCase()
{
    qRegisterMetaType<Channel::Request>();
    qRegisterMetaType<ChannelCaller *>();
    QVERIFY(m_work.isValid());
}

void TestProgramChannel::requestsSurviveTheLine()
{
    Channel::Request send;
    send.kind = Channel::Request::Send;
    send.to = QStringLiteral("Bob");
    // A space, letters outside ASCII and a line break in the names make the line encoding escape
    // them.
    send.files = QStringList { QStringLiteral("/home/a/b c.txt"), QStringLiteral("/tmp/\u00e9t\u00e9\nx") };
    send.waitSeconds = 7;
    const QByteArray line = Channel::encode(send);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1); // a new line inside a name stays inside its string
    // chopped(1) drops the line end, since the decoders take a line without it.
    const Result<Channel::Request> back = Channel::decodeRequest(line.chopped(1));
    QVERIFY2(back, qPrintable(back.error()));
    QCOMPARE(int(back->kind), int(Channel::Request::Send));
    QCOMPARE(back->to, send.to);
    QCOMPARE(back->files, send.files);
    QCOMPARE(back->waitSeconds, 7);

    const QList<Channel::Reply> replies = { Channel::Reply::peer("Bob", "10.0.0.2:21760", "0011aabb"),
        Channel::Reply::sent("a.txt", "Bob"), Channel::Reply::notSent("b.txt", "Bob", "gone"),
        Channel::Reply::notice("hello"), Channel::Reply::end(3) };
    // Each factory fills different fields, so the five text fields are compared joined, alongside
    // the status.
    for (const Channel::Reply &r : replies) {
        const Result<Channel::Reply> got = Channel::decodeReply(Channel::encode(r).chopped(1));
        QVERIFY2(got, qPrintable(got.error()));
        QCOMPARE(int(got->kind), int(r.kind));
        QCOMPARE(got->name + got->address + got->identity + got->to + got->text,
            r.name + r.address + r.identity + r.to + r.text);
        QCOMPARE(got->status, r.status);
    }
}

void TestProgramChannel::badRequests_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not JSON") << QByteArray("peers");
    QTest::newRow("another version") << QByteArray(R"({"tovalen":2,"request":"peers"})");
    QTest::newRow("no version") << QByteArray(R"({"request":"peers"})");
    QTest::newRow("unknown request") << QByteArray(R"({"tovalen":1,"request":"quit"})");
    QTest::newRow("a relative file") << QByteArray(R"({"tovalen":1,"request":"open","files":["../x"]})");
    QTest::newRow("send to nobody") << QByteArray(R"({"tovalen":1,"request":"send","text":"hi"})");
    QTest::newRow("send of nothing") << QByteArray(R"({"tovalen":1,"request":"send","to":"Bob"})");
    QByteArray many = R"({"tovalen":1,"request":"open","files":[)";
    // i runs from 0 through kMostFiles, giving kMostFiles + 1 entries, one past the limit. Every
    // entry but the first is preceded by a comma.
    for (int i = 0; i <= Channel::kMostFiles; ++i)
        many += (i ? "," : "") + QByteArray("\"/f\"");
    QTest::newRow("too many files") << many + "]}";
}

void TestProgramChannel::badRequests()
{
    QFETCH(QByteArray, line);
    // Result tests false when decoding failed.
    QVERIFY(!Channel::decodeRequest(line));
}

void TestProgramChannel::oneRunHoldsAFolder()
{
    const QString folder = m_work.filePath(QStringLiteral("one"));
    QVERIFY(QDir().mkpath(folder));
    // The folder is set to owner-only (0700) before the claim, and the test expects the claim to
    // report no problem.
    QVERIFY(QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    {
        // At the end of this block both channels are destroyed, which lets the folder go.
        ProgramChannel first;
        const Result<ProgramChannel::Claim> claimed = first.claim(folder);
        QVERIFY2(claimed, qPrintable(claimed.error()));
        QCOMPARE(*claimed, ProgramChannel::First);
        QVERIFY2(first.lastProblem().isEmpty(), qPrintable(first.lastProblem()));
        QCOMPARE(first.socketPath(), ChannelPlace::socketPaths(folder).first());

        // The same folder named another way meets the same run.
        ProgramChannel second;
        // Named through .. and with a trailing slash, the folder resolves to the same socket
        // paths, so this claim finds the first run and gets Running.
        const Result<ProgramChannel::Claim> again = second.claim(folder + QStringLiteral("/../one/"));
        QVERIFY2(again, qPrintable(again.error()));
        QCOMPARE(*again, ProgramChannel::Running);
        QCOMPARE(ChannelPlace::socketPaths(folder + QStringLiteral("/../one/")),
            ChannelPlace::socketPaths(folder));
    }
    // The run ended: the folder is free again.
    ProgramChannel next;
    const Result<ProgramChannel::Claim> claimed = next.claim(folder);
    QVERIFY(claimed);
    QCOMPARE(*claimed, ProgramChannel::First);
}

void TestProgramChannel::aLockLeftByAnEndedRunIsTakenOver()
{
    const QString folder = m_work.filePath(QStringLiteral("crashed"));
    QVERIFY(QDir().mkpath(folder));
    // A run that ended without letting go: its lock stays, naming a process that is gone.
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(ChannelPlace::lockPath(folder));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(ChannelPlace::lockPath(folder)));

    ProgramChannel channel;
    // The lock is still on disk, yet the claim takes the folder over as the first run.
    const Result<ProgramChannel::Claim> claimed = channel.claim(folder);
    QVERIFY2(claimed, qPrintable(claimed.error()));
    QCOMPARE(*claimed, ProgramChannel::First);
}

void TestProgramChannel::aCallerGetsItsAnswers()
{
    const QString folder = m_work.filePath(QStringLiteral("answers"));
    QVERIFY(QDir().mkpath(folder));
    ProgramChannel channel;
    QVERIFY(channel.claim(folder));
    // The handler answers one Peer line and then ends with status 0; the test waits for the
    // channel to hang up after that end.
    connect(&channel, &ProgramChannel::requestReceived, this,
        [](const Channel::Request &request, ChannelCaller *caller) {
            QCOMPARE(int(request.kind), int(Channel::Request::Peers));
            caller->reply(
                Channel::Reply::peer(QStringLiteral("Bob"), QStringLiteral("h:1"), QStringLiteral("ab")));
            caller->end(0);
        });
    QLocalSocket socket;
    socket.connectToServer(channel.socketPath());
    QVERIFY(socket.waitForConnected(10000));
    Channel::Request peers;
    peers.kind = Channel::Request::Peers;
    socket.write(Channel::encode(peers));
    // Waiting until the other side has hung up means readAll then holds every reply.
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 10000);
    const QList<QByteArray> lines = socket.readAll().split('\n');
    // Two replies, each ending in a line break, so splitting leaves an empty third piece. lines[1]
    // is the End with status 0.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(int(Channel::decodeReply(lines[0])->kind), int(Channel::Reply::Peer));
    QCOMPARE(Channel::decodeReply(lines[1])->status, 0);
    QCOMPARE(int(Channel::decodeReply(lines[1])->kind), int(Channel::Reply::End));
}

void TestProgramChannel::aDeepFolderStillGetsAChannel()
{
    // Both the runtime folder and the program folder are too deep for a local socket's path.
    const QString deep
        = m_work.filePath(QString(60, QLatin1Char('r')) + QLatin1Char('/') + QString(60, QLatin1Char('s')));
    const QString folder = deep + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(folder));
    // Owner-only, so the only reason to refuse these folders is their depth.
    for (const QString &f : { deep, folder })
        QVERIFY(::chmod(QFile::encodeName(f).constData(), 0700) == 0);
    // XDG_RUNTIME_DIR is pointed at the deep folder as well, so neither place yields a short
    // enough path.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    // Restores the variable however the test returns, including after a failed QVERIFY.
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });

    const QStringList paths = ChannelPlace::socketPaths(folder);
    // A single candidate under QDir::tempPath, short enough for sun_path, in a folder made
    // owner-only.
    QCOMPARE(paths.size(), 1);
    QVERIFY2(QFile::encodeName(paths.first()).size() < qsizetype(sizeof(sockaddr_un::sun_path)),
        qPrintable(paths.first()));
    QVERIFY(paths.first().startsWith(QDir::tempPath()));
    struct stat st = {};
    QVERIFY(::stat(QFile::encodeName(QFileInfo(paths.first()).path()).constData(), &st) == 0);
    // Masking with 0777 drops the file type bits and keeps only the permissions.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    ProgramChannel channel;
    QVERIFY(channel.claim(folder));
    QVERIFY2(channel.lastProblem().isEmpty(), qPrintable(channel.lastProblem()));
    QLocalSocket socket;
    socket.connectToServer(paths.first());
    QVERIFY(socket.waitForConnected(10000));
}

void TestProgramChannel::callersThatAskTooMuchOrTooLateAreDropped()
{
    const QString folder = m_work.filePath(QStringLiteral("caps"));
    QVERIFY(QDir().mkpath(folder));
    ProgramChannel channel;
    // A 1000 ms deadline, so a caller that goes quiet is dropped well within the 15-second waits
    // below.
    channel.setRequestDeadline(1000);
    QVERIFY(channel.claim(folder));
    QSignalSpy requests(&channel, &ProgramChannel::requestReceived);

    // More than a request may be, with no line end in sight.
    QLocalSocket flood;
    flood.connectToServer(channel.socketPath());
    QVERIFY(flood.waitForConnected(10000));
    // Longer than any request may be, with no line break, so the channel must hang up before a
    // line ever ends.
    flood.write(QByteArray(Channel::kLongestRequest + 4096, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(flood.state() == QLocalSocket::UnconnectedState, 15000);

    // A caller that never finishes its request, and callers beyond the most served at once.
    QList<QLocalSocket *> idle;
    // kMostCallers + 2 callers that never send anything. Those served must be dropped at the
    // deadline, and those beyond the limit must be refused.
    for (int i = 0; i < ProgramChannel::kMostCallers + 2; ++i) {
        auto *s = new QLocalSocket(this);
        s->connectToServer(channel.socketPath());
        QVERIFY(s->waitForConnected(10000));
        idle << s;
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(idle.cbegin(), idle.cend(),
            [](QLocalSocket *s) { return s->state() == QLocalSocket::UnconnectedState; }),
        15000);
    // Deleted, so none of them is still connected when the next caller arrives.
    qDeleteAll(idle);
    // None of the refused or dropped callers produced a request.
    QCOMPARE(requests.count(), 0);

    // Those gone, a caller is served again.
    QLocalSocket later;
    later.connectToServer(channel.socketPath());
    QVERIFY(later.waitForConnected(10000));
    Channel::Request peers;
    peers.kind = Channel::Request::Peers;
    later.write(Channel::encode(peers));
    // A full request from a new caller gets through once the others are gone.
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
}

void TestProgramChannel::anotherUserIsRefused()
{
    // Only root can switch to another user's ids in the child.
    if (::geteuid() != 0)
        QSKIP("Needs root, to call as another user.");
    // The channel's folder keeps others out; here it lets them in, so the check of the caller's user is
    // what stands.
    QTemporaryDir open;
    // The folder is opened to everyone, and the socket file below is set to 0666, so the
    // connection itself succeeds.
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
    const QString path = open.filePath(QStringLiteral("channel.sock"));
    ProgramChannel channel;
    // listen binds the given path directly, without claiming a program folder.
    QVERIFY(channel.listen(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    QSignalSpy requests(&channel, &ProgramChannel::requestReceived);

    const QByteArray request = Channel::encode(Channel::Request { Channel::Request::Peers, {}, {}, {}, 10 });
    const QByteArray encodedPath = QFile::encodeName(path);
    const pid_t child = ::fork();
    // Exit codes: 10 means the ids could not be dropped, 11 that connect failed, 13 a short write,
    // 12 that a byte or another error came back.
    if (child == 0) {
        // Exit 0: connected as nobody and was hung up on without a word.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The zeroed address leaves a terminating NUL after the path, as long as the path is
        // shorter than sun_path.
        std::memcpy(address.sun_path, encodedPath.constData(), size_t(encodedPath.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(11);
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            ::_exit(13);
        char c;
        const ssize_t got = ::read(fd, &c, 1);
        ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 12);
    }
    int status = -1;
    bool ended = false;
    // Polling waitpid with WNOHANG inside QTRY keeps the parent's event loop running, so the
    // channel can accept and refuse the child. ended latches, so the child is reaped only once.
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(child, &status, WNOHANG) == child), 15000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The caller was refused before any request was emitted.
    QCOMPARE(requests.count(), 0);
}

QTEST_MAIN(TestProgramChannel)
#include "test_program_channel.moc"
