// One run per program folder: a second start (the real program, in a network namespace of its own) hands
// its files to the run already there, which offers them for sending; tovalen-cli asks that run for its
// peers and has it send; with no run on its folder the command line works alone as before.

#include "app/ChannelRequests.h"
#include "app/ProgramWindows.h"
#include "files/FilesCore.h"
#include "instance/ProgramChannel.h"
#include "lan/tethering/KnownManager.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Outcome of one child process; status is -1 when the child did not exit normally, for example
// after waitFor killed it.
struct Finished
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// Runs one program in this process over a FakeLan, claims its program folder first, and then
// starts real child processes that must find that run through the channel.
class TestProgramInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void aSecondStartHandsItsFilesOver();
    void theCommandLineAsksTheRunningProgram();
    void withNoProgramTheCommandLineWorksAlone();

private:
    // Starts program in a network namespace with only loopback, so that a copy that failed to find this
    // run reaches no network; the event loop (and so this run) goes on meanwhile.
    void start(QProcess &process, const QString &program, const QStringList &arguments);
    // Sixty seconds by default, after which the child is killed.
    Finished waitFor(QProcess &process, int timeoutMs = 60000);
    Finished run(const QString &program, const QStringList &arguments);
    QString writeFile(const QString &name, const QByteArray &content);
    QStringList sharedFiles() const;

    // Holds the files handed to the children, apart from the program folder.
    QTemporaryDir m_work;
    std::unique_ptr<TempProgramFolder> m_folder;
    FakePrompter m_prompter;
    FakeClock m_clock;
    std::unique_ptr<ProgramWindows> m_app;
    std::unique_ptr<ProgramChannel> m_channel;
    std::unique_ptr<ChannelRequests> m_requests;
    // Not owned: the factory in init sets it when the program builds its LAN layer, and the object
    // it points to belongs to m_app.
    FakeLan *m_lan = nullptr;
    // Identity of the paired peer Bob; the expected outputs derive its short fingerprint, its full
    // hex and an 8-digit hex prefix from it.
    const QByteArray m_bobIdentity = QByteArray::fromHex("00112233445566778899aabbccddeeff");
};

void TestProgramInstance::initTestCase()
{
    // unshare -n needs root; without it every test in the class is skipped.
    if (::geteuid() != 0)
        QSKIP("Needs root, to start the program in a network namespace of its own.");
    // Runs a trivial command in a new network namespace, so the tests are skipped where namespaces
    // are refused.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), { QStringLiteral("-n"), QStringLiteral("true") });
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        QSKIP("unshare -n does not work here.");
}

void TestProgramInstance::init()
{
    // The prompter is a member that outlives each test, so its queued answers and counters are
    // reset here.
    m_prompter.clear();
    m_prompter.nonModalErrors = 0;
    m_folder = std::make_unique<TempProgramFolder>();
    m_app = std::make_unique<ProgramWindows>(
        m_prompter, m_clock, [] { return 42; },
        [this](const AppState &) {
            // The raw pointer is kept before ownership passes to the program, so the tests can
            // script peers and inspect what was sent.
            auto lan = std::make_unique<FakeLan>();
            m_lan = lan.get();
            return lan;
        });
    m_app->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_app->mainWindow.get()));
    m_channel = std::make_unique<ProgramChannel>();
    // This run must be the first to claim the folder, so that child processes started on the same
    // folder find it instead of claiming it themselves.
    const Result<ProgramChannel::Claim> claimed = m_channel->claim(m_folder->path());
    QVERIFY2(claimed, qPrintable(claimed.error()));
    QCOMPARE(*claimed, ProgramChannel::First);
    QVERIFY2(m_channel->lastProblem().isEmpty(), qPrintable(m_channel->lastProblem()));
    m_requests = std::make_unique<ChannelRequests>(*m_app->mainWindow);
    // From here on, requests that arrive on the channel are carried out against the main window.
    m_requests->serve(*m_channel);

    tethering::RemoteManager bob;
    bob.managerIdentifier = QStringLiteral("m1");
    bob.connectionString = QStringLiteral("10.0.0.2:21760");
    // One paired peer with an address and identity, plus one discovered profile; emitting the end
    // of discovery makes Bob available to choice prompts and the peers command.
    m_lan->paired = { bob };
    m_lan->identities.insert(QStringLiteral("m1"), m_bobIdentity);
    m_lan->profiles = { FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")) };
    Q_EMIT m_lan->endProfilesDiscovery();
}

void TestProgramInstance::cleanup()
{
    // Torn down in reverse order of dependence: requests before the channel they serve, the
    // channel before the app whose window the requests were built on, and the folder last.
    m_requests.reset();
    m_channel.reset();
    m_app.reset();
    m_folder.reset();
}

void TestProgramInstance::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the child programs start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // The shell brings loopback up inside the new namespace and then execs the program; with sh
    // -c, the first word after the script becomes $0, so $0 is the program and "$@" its arguments.
    process.start(QStringLiteral("unshare"),
        QStringList { QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("ip link set lo up; exec \"$0\" \"$@\""), program }
            + arguments);
}

Finished TestProgramInstance::waitFor(QProcess &process, int timeoutMs)
{
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // A crashed or killed child reports -1 instead of an exit code.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromLocal8Bit(process.readAllStandardOutput()),
        QString::fromLocal8Bit(process.readAllStandardError()) };
}

Finished TestProgramInstance::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    start(process, program, arguments);
    return waitFor(process);
}

QString TestProgramInstance::writeFile(const QString &name, const QByteArray &content)
{
    QFile f(m_work.filePath(name));
    // Only warns, so a failed write shows up later as a failed comparison; the path is returned
    // either way.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qWarning("could not write %s", qPrintable(f.fileName()));
    return f.fileName();
}

QStringList TestProgramInstance::sharedFiles() const
{
    // Row texts of the share panel in order, with duplicates kept: the same file handed over twice
    // is listed twice.
    QStringList out;
    const SharePanel &share = m_app->mainWindow->chatShare().files().share;
    for (int row = 0; row < share.fileCount(); ++row)
        out << share.fileList.text(row);
    return out;
}

void TestProgramInstance::aSecondStartHandsItsFilesOver()
{
    const QString notes = writeFile(QStringLiteral("notes.txt"), "notes\n");
    const QString photo = writeFile(QStringLiteral("photo.png"), "not really a picture");

    // Cancel: the files wait in the list, nothing goes.
    m_prompter.choiceAnswers.enqueue(std::nullopt);
    Finished second = run(QStringLiteral(TOVALEN_BIN), { m_folder->path(), notes });
    QVERIFY2(second.status == 0, qPrintable(second.err));
    // The child exits once it has handed over, but the prompt appears later in this process, so
    // the check retries.
    QTRY_COMPARE_WITH_TIMEOUT(m_prompter.texts(QStringLiteral("choice")).size(), 1, 10000);
    QCOMPARE(m_prompter.lastChoices, QStringList { QStringLiteral("Tovalen 1:Bob 7") });
    QCOMPARE(sharedFiles(), QStringList { notes });
    QVERIFY(m_lan->sent.isEmpty());

    // Both files go, one batch, to the peer picked.
    m_prompter.choiceAnswers.enqueue(0);
    second = run(QStringLiteral(TOVALEN_BIN), { m_folder->path(), notes, photo });
    QVERIFY2(second.status == 0, qPrintable(second.err));
    // Only the first file is sent until it finishes; photo.png appears as a second send after
    // finishAll.
    QTRY_COMPARE_WITH_TIMEOUT(m_lan->sent.size(), 1, 10000);
    QCOMPARE(m_prompter.texts(QStringLiteral("choice")).last(),
        QStringLiteral("Send with Tovalen: Send 2 file(s) to:"));
    QCOMPARE(m_lan->sent[0].filePath, notes);
    QCOMPARE(m_lan->sent[0].to.profileText, QStringLiteral("Tovalen 1:Bob 7"));
    m_lan->finishAll();
    QTRY_COMPARE_WITH_TIMEOUT(m_lan->sent.size(), 2, 10000);
    QCOMPARE(m_lan->sent[1].filePath, photo);
    // notes.txt is listed twice: once from the cancelled hand-over and again from this one.
    QCOMPARE(sharedFiles(), (QStringList { notes, notes, photo }));

    // No files: the window only comes forward.
    m_app->mainWindow->showMinimized();
    second = run(QStringLiteral(TOVALEN_BIN), { m_folder->path() });
    QVERIFY2(second.status == 0, qPrintable(second.err));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app->mainWindow->isMinimized(), 10000);
    // Still two choice prompts, so a start with no files asked nothing.
    QCOMPARE(m_prompter.texts(QStringLiteral("choice")).size(), 2);
    QVERIFY2(m_prompter.unexpected.isEmpty(), qPrintable(m_prompter.unexpected.join(QLatin1Char('\n'))));
}

void TestProgramInstance::theCommandLineAsksTheRunningProgram()
{
    // Points the command line at the same program folder, so it reaches this run instead of
    // working alone.
    const QStringList folder { QStringLiteral("--folder"), m_folder->path() };
    const Finished peers = run(QStringLiteral(TOVALEN_CLI), folder + QStringList { QStringLiteral("peers") });
    QVERIFY2(peers.status == 0, qPrintable(peers.err));
    // One line per peer: name, address and short fingerprint, separated by tabs.
    QCOMPARE(peers.out,
        QStringLiteral("Bob\t10.0.0.2:21760\t%1\n").arg(tethering::shortFingerprint(m_bobIdentity)));
    // For scripts, as the command line alone prints it: the whole identity.
    const Finished json = run(
        QStringLiteral(TOVALEN_CLI), folder + QStringList { QStringLiteral("peers"), QStringLiteral("--json") });
    QVERIFY2(json.status == 0, qPrintable(json.err));
    QCOMPARE(json.out,
        QStringLiteral("{\"address\":\"10.0.0.2:21760\",\"identity\":\"%1\",\"name\":\"Bob\"}\n")
            .arg(QString::fromLatin1(m_bobIdentity.toHex())));

    // A text, sent by the program's LAN layer.
    QProcess cli;
    // Started without waiting, because the command line stays until the send finishes, and the
    // test finishes it from here while the child runs.
    start(cli, QStringLiteral(TOVALEN_CLI),
        folder
            + QStringList { QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("Bob"),
                QStringLiteral("--text"), QStringLiteral("good morning") });
    QTRY_COMPARE_WITH_TIMEOUT(m_lan->sent.size(), 1, 20000);
    QCOMPARE(m_lan->sent[0].description, QStringLiteral("Text42"));
    // The text is sent with CRLF appended.
    QCOMPARE(m_lan->sent[0].content, QByteArray("good morning\r\n"));
    m_lan->finishAll();
    Finished done = waitFor(cli);
    QVERIFY2(done.status == 0, qPrintable(done.err));
    QCOMPARE(done.out, QStringLiteral("Sent the message to Bob\n"));

    // Files, by the bearer of an identity: each one's outcome, and the status of the worst.
    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    const QString b = writeFile(QStringLiteral("b.txt"), "b");
    // Bob is named here by the first 8 hex digits of his identity, not by his name.
    start(cli, QStringLiteral(TOVALEN_CLI),
        folder
            + QStringList { QStringLiteral("send"), QStringLiteral("--to"),
                QString::fromLatin1(m_bobIdentity.toHex().left(8)), a, b });
    QTRY_COMPARE_WITH_TIMEOUT(m_lan->sent.size(), 2, 20000);
    QCOMPARE(m_lan->sent[1].filePath, a);
    // b.txt is only sent after a.txt finishes, so the third send is awaited before it is failed.
    m_lan->finish(m_lan->sent[1].id);
    QTRY_COMPARE_WITH_TIMEOUT(m_lan->sent.size(), 3, 10000);
    m_lan->finish(m_lan->sent[2].id, false, QStringLiteral("The peer did not take the content."));
    done = waitFor(cli);
    // Status 1 because one of the two files failed.
    QCOMPARE(done.status, 1);
    QCOMPARE(done.out, QStringLiteral("Sent a.txt to Bob\n"));
    QVERIFY2(
        done.err.contains(QStringLiteral("Could not send b.txt to Bob: The peer did not take the content.")),
        qPrintable(done.err));
    // As the window sends them: they are in the share panel's list.
    QCOMPARE(sharedFiles(), (QStringList { a, b }));

    // Nobody of that name within the time given.
    const Finished nobody = run(QStringLiteral(TOVALEN_CLI),
        folder
            + QStringList { QStringLiteral("--wait"), QStringLiteral("1"), QStringLiteral("send"),
                QStringLiteral("--to"), QStringLiteral("Nobody"), QStringLiteral("--text"), QStringLiteral("hi") });
    QCOMPARE(nobody.status, 3);
    QVERIFY2(
        nobody.err.contains(QStringLiteral("No copy of Tovalen used by Nobody answered within 1 seconds.")),
        qPrintable(nobody.err));
    // Nothing more reached the LAN layer.
    QCOMPARE(m_lan->sent.size(), 3);
    // Nothing was asked of the user; the failed file is told as the window tells its own, in a box that
    // does not wait.
    QCOMPARE(m_prompter.asked.size(), 1);
    QCOMPARE(m_prompter.nonModalErrors, 1);
}

void TestProgramInstance::withNoProgramTheCommandLineWorksAlone()
{
    // No run holds this folder, so the command line must fall back to working alone.
    const QString other = m_work.filePath(QStringLiteral("no-program"));
    const Finished peers = run(QStringLiteral(TOVALEN_CLI),
        { QStringLiteral("--folder"), other, QStringLiteral("--wait"), QStringLiteral("1"),
            QStringLiteral("peers") });
    QVERIFY2(peers.status == 0, qPrintable(peers.err));
    // Finding no running copy is reported on stderr, yet the command still succeeds.
    QVERIFY2(peers.err.contains(QStringLiteral("No copy of Tovalen was found.")), qPrintable(peers.err));
    // It started a LAN layer of its own there.
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/LanIdentity-cli")));
}

QTEST_MAIN(TestProgramInstance)
#include "test_program_instance.moc"
