// A batch of files to one peer: only a few streams on their way at once, the rest in order behind them,
// a busy receiver given the file again after a pause (a bounded number of times), and every file
// reported exactly once.

#include "lan/BatchSender.h"
#include "tests/support/FakeLan.h"
#include "tests/support/Waiting.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The busy refusal text; the retry tests send it as a refusal and expect it back as the final
// failure reason.
const QString kBusy = QString(tethering::kPeerBusyText);

// Builds count files with paths /f/0, /f/1 and so on, so the order in which sends start can be
// compared with the list order.
QList<BatchSender::File> files(int count)
{
    QList<BatchSender::File> out;
    for (int i = 0; i < count; ++i)
        out.append({ QStringLiteral("/f/%1").arg(i), QStringLiteral("File%1 - Cli").arg(i) });
    return out;
}

// Small limits keep the tests fast: three streams at once, two retries after a busy refusal, and
// pauses between 20 and 40 ms.
BatchSender::Limits quickLimits()
{
    BatchSender::Limits l;
    l.inFlight = 3;
    l.busyRetries = 2;
    l.firstPauseMs = 20;
    l.longestPauseMs = 40;
    return l;
}

} // namespace

class TestBatchSender : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aFewOnTheirWayTheRestInOrder();
    void aBusyRefusalIsSentAgainAfterAPause();
    void busyTooOftenFailsThatFileOnly();
    void droppedFilesEndOnce();
};

void TestBatchSender::aFewOnTheirWayTheRestInOrder()
{
    FakeLan lan;
    BatchSender sender(lan, quickLimits());
    QSignalSpy finished(&sender, &BatchSender::fileFinished);
    QSignalSpy idle(&sender, &BatchSender::idle);
    // With ten files and inFlight 3, three start at once and the other seven wait.
    sender.send(FakeLan::profile(QStringLiteral("Tovalen 1:Ann 1")), files(10));
    QCOMPARE(lan.sent.size(), 3);
    QCOMPARE(sender.queuedCount(), 7);

    // A refusal other than "busy" ends that file and lets the next one start.
    lan.finish(lan.sent.at(1).id, false, QStringLiteral("refused by the receiver: no room"));
    // The refused file frees its slot, so the fourth file starts at once.
    QCOMPARE(lan.sent.size(), 4);
    QSet<quint64> answered { lan.sent.at(1).id };
    // Each round finishes the oldest unanswered send and checks that no more than three are on
    // their way; every answer lets one queued file start, so the loop ends only after all ten have
    // been sent and answered.
    while (answered.size() < lan.sent.size()) {
        QVERIFY(sender.onTheirWayCount() <= 3);
        quint64 next = 0;
        for (const FakeLan::Sent &s : std::as_const(lan.sent))
            if (next == 0 && !answered.contains(s.id))
                next = s.id;
        answered.insert(next);
        lan.finish(next);
    }
    QCOMPARE(finished.size(), 10);
    QStringList order;
    for (const FakeLan::Sent &s : std::as_const(lan.sent))
        order << s.filePath;
    QStringList expected;
    for (const BatchSender::File &f : files(10))
        expected << f.path;
    // Starting order equals the list order: the queue is first in, first out.
    QCOMPARE(order, expected);
    int failed = 0;
    // Argument 1 of fileFinished is the success flag; only the one refused file has it false.
    for (const QList<QVariant> &f : std::as_const(finished))
        failed += f.at(1).toBool() ? 0 : 1;
    QCOMPARE(failed, 1);
    // idle fires once, after the last file, not at each gap.
    QCOMPARE(idle.size(), 1);
    QVERIFY(sender.isIdle());
}

void TestBatchSender::aBusyRefusalIsSentAgainAfterAPause()
{
    FakeLan lan;
    BatchSender sender(lan, quickLimits());
    QSignalSpy finished(&sender, &BatchSender::fileFinished);
    sender.send(FakeLan::profile(QStringLiteral("Tovalen 1:Ann 1")), files(4));
    QCOMPARE(lan.sent.size(), 3);
    // The receiver was busy; the aborted form the sender's layer reports is recognised too.
    lan.finish(lan.sent.at(0).id, false, kBusy);
    // The prefixed form counts as busy too, so neither file is reported yet; both wait for another
    // try.
    lan.finish(lan.sent.at(1).id, false, QStringLiteral("refused by the receiver: ") + kBusy);
    QVERIFY(finished.isEmpty());
    QCOMPARE(lan.sent.size(), 3); // nothing starts during the pause
    // After the pause both busy files go out again, /f/1 first; /f/3 still waits, because the two
    // retried files and /f/2 fill the three slots.
    QTRY_COMPARE_WITH_TIMEOUT(lan.sent.size(), 5, 10000);
    QCOMPARE(lan.sent.at(3).filePath, QStringLiteral("/f/1"));
    QCOMPARE(lan.sent.at(4).filePath, QStringLiteral("/f/0"));
    for (int i = 2; i < 5; ++i)
        lan.finish(lan.sent.at(i).id);
    // Only when those three are answered does /f/3 get a slot.
    QTRY_COMPARE_WITH_TIMEOUT(lan.sent.size(), 6, 10000);
    lan.finish(lan.sent.at(5).id);
    // Each of the four files is reported exactly once and all succeed, the retried ones included;
    // a failure prints its reason.
    QCOMPARE(finished.size(), 4);
    for (const QList<QVariant> &f : std::as_const(finished))
        QVERIFY2(f.at(1).toBool(), qPrintable(f.at(2).toString()));
}

void TestBatchSender::busyTooOftenFailsThatFileOnly()
{
    FakeLan lan;
    BatchSender sender(lan, quickLimits());
    QSignalSpy finished(&sender, &BatchSender::fileFinished);
    sender.send(FakeLan::profile(QStringLiteral("Tovalen 1:Ann 1")), files(1));
    // The loop sends busyRetries + 1 times, three here: the first send and two retries, each
    // answered busy.
    for (int attempt = 0; attempt <= quickLimits().busyRetries; ++attempt) {
        QTRY_COMPARE_WITH_TIMEOUT(lan.sent.size(), attempt + 1, 10000);
        lan.finish(lan.sent.last().id, false, kBusy);
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(1).toBool(), false);
    // Argument 2 carries the last refusal text as the failure reason.
    QCOMPARE(finished.first().at(2).toString(), kBusy);
    // For 300 ms no further send may appear once the retries are used up.
    QVERIFY(nothingHappensWithin(300, [&] { return lan.sent.size() > quickLimits().busyRetries + 1; }));
    QVERIFY(sender.isIdle());
}

void TestBatchSender::droppedFilesEndOnce()
{
    FakeLan lan;
    BatchSender sender(lan, quickLimits());
    QSignalSpy finished(&sender, &BatchSender::fileFinished);
    QSignalSpy idle(&sender, &BatchSender::idle);
    sender.send(FakeLan::profile(QStringLiteral("Tovalen 1:Ann 1")), files(5));
    // Three of the five files are already on their way, so dropQueued ends only the two queued
    // ones, /f/3 first, at once and with the given reason.
    sender.dropQueued(QStringLiteral("Ann left the network."));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("/f/3"));
    QCOMPARE(finished.at(0).at(2).toString(), QStringLiteral("Ann left the network."));
    QVERIFY(idle.isEmpty()); // three are still on their way
    // finishAll answers the three in flight; only then are all five reported and idle fires.
    lan.finishAll();
    QCOMPARE(finished.size(), 5);
    QCOMPARE(idle.size(), 1);
    // The dropped files were never handed to the LAN layer.
    QCOMPARE(lan.sent.size(), 3);
}

QTEST_GUILESS_MAIN(TestBatchSender)
#include "test_batch_sender.moc"
