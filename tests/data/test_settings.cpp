#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "tests/support/TempProgramFolder.h"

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
};

namespace {

AppState freshState(const TempProgramFolder &folder)
{
    AppState s;
    s.setDefaults(folder.path());
    return s;
}

void writeOptionsRow(const TempProgramFolder &folder, const QVariantMap &values)
{
    Table t(Layouts::Options());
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
    const LoadedOptions loaded = tables.LoadOptions(s);
    QVERIFY(!loaded.hadRow);
    QCOMPARE(s.localUser, QString());
    QCOMPARE(s.sendFilePath, folder.path() + QStringLiteral("/Files/"));
    QCOMPARE(s.soundFilePath, folder.path() + QStringLiteral("/"));
    QCOMPARE(s.fontName, QStringLiteral("Arial"));
    QCOMPARE(s.fontSize, 25);
    QCOMPARE(s.fontColor, 0xFF00FFFFu);
    QVERIFY(!s.fontBold && !s.fontItalic);
    QVERIFY(s.bypassBlockList);
    QCOMPARE(s.gmailReadCount, 10);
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
    const LoadedOptions loaded = tables.LoadOptions(s);
    QVERIFY(loaded.hadRow);
    QCOMPARE(s.localUser, QStringLiteral("Ann"));
    QCOMPARE(s.remoteUser, QStringLiteral("Bob"));
    QCOMPARE(s.styleIndex, 11);
    QCOMPARE(s.sendFilePath, s.filesPath); // a blank folder keeps "Files"
    QCOMPARE(s.soundFilePath, sound);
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
    tables.LoadOptions(s);
    QCOMPARE(s.styleIndex, 0);
    QCOMPARE(s.fontSize, 25);
    QCOMPARE(s.fontColor, 0xFF00FFFFu);
    QVERIFY(s.bypassBlockList);
    QCOMPARE(s.gmailReadCount, 10);
    QCOMPARE(s.fontName, QString()); // text fields load as they are
}

void TestSettings::fontSizeOutOfRangeKeepsTheDefault_data()
{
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
    tables.LoadOptions(s);
    QCOMPARE(s.fontSize, loaded);
}

void TestSettings::defaultRecipients_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first blank") << QStringList { "", "b", "c" } << QString() << QStringLiteral("b;c;");
    QTest::newRow("first replaces the box")
        << QStringList { "a", "", "c" } << QStringLiteral("old") << QStringLiteral("a;c;");
    QTest::newRow("later ones append")
        << QStringList { " ", "b" } << QStringLiteral("x;") << QStringLiteral("x;b;");
    QTest::newRow("none") << QStringList { "", "" } << QStringLiteral("keep") << QStringLiteral("keep");
}

void TestSettings::defaultRecipients()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    QVariantMap row { { "UseEMail", true } };
    for (int i = 0; i < stored.size(); ++i)
        row.insert(QStringLiteral("ToEMail%1").arg(i + 1), stored[i]);
    writeOptionsRow(folder, row);
    AppState s = freshState(folder);
    ProgramTables tables;
    const LoadedOptions loaded = tables.LoadOptions(s);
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
    if (rows >= 0) {
        Table t(Layouts::ConfigUsers());
        t.createEmpty(folder.file(QStringLiteral("ConfigUsers.cds")));
        for (int i = 0; i < rows; ++i) {
            t.append();
            t.setField(QStringLiteral("UserName"), QStringLiteral("Ann"));
            t.post();
        }
    }
    AppState s = freshState(folder);
    ProgramTables tables;
    tables.OpenUsersTable(s);
    QCOMPARE(s.firstRun, firstTime);
}

void TestSettings::mailAccountRowsStartWithTheUsualPorts()
{
    TempProgramFolder folder;
    AppState s = freshState(folder);
    ProgramTables tables;
    tables.OpenMailAccountsTable(s);
    tables.MailAccounts.append();
    QCOMPARE(tables.MailAccounts.field(QStringLiteral("POPPort")).toInt(), 110);
    QCOMPARE(tables.MailAccounts.field(QStringLiteral("SMTPPort")).toInt(), 25);
    QCOMPARE(tables.MailAccounts.text(QStringLiteral("SMTPType")), QStringLiteral("Simple Login"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
