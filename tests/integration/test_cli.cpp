// tovalen-cli on one host and the program (offscreen, in this process) on another, two network namespaces
// joined by a veth pair: a text and a file go each way, and the program records the files in History; a
// thousand small files arrive whole; a wrong LAN password is told apart from nobody answering.

#include "data/TableLayout.h"
#include "lan/TetheringLan.h"
#include "testbed/NetnsPair.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/FileDigest.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/Waiting.h"

#include <QAction>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// The Chat / Share tab's controls, found by name as a user finds them.
struct ChatTab
{
    // Each control is looked up once, here, on the page named chatSharePage; the struct only holds
    // pointers to widgets of w, so a ChatTab has to be built after the window shows that page and
    // must not be used once the window is gone.
    explicit ChatTab(QWidget &w)
        : peerList(findControl<QComboBox>(w, "chatSharePage", "peerList"))
        , addAddressAction(findControl<QAction>(w, "chatSharePage", "addAddressAction"))
        , refreshPeersButton(findControl<QPushButton>(w, "chatSharePage", "refreshPeersButton"))
        , messageView(findControl<QPlainTextEdit>(w, "chatSharePage", "messageView"))
        , composeEdit(findControl<QPlainTextEdit>(w, "chatSharePage", "composeEdit"))
        , sendMessageButton(findControl<QPushButton>(w, "chatSharePage", "sendMessageButton"))
        , fileList(findControl<QListView>(w, "chatSharePage", "fileList"))
        , openFilesButton(findControl<QPushButton>(w, "chatSharePage", "openFilesButton"))
        , sendFilesButton(findControl<QPushButton>(w, "chatSharePage", "sendFilesButton"))
    { }
    QComboBox *peerList;
    QAction *addAddressAction;
    QPushButton *refreshPeersButton;
    QPlainTextEdit *messageView;
    QPlainTextEdit *composeEdit;
    QPushButton *sendMessageButton;
    QListView *fileList;
    QPushButton *openFilesButton;
    QPushButton *sendFilesButton;
};

} // namespace

// QtTest runs the three tests in the order declared, and they share m_net and m_work, so what one
// test leaves behind reaches the next: the nft drop rules from the second test are still in force
// during the third, and the cli folder keeps one identity throughout.
class TestCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void textsAndFilesBothWays();
    void anAddedAddressCrossesBlockedDiscovery();
    void aThousandSmallFilesArrive();

private:
    // Runs tovalen-cli to its end and returns its stdout followed by its stderr; exitCode gets -1
    // when the process did not exit normally, including when it was killed after timeoutMs.
    QString runCli(const QStringList &args, int *exitCode, int timeoutMs = 60000,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Holds the names of the two namespaces; after initTestCase this process's threads are in nsA.
    NetnsPair m_net;
    // Scratch space for every test: the cli folder, inboxes, payloads and the batch directory.
    QTemporaryDir m_work;
};

void TestCli::initTestCase()
{
    QString why;
    // A host that cannot make namespaces skips the whole class instead of failing, with the reason
    // create put in why.
    if (!m_net.create(&why))
        QSKIP(qPrintable(why));
    // This thread, and every thread it starts from now on, lives in namespace A: the program's sockets
    // are made there.
    const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_net.nsA).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // setns moves only the calling thread; the file descriptor can be closed right after because
    // the thread keeps its membership.
    QCOMPARE(::setns(fd, CLONE_NEWNET), 0);
    ::close(fd);
}

QString TestCli::runCli(
    const QStringList &args, int *exitCode, int timeoutMs, const QProcessEnvironment &environment)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    // --folder and --name always come before args, so each command shares one CLI folder and is
    // seen by the program as Cli.
    m_net.start(cli, false, QStringLiteral(TOVALEN_CLI),
        QStringList { QStringLiteral("--folder"), m_work.filePath(QStringLiteral("cli")),
            QStringLiteral("--name"), QStringLiteral("Cli") }
            + args);
    // The program answers from this thread's event loop while the command runs.
    (void)QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, timeoutMs);
    // On timeout the process is killed and reaped, which makes exitStatus CrashExit and the
    // reported status -1, a value no test expects.
    if (cli.state() != QProcess::NotRunning) {
        cli.kill();
        cli.waitForFinished();
    }
    *exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    // Both channels are read only after the end, so stdout comes first and stderr after it, not
    // interleaved in time.
    return QString::fromLocal8Bit(cli.readAllStandardOutput() + cli.readAllStandardError());
}

void TestCli::textsAndFilesBothWays()
{
    TempProgramFolder folder;
    // The program runs with the id 42; that is the name the CLI uses with --to and prints as "from
    // 42". The factory builds its LAN layer from the ini in the program's own folder.
    AppRun run(42, [](const AppState &state) {
        return std::make_unique<TetheringLan>(lanSettingsFromIni(state.rootPath, state.sendFilePath));
    });
    run.show();
    const ChatTab page(run.main());

    // Program -> command line: the command line receives until stopped.
    const QString inbox = m_work.filePath(QStringLiteral("inbox"));
    QProcess receiver;
    // The receiver is started here rather than through runCli because it runs until this test
    // stops it; it uses the same folder and name, so it is the same Cli peer.
    m_net.start(receiver, false, QStringLiteral(TOVALEN_CLI),
        { QStringLiteral("--folder"), m_work.filePath(QStringLiteral("cli")), QStringLiteral("--name"),
            QStringLiteral("Cli"), QStringLiteral("receive"), QStringLiteral("--into"), inbox });
    QVERIFY(receiver.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        page.peerList->findText(QStringLiteral("Tovalen 1:Cli "), Qt::MatchStartsWith) >= 0, 30000);
    page.peerList->setCurrentIndex(
        page.peerList->findText(QStringLiteral("Tovalen 1:Cli "), Qt::MatchStartsWith));
    // A click on a disabled QPushButton emits nothing, so the test waits for the button to be
    // enabled before sending.
    QTRY_VERIFY_WITH_TIMEOUT(page.sendMessageButton->isEnabled(), 10000);

    // The text has two lines; the CLI prints each one indented by two spaces, which the check
    // further down relies on.
    page.composeEdit->setPlainText(QStringLiteral("hello\nfrom the program"));
    QTest::mouseClick(page.sendMessageButton, Qt::LeftButton);
    const QString notes = folder.file(QStringLiteral("notes.txt"));
    {
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the program's notes\n");
    }
    // The queued answer stands in for the file dialog, so the open button adds notes.txt without a
    // real dialog.
    run.prompter.openAnswers.enqueue({ notes });
    QTest::mouseClick(page.openFilesButton, Qt::LeftButton);
    QAbstractItemModel *files = page.fileList->model();
    QCOMPARE(files->rowCount(), 1);
    // The single row is both checked and made current before Send Files is clicked.
    files->setData(files->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    page.fileList->setCurrentIndex(files->index(0, 0));
    QTest::mouseClick(page.sendFilesButton, Qt::LeftButton);

    QString received;
    // readAllStandardOutput drains the buffer, so every poll appends to received; the comma
    // expression appends first, then tests for the file line.
    QTRY_VERIFY_WITH_TIMEOUT((received += QString::fromLocal8Bit(receiver.readAllStandardOutput()),
                                 received.contains(QStringLiteral("File from 42: "))),
        30000);
    QVERIFY2(received.contains(QStringLiteral("Text from 42:\n  hello\n  from the program\n")),
        qPrintable(received));
    // The file lands under the inbox with its own name; equal SHA-256 digests mean it arrived
    // whole.
    QCOMPARE(sha256Of(inbox + QStringLiteral("/notes.txt")), sha256Of(notes));
    receiver.terminate();
    QVERIFY(receiver.waitForFinished(10000));
    // SIGTERM from terminate is expected to end the receiver with status 0, not as a failure.
    QCOMPARE(receiver.exitCode(), 0);
    // The program's History has the sent file once the command line had it.
    QAbstractItemModel *history = findControl<QListView>(run.main(), "historyPage", "historyList")->model();
    QTRY_COMPARE_WITH_TIMEOUT(history->rowCount(), 1, 10000);
    // History rows read "name - ..."; row 0 is the first file sent.
    QVERIFY(history->index(0, 0).data().toString().startsWith(QStringLiteral("notes.txt - ")));

    // Command line -> program.
    int status = -1;
    QString out = runCli({ QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("42"),
                             QStringLiteral("--text"), QStringLiteral("good morning") },
        &status);
    // Status 0 means the text was delivered; out is shown if not.
    QVERIFY2(status == 0, qPrintable(out));
    QTRY_VERIFY_WITH_TIMEOUT(page.messageView->toPlainText().contains(QStringLiteral("good morning")), 10000);

    const QString payload = m_work.filePath(QStringLiteral("payload.bin"));
    {
        QFile f(payload);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 3 << 20 is 3,145,728 bytes, all 'x'.
        f.write(QByteArray(3 << 20, 'x'));
    }
    out = runCli({ QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("42"), payload }, &status);
    QVERIFY2(status == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Sent payload.bin to 42")), qPrintable(out));
    // The name is appended with no separator, so this assumes sendFilePath ends in a slash.
    const QString kept = run.main().state().sendFilePath + QStringLiteral("payload.bin");
    QVERIFY(QFileInfo::exists(kept));
    QCOMPARE(sha256Of(kept), sha256Of(payload));
    QTRY_COMPARE_WITH_TIMEOUT(history->rowCount(), 2, 10000);
    // Received files are added after the sent one, so payload.bin is row 1.
    QVERIFY(history->index(1, 0).data().toString().startsWith(QStringLiteral("payload.bin - ")));

    // Nobody of that name: status 3, nothing sent.
    out = runCli(
        { QStringLiteral("--wait"), QStringLiteral("2"), QStringLiteral("send"), QStringLiteral("--to"),
            QStringLiteral("Nobody"), QStringLiteral("--text"), QStringLiteral("hi") },
        &status);
    // Status 3 is the "nobody of that name" outcome; --wait 2 comes before the command, like the
    // other global options.
    QVERIFY2(status == 3, qPrintable(out));

    // Another LAN password than the program's: status 6, said so, nothing sent; the layer's own log lines
    // stay out of the output.
    QProcessEnvironment otherPassword = QProcessEnvironment::systemEnvironment();
    // TOVALEN_PASSWORD sets the password this run of the CLI offers; it is set only in this
    // child's environment.
    otherPassword.insert(QStringLiteral("TOVALEN_PASSWORD"), QStringLiteral("not the program's"));
    out = runCli(
        { QStringLiteral("--wait"), QStringLiteral("5"), QStringLiteral("send"), QStringLiteral("--to"),
            QStringLiteral("42"), QStringLiteral("--text"), QStringLiteral("wrong") },
        &status, 60000, otherPassword);
    // Status 6 is different from the 3 above, so a refused password is never taken for an empty
    // network.
    QVERIFY2(status == 6, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("refused the LAN password")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("pairing with")), qPrintable(out));
    // A refused peer's text must not reach the program's message view.
    QVERIFY(!page.messageView->toPlainText().contains(QStringLiteral("wrong")));
    // On failure, any prompts the program raised that the test did not queue are printed.
    QVERIFY2(run.prompter.unexpected.isEmpty(), qPrintable(run.prompter.unexpected.join(QLatin1Char('\n'))));
}

void TestCli::anAddedAddressCrossesBlockedDiscovery()
{
    // Both hosts drop discovery's broadcast and multicast; a query sent to an address still arrives.
    for (const QString &ns : { m_net.nsA, m_net.nsB }) {
        // One inet table with an input chain that drops UDP to port 21760 only when the packet
        // type is broadcast or multicast; unicast to that port still passes. The rules are not
        // removed afterwards.
        const QList<QStringList> rules = {
            { "add", "table", "inet", "tvl" },
            { "add", "chain", "inet", "tvl", "in", "{ type filter hook input priority 0 ; }" },
            { "add", "rule", "inet", "tvl", "in", "udp", "dport", "21760", "meta", "pkttype",
                "{ broadcast, multicast }", "drop" },
        };
        for (const QStringList &rule : rules) {
            QProcess nft;
            // ip netns exec runs nft inside that namespace.
            nft.start(QStringLiteral("ip"), QStringList { "netns", "exec", ns, "nft" } + rule);
            QVERIFY(nft.waitForFinished(10000));
            // A host without a working nft skips this test; a run that does not finish within 10 s
            // fails it.
            if (nft.exitCode() != 0)
                QSKIP(qPrintable(QStringLiteral("nft cannot filter here: ") + nft.readAllStandardError()));
        }
    }

    TempProgramFolder folder;
    AppRun run(42, [](const AppState &state) {
        return std::make_unique<TetheringLan>(lanSettingsFromIni(state.rootPath, state.sendFilePath));
    });
    run.show();
    const ChatTab page(run.main());

    int status = -1;
    // Without --target, discovery gets no answer, yet the command still ends with status 0.
    QString out = runCli({ QStringLiteral("peers") }, &status);
    QCOMPARE(status, 0);
    QVERIFY2(out.contains(QStringLiteral("No copy of Tovalen was found.")), qPrintable(out));
    out = runCli(
        { QStringLiteral("--target"), QStringLiteral("10.77.0.1"), QStringLiteral("peers") }, &status);
    QCOMPARE(status, 0);
    // Each peer line is the name, a tab, then address:port.
    QVERIFY2(out.contains(QStringLiteral("42\t10.77.0.1:")), qPrintable(out));

    QProcess receiver;
    m_net.start(receiver, false, QStringLiteral(TOVALEN_CLI),
        { QStringLiteral("--folder"), m_work.filePath(QStringLiteral("cli")), QStringLiteral("--name"),
            QStringLiteral("Cli"), QStringLiteral("receive"), QStringLiteral("--into"),
            m_work.filePath(QStringLiteral("inbox2")) });
    QVERIFY(receiver.waitForStarted(10000));
    // For 3 s the program must find no peer, since discovery's packets are dropped; the count is
    // then checked once more.
    QVERIFY(nothingHappensWithin(3000, [&] { return page.peerList->count() > 0; }));
    QCOMPARE(page.peerList->count(), 0);

    // The first entry is not a host name or address: it gives exactly one notice and adds nothing.
    run.prompter.inputs.enqueue(QStringLiteral("no such host!"));
    page.addAddressAction->trigger();
    QCOMPARE(run.prompter.texts(QStringLiteral("notice")),
        QStringList { QStringLiteral("\"no such host!\" is not a host name or address.") });
    run.prompter.inputs.enqueue(QStringLiteral(" 10.77.0.2:21760 "));
    page.addAddressAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        page.peerList->findText(QStringLiteral("Tovalen 1:Cli "), Qt::MatchStartsWith) >= 0, 20000);
    // The ini is read from disk, so this checks what the program saved, not only what it shows.
    QSettings ini(folder.file(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("LAN/PeerAddresses")).toStringList(),
        QStringList { QStringLiteral("10.77.0.2:21760") });

    // Start looks again, the remembered address included.
    QTest::mouseClick(page.refreshPeersButton, Qt::LeftButton);
    // Refresh empties the list at once, before any answer comes back; the CLI then shows up again
    // only through the remembered address.
    QCOMPARE(page.peerList->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        page.peerList->findText(QStringLiteral("Tovalen 1:Cli "), Qt::MatchStartsWith) >= 0, 20000);
    receiver.terminate();
    QVERIFY(receiver.waitForFinished(10000));
    QVERIFY2(run.prompter.unexpected.isEmpty(), qPrintable(run.prompter.unexpected.join(QLatin1Char('\n'))));
}

void TestCli::aThousandSmallFilesArrive()
{
    TempProgramFolder folder;
    AppRun run(42, [](const AppState &state) {
        return std::make_unique<TetheringLan>(lanSettingsFromIni(state.rootPath, state.sendFilePath));
    });
    run.show();

    // More files than the receiver holds unanswered many times over, so that it is busy more than once.
    const QDir batch(m_work.filePath(QStringLiteral("batch")));
    QVERIFY(batch.mkpath(QStringLiteral(".")));
    // Asked by address: the test before leaves discovery's broadcast dropped. A folder of its own: the
    // program here is a new 42, with another identity than the one the other tests' sends pinned.
    QStringList args { QStringLiteral("--quiet"), QStringLiteral("--folder"),
        m_work.filePath(QStringLiteral("cli-batch")), QStringLiteral("--target"), QStringLiteral("10.77.0.1"),
        QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("42") };
    QHash<QString, QByteArray> digests;
    // 1000 files of 4096 bytes, each with its own content: byte k of file i is (i*131 + k*7) &
    // 0xff, so i=1, k=1 gives 138. A swapped or shortened file therefore changes its digest.
    for (int i = 0; i < 1000; ++i) {
        // The four-digit zero padding gives part-0000.bin to part-0999.bin, enough for every index
        // here.
        const QString name = QStringLiteral("part-%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        QByteArray content(4096, Qt::Uninitialized);
        for (qsizetype k = 0; k < content.size(); ++k)
            content[k] = char((i * 131 + k * 7) & 0xff);
        QFile f(batch.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Every path is one more argument, so a single CLI run sends the whole batch.
        args << batch.filePath(name);
        digests.insert(name, sha256Of(batch.filePath(name)));
    }
    int status = -1;
    // 240 s instead of the default 60 s, for a thousand transfers.
    const QString out = runCli(args, &status, 240000);
    // Only the last 2000 characters are shown, where the error ends up.
    QVERIFY2(status == 0, qPrintable(out.right(2000)));
    QVERIFY2(out.isEmpty(), qPrintable(out.left(2000))); // --quiet: nothing but errors
    const QString kept = run.main().state().sendFilePath;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        QVERIFY2(sha256Of(kept + it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY2(run.prompter.unexpected.isEmpty(), qPrintable(run.prompter.unexpected.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestCli)
#include "test_cli.moc"
