/*
 * Checks the shared helpers under common/: locale date-time text, the position lookup in text, the
 * guard that turns thrown errors into error messages, guarded signal connections, Result and
 * Status values, and termination-signal handling. Each slot stands alone. Where a failure must be
 * shown, a FakePrompter records the texts, so the tests compare those instead of real dialogs. The
 * data-driven slots fill their columns in a _data function, and the body fetches them once per
 * row.
 */
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "common/Result.h"
#include "common/TerminationSignals.h"
#include "common/TextUtil.h"
#include "common/ui/ConnectGuarded.h"
#include "tests/support/FakePrompter.h"

#include <QtTest>
#include <csignal>

class TestCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dateTimeText_data();
    void dateTimeText();
    void findsTheLastPosition_data();
    void findsTheLastPosition();
    void guardShowsTheEscapedErrorAndGoesOn();
    void connectedHandlersAreGuarded();
    void resultCarriesValueOrError();
    void terminationSignalsEndTheOrdinaryWay();
};

void TestCommon::dateTimeText_data()
{
    // The same moment, 2024-05-06 09:10:11, is written in each locale's own order: en_US month
    // first with a 12-hour clock, de_DE a two-digit year with dots, en_GB a four-digit year.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("United States") << "en_US"
                                   << "5/6/24 9:10:11 AM";
    QTest::newRow("Germany") << "de_DE"
                             << "06.05.24 09:10:11";
    QTest::newRow("Britain") << "en_GB"
                             << "06/05/2024 09:10:11";
}

void TestCommon::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 5, 6), QTime(9, 10, 11));
    const QString text = ::dateTimeText(when, QLocale(locale));
    // The long time form without its zone name.
    QCOMPARE(text, expected);
}

void TestCommon::findsTheLastPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    // Positions count from 1: the last '-' in "a-b-c" is at index 3, so 4 is expected. A leading
    // '-' gives 1, and no match or empty text gives -1.
    QTest::newRow("last of several") << "a-b-c" << 4;
    QTest::newRow("none") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("first character") << "-abc" << 1;
}

void TestCommon::findsTheLastPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QCOMPARE(lastPosition(text, QLatin1Char('-')), position);
}

void TestCommon::guardShowsTheEscapedErrorAndGoesOn()
{
    FakePrompter prompter;
    bool after = false;
    // guarded returns false when the callable throws, whether a StorageError or a
    // std::runtime_error, and shows the exception's text as an error. It returns true and runs the
    // callable fully when nothing is thrown.
    QVERIFY(!guarded(prompter, [] { throw StorageError(QStringLiteral("The table Users is not open.")); }));
    QVERIFY(!guarded(prompter, [] { throw std::runtime_error("disk full"); }));
    QVERIFY(guarded(prompter, [&] { after = true; }));
    QVERIFY(after);
    QCOMPARE(prompter.texts(QStringLiteral("error")),
        (QStringList { "The table Users is not open.", "disk full" }));
}

// A handler connected through connectGuarded gets the signal's arguments when it
// takes them, and a failure it throws reaches the error box, not the event loop.
void TestCommon::connectedHandlersAreGuarded()
{
    FakePrompter prompter;
    QObject sender;
    QObject receiver;
    QStringList seen;
    int bare = 0;
    connectGuarded(&sender, &QObject::objectNameChanged, &receiver, prompter,
        [&](const QString &name) { seen << name; });
    connectGuarded(&sender, &QObject::objectNameChanged, &receiver, prompter, [&] { ++bare; });
    connectGuarded(&sender, &QObject::objectNameChanged, &receiver, prompter, [](const QString &name) {
        if (name == QLatin1String("bad"))
            throw FileError(QStringLiteral("Cannot open bad."));
    });
    QTimer timer; // a receiver whose member takes no argument
    // connectGuarded also accepts a member function taking no argument, here QTimer::stop; the
    // signal's name argument is dropped.
    connectGuarded(&sender, &QObject::objectNameChanged, &timer, prompter, &QTimer::stop);
    timer.start(60000);

    sender.setObjectName(QStringLiteral("one"));
    sender.setObjectName(QStringLiteral("bad"));
    // The throwing handler did not stop the other handlers: both names reached seen, and the bare
    // handler ran twice.
    QCOMPARE(seen, (QStringList { "one", "bad" }));
    QCOMPARE(bare, 2);
    QVERIFY(!timer.isActive());
    QCOMPARE(prompter.texts(QStringLiteral("error")), QStringList { "Cannot open bad." });

    // The connection ends with the receiver, as QObject::connect's context does.
    QObject *shortLived = new QObject;
    connectGuarded(&sender, &QObject::objectNameChanged, shortLived, prompter, [&] { ++bare; });
    delete shortLived;
    sender.setObjectName(QStringLiteral("two"));
    // Only the first bare handler counts; the one tied to the deleted receiver no longer runs.
    QCOMPARE(bare, 3);
}

void TestCommon::resultCarriesValueOrError()
{
    // Odd numbers fail with a message, even ones halve. A Result tests true on success, has an
    // empty error then, and valueOr returns the fallback on failure.
    const auto half = [](int n) -> Result<int> {
        if (n % 2)
            return Failure { QStringLiteral("%1 is odd.").arg(n) };
        return n / 2;
    };
    QVERIFY(half(4));
    QCOMPARE(half(4).value(), 2);
    QVERIFY(half(4).error().isEmpty());
    QVERIFY(!half(3));
    QCOMPARE(half(3).error(), QStringLiteral("3 is odd."));
    QCOMPARE(half(3).valueOr(-1), -1);

    // A default-built Status is a success; assigning a Failure makes it false and keeps the text.
    Status done;
    QVERIFY(done.ok());
    Status failed = Failure { QStringLiteral("Disk full.") };
    QVERIFY(!failed);
    QCOMPARE(failed.error(), QStringLiteral("Disk full."));
}

// A kill or Ctrl+C reaches the event loop as a call, not as the end of the process; each signal does.
void TestCommon::terminationSignalsEndTheOrdinaryWay()
{
    QObject context;
    QList<int> calls;
    // Registration succeeds only once per process; a second call returns false.
    QVERIFY(onTerminationSignal(&context, [&] { calls << 1; }));
    QVERIFY(!onTerminationSignal(&context, [] {})); // once per process
    // Each of SIGTERM, SIGINT and SIGHUP must produce exactly one more call through the event
    // loop, waiting up to 30 seconds for each.
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        const qsizetype before = calls.size();
        ::raise(signal);
        QTRY_COMPARE_WITH_TIMEOUT(calls.size(), before + 1, 30000);
    }
}

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
