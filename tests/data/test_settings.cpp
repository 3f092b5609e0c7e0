/*
 * Exercises how the program's settings reach memory. AppState::setDefaults first fills in the
 * defaults for a program folder; ProgramTables::loadOptions then overlays the single row of
 * Options.cds by per-field rules and reports what it found in a LoadedOptions. Other slots cover
 * openUsersTable deciding firstRun from the users table, the new-row defaults of the mail account
 * table, and three routes to the received-files folder: receivedFolderFromSetting, loadOptions and
 * storedReceivedFolder. Every slot works inside a TempProgramFolder, writes any table file it
 * needs before loading, and checks the resulting state.
 */
#include "data/AppState.h"
#include "data/ProgramFolder.h"
#include "data/ProgramTables.h"
#include "tests/support/TempProgramFolder.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Loading the stored settings row into memory, and the open steps that decide
// on a first start.
class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noRowLeavesTheDefaults();
    void aStoredRowLoadsByItsRules();
    void emptyNumbersAndSwitchesKeepTheirDefaults();
    void fontSizeOutOfRangeKeepsTheDefault_data();
    void fontSizeOutOfRangeKeepsTheDefault();
    void defaultRecipients_data();
    void defaultRecipients();
    void usersTableDecidesTheFirstTime_data();
    void usersTableDecidesTheFirstTime();
    void mailAccountRowsStartWithTheUsualPorts();
    void receivedFolder_data();
    void receivedFolder();
    void receivedFolderForTheCommandLineTool();
};

namespace {

// setDefaults must run before loadOptions: fields that are empty or rejected in the stored row
// keep whatever value this call put there.
AppState freshState(const TempProgramFolder &folder)
{
    AppState s;
    s.setDefaults(folder.path());
    return s;
}

// Creates a fresh options table holding one row. Fields missing from the map are never set, so
// they stay empty, which the empty-field tests rely on. append, the setField calls and post must
// come in that order for the row to be written.
void writeOptionsRow(const TempProgramFolder &folder, const QVariantMap &values)
{
    Table t(Layouts::options());
    t.createEmpty(folder.file(QStringLiteral("Options.cds")));
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.setField(it.key(), it.value());
    t.post();
}

} // namespace

void TestSettings::noRowLeavesTheDefaults()
{
    TempProgramFolder folder;
    AppState s = freshState(folder);
    ProgramTables tables;
    const LoadedOptions loaded = tables.loadOptions(s);
    // With no stored row, hadRow is false and every value below is still the one setDefaults gave.
    QVERIFY(!loaded.hadRow);
    QCOMPARE(s.localUser, QString());
    // For a folder that is not the default program folder, files to send default to its "Files"
    // subfolder, with a trailing slash.
    QCOMPARE(s.sendFilePath, folder.path() + QStringLiteral("/Files/"));
    QCOMPARE(s.soundFilePath, folder.path() + QStringLiteral("/"));
    QCOMPARE(s.fontName, QStringLiteral("Arial"));
    QCOMPARE(s.fontSize, 25);
    QCOMPARE(s.fontColor, 0xFF00FFFFu);
    QVERIFY(!s.fontBold && !s.fontItalic);
    QVERIFY(s.bypassBlockList);
    QCOMPARE(s.gmailReadCount, 10);
    // loadOptions creates the settings file when it is missing, unlike storedReceivedFolder, which
    // reads without creating one.
    QVERIFY(QFileInfo::exists(folder.file(QStringLiteral("Options.cds"))));
}

void TestSettings::aStoredRowLoadsByItsRules()
{
    TempProgramFolder folder;
    const QString sound = folder.file(QStringLiteral("gone.wav")); // named but missing
    writeOptionsRow(folder,
        { { "LocalUser", "Ann" }, { "StrRemoteUser", "Bob" }, { "StyleIndx", 11 }, { "SaveFileFldr", "   " },
            { "SavAudioFile", sound }, { "Font", "DejaVu Sans" }, { "FontSize", 14 }, { "FontBold", true },
            { "FontItalic", true }, { "FontColor", qint64(qint32(0xFF123456)) }, { "ByPassList", false },
            { "NumGMailRead", 25 }, { "UseEMail", false }, { "ToEMail1", "a@x" } });
    AppState s = freshState(folder);
    ProgramTables tables;
    const LoadedOptions loaded = tables.loadOptions(s);
    QVERIFY(loaded.hadRow);
    QCOMPARE(s.localUser, QStringLiteral("Ann"));
    QCOMPARE(s.remoteUser, QStringLiteral("Bob"));
    QCOMPARE(s.styleIndex, 11);
    QCOMPARE(s.sendFilePath, s.filesPath); // a blank folder is the default
    QCOMPARE(s.soundFilePath, sound);
    // The stored sound path is loaded as it is, even though no file exists there; soundFileExists
    // reports that it is missing.
    QVERIFY(!loaded.soundFileExists);
    QCOMPARE(s.fontName, QStringLiteral("DejaVu Sans"));
    QCOMPARE(s.fontSize, 14);
    QVERIFY(s.fontBold && s.fontItalic);
    QCOMPARE(s.fontColor, 0xFF123456u);
    QVERIFY(!s.bypassBlockList);
    QCOMPARE(s.gmailReadCount, 25);
    QVERIFY(loaded.defaultRecipients.isEmpty()); // UseEMail is off
}

void TestSettings::emptyNumbersAndSwitchesKeepTheirDefaults()
{
    TempProgramFolder folder;
    writeOptionsRow(folder, { { "LocalUser", "Ann" } });
    AppState s = freshState(folder);
    ProgramTables tables;
    tables.loadOptions(s);
    // Only LocalUser is set, so the numeric and switch fields are empty in the file and keep their
    // defaults rather than loading as zero or false.
    QCOMPARE(s.styleIndex, 0);
    QCOMPARE(s.fontSize, 25);
    QCOMPARE(s.fontColor, 0xFF00FFFFu);
    QVERIFY(s.bypassBlockList);
    QCOMPARE(s.gmailReadCount, 10);
    QCOMPARE(s.fontName, QString()); // text fields load as they are
}

void TestSettings::fontSizeOutOfRangeKeepsTheDefault_data()
{
    // Sizes from 8 to 72 inclusive are accepted as stored; anything outside that range, zero and
    // negatives included, falls back to the default of 25.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("huge") << 500 << 25;
    QTest::newRow("zero") << 0 << 25;
    QTest::newRow("negative") << -5 << 25;
    QTest::newRow("smallest") << 8 << 8;
    QTest::newRow("largest") << 72 << 72;
}

void TestSettings::fontSizeOutOfRangeKeepsTheDefault()
{
    // A size an older version let through must not make the message box unusable for good.
    QFETCH(int, stored);
    QFETCH(int, loaded);
    TempProgramFolder folder;
    writeOptionsRow(folder, { { "FontSize", stored } });
    AppState s = freshState(folder);
    ProgramTables tables;
    tables.loadOptions(s);
    QCOMPARE(s.fontSize, loaded);
}

void TestSettings::defaultRecipients_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");
    // fillDefaultRecipients skips blank entries and appends each other address with a ";".
    // Example: "", "b", "c" on an empty box gives "b;c;".
    QTest::newRow("first blank") << QStringList { "", "b", "c" } << QString() << QStringLiteral("b;c;");
    // When the first stored address is not blank, the box is replaced rather than appended to:
    // "old" becomes "a;c;".
    QTest::newRow("first replaces the box")
        << QStringList { "a", "", "c" } << QStringLiteral("old") << QStringLiteral("a;c;");
    // A whitespace-only first entry counts as blank, so the box "x;" is kept and "b;" is appended,
    // giving "x;b;".
    QTest::newRow("later ones append")
        << QStringList { " ", "b" } << QStringLiteral("x;") << QStringLiteral("x;b;");
    // With every entry blank the box comes back unchanged.
    QTest::newRow("none") << QStringList { "", "" } << QStringLiteral("keep") << QStringLiteral("keep");
}

void TestSettings::defaultRecipients()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    // UseEMail must be on for loadOptions to collect recipients at all; the earlier stored-row
    // test shows that with it off the list stays empty.
    QVariantMap row { { "UseEMail", true } };
    for (int i = 0; i < stored.size(); ++i)
        row.insert(QStringLiteral("ToEMail%1").arg(i + 1), stored[i]);
    writeOptionsRow(folder, row);
    AppState s = freshState(folder);
    ProgramTables tables;
    const LoadedOptions loaded = tables.loadOptions(s);
    QVERIFY(s.useDefaultRecipients);
    QCOMPARE(fillDefaultRecipients(box, loaded.defaultRecipients), expected);
}

void TestSettings::usersTableDecidesTheFirstTime_data()
{
    QTest::addColumn<int>("rows"); // -1: no file
    QTest::addColumn<bool>("firstTime");
    QTest::newRow("no file") << -1 << true;
    QTest::newRow("empty table") << 0 << true;
    QTest::newRow("one user") << 1 << false;
}

void TestSettings::usersTableDecidesTheFirstTime()
{
    QFETCH(int, rows);
    QFETCH(bool, firstTime);
    TempProgramFolder folder;
    // A row count of -1 skips creating the file, so openUsersTable meets no users table at all.
    if (rows >= 0) {
        Table t(Layouts::users());
        t.createEmpty(folder.file(QStringLiteral("ConfigUsers.cds")));
        for (int i = 0; i < rows; ++i) {
            t.append();
            t.setField(QStringLiteral("UserName"), QStringLiteral("Ann"));
            t.post();
        }
    }
    AppState s = freshState(folder);
    ProgramTables tables;
    tables.openUsersTable(s);
    // Both a missing file and an empty table count as a first start; one stored user is enough to
    // count as a later start.
    QCOMPARE(s.firstRun, firstTime);
}

void TestSettings::mailAccountRowsStartWithTheUsualPorts()
{
    TempProgramFolder folder;
    AppState s = freshState(folder);
    ProgramTables tables;
    // Opening the mail account table installs the new-row defaults, so a plain append already
    // carries the usual POP and SMTP ports and the login type.
    tables.openMailAccountsTable(s);
    tables.mailAccounts.append();
    QCOMPARE(tables.mailAccounts.field(QStringLiteral("POPPort")).toInt(), 110);
    QCOMPARE(tables.mailAccounts.field(QStringLiteral("SMTPPort")).toInt(), 25);
    QCOMPARE(tables.mailAccounts.text(QStringLiteral("SMTPType")), QStringLiteral("Simple Login"));
}

// Where received files go: the desktop's download folder for the default program folder, "Files" for a
// folder named on the command line, and a folder chosen in Options as chosen. Older settings rows stored the
// hidden default on every Save; that was no choice.
void TestSettings::receivedFolder_data()
{
    // true uses defaultProgramFolder(); false uses a folder under the temporary home, standing for
    // one named on the command line.
    QTest::addColumn<bool>("defaultFolder"); // the program folder is the default one
    QTest::addColumn<QString>("stored"); // SaveFileFldr; "@" is the program folder, "~" the temporary home
    QTest::addColumn<QString>("expected");
    QTest::newRow("default folder, nothing stored") << true << ""
                                                    << "~/Dl/Tovalen/";
    QTest::newRow("default folder, the earlier default stored") << true << "@/Files/"
                                                                << "~/Dl/Tovalen/";
    // The earlier default without its trailing slash is still recognised as the default and
    // replaced by the download folder.
    QTest::newRow("default folder, the earlier default without its slash") << true << "@/Files"
                                                                           << "~/Dl/Tovalen/";
    QTest::newRow("default folder, a chosen folder") << true << "~/Mine/"
                                                     << "~/Mine/";
    // A chosen folder is kept, and a trailing slash is added when it is missing.
    QTest::newRow("a chosen folder without its slash") << true << "~/Mine"
                                                       << "~/Mine/";
    // Whitespace-only counts as nothing stored, so a named folder falls back to its "Files"
    // subfolder.
    QTest::newRow("named folder, nothing stored") << false << "  "
                                                  << "@/Files/";
    QTest::newRow("named folder, its Files stored") << false << "@/Files/"
                                                    << "@/Files/";
    QTest::newRow("named folder, a chosen folder") << false << "~/Mine/"
                                                   << "~/Mine/";
}

void TestSettings::receivedFolder()
{
    QFETCH(bool, defaultFolder);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir home;
    // Each row runs in its own temporary home, so no path from another row or from the real user
    // can leak in.
    QVERIFY(home.isValid());
    // The desktop's download folder, as xdg-user-dirs names it.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // The guard puts both variables back on every exit path, including a failing QVERIFY, so later
    // tests see the real environment.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", oldConfig);
        qputenv("XDG_DATA_HOME", oldData);
    });
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // A user-dirs.dirs file under the new config home points the download location at home/Dl.
    dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(home.filePath(QStringLiteral("Dl"))) + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // The default program folder is computed only after the environment points at the temporary
    // home.
    const QString root = defaultFolder ? defaultProgramFolder() : home.filePath(QStringLiteral("named"));
    QVERIFY(QDir().mkpath(root));
    // Replaces the placeholders in both the stored and the expected strings, so each row is
    // written without knowing the temporary paths.
    for (QString *text : { &stored, &expected }) {
        text->replace(QLatin1Char('@'), root);
        text->replace(QLatin1Char('~'), home.path());
    }

    // The pure rule is checked first, then the same stored value is run through the settings file,
    // so all three routes must agree.
    QCOMPARE(receivedFolderFromSetting(stored, root), expected);
    // The same through the settings row the program loads and the tool reads.
    Table t(Layouts::options());
    t.createEmpty(root + QStringLiteral("/Options.cds"));
    t.append();
    t.setField(QStringLiteral("SaveFileFldr"), stored);
    t.post();
    // The writer is closed before the program's own tables open the same file.
    t.close();
    AppState s;
    s.setDefaults(root);
    // setDefaults alone already chooses between the download folder and "Files" by whether root is
    // the default folder, before any row is read.
    QCOMPARE(s.filesPath, defaultFolder ? home.path() + QStringLiteral("/Dl/Tovalen/") : root + "/Files/");
    ProgramTables tables;
    tables.loadOptions(s);
    // closeAll releases the file before storedReceivedFolder reads it on its own.
    tables.closeAll();
    QCOMPARE(s.sendFilePath, expected);
    QCOMPARE(storedReceivedFolder(root), expected);
}

void TestSettings::receivedFolderForTheCommandLineTool()
{
    // No settings table: the default, and reading makes no table.
    TempProgramFolder folder;
    QCOMPARE(storedReceivedFolder(folder.path()), folder.path() + QStringLiteral("/Files/"));
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("Options.cds"))));
    // A file that is no table gives the default too.
    QFile junk(folder.file(QStringLiteral("Options.cds")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a table");
    junk.close();
    // An unreadable settings file gives the default instead of an error, so the tool still has a
    // folder to use.
    QCOMPARE(storedReceivedFolder(folder.path()), folder.path() + QStringLiteral("/Files/"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
