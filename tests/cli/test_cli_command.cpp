// What tovalen-cli makes of its arguments: the verb, the peer, text or files, and the usage errors that
// must stop it before anything goes out.

#include "cli/CliCommand.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCliCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void arguments_data();
    void arguments();

private:
    QTemporaryDir m_dir;
    QString m_a, m_b;
};

void TestCliCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    m_a = m_dir.filePath(QStringLiteral("a.txt"));
    m_b = m_dir.filePath(QStringLiteral("b.bin"));
    for (const QString &p : { m_a, m_b }) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void TestCliCommand::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QString>("detail"); // the text, the joined files, or part of the error

    const int invalid = CliCommand::Invalid;
    QTest::newRow("peers") << QStringList { "peers" } << int(CliCommand::Peers) << "";
    QTest::newRow("words make one text") << QStringList { "send", "--to", "Ann", "good", "morning" }
                                         << int(CliCommand::SendText) << "good morning";
    QTest::newRow("files") << QStringList { "send", "--to", "Ann", "a.txt", "b.bin" }
                           << int(CliCommand::SendFiles) << "a.txt,b.bin";
    QTest::newRow("a mistyped file is not sent as text")
        << QStringList { "send", "--to", "Ann", "a.txt", "c.txt" } << invalid << "c.txt is not a file.";
    QTest::newRow("text after --") << QStringList { "send", "--to", "Ann", "--", "--not-an-option" }
                                   << int(CliCommand::SendText) << "--not-an-option";
    QTest::newRow("send without --to") << QStringList { "send", "hi" } << invalid << "--to";
    QTest::newRow("send without anything")
        << QStringList { "send", "--to", "Ann" } << invalid << "text or files";
    QTest::newRow("receive into") << QStringList { "receive", "--into", "in" } << int(CliCommand::Receive)
                                  << "";
    QTest::newRow("--into outside receive") << QStringList { "peers", "--into", "x" } << invalid << "--into";
    QTest::newRow("no password on the command line")
        << QStringList { "--password", "1234", "peers" } << invalid << "--password-stdin";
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
    QVERIFY2(c.verb == verb, qPrintable(c.error));
    switch (c.verb) {
    case CliCommand::Invalid:
        QVERIFY2(c.error.contains(detail), qPrintable(c.error));
        break;
    case CliCommand::SendText:
        QCOMPARE(c.text, detail);
        QCOMPARE(c.to, QStringLiteral("Ann"));
        break;
    case CliCommand::SendFiles:
        QCOMPARE(c.files, QStringList({ m_a, m_b }));
        break;
    case CliCommand::Receive:
        QCOMPARE(c.into, m_dir.filePath(QStringLiteral("in")));
        QCOMPARE(c.folder, QStringLiteral("/default"));
        break;
    case CliCommand::Peers:
        QCOMPARE(c.waitSeconds, 3);
        break;
    case CliCommand::Forget:
        QCOMPARE(c.forgetAll ? QStringLiteral("--all") : c.forget.join(QLatin1Char(',')), detail);
        break;
    default:
        break;
    }
}

QTEST_GUILESS_MAIN(TestCliCommand)
#include "test_cli_command.moc"
