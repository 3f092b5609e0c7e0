/*
 * Tests Table, which keeps one layout's rows in a file that Qt's SQLite driver can also open. Rows
 * change either through a cursor (append or edit, setField, post, deleteCurrent, with locate,
 * locateId and first to move) or by ID through insert, update and remove; rows() walks a snapshot
 * of the rows. Failures surface as StorageError. Most slots write through one Table and then
 * reopen the file in another, so they check what reached the disk, not just what the object holds
 * in memory.
 */
#include "common/Errors.h"
#include "data/ProgramTables.h"
#include "data/Table.h"
#include "tests/support/TempProgramFolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsRoundTripThroughTheFile();
    void textIsStoredWhole();
    void failedSaveLeavesTheTableAsItWas();
    void aCreationThatFailsLeavesNoFile();
    void locateIsExactAndCaseSensitive();
    void rowsFollowTheIndexField();
    void idsAreNeverReused();
    void invalidFilesAreRefusedAndLeftUntouched_data();
    void invalidFilesAreRefusedAndLeftUntouched();
    void aKilledProgramKeepsItsSavesAndDeletions();
    void secretTablesAreReadableByTheOwnerOnly();
    void closedTableRefusesToFind();
    void walksMayOverlapAndChangeTheTable();
    void changesByIdRoundTripThroughTheFile_data();
    void changesByIdRoundTripThroughTheFile();
    void insertedRowsTakeTheNewRowDefaults();
};

// One change made through insert(), update() or remove(); returns what the call said.
using Change = std::function<bool(Table &)>;
// Registering the function type lets a Change be stored in a QTest data column and fetched with
// QFETCH.
Q_DECLARE_METATYPE(Change)

namespace {

// Goes through the cursor path: append starts a new row, and post writes it to the file.
void addUser(Table &t, const QString &name, bool active = false)
{
    t.append();
    t.setField(QStringLiteral("UserName"), name);
    t.setField(QStringLiteral("UserActive"), active);
    t.setField(QStringLiteral("DateCreated"), QStringLiteral("5/6/2024 9:10:11 AM"));
    t.post();
}

// Collects one field from every row in the order rows() gives, which follows the index field once
// one is set.
QStringList names(const Table &t, const QString &field)
{
    QStringList out;
    for (const TableRow &row : t.rows())
        out << row.text(field);
    return out;
}

// Each row as "name/active/date", in the order rows() gives.
QStringList userRows(const Table &t)
{
    QStringList out;
    for (const TableRow &row : t.rows())
        out << row.text(QStringLiteral("UserName")) + QLatin1Char('/')
                + (row.field(QStringLiteral("UserActive")).toBool() ? QStringLiteral("on")
                                                                    : QStringLiteral("off"))
                + QLatin1Char('/') + row.text(QStringLiteral("DateCreated"));
    return out;
}

} // namespace

// The inner scope destroys the writer before the file is reopened, so the reads below come from
// the file, not from the first object.
void TestTable::rowsRoundTripThroughTheFile()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("Options.cds"));
    {
        Table t(Layouts::options());
        t.createEmpty(path);
        t.append();
        t.setField(QStringLiteral("LocalUser"), QStringLiteral("Ann"));
        t.setField(QStringLiteral("StyleIndx"), 11);
        t.setField(QStringLiteral("FontBold"), true);
        // The colour goes in as a signed 32-bit value: 0xFF00FFFF as qint32 is -16711681, and the
        // check below expects that same number back.
        t.setField(QStringLiteral("FontColor"), qint64(qint32(0xFF00FFFF)));
        t.setField(25, 7); // NumGMailRead, by position
        t.post();
    }
    Table t(Layouts::options());
    t.open(path);
    QCOMPARE(t.recordCount(), 1);
    t.first();
    QCOMPARE(t.text(QStringLiteral("LocalUser")), QStringLiteral("Ann"));
    QCOMPARE(t.field(QStringLiteral("StyleIndx")).toInt(), 11);
    QCOMPARE(t.field(QStringLiteral("FontBold")).toBool(), true);
    QCOMPARE(t.field(QStringLiteral("FontColor")).toLongLong(), qint64(-16711681));
    QCOMPARE(t.field(QStringLiteral("NumGMailRead")).toInt(), 7);
    // A field never set reads as a null variant, and text() turns it into an empty string.
    QVERIFY(t.field(QStringLiteral("ToEMail3")).isNull());
    QCOMPARE(t.text(QStringLiteral("ToEMail3")), QString());
}

void TestTable::textIsStoredWhole()
{
    // A long path must still open the file it names after a restart.
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("History.cds"));
    // The path is 316 characters long, well past the 200 that the layout declares for FilePath
    // below.
    const QString longPath
        = QStringLiteral("/home/ann/") + QString(300, QLatin1Char('d')) + QStringLiteral("/a.png");
    {
        Table t(Layouts::history());
        t.createEmpty(path);
        t.append();
        t.setField(QStringLiteral("FileName"), QString(80, QLatin1Char('n')));
        t.setField(QStringLiteral("FilePath"), longPath);
        t.post();
        QCOMPARE(t.text(QStringLiteral("FilePath")), longPath);
    }
    Table t(Layouts::history());
    t.open(path);
    t.first();
    QCOMPARE(t.text(QStringLiteral("FileName")), QString(80, QLatin1Char('n')));
    QCOMPARE(t.text(QStringLiteral("FilePath")), longPath);
    // The declared text size does not cut stored text, and the ID field has no text size at all.
    QCOMPARE(Layouts::history().textSize(QStringLiteral("FilePath")), 200);
    QCOMPARE(Layouts::history().textSize(QStringLiteral("ID")), 0);
}

void TestTable::failedSaveLeavesTheTableAsItWas()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("ConfigUsers.cds"));
    Table t(Layouts::users());
    t.createEmpty(path);
    t.setIndexField(QStringLiteral("UserName"));
    addUser(t, QStringLiteral("Ann"));
    addUser(t, QStringLiteral("Bob"));

    {
        // Another program holds the file's write lock past the busy wait.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

        QVERIFY(t.locate(QStringLiteral("UserName"), QStringLiteral("Ann")));
        t.edit();
        t.setField(QStringLiteral("UserActive"), true);
        // post throws once it cannot get the lock; afterwards the table is out of edit mode and
        // the cursor shows the stored values again, not the unsaved change.
        QVERIFY_THROWS_EXCEPTION(StorageError, t.post());
        QVERIFY(!t.isEditing());
        QCOMPARE(t.text(QStringLiteral("UserName")), QStringLiteral("Ann"));
        QCOMPARE(t.field(QStringLiteral("UserActive")).toBool(), false);

        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // The query must be released before the connection closes, and the scope must end before
        // removeDatabase, so that no copy of the connection is still alive.
        lock = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // The next save changes Bob, and only Bob.
    QVERIFY(t.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    t.edit();
    t.setField(QStringLiteral("UserActive"), true);
    t.post();
    // The failed change to Ann was dropped and not carried into this save.
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "Ann", "Bob" }));

    Table again(Layouts::users());
    again.open(path);
    again.setIndexField(QStringLiteral("UserName"));
    QCOMPARE(names(again, QStringLiteral("UserName")), (QStringList { "Ann", "Bob" }));
    QVERIFY(again.locate(QStringLiteral("UserName"), QStringLiteral("Ann")));
    QCOMPARE(again.field(QStringLiteral("UserActive")).toBool(), false);
    QVERIFY(again.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    QCOMPARE(again.field(QStringLiteral("UserActive")).toBool(), true);
}

void TestTable::aCreationThatFailsLeavesNoFile()
{
    // A layout the database refuses half-way through making the file.
    TableLayout broken = Layouts::favorites();
    // The double quote in the field name makes creation fail part-way through, after the file has
    // been started.
    broken.fields.append({ QStringLiteral("Bad\"Name"), FieldType::Text, 10 });
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("Favorites.cds"));
    {
        Table t(broken);
        QVERIFY_THROWS_EXCEPTION(StorageError, t.createEmpty(path));
        QVERIFY(!t.isOpen());
    }
    QVERIFY(!QFileInfo::exists(path));
    // Not even hidden files may remain in the folder after the failed creation.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The next start makes the table as if nothing had happened.
    Table t(Layouts::favorites());
    t.createEmpty(path);
    t.close();
    t.open(path);
    QVERIFY(t.isEmpty());
}

void TestTable::locateIsExactAndCaseSensitive()
{
    TempProgramFolder folder;
    Table t(Layouts::users());
    t.createEmpty(folder.file(QStringLiteral("ConfigUsers.cds")));
    t.setIndexField(QStringLiteral("UserName"));
    addUser(t, QStringLiteral("Bob"), true);
    addUser(t, QStringLiteral("Ann"));
    // locate matches the whole value and compares case: "bob" and the prefix "Bo" both fail.
    QVERIFY(!t.locate(QStringLiteral("UserName"), QStringLiteral("bob")));
    QVERIFY(!t.locate(QStringLiteral("UserName"), QStringLiteral("Bo")));
    QVERIFY(t.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    QCOMPARE(t.field(QStringLiteral("UserActive")).toBool(), true);
}

void TestTable::rowsFollowTheIndexField()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("ConfigUsers.cds"));
    Table t(Layouts::users());
    t.createEmpty(path);
    for (const char *n : { "carl", "Bob", "Ann" })
        addUser(t, QString::fromLatin1(n));
    // Before an index field is set, rows come back in the order they were added.
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "carl", "Bob", "Ann" }));
    t.setIndexField(QStringLiteral("UserName"));
    // Ordering is by character code, so upper-case names sort before "carl".
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "Ann", "Bob", "carl" }));
    t.locate(QStringLiteral("UserName"), QStringLiteral("Ann"));
    t.edit();
    t.setField(QStringLiteral("UserName"), QStringLiteral("Dee"));
    t.post();
    QCOMPARE(t.text(QStringLiteral("UserName")), QStringLiteral("Dee")); // the cursor stays on the saved row
    // Renaming Ann to Dee moves that row into its new sorted place.
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "Bob", "Dee", "carl" }));
}

void TestTable::idsAreNeverReused()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("Favorites.cds"));
    {
        Table t(Layouts::favorites());
        t.createEmpty(path);
        for (int i = 0; i < 3; ++i) {
            t.append();
            t.setField(QStringLiteral("FileName"), QStringLiteral("f%1").arg(i));
            t.post();
        }
        // Deletes the highest ID, 3, so a table that took the largest stored ID plus one would
        // hand out 3 again.
        t.locateId(3);
        t.deleteCurrent();
    }
    Table t(Layouts::favorites());
    t.open(path);
    t.append();
    t.post();
    // The next row gets 4 even after reopening, so the ID counter is kept in the file.
    QCOMPARE(t.id(), qint64(4));
}

void TestTable::invalidFilesAreRefusedAndLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cause");
    // Three hundred copies of the line make a file larger than any header check alone would read.
    QTest::newRow("garbage") << QByteArray("this is not a table\n").repeated(300) << QStringLiteral("not a");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("not a Tovalen table");
    // A table of another layout: Users rows written to the History file name.
    QTest::newRow("other layout") << QByteArray("users") << QStringLiteral("holds no History table");
}

void TestTable::invalidFilesAreRefusedAndLeftUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("History.cds"));
    // The "users" marker picks the branch that writes a real Users table to the History file name;
    // content then becomes that file's bytes for the comparison at the end.
    if (content == "users") {
        Table other(Layouts::users());
        other.createEmpty(path);
        addUser(other, QStringLiteral("Ann"));
        other.close();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    Table t(Layouts::history());
    try {
        t.open(path);
        QFAIL("an invalid file was opened");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
    }
    QVERIFY(!t.isOpen());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The refused file is left byte for byte as it was.
    QCOMPARE(f.readAll(), content);
}

void TestTable::aKilledProgramKeepsItsSavesAndDeletions()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("ConfigUsers.cds"));
    {
        Table t(Layouts::users());
        t.createEmpty(path);
        for (const char *n : { "Ann", "Bob", "Cy" })
            addUser(t, QString::fromLatin1(n));
    }
    // The child runs the changes in its own process so the parent can later read what survived its
    // sudden death.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child deletes and saves, then dies without closing anything.
        Table t(Layouts::users());
        t.open(path);
        t.locate(QStringLiteral("UserName"), QStringLiteral("Bob"));
        t.deleteCurrent();
        addUser(t, QStringLiteral("Dee"));
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFSIGNALED(status));
    Table t(Layouts::users());
    t.open(path);
    // With no index field set, the rows stay in insertion order; Dee being present shows each post
    // and delete was already on disk when the child died.
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "Ann", "Cy", "Dee" }));
}

void TestTable::secretTablesAreReadableByTheOwnerOnly()
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("EMailCfg.cds"));
    Table t(Layouts::mailAccounts());
    t.createEmpty(path);
    // ReadUser and WriteUser depend on who runs the test, so they are masked out; what remains
    // must be exactly owner read and write, with no group, other or execute bits.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestTable::closedTableRefusesToFind()
{
    Table t(Layouts::users());
    // On a table never opened, locate throws instead of returning false.
    QVERIFY_THROWS_EXCEPTION(StorageError, t.locate(QStringLiteral("UserName"), QStringLiteral("Ann")));
}

void TestTable::walksMayOverlapAndChangeTheTable()
{
    TempProgramFolder folder;
    Table t(Layouts::users());
    t.createEmpty(folder.file(QStringLiteral("ConfigUsers.cds")));
    t.setIndexField(QStringLiteral("UserName"));
    for (const char *n : { "Cy", "Ann", "Bob" })
        addUser(t, QString::fromLatin1(n));
    QVERIFY(t.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));

    QStringList pairs;
    // Two walks may run at once, each giving every row in index order.
    for (const TableRow &a : t.rows()) {
        for (const TableRow &b : t.rows())
            pairs << a.text(QStringLiteral("UserName")) + b.text(QStringLiteral("UserName"));
    }
    QCOMPARE(pairs,
        (QStringList { "AnnAnn", "AnnBob", "AnnCy", "BobAnn", "BobBob", "BobCy", "CyAnn", "CyBob", "CyCy" }));
    QCOMPARE(t.text(QStringLiteral("UserName")), QStringLiteral("Bob")); // walking moves no cursor

    // A walk sees the rows as they were when it began, whatever it changes.
    QStringList seen;
    for (const TableRow &row : t.rows()) {
        seen << row.text(QStringLiteral("UserName"));
        // The removed row can still be read afterwards, and the new "…2" rows do not join this
        // walk.
        QVERIFY(t.remove(row.id()));
        t.insert({ { QStringLiteral("UserName"), row.text(QStringLiteral("UserName")) + QLatin1Char('2') } });
    }
    QCOMPARE(seen, (QStringList { "Ann", "Bob", "Cy" }));
    QCOMPARE(names(t, QStringLiteral("UserName")), (QStringList { "Ann2", "Bob2", "Cy2" }));
    // Asking a row for a field its layout lacks throws StorageError.
    QVERIFY_THROWS_EXCEPTION(StorageError, t.rows().first().field(QStringLiteral("NoSuchField")));
}

void TestTable::changesByIdRoundTripThroughTheFile_data()
{
    // The table holds Ann (ID 1, off) and Bob (ID 2, on), both made on 5/6/2024; the cursor is on Bob.
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("said");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("rows"); // read back from the file, in name order
    QTest::addColumn<QString>("current");
    // Every seeded row carries this creation text. insert leaves the field empty unless it is
    // given, so an inserted row reads with nothing after its last slash.
    const QString made = QStringLiteral("5/6/2024");
    const QStringList before { "Ann/off/" + made, "Bob/on/" + made };
    auto name = [](const QString &n) { return QVariantMap { { QStringLiteral("UserName"), n } }; };

    QTest::newRow("insert") << Change([](Table &t) {
        // IDs 1 and 2 are taken by the seeded rows, so the insert must return 3.
        return t.insert({ { QStringLiteral("UserName"), QStringLiteral("Abe") },
                   { QStringLiteral("UserActive"), true } })
            == 3;
    }) << true << false << QStringList { "Abe/on/", "Ann/off/" + made, "Bob/on/" + made }
                            << "Bob";
    QTest::newRow("update keeps the fields not given") << Change([](Table &t) {
        return t.update(1, { { QStringLiteral("UserActive"), true } });
    }) << true << false << QStringList { "Ann/on/" + made, "Bob/on/" + made }
                                                       << "Bob";
    // Renaming Ann to Zed puts Bob first, and the cursor stays on Bob.
    QTest::newRow("update reorders by the index field")
        << Change([=](Table &t) { return t.update(1, name(QStringLiteral("Zed"))); }) << true << false
        << QStringList { "Bob/on/" + made, "Zed/off/" + made } << "Bob";
    QTest::newRow("remove another row") << Change([](Table &t) { return t.remove(1); }) << true << false
                                        << QStringList { "Bob/on/" + made } << "Bob";
    // Removing the row under the cursor moves it to the remaining row, Ann.
    QTest::newRow("remove the current row") << Change([](Table &t) { return t.remove(2); }) << true << false
                                            << QStringList { "Ann/off/" + made } << "Ann";
    // An ID that does not exist gives false, not an exception, and the file keeps its two rows.
    QTest::newRow("update a missing ID")
        << Change([=](Table &t) { return t.update(9, name("Zed")); }) << false << false << before << "Bob";
    QTest::newRow("remove a missing ID")
        << Change([](Table &t) { return t.remove(9); }) << false << false << before << "Bob";
    // Unknown fields, the ID field and a change made while a row is being edited all throw, and
    // nothing reaches the file.
    QTest::newRow("an unknown field") << Change([](Table &t) {
        return t.insert(
                   { { QStringLiteral("UserName"), QStringLiteral("Cy") }, { QStringLiteral("Nope"), 1 } })
            > 0;
    }) << false << true << before << "Bob";
    QTest::newRow("the ID") << Change([](Table &t) {
        return t.update(1, { { QStringLiteral("ID"), 7 } });
    }) << false << true << before
                            << "Bob";
    QTest::newRow("while a row is edited") << Change([](Table &t) {
        t.edit();
        return t.remove(1);
    }) << false << true << before << "Bob";
}

void TestTable::changesByIdRoundTripThroughTheFile()
{
    QFETCH(Change, change);
    QFETCH(bool, said);
    QFETCH(bool, refused);
    QFETCH(QStringList, rows);
    QFETCH(QString, current);
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("ConfigUsers.cds"));
    {
        Table t(Layouts::users());
        t.createEmpty(path);
        t.setIndexField(QStringLiteral("UserName"));
        // The seed goes through insert, so the ID path is also what builds the starting table.
        for (const auto &[n, on] : { std::pair { "Ann", false }, std::pair { "Bob", true } })
            t.insert({ { QStringLiteral("UserName"), QString::fromLatin1(n) },
                { QStringLiteral("UserActive"), on },
                { QStringLiteral("DateCreated"), QStringLiteral("5/6/2024") } });
        QVERIFY(t.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(StorageError, change(t));
        } else {
            QCOMPARE(change(t), said);
        }
        // The cursor is checked before the table is destroyed, then the file is reread in name
        // order.
        QCOMPARE(t.text(QStringLiteral("UserName")), current);
    }
    Table again(Layouts::users());
    again.open(path);
    again.setIndexField(QStringLiteral("UserName"));
    QCOMPARE(userRows(again), rows);
}

void TestTable::insertedRowsTakeTheNewRowDefaults()
{
    TempProgramFolder folder;
    Table t(Layouts::mailAccounts());
    // The hook must be installed before rows are made; insert applies it first and the given
    // values after.
    t.onNewRecord = initMailAccountRow;
    t.createEmpty(folder.file(QStringLiteral("EMailCfg.cds")));
    const qint64 id = t.insert(
        { { QStringLiteral("AccountName"), QStringLiteral("home") }, { QStringLiteral("SMTPPort"), 587 } });
    QVERIFY(t.locateId(id));
    QCOMPARE(t.field(QStringLiteral("POPPort")).toInt(), 110);
    // The given 587 overrides the hook's SMTP port, while POPPort and SMTPType come from the hook.
    QCOMPARE(t.field(QStringLiteral("SMTPPort")).toInt(), 587);
    QCOMPARE(t.text(QStringLiteral("SMTPType")), QStringLiteral("Simple Login"));
}

QTEST_GUILESS_MAIN(TestTable)
#include "test_table.moc"
