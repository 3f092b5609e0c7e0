// Every benchmark explains itself on --help and refuses a command line it does not understand before it
// measures anything (a mistyped option once ran the whole benchmark with a size of 0).
#include "bench/support/BenchCommandLine.h"

#include <QProcess>
#include <QtTest>
#include <utility>

namespace {

// BENCH_PATHS must expand to a comma-separated list of {name, path} pairs. Every pair gets a
// --help row and an unknown-option row in commandLine_data. The rows further down also look their
// benchmark up here by name.
const QList<std::pair<QString, QString>> kBenches = { BENCH_PATHS };

} // namespace

class TestBenchCommandLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // on standard output for --help, standard error otherwise
        // Every refused command line expects this one status. Only --help expects 0.
        const int usage = BenchCommandLine::kUsageError;
        for (const auto &[name, path] : kBenches) {
            QTest::addRow("%s --help", qPrintable(name))
                << path << QStringList { "--help" } << 0 << "Exit status:";
            QTest::addRow("%s unknown option", qPrintable(name))
                << path << QStringList { "--no-such-option" } << usage << "no-such-option";
        }
        // An unknown name gives an empty path. That row then fails at the isExecutable check in
        // commandLine instead of being skipped.
        auto path = [](const char *name) {
            for (const auto &[n, p] : kBenches)
                if (n == QLatin1String(name))
                    return p;
            return QString();
        };
        QTest::newRow("a size of 0") << path("cloud_transfer") << QStringList { "0" } << usage << "not \"0\"";
        QTest::newRow("a word for a number")
            << path("startup_records") << QStringList { "many" } << usage << "not \"many\"";
        QTest::newRow("an argument too many")
            << path("cloud_transfer") << QStringList { "10", "3", "5" } << usage << "Too many arguments";
        QTest::newRow("an option's value out of range")
            << path("lan_handshake") << QStringList { "--runs", "0" } << usage << "--runs";
        QTest::newRow("a value with no option")
            << path("pop3_listing") << QStringList { "7" } << usage << "Too many arguments";
    }
    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        // This check runs before the start, so a benchmark that was not built fails its rows
        // plainly rather than at waitForStarted.
        QVERIFY(QFileInfo(program).isExecutable());
        QProcess p;
        p.start(program, arguments);
        QVERIFY(p.waitForStarted(30000));
        // A benchmark that accepted its arguments would go on to measure. The 60 s limit turns
        // that into a failure, and kill plus the second wait reap the process so it does not
        // outlive the test.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the benchmark ran instead of answering its command line");
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        // The stream to search follows the expected status: help goes to standard output and
        // complaints go to standard error. A message written to the wrong stream therefore fails
        // the row.
        const QString out
            = QString::fromLocal8Bit(status == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
        QVERIFY2(out.contains(says), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestBenchCommandLines)
#include "test_bench_command_lines.moc"
