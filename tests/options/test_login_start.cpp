// "Start at login": the autostart entry the desktop reads, its Exec line quoted as desktops read it,
// written and removed under $XDG_CONFIG_HOME.

#include "data/ProgramFolder.h"
#include "options/LoginStart.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestLoginStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void execArgument_data();
    void execArgument();
    void turningOnAndOff();
    void aFailureIsReported();

private:
    QTemporaryDir m_home;
};

void TestLoginStart::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
}

void TestLoginStart::execArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("written"); // as it stands in the file
    QTest::newRow("plain path") << "/usr/bin/tovalen"
                                << "/usr/bin/tovalen";
    QTest::newRow("a blank") << "/home/ann/My Tovalen"
                             << "\"/home/ann/My Tovalen\"";
    QTest::newRow("quote, backtick, dollar") << "/a\"b`c$d"
                                             << "\"/a\\\\\"b\\\\`c\\\\$d\"";
    // Escaped for the quoting, then each backslash again for the string value: four in the file.
    QTest::newRow("backslash") << "/a\\b"
                               << "\"/a\\\\\\\\b\"";
    QTest::newRow("percent, not a field code") << "/100%"
                                               << "/100%%";
    QTest::newRow("newline") << "/a\nb"
                             << "\"/a\\nb\"";
    QTest::newRow("shell characters") << "/x;rm -rf ~|y&(z)*?#<>'"
                                      << "\"/x;rm -rf ~|y&(z)*?#<>'\"";
}

void TestLoginStart::execArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, written);
    QCOMPARE(LoginStart::execArgument(argument), written);
}

void TestLoginStart::turningOnAndOff()
{
    const QString entry = m_home.filePath(QStringLiteral("config/autostart/org.tovalen.Tovalen.desktop"));
    QCOMPARE(LoginStart::entryPath(), entry);
    QVERIFY(!LoginStart::isOn());
    QVERIFY(LoginStart::turnOff()); // nothing to remove is no failure

    auto execLine = [&] {
        QFile f(entry);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QStringList exec = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
        return exec.size() == 1 ? exec.first() : QString();
    };
    // The default program folder is not named: the program finds it itself.
    const QString folder = defaultProgramFolder();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(LoginStart::turnOn(QStringLiteral("/opt/To valen/tovalen"), folder));
    QVERIFY(LoginStart::isOn());
    QCOMPARE(execLine(), QStringLiteral("Exec=\"/opt/To valen/tovalen\""));
    // A folder of the user's choice is, quoted where it must be.
    QVERIFY(
        LoginStart::turnOn(QStringLiteral("/usr/bin/tovalen"), m_home.filePath(QStringLiteral("my files"))));
    QCOMPARE(execLine(), QStringLiteral("Exec=/usr/bin/tovalen \"%1\"").arg(m_home.filePath("my files")));
    // The desktop's own checker takes the entry (desktop-file-utils, a test package).
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), { entry });
    if (validate.waitForStarted(10000)) {
        QVERIFY(validate.waitForFinished(60000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    }

    QVERIFY(LoginStart::turnOff());
    QVERIFY(!LoginStart::isOn());
    QVERIFY(!QFileInfo::exists(entry));
}

void TestLoginStart::aFailureIsReported()
{
    // A plain file where the autostart folder belongs.
    const QString config = m_home.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(config));
    QFile blocker(config + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const Status done = LoginStart::turnOn(QStringLiteral("/usr/bin/tovalen"), defaultProgramFolder());
    qputenv("XDG_CONFIG_HOME", old);
    QVERIFY(!done);
    QVERIFY2(done.error().contains(QStringLiteral("autostart")), qPrintable(done.error()));
}

QTEST_GUILESS_MAIN(TestLoginStart)
#include "test_login_start.moc"
