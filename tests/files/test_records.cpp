/*
 * Runs QtTest cases for the files controllers' record keeping, each on a fresh FilesFixture. They
 * cover History and Favorites rows written to their tables and shown as check-list text, and
 * deletion driven by ticks, the Delete key and the prompter's answers. They also cover the
 * thumbnail gallery with its on-disk picture store, and double-click opening of recorded files.
 * Answers are queued on the fake prompter before the call that asks, and questions and errors are
 * read back from it afterwards. One case writes a large Favorites file directly through SQLite to
 * check chunked filling, and another forks a child process to leave a store behind.
 */
#include "FilesFixture.h"

#include "common/DateTimeText.h"
#include "common/Guard.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>

class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addHistoryEntries_data();
    void addHistoryEntries();
    void fillListsFromTables();
    void deleteKeyYesThenNo();
    void deleteKeyNeedsAChoiceAndOnlyRebuildsWhenNothingChecked();
    void tickedEntriesActWithoutASelection();
    void newFavoriteDeletedByItsId();
    void deleteAll_data();
    void deleteAll();
    void thumbnails();
    void thumbnailSave();
    void thumbnailStoreIsBounded();
    void abandonedThumbnailStoresAreSwept();
    void doubleClicks();
    void longListsFillFromTheTableInChunks();
};

void TestRecords::addHistoryEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expectedPath"); // relative to the program folder, "@" for sendFilePath
    QTest::addColumn<QString>("way");
    QTest::newRow("sent") << "S"
                          << "/home/ann/a.png"
                          << "/home/ann/a.png"
                          << "Sent";
    QTest::newRow("received") << "R"
                              << "a.png"
                              << "@a.png"
                              << "Received";
}

void TestRecords::addHistoryEntries()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, expectedPath);
    QFETCH(QString, way);
    FilesFixture f;
    // "@" in the expected path becomes the send folder, so a received "a.png" is expected under
    // sendFilePath while a sent path stays as given.
    expectedPath.replace(QLatin1Char('@'), f.state.sendFilePath);
    f.state.transferFile = fileName;
    f.state.transferPeer = QStringLiteral("bob");
    f.files->records.addHistory(kind);
    // transferFile is set again before the second call, so the second entry does not depend on
    // what the first call left there.
    f.state.transferFile = fileName;
    f.files->records.addHistory(kind);

    const QString when = dateTimeText(f.clock.now());
    const CheckListModel &list = f.files->records.historyList;
    QCOMPARE(list.count(), 2);
    // The list text joins file name, full path, direction, peer, time and record ID with " - ";
    // the second record has ID 2.
    QCOMPARE(list.text(1),
        QStringLiteral("a.png - ") + expectedPath + QStringLiteral(" - ") + way + QStringLiteral(" - bob - ")
            + when + QStringLiteral(" - 2"));
    QCOMPARE(list.tag(1), expectedPath);
    Table &t = f.tables.history;
    // locateId(2) must find the record before text() reads its SentRecvd field.
    QVERIFY(t.locateId(2));
    QCOMPARE(t.text(QStringLiteral("SentRecvd")), kind);
}

void TestRecords::fillListsFromTables()
{
    FilesFixture f;
    // Values longer than their fields are stored and shown whole.
    f.state.favoriteCandidatePath = QStringLiteral("/d/") + QString(60, QLatin1Char('n'));
    f.files->records.addFavorite();
    f.state.transferFile = QStringLiteral("/d/b.txt");
    f.state.transferPeer = QStringLiteral("cy");
    f.files->records.addHistory(QStringLiteral("S"));
    // Both lists are emptied, so the fill calls below rebuild them only from the tables.
    f.files->records.favoritesList.clear();
    f.files->records.historyList.clear();

    f.files->records.fillFavoritesList();
    f.files->records.fillHistoryList();
    const QString when = dateTimeText(f.clock.now());
    // A favourite's text starts with the bare file name, then the full path, the time and ID 1.
    QCOMPARE(f.files->records.favoritesList.text(0),
        QString(60, QLatin1Char('n')) + QStringLiteral(" - ") + f.state.favoriteCandidatePath
            + QStringLiteral(" - ") + when + QStringLiteral(" - 1"));
    QCOMPARE(f.files->records.historyList.text(0),
        QStringLiteral("b.txt - /d/b.txt - Sent - cy - ") + when + QStringLiteral(" - 1"));
    QCOMPARE(f.files->records.historyList.tag(0), QStringLiteral("/d/b.txt"));
}

// Adds n favourites, file0.txt upwards, then rebuilds the list, so rows 0 to n − 1 carry IDs 1 to
// n in a fresh fixture.
static void addFavorites(FilesFixture &f, int n)
{
    for (int i = 0; i < n; ++i) {
        f.state.favoriteCandidatePath = QStringLiteral("/f/file%1.txt").arg(i);
        f.files->records.addFavorite();
    }
    f.files->records.fillFavoritesList();
}

void TestRecords::deleteKeyYesThenNo()
{
    FilesFixture f;
    addFavorites(f, 3);
    CheckListModel &list = f.files->records.favoritesList;
    // All three rows are ticked. The yes deletes ID 1, then the no ends the pass, so the third
    // ticked row is never asked about.
    list.setAllChecked(true);
    f.prompter.yesNo << true << false;
    f.files->records.deleteTickedFavorites(Qt::Key_Delete, 2);

    const QStringList asked = f.prompter.texts(QStringLiteral("question"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0], QStringLiteral("Do You Want to Delete - ") + list.text(0) + QStringLiteral(" ?"));
    QCOMPARE(f.tables.favorites.recordCount(), 2);
    QVERIFY(!f.tables.favorites.locateId(1));
    QCOMPARE(list.count(), 3); // left as it was after the No

    // The stale entry's record is gone: a second pass deletes nothing for it and says nothing.
    list.setChecked(1, false);
    list.setChecked(2, false);
    f.prompter.yesNo << true;
    f.files->records.deleteTickedFavorites(Qt::Key_Delete, 0);
    // The table keeps its two records, the stale row drops out of the list, and no error is
    // raised.
    QCOMPARE(f.tables.favorites.recordCount(), 2);
    QCOMPARE(list.count(), 2);
    QVERIFY(f.prompter.texts(QStringLiteral("error")).isEmpty());
}

void TestRecords::deleteKeyNeedsAChoiceAndOnlyRebuildsWhenNothingChecked()
{
    FilesFixture f;
    f.state.transferFile = QStringLiteral("/h/a.txt");
    f.files->records.addHistory(QStringLiteral("S"));
    CheckListModel &list = f.files->records.historyList;
    list.setChecked(0, true);
    f.files->records.deleteTickedHistory(Qt::Key_Backspace, 0); // another key
    QVERIFY(f.prompter.asked.isEmpty());
    QCOMPARE(f.tables.history.recordCount(), 1);

    list.setChecked(0, false);
    f.files->records.deleteTickedHistory(Qt::Key_Delete, -1); // nothing ticked, nothing selected
    QVERIFY(f.prompter.asked.isEmpty());
    // With nothing ticked, a selected row alone asks nothing either; the list is only rebuilt and
    // keeps its one row.
    f.files->records.deleteTickedHistory(Qt::Key_Delete, 0);
    QVERIFY(f.prompter.asked.isEmpty());
    QCOMPARE(list.count(), 1);

    list.setChecked(0, true);
    f.prompter.yesNo << true;
    // A ticked row plus a yes removes both the record and the row.
    f.files->records.deleteTickedHistory(Qt::Key_Delete, 0);
    QCOMPARE(f.tables.history.recordCount(), 0);
    QCOMPARE(list.count(), 0);
}

void TestRecords::tickedEntriesActWithoutASelection()
{
    // Ticking is how the window asks for a choice; no row needs to be selected as well.
    FilesFixture f;
    const QString path = f.writeFile(QStringLiteral("t.txt"), "t");
    f.files->share.addFile(path, QString(), QStringLiteral("To Send"));
    f.files->records.addTickedToFavorites(-1); // nothing ticked: nothing happens
    QCOMPARE(f.tables.favorites.recordCount(), 0);
    f.files->share.fileList.setChecked(0, true);
    // Ticking the share list's row is enough; -1 stands for no selected row.
    f.files->records.addTickedToFavorites(-1);
    QCOMPARE(f.tables.favorites.recordCount(), 1);
    QCOMPARE(f.files->records.favoritesList.tag(0), path);

    CheckListModel &list = f.files->records.favoritesList;
    list.setChecked(0, true);
    f.prompter.yesNo << true;
    // Favorites behave the same way: a ticked row with no selection asks once and is deleted.
    f.files->records.deleteTickedFavorites(Qt::Key_Delete, -1);
    QCOMPARE(f.prompter.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(f.tables.favorites.recordCount(), 0);
    QCOMPARE(list.count(), 0);
}

void TestRecords::newFavoriteDeletedByItsId()
{
    FilesFixture f;
    addFavorites(f, 3);
    CheckListModel &list = f.files->records.favoritesList;
    list.setChecked(0, true);
    list.setChecked(1, true);
    f.prompter.yesNo << true << true;
    // Rows 0 and 1 are ticked and both confirmed, which leaves only the record with ID 3.
    f.files->records.deleteTickedFavorites(Qt::Key_Delete, 0);
    QCOMPARE(f.tables.favorites.recordCount(), 1);

    // "Favorite" on the share panel: only the checked file.
    const QString path = f.folder.file(QStringLiteral("new one.txt"));
    f.files->share.addFile(path, QString(), QStringLiteral("To Send"));
    f.files->share.addFile(QStringLiteral("/x/unchecked.txt"), QString(), QStringLiteral("To Send"));
    f.files->share.fileList.setChecked(0, true);
    // The new favourite gets ID 4, so the IDs of the deleted records 1 and 2 are not reused.
    f.files->records.addTickedToFavorites(1);
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.text(1),
        QStringLiteral("new one.txt - ") + path + QStringLiteral(" - ") + dateTimeText(f.clock.now())
            + QStringLiteral(" - 4"));
    QCOMPARE(list.tag(1), path);
    // Adding also leaves the new path in favoriteCandidatePath.
    QCOMPARE(f.state.favoriteCandidatePath, path);

    list.setChecked(1, true);
    f.prompter.yesNo << true;
    // The row is removed by its record ID 4, not by its list position, so ID 3 survives.
    f.files->records.deleteTickedFavorites(Qt::Key_Delete, 1);
    QCOMPARE(f.tables.favorites.recordCount(), 1);
    QVERIFY(!f.tables.favorites.locateId(4));
    QVERIFY(f.tables.favorites.locateId(3));
}

void TestRecords::deleteAll_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::newRow("chat yes") << int(Shell::ChatShareTab) << "Do You Want to Delete All Pictures On List? "
                              << true;
    QTest::newRow("thumbnails yes") << int(Shell::ThumbNailsTab) << "Do You Want to Delete All Thumbnails? "
                                    << true;
    QTest::newRow("favorites yes") << int(Shell::FavoritesTab) << "Do You Want to Delete All Favorites? "
                                   << true;
    QTest::newRow("history yes") << int(Shell::HistoryTab) << "Do You Want to Delete All History? " << true;
    QTest::newRow("history no") << int(Shell::HistoryTab) << "Do You Want to Delete All History? " << false;
    // The Cloud tab asks no Delete All question, so nothing is queued and nothing is cleared.
    QTest::newRow("cloud") << int(Shell::CloudTab) << "" << false;
}

void TestRecords::deleteAll()
{
    QFETCH(int, tab);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    FilesFixture f;
    addFavorites(f, 2);
    f.state.transferFile = QStringLiteral("/h/a.txt");
    f.files->records.addHistory(QStringLiteral("S"));
    f.files->share.setPicture(
        loadPictureForTest(f.picture(QStringLiteral("p.png"))), QStringLiteral("p.png - a"));
    f.files->records.addThumbnail(QStringLiteral("p.png"));
    f.files->share.appendPictureLine(QStringLiteral("p.png - a - Sent"));
    f.files->share.addFile(QStringLiteral("/x/f.txt"), QString(), QStringLiteral("To Send"));

    // An answer is queued only when a question is expected.
    if (!question.isEmpty())
        f.prompter.yesNo << yes;
    f.files->records.deleteAllOnTab(tab);
    QCOMPARE(f.prompter.texts(QStringLiteral("question")),
        question.isEmpty() ? QStringList() : QStringList { question });

    // Only a yes clears anything, and then only the store behind the given tab; for "history no"
    // and "cloud" every check expects nothing cleared.
    const bool cleared = yes;
    QCOMPARE(f.files->share.pictureLines().isEmpty(), cleared && tab == Shell::ChatShareTab);
    QCOMPARE(f.files->records.thumbnails.count() == 0, cleared && tab == Shell::ThumbNailsTab);
    QCOMPARE(f.tables.favorites.recordCount() == 0, cleared && tab == Shell::FavoritesTab);
    QCOMPARE(f.files->records.favoritesList.count() == 0, cleared && tab == Shell::FavoritesTab);
    QCOMPARE(f.tables.history.recordCount() == 0, cleared && tab == Shell::HistoryTab);
    QCOMPARE(f.files->records.historyList.count() == 0, cleared && tab == Shell::HistoryTab);
    QCOMPARE(f.files->share.fileCount(), 1); // never touched
    QCOMPARE(f.files->share.statusList.rowCount(), 1);
}

void TestRecords::thumbnails()
{
    FilesFixture f;
    Records &r = f.files->records;
    r.addThumbnail(QStringLiteral("empty.png")); // no picture: no thumbnail
    QCOMPARE(r.thumbnails.count(), 0);

    f.files->share.setPicture(
        loadPictureForTest(f.picture(QStringLiteral("wide.png"), Qt::red, QSize(300, 150))),
        QStringLiteral("wide.png - bob"));
    r.addThumbnail(QStringLiteral("wide.png"));
    QCOMPARE(r.thumbnails.count(), 1);
    QCOMPARE(r.thumbnails.picture(0).size(), QSize(300, 150)); // full resolution kept
    QCOMPARE(r.thumbnails.picture(0).pixelColor(10, 10), QColor(Qt::red));
    // ... on disk, not in memory: the gallery shares no pixels with the picture it was given.
    QTRY_VERIFY_WITH_TIMEOUT(!r.thumbnails.isStoring(), 30000);
    // Once the share panel drops its image, the gallery's picture must be detached, sharing its
    // pixels with no other QImage.
    f.files->share.setPictureImage(QImage());
    QVERIFY(r.thumbnails.picture(0).isDetached());
    {
        // A gallery given its own image must likewise leave that image unshared once storing ends.
        QImage given(40, 40, QImage::Format_RGB32);
        given.fill(Qt::green);
        ThumbnailModel gallery;
        gallery.append(given, QStringLiteral("g"));
        QTRY_VERIFY_WITH_TIMEOUT(!gallery.isStoring(), 30000);
        QVERIFY(given.isDetached());
    }
    const QImage small = r.thumbnails.index(0).data(Qt::DecorationRole).value<QImage>();
    // The small copy is 75 wide and keeps the 2:1 shape: 300 × 150 gives 75 × 37, the 37.5 rounded
    // down.
    QCOMPARE(small.size(), QSize(75, 37));
    QCOMPARE(r.thumbnails.index(0).data().toString(), QStringLiteral("wide.png"));

    f.files->share.setPicture(QImage(), QStringLiteral("later - eve"));
    // Row -1 shows nothing, so the panel's picture stays null.
    r.showThumbnail(-1);
    QVERIFY(f.files->share.picture().isNull());
    // Row 0 puts the full-size picture in the panel but keeps the panel's tag, and opens the Photo
    // window captioned with the thumbnail's caption.
    r.showThumbnail(0);
    QCOMPARE(f.files->share.picture().size(), QSize(300, 150));
    QCOMPARE(f.files->share.pictureTag(), QStringLiteral("later - eve")); // the tag stays
    QCOMPARE(f.views.photoShown, 1);
    QCOMPARE(f.views.photoCaption, QStringLiteral("wide.png"));

    r.addThumbnail(QString()); // no caption: no Photo window
    r.showThumbnail(1);
    QCOMPARE(f.views.photoShown, 1);
}

// The full pictures on disk stay within their budget: the oldest give way and are shown by their small copy;
// the folder goes with the gallery.
void TestRecords::thumbnailStoreIsBounded()
{
    QTemporaryDir parent;
    QString storePath;
    {
        // The second argument is the parent folder under which the gallery creates its own store
        // folder.
        ThumbnailModel gallery(nullptr, parent.path());
        storePath = gallery.storePath();
        QVERIFY(storePath.startsWith(parent.path()));
        // Noise in the lower half keeps the files near their full size, alike for every colour.
        const auto picture = [](const QColor &colour) {
            QImage image(200, 200, QImage::Format_RGB32);
            image.fill(colour);
            // A fixed seed gives every colour the same noise, so each stored file is about the
            // same size.
            QRandomGenerator noise(7);
            for (int y = 100; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    image.setPixel(x, y, noise.generate() | 0xff000000u);
            return image;
        };
        const QList<QColor> colours { Qt::red, Qt::green, Qt::blue };
        gallery.append(picture(colours[0]), QStringLiteral("red"));
        QTRY_VERIFY_WITH_TIMEOUT(!gallery.isStoring(), 30000);
        // The first stored picture gives the size of one file on disk.
        const qint64 one = gallery.storedBytes();
        QVERIFY(one > 50000);
        const qint64 budget = one + 200 * 200 * 4 + 4096 + one / 2; // room for two, not three
        gallery.setStoreBudget(budget);
        for (int i : { 1, 2 }) {
            gallery.append(picture(colours[i]), colours[i].name());
            QTRY_VERIFY_WITH_TIMEOUT(!gallery.isStoring(), 30000);
        }
        QCOMPARE(gallery.count(), 3);
        QCOMPARE(gallery.picture(0).size(), QSize(75, 75)); // gave way to the newer ones
        QCOMPARE(gallery.picture(0).pixelColor(5, 5), QColor(Qt::red));
        for (int row : { 1, 2 }) {
            QCOMPARE(gallery.picture(row).size(), QSize(200, 200));
            QCOMPARE(gallery.picture(row).pixelColor(5, 5), colours[row]);
        }
        // Only the two newest full pictures remain as PNG files in the store.
        QCOMPARE(QDir(storePath).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 2);
        QVERIFY(gallery.storedBytes() <= budget);
    }
    // Leaving the block destroyed the gallery, and its store folder went with it.
    QVERIFY(!QFileInfo::exists(storePath));
}

// A run that was killed leaves its folder of pictures; the next run removes it, never the folder of a run
// still going, nor a folder that is not one of ours.
void TestRecords::abandonedThumbnailStoresAreSwept()
{
    QTemporaryDir parent;
    // This store belongs to the running test process and must survive the sweep.
    const PictureStore live(parent.path());
    QVERIFY(live.isValid());
    // A folder with the store's name prefix but not made by PictureStore must also survive.
    const QString foreign = parent.filePath(PictureStore::namePrefix() + QStringLiteral("notours"));
    QVERIFY(QDir().mkpath(foreign));
    // The child makes a store of its own and writes a file into it; its exit status reports
    // whether that store was valid.
    const pid_t child = ::fork();
    if (child == 0) {
        PictureStore killed(parent.path());
        QFile f(killed.filePath(QStringLiteral("1.png")));
        f.open(QIODevice::WriteOnly);
        f.write("picture");
        f.close();
        ::_exit(killed.isValid() ? 0 : 1); // no destructors: as if killed
    }
    int status = 0;
    // waitpid reaps the child, so it has ended before the sweep runs.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 0);
    const QStringList before = QDir(parent.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Three folders: the live store, the foreign one and the child's.
    QCOMPARE(before.size(), 3);

    // The sweep removes exactly one folder, the child's.
    QCOMPARE(PictureStore::sweepAbandoned(parent.path()), 1);
    const QStringList after = QDir(parent.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(after.size(), 2);
    QVERIFY(QFileInfo::exists(live.path()));
    QVERIFY(QFileInfo::exists(foreign));
}

void TestRecords::thumbnailSave()
{
    FilesFixture f;
    Records &r = f.files->records;
    r.saveThumbnail(0); // nothing to save: no dialog
    QVERIFY(f.prompter.asked.isEmpty());
    f.files->share.setPicture(
        loadPictureForTest(f.picture(QStringLiteral("t.png"))), QStringLiteral("t.png - bob"));
    r.addThumbnail(QStringLiteral("t.png"));

    const QString chosen = f.folder.file(QStringLiteral("keep.png"));
    // The queued save answer names the file the thumbnail is written to.
    f.prompter.saveAnswers << chosen;
    r.saveThumbnail(0);
    // QImageReader confirms that a readable picture was written there.
    QVERIFY(QImageReader(chosen).canRead());
    QCOMPARE(f.tables.history.recordCount(), 1);
    f.tables.history.first();
    // The row names the file really written.
    QCOMPARE(f.tables.history.text(QStringLiteral("FilePath")), chosen);
    // The peer bob comes from the tag given with the picture, "t.png - bob".
    QCOMPARE(f.tables.history.text(QStringLiteral("RemoteUser")), QStringLiteral("bob"));

    // A format Qt cannot write: its error, and no History row.
    f.prompter.saveAnswers << f.folder.file(QStringLiteral("keep.gif"));
    QVERIFY(!guarded(f.prompter, [&] { r.saveThumbnail(0); }));
    QCOMPARE(f.prompter.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(f.tables.history.recordCount(), 1);
}

void TestRecords::doubleClicks()
{
    FilesFixture f;
    Records &r = f.files->records;
    const QString picture = f.picture(QStringLiteral("h.png"), Qt::red, QSize(9, 9));
    const QString media = f.writeFile(QStringLiteral("h.wav"), "RIFF");
    // A picture, a sound and a path with no file behind it each get one History record and one
    // favourite.
    for (const QString &p : { picture, media, f.folder.file(QStringLiteral("gone.png")) }) {
        f.state.transferFile = p;
        r.addHistory(QStringLiteral("S"));
        f.state.favoriteCandidatePath = p;
        r.addFavorite();
    }
    r.fillFavoritesList();

    r.openFavorite(0); // a favourite picture: the share panel only
    QCOMPARE(f.files->share.picture().size(), QSize(9, 9));
    QCOMPARE(f.views.photoShown, 0);

    // The panel's picture is cleared before the History open is tried.
    f.files->share.setPicture(QImage(), QString());
    r.openHistoryEntry(0); // a History picture also goes to the Photo window
    QCOMPARE(f.views.photoShown, 1);
    QCOMPARE(f.views.photoCaption, picture);
    QCOMPARE(f.views.photo.size(), QSize(9, 9));

    r.openHistoryEntry(1); // media plays, no Photo window
    QCOMPARE(f.views.played, QStringList { media });
    QCOMPARE(f.views.photoShown, 1);

    QVERIFY(!guarded(f.prompter, [&] { r.openHistoryEntry(2); })); // gone: the load error
    QCOMPARE(f.prompter.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(f.views.photoShown, 1);
    // A failed open leaves the rows and their records in place.
    QCOMPARE(r.historyList.count(), 3);
    QCOMPARE(f.tables.history.recordCount(), 3);
}

void TestRecords::longListsFillFromTheTableInChunks()
{
    FilesFixture f;
    // Enough rows for the first chunk, one more full chunk and 100 beyond.
    const int n = CheckListModel::FirstChunk + CheckListModel::Chunk + 100;
    Table &t = f.tables.favorites;
    // The table is closed so that a separate SQLite connection can write the file directly.
    t.close();
    {
        // One transaction, so the fixture is quick to make.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(f.folder.file(QStringLiteral("Favorites.cds")));
        QVERIFY(db.open());
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Favorites (FileName, FilePath, DateCreated) VALUES (?, ?, ?)"));
        for (int i = 1; i <= n; ++i) {
            q.addBindValue(QStringLiteral("%1.txt").arg(i));
            q.addBindValue(QStringLiteral("/f/%1.txt").arg(i));
            q.addBindValue(QStringLiteral("now"));
            QVERIFY(q.exec());
        }
        // Deleting ID 3 leaves a gap, so list row 2 later holds ID 4 and "/f/4.txt".
        QVERIFY(db.exec(QStringLiteral("DELETE FROM Favorites WHERE ID = 3")).lastError().type()
            == QSqlError::NoError);
        QVERIFY(db.commit());
    }
    // removeDatabase runs after the block, once no QSqlDatabase object still refers to the
    // connection.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));

    // As at start-up: the table opened afresh, the list filled from it.
    f.tables.openFavoritesTable(f.state);
    QCOMPARE(t.recordCount(), n - 1);
    const QList<QVariantList> fromFile = t.rowsAfter(2, 2); // read before anything loads the rows
    Records &r = f.files->records;
    r.fillFavoritesList();
    CheckListModel &list = r.favoritesList;
    QCOMPARE(list.count(), CheckListModel::FirstChunk); // the rest follows from the event loop
    QVERIFY(list.isFilling());
    QTRY_VERIFY(!list.isFilling());
    QCOMPARE(list.count(), n - 1);
    QCOMPARE(list.text(0), QStringLiteral("1.txt - /f/1.txt - now - 1"));
    QCOMPARE(list.tag(2), QStringLiteral("/f/4.txt"));
    // The last row, n − 2, carries the highest ID, n.
    QVERIFY(list.text(n - 2).endsWith(QStringLiteral(" - %1").arg(n)));

    // Closing the table (as at shut-down) while the list fills just ends the list.
    r.fillFavoritesList();
    t.close();
    QTRY_VERIFY(!list.isFilling());
    // Only the first chunk had loaded before the table was closed.
    QCOMPARE(list.count(), CheckListModel::FirstChunk);
    f.tables.openFavoritesTable(f.state);

    // A new favourite while the list is still filling appears once, at the end.
    r.fillFavoritesList();
    f.files->share.addFile(QStringLiteral("/x/new.txt"), QString(), QStringLiteral("To Send"));
    f.files->share.fileList.setChecked(0, true);
    // Adding a favourite completes the fill first, so the list holds all n − 1 old rows and then
    // the new one at row n − 1.
    r.addTickedToFavorites(0);
    QVERIFY(!list.isFilling());
    QCOMPARE(list.count(), n);
    QCOMPARE(list.tag(n - 1), QStringLiteral("/x/new.txt"));
    QCOMPARE(list.tag(n - 2), QStringLiteral("/f/%1.txt").arg(n));

    // The chunks read from the file and those of a loaded table agree.
    QVERIFY(t.locateId(5));
    // rowsAfter(2, 2) gives two rows starting at ID 4, both when read from the file and after
    // locateId has loaded the table.
    QCOMPARE(t.rowsAfter(2, 2), fromFile);
    QCOMPARE(fromFile.size(), 2);
    QCOMPARE(fromFile[0][0].toLongLong(), 4);

    // "Delete All" empties the file in one go; later IDs still never repeat an old one.
    f.prompter.yesNo << true;
    r.deleteAllOnTab(Shell::FavoritesTab);
    QCOMPARE(list.count(), 0);
    t.close();
    f.tables.openFavoritesTable(f.state);
    QCOMPARE(t.recordCount(), 0);
    f.state.favoriteCandidatePath = QStringLiteral("/x/later.txt");
    // IDs 1 to n were inserted and new.txt took n + 1, so the next ID is n + 2 even though the
    // file was emptied.
    QCOMPARE(r.addFavorite(), qint64(n + 2));
}

QTEST_MAIN(TestRecords)
#include "test_records.moc"
