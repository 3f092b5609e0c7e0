// The transfer log: rows, the two lists, clicks and the Delete key.
#include "cloud/CloudLog.h"
#include "cloud/CloudTabState.h"
#include "common/Errors.h"
#include "tests/support/ProgramFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QtTest>

// Starts every test from the same time, users and opened cloud log table, so the stored dates,
// user fields and row ids can be predicted exactly.
struct LogFixture : ProgramFixture
{
    CloudTabState tab;
    // tab is declared before log, so it is built first; log is given it at construction.
    CloudLog log { state, tables.cloudLog, clock, prompter, tab };
    QString caption;

    LogFixture()
    {
        // Fixed clock: every entry's DateSentRecv becomes 20240305143045.
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 45)));
        state.localUser = QStringLiteral("ann");
        state.remoteUser = QStringLiteral("bob");
        tables.openCloudLogTable(state);
        // Keeps the last caption the log sets, so a test can check what the log reported without a
        // window.
        log.setCaption = [this](const QString &c) { caption = c; };
    }
};

class TestCloudLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Hours, minutes and seconds lose their leading zero, so different times give the same text:
    // 11:01:11, 01:11:11 and 11:11:01 all become 2024030511111, while the date keeps its zeros
    // (0305).
    void compactTimestamp_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 30, 45)) << "20240305143045";
        QTest::newRow("single digits lose their zero")
            << QDateTime(QDate(2024, 3, 5), QTime(9, 5, 3)) << "20240305953";
        QTest::newRow("11:01:11") << QDateTime(QDate(2024, 3, 5), QTime(11, 1, 11)) << "2024030511111";
        QTest::newRow("01:11:11") << QDateTime(QDate(2024, 3, 5), QTime(1, 11, 11)) << "2024030511111";
        QTest::newRow("11:11:01") << QDateTime(QDate(2024, 3, 5), QTime(11, 11, 1)) << "2024030511111";
    }
    void compactTimestamp()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QCOMPARE(CloudLog::compactTimestamp(when), text);
    }

    // "U" and "X" entries land in the sent list and "D" in the received one. Each line joins name,
    // description, path, service name and row id with " - ", and the ids count 1, 2, 3 in the
    // order added.
    void rowsAndLists()
    {
        LogFixture f;
        QAbstractItemModelTester receivedTester(&f.log.receivedList);
        QAbstractItemModelTester sentTester(&f.log.sentList);
        // The service name is taken from the tab when the entry is added: 2 gives DropBox, 4 gives
        // OneDrive.
        f.tab.service = 2;
        f.log.addEntry(
            "U", "photo.jpg", "Uploaded photo.jpg on 05/03/2024 14:30:45", "/pics/photo.jpg", "Uploaded");
        f.tab.service = 4;
        f.log.addEntry("D", "notes.txt", "notes.txt Downloaded on x", "/down/notes.txt", "DownLoaded");
        f.log.addEntry("X", "old.txt", "old.txt Deleted y", "/Docs/old.txt", "Deleted");
        QCOMPARE(f.log.sentList.count(), 2);
        QCOMPARE(f.log.receivedList.count(), 1);
        QCOMPARE(f.log.sentList.text(0),
            QStringLiteral(
                "photo.jpg - Uploaded photo.jpg on 05/03/2024 14:30:45 - /pics/photo.jpg - DropBox - 1"));
        QCOMPARE(f.log.receivedList.text(0),
            QStringLiteral("notes.txt - notes.txt Downloaded on x - /down/notes.txt - OneDrive - 2"));
        QCOMPARE(f.log.sentList.text(1),
            QStringLiteral("old.txt - old.txt Deleted y - /Docs/old.txt - OneDrive - 3"));
        Table &t = f.tables.cloudLog;
        // locateId makes row 3 current, so the text and field calls below read its columns.
        QVERIFY(t.locateId(3));
        QCOMPARE(t.text("SentRecv"), QStringLiteral("S"));
        QCOMPARE(t.text("Extra"), QStringLiteral("Deleted"));
        QCOMPARE(t.text("DateSentRecv"), QStringLiteral("20240305143045"));
        QCOMPARE(t.text("UserID"), QStringLiteral("ann"));
        QCOMPARE(t.text("UserName"), QStringLiteral("bob"));
        QCOMPARE(t.field("DateCreated").toDateTime(), f.clock.now());
        // The rows outlive the run.
        f.tables.closeAll();
        f.tables.openCloudLogTable(f.state);
        // fillLists rebuilds both lists from the reopened table alone: 2 sent plus 1 received.
        f.log.fillLists();
        QCOMPARE(f.log.sentList.count() + f.log.receivedList.count(), 3);
    }

    void clickShowsDetailsAndPicture()
    {
        LogFixture f;
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString path = f.folder.file(QStringLiteral("shot.png"));
        QVERIFY(picture.save(path));
        f.log.addEntry("D", "shot.png", "shot.png Downloaded on z", path, "DownLoaded");
        // Row 0 of the received list is shot.png; the saved 8 by 6 picture is loaded into the
        // preview.
        f.log.showReceivedEntry(0);
        QCOMPARE(f.tab.fileName, QStringLiteral("shot.png"));
        QCOMPARE(f.tab.created, QStringLiteral("shot.png Downloaded on z"));
        QCOMPARE(f.tab.picturePreview.size(), QSize(8, 6));

        // An empty description: the path fills "Created:", and the file looked for is named after the
        // service.
        f.tab.service = 1;
        f.log.addEntry("U", "a.txt", "", "/nowhere/a.txt", "Uploaded");
        f.log.showSentEntry(0);
        QCOMPARE(f.tab.fileName, QStringLiteral("a.txt"));
        QCOMPARE(f.tab.created, QStringLiteral("/nowhere/a.txt"));

        // A received file that is no picture: only the caption says so.
        const QString text = f.folder.file(QStringLiteral("plain.txt"));
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("not a picture");
        t.close();
        f.log.addEntry("D", "plain.txt", "d", text, "DownLoaded");
        // Index 1, because shot.png is row 0 of the received list.
        f.log.showReceivedEntry(1);
        QCOMPARE(f.caption, text);
        // A sent one reports it.
        f.log.addEntry("U", "plain.txt", "d", text, "Uploaded");
        // Sent row 0 is a.txt, so index 1 is plain.txt; the failure arrives as a FileError, and no
        // prompt outside the expected ones is shown.
        QVERIFY_THROWS_EXCEPTION(FileError, f.log.showSentEntry(1));
        QVERIFY(f.prompter.unexpected.isEmpty());
    }

    void deleteKeyPass()
    {
        LogFixture f;
        for (const char *n : { "a", "b", "c" })
            f.log.addEntry("U", n, "d", "/p", "Uploaded");
        // Nothing checked: the lists are only rebuilt.
        f.log.deleteTickedSent(Qt::Key_Delete, 0);
        QVERIFY(f.prompter.asked.isEmpty());
        f.log.sentList.setChecked(0, true);
        f.log.sentList.setChecked(2, true);
        // Another key, or no selection: nothing happens.
        f.log.deleteTickedSent(Qt::Key_A, 0);
        f.log.deleteTickedSent(Qt::Key_Delete, -1);
        QVERIFY(f.prompter.asked.isEmpty());
        // Yes for the first, No for the second: the pass ends and the list stays as it was.
        f.prompter.yesNo << true << false;
        // Questions are asked only for ticked rows 0 and 2 (ids 1 and 3), each worded "Do You Want
        // to Delete - " plus the row's text plus " ?". The yes removes id 1 from the table and the
        // no leaves id 3.
        f.log.deleteTickedSent(Qt::Key_Delete, 1);
        QCOMPARE(f.prompter.texts("question"),
            QStringList({ QStringLiteral("Do You Want to Delete - a - d - /p - DropBox - 1 ?"),
                QStringLiteral("Do You Want to Delete - c - d - /p - DropBox - 3 ?") }));
        QCOMPARE(f.log.sentList.count(), 3);
        QVERIFY(!f.tables.cloudLog.locateId(1));
        QVERIFY(f.tables.cloudLog.locateId(3));
        // The stale entry deletes nothing and says nothing.
        f.prompter.clear();
        f.log.sentList.setChecked(2, false);
        f.prompter.yesNo << true;
        // Row 0 still points at id 1, which is already gone; the count of 2 shows the list was
        // rebuilt from the table, where only ids 2 and 3 remain.
        f.log.deleteTickedSent(Qt::Key_Delete, 0);
        QCOMPARE(f.log.sentList.count(), 2);
        QVERIFY(f.prompter.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestCloudLog)
#include "test_cloud_log.moc"
