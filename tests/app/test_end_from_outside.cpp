// Asked to end from outside (SIGTERM) while a box waits for an answer: the box returns as cancelled, every
// event loop ends with status 0, and releasing the windows afterwards leaves nothing of the run behind.

#include "app/ProgramWindows.h"
#include "common/TerminationSignals.h"
#include "common/ui/QtPrompter.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempProgramFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

class TestEndFromOutside : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void endsWithABoxOpen_data();
    void endsWithABoxOpen();

private:
    QTemporaryDir m_temp;
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestEndFromOutside::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // The run's picture folder is made here.
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    // As main() does.
    QVERIFY(onTerminationSignal(qApp, [this] {
        if (m_windows)
            m_windows->mainWindow->endRun();
    }));
}

void TestEndFromOutside::endsWithABoxOpen_data()
{
    QTest::addColumn<bool>("question");
    QTest::newRow("a notice") << false;
    QTest::newRow("a question") << true;
}

void TestEndFromOutside::endsWithABoxOpen()
{
    QFETCH(bool, question);
    TempProgramFolder folder;
    QtPrompter prompter;
    FakeClock clock;
    m_windows = std::make_unique<ProgramWindows>(prompter, clock, [] { return 42; });
    MainWindow &main = *m_windows->mainWindow;
    prompter.setParentWidget(&main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(QDir(m_temp.path()).entryList({ QStringLiteral("tovalen-pictures-*") }, QDir::Dirs).size(), 1);

    bool answered = false;
    bool yes = true;
    QTimer::singleShot(0, &main, [&] {
        if (question)
            yes = prompter.askYesNo(QStringLiteral("Delete everything?"));
        else
            prompter.notify(QStringLiteral("Something to read."));
        answered = true;
    });
    QTimer signalWhenShown;
    signalWhenShown.callOnTimeout([&] {
        if (QApplication::activeModalWidget()) {
            signalWhenShown.stop();
            ::raise(SIGTERM);
        }
    });
    signalWhenShown.start(20);
    // Should the signal be lost, the test ends instead of waiting for ever.
    QTimer lost;
    lost.setSingleShot(true);
    lost.callOnTimeout([] { QCoreApplication::exit(3); });
    lost.start(60000);

    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(answered);
    if (question)
        QVERIFY(!yes); // a question left unanswered is a No
    m_windows.reset();
    QCOMPARE(
        QDir(m_temp.path()).entryList({ QStringLiteral("tovalen-pictures-*") }, QDir::Dirs), QStringList());
    QCOMPARE(QDir(folder.path()).entryList({ QStringLiteral("*-journal") }, QDir::Files), QStringList());
}

QTEST_MAIN(TestEndFromOutside)
#include "test_end_from_outside.moc"
