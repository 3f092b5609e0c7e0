// What tovalen-cli makes of its arguments: the verb, the peer, text or files, and the usage errors that
// must stop it before anything goes out.

#include "cli/CliCommand.h"
#include "lan/ResourceReceiver.h"
#include "tests/cli/StandardInput.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

class TestCliCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void arguments_data();
    void arguments();
    void textFromStandardInput_data();
    void textFromStandardInput();

private:
    // This is the working directory for the whole test. Relative names in the rows resolve against
    // it, and the expected paths are built from it with filePath.
    QTemporaryDir m_dir;
};

void TestCliCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Making the directory current lets "a.txt" and "./a.txt" in the rows name the files made
    // below. The parser's results are then compared as absolute paths under m_dir.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // Empty files are enough, because the rows only ask whether a name exists and is a regular
    // file. "-dash.txt" exists so that its refusal without "--" is about the leading dash, not a
    // missing file.
    for (const char *name : { "a.txt", "b.bin", "-dash.txt" }) {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // This folder backs the "a folder" row, where a directory among the files is refused. It also
    // backs receive's relative --into.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("photos")));
}

void TestCliCommand::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("verb");
    // The text, the files' names joined by commas, options set (Peers), or part of the error.
    QTest::addColumn<QString>("detail");

    // The enumerators become ints once here because the verb column holds ints, and arguments()
    // compares against c.verb.
    const int invalid = CliCommand::Invalid;
    const int files = CliCommand::SendFiles;
    const int text = CliCommand::SendText;
    QTest::newRow("peers") << QStringList { "peers" } << int(CliCommand::Peers) << "";
    // For Peers rows the detail holds words naming the flags that should be set. arguments()
    // checks each flag with contains, so "json quiet" means both are on.
    QTest::newRow("peers as JSON, quietly")
        << QStringList { "-q", "peers", "--json" } << int(CliCommand::Peers) << "json quiet";
    QTest::newRow("a text") << QStringList { "send", "--to", "Ann", "--text", "good morning" } << text
                            << "good morning";
    // With "--text -" there is no text yet. arguments() maps textFromStdin to "-" so this row can
    // still compare its detail. The order of --text and --to does not matter.
    QTest::newRow("a text from standard input")
        << QStringList { "send", "--text", "-", "--to", "Ann" } << text << "-";
    QTest::newRow("files") << QStringList { "send", "--to", "Ann", "a.txt", "b.bin" } << files
                           << "a.txt,b.bin";
    // "./a.txt" resolves to the same absolute path as "a.txt", so the list keeps one entry.
    QTest::newRow("a file named twice goes once")
        << QStringList { "send", "--to", "Ann", "a.txt", "./a.txt" } << files << "a.txt";
    QTest::newRow("a file that looks like an option, after --")
        << QStringList { "send", "--to", "Ann", "--", "-dash.txt" } << files << "-dash.txt";
    // Bare words after the peer are taken as file names, not joined into a message. The first one
    // that does not exist is reported.
    QTest::newRow("words are not a message")
        << QStringList { "send", "--to", "92", "good", "morning" } << invalid << "good: no such file.";
    QTest::newRow("a mistyped file among files") << QStringList { "send", "--to", "Ann", "a.txt",
        "reprot.pdf" } << invalid << "reprot.pdf: no such file.";
    QTest::newRow("a folder") << QStringList { "send", "--to", "Ann", "a.txt", "photos" } << invalid
                              << "photos is a folder";
    QTest::newRow("a device") << QStringList { "send", "--to", "Ann", "/dev/null" } << invalid
                              << "/dev/null is not a regular file.";
    QTest::newRow("a text and files")
        << QStringList { "send", "--to", "Ann", "--text", "hi", "a.txt" } << invalid << "not both";
    QTest::newRow("an empty text") << QStringList { "send", "--to", "Ann", "--text", "" } << invalid
                                   << "empty";
    // A text of exactly kTextCap characters is already refused. The data below shows why: the CR
    // LF added after each line takes two bytes, so kTextCap - 2 is the most that fits.
    QTest::newRow("a text longer than a message") << QStringList { "send", "--to", "Ann", "--text",
        QString(ResourceReceiver::kTextCap, QLatin1Char('x')) }
                                                  << invalid << "1 MiB";
    // Both the text and the password would consume the same standard input, so the combination is
    // refused.
    QTest::newRow("text and password both from standard input") << QStringList { "--password-stdin", "send",
        "--to", "Ann", "--text", "-" } << invalid << "standard input";
    // Without "--" before it, a name that begins with a dash is parsed as an option even though
    // the file exists.
    QTest::newRow("an unknown option after the command")
        << QStringList { "send", "--to", "Ann", "-dash.txt" } << invalid << "Unknown option -dash.txt";
    QTest::newRow("send without --to") << QStringList { "send", "a.txt" } << invalid << "--to";
    QTest::newRow("send without anything") << QStringList { "send", "--to", "Ann" } << invalid << "--text";
    QTest::newRow("--to outside send") << QStringList { "--to", "Ann", "peers" } << invalid << "--to belongs";
    QTest::newRow("--json outside peers") << QStringList { "known", "--json" } << invalid << "--json";
    QTest::newRow("quiet and verbose") << QStringList { "-q", "-v", "peers" } << invalid << "--verbose";
    QTest::newRow("receive into") << QStringList { "receive", "--into", "in" } << int(CliCommand::Receive)
                                  << "";
    QTest::newRow("--into outside receive") << QStringList { "peers", "--into", "x" } << invalid << "--into";
    // A password is accepted only through standard input, and the error points the user there.
    QTest::newRow("no password on the command line")
        << QStringList { "--password", "1234", "peers" } << invalid << "--password-stdin";
    // A wait of 0 is out of range. The default, checked for Peers in arguments(), is 3 seconds.
    QTest::newRow("wait out of range") << QStringList { "--wait", "0", "peers" } << invalid << "--wait";
    QTest::newRow("unknown command") << QStringList { "fetch" } << invalid << "fetch";
    QTest::newRow("nothing") << QStringList {} << invalid << "command";
    QTest::newRow("help") << QStringList { "send", "--help" } << int(CliCommand::Help) << "";
    QTest::newRow("known") << QStringList { "known" } << int(CliCommand::Known) << "";
    QTest::newRow("forget some") << QStringList { "forget", "Ann", "3f9a1c" } << int(CliCommand::Forget)
                                 << "Ann,3f9a1c";
    QTest::newRow("forget all") << QStringList { "forget", "--all" } << int(CliCommand::Forget) << "--all";
    QTest::newRow("forget nothing") << QStringList { "forget" } << invalid << "--all alone";
    QTest::newRow("forget all and some")
        << QStringList { "forget", "--all", "Ann" } << invalid << "--all alone";
}

void TestCliCommand::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, verb);
    QFETCH(QString, detail);

    const CliCommand c
        = parseCliCommand(QStringList { QStringLiteral("tovalen-cli") } + args, QStringLiteral("/default"));
    // The parser's error is printed on a mismatch, so a command refused by mistake shows why.
    QVERIFY2(c.verb == verb, qPrintable(c.error));
    switch (c.verb) {
    case CliCommand::Invalid:
        QVERIFY2(c.error.contains(detail), qPrintable(c.error));
        break;
    case CliCommand::SendText:
        QCOMPARE(c.textFromStdin ? QStringLiteral("-") : c.text, detail);
        QCOMPARE(c.to, QStringLiteral("Ann"));
        break;
    case CliCommand::SendFiles: {
        QStringList expected;
        // Each name in the detail is resolved against m_dir. The comparison is a list equality, so
        // the order must match the order of the arguments.
        for (const QString &name : detail.split(QLatin1Char(',')))
            expected << m_dir.filePath(name);
        QCOMPARE(c.files, expected);
        break;
    }
    case CliCommand::Receive:
        // "in" does not exist, yet --into still resolves it against the current directory.
        QCOMPARE(c.into, m_dir.filePath(QStringLiteral("in")));
        QCOMPARE(c.folder, QStringLiteral("/default"));
        break;
    case CliCommand::Peers:
        QCOMPARE(c.waitSeconds, 3);
        QCOMPARE(c.json, detail.contains(QStringLiteral("json")));
        QCOMPARE(c.quiet, detail.contains(QStringLiteral("quiet")));
        break;
    case CliCommand::Forget:
        // A row with --all compares as "--all"; otherwise the names are joined with commas in the
        // order given. "Ann,3f9a1c" checks that a name and an identity prefix are kept alike.
        QCOMPARE(c.forgetAll ? QStringLiteral("--all") : c.forget.join(QLatin1Char(',')), detail);
        break;
    default:
        break;
    }
}

void TestCliCommand::textFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text"); // null: refused
    // A message travels with CR LF after each line; the longest that fits is the cap less those two bytes.
    const QByteArray fits(ResourceReceiver::kTextCap - 2, 'x');
    QTest::newRow("a line from echo") << QByteArray("hello\n") << QStringLiteral("hello");
    // Only the final line end is removed. "one\r\ntwo\n\n" gives "one\r\ntwo\n": the inner CR LF
    // and one of the trailing newlines stay.
    QTest::newRow("lines") << QByteArray("one\r\ntwo\n\n") << QStringLiteral("one\r\ntwo\n");
    // The newline is stripped, which leaves exactly kTextCap - 2 bytes, the largest text accepted.
    QTest::newRow("the longest that fits") << fits + "\n" << QString::fromLatin1(fits);
    // With no line end to strip this is kTextCap - 1 bytes, one more than fits, so it is refused.
    QTest::newRow("a byte more") << fits + "x" << QString();
    // 3 << 20 is 3145728 bytes of input, refused like any text over the cap.
    QTest::newRow("far more") << QByteArray(3 << 20, 'x') << QString();
    // Empty input and a lone line end (next row) both leave an empty text. Both are refused, as
    // --text "" is.
    QTest::newRow("nothing") << QByteArray() << QString();
    QTest::newRow("only a line end") << QByteArray("\n") << QString();
}

void TestCliCommand::textFromStandardInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    const std::optional<Result<QString>> read = readThroughStream(input, readMessageText);
    // An empty optional means the temporary file could not be made, which is a setup failure, not
    // a refusal.
    QVERIFY(read);
    // A null expected text marks a refusal. Each refusal must still carry a non-empty error
    // message.
    QCOMPARE(read->ok(), !text.isNull());
    if (*read)
        QCOMPARE(read->value(), text);
    else
        QVERIFY(!read->error().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliCommand)
#include "test_cli_command.moc"
