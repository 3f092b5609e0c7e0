// The program itself, asked to end from outside (SIGTERM as kill sends it, SIGTERM and SIGHUP as the end of a
// desktop session sends them, SIGINT), ends the way Quit ends it: exit status 0, the tables closed, its
// temporary picture folder and the LAN's staging folder gone. Runs in a network namespace of its own with
// only loopback up.

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProgramEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aSignalEndsTheRunCleanly_data();
    void aSignalEndsTheRunCleanly();
};

namespace {

QStringList leftovers(const QString &folder, const QStringList &patterns)
{
    return QDir(folder).entryList(patterns, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

void TestProgramEnd::aSignalEndsTheRunCleanly_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QList<int>>("signals");
    QTest::newRow("SIGTERM") << false << QList<int> { SIGTERM };
    // Closing the window only hides it then; the signal still ends the run.
    QTest::newRow("SIGTERM, tray switch on") << true << QList<int> { SIGTERM };
    // The end of a desktop session: the session's processes get SIGTERM and at once SIGHUP.
    QTest::newRow("SIGTERM and SIGHUP together") << false << QList<int> { SIGTERM, SIGHUP };
    QTest::newRow("SIGINT (Ctrl+C)") << false << QList<int> { SIGINT };
}

void TestProgramEnd::aSignalEndsTheRunCleanly()
{
    QFETCH(bool, tray);
    QFETCH(QList<int>, signals);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("program"));
    const QString temp = home.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(temp));
    if (tray) {
        QSettings ini(folder + QStringLiteral("/Tovalen.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Desktop/Tray"), true);
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TOVALEN_BIN), { folder });
    QVERIFY(program.waitForStarted(10000));

    // Up and on the LAN: its identity is made, the staging folder and the picture folder exist.
    const QString staging = folder + QStringLiteral("/Files/.tethering-staging");
    QTRY_VERIFY2_WITH_TIMEOUT(
        QFileInfo::exists(folder + QStringLiteral("/LanIdentity/cert.pem")) && QFileInfo(staging).isDir(),
        qPrintable(QString::fromLocal8Bit(program.readAll())), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(leftovers(temp, { QStringLiteral("tovalen-pictures-*") }).size(), 1, 10000);

    for (const int signal : signals)
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    const bool finished = program.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(program.readAll());
    QVERIFY2(finished, qPrintable(output));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(output));

    QCOMPARE(leftovers(temp, { QStringLiteral("tovalen-pictures-*") }), QStringList());
    QVERIFY(!QFileInfo::exists(staging));
    QCOMPARE(leftovers(folder, { QStringLiteral("*-journal"), QStringLiteral("*.new-*") }), QStringList());
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "test_program_end.moc"
