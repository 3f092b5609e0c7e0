/*
 * Tests OptionsController, the Options window's logic without widgets, against real tables in a
 * fresh program folder. Each test gets a new OptionsProgram and controller from init, and cleanup
 * fails the test if the prompter recorded any prompt it was not scripted for. A test fills the
 * controller's fields, calls save with a tab and a selected style row, then checks AppState, the
 * shell fake's counters, the prompter's recorded texts and the one settings row. Data rows use "@"
 * for the program folder and "#" for a sound file; the test replaces them at run time, since those
 * paths differ on each run.
 */
#include "common/DateTimeText.h"
#include "common/Guard.h"
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "options/OptionsController.h"
#include "tests/options/OptionsProgram.h"

#include <QAbstractItemModelTester>
#include <QtTest>

// The Options window's rules, on the real tables in a fresh program folder.
class TestOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each one starts with empty users and settings tables and
    // fresh fakes.
    void init();
    // Runs after every test function, including one that failed part way.
    void cleanup();

    void generalSaveFolder_data();
    void generalSaveFolder();
    void generalSaveSound_data();
    void generalSaveSound();
    void generalSaveWritesTheWholeRow();
    void refusedValuesChangeNothing_data();
    void refusedValuesChangeNothing();
    void lanPassword();
    void stylesSave_data();
    void stylesSave();
    void usersSaveNeverWritesTheSettingsRow_data();
    void usersSaveNeverWritesTheSettingsRow();
    void usersAreFoundByExactName();
    void deleteFindsTheRowById_data();
    void deleteFindsTheRowById();
    void clicksOnTheLists_data();
    void clicksOnTheLists();
    void showingReloadsTheFields();
    void firstRunOpensOnUsersWithAdd();
    void choicesThatActAtOnce();
    void pickers();
    void stylePreviewAndHelp();

private:
    // Short names for the two tables the tests read back: the users table and the table that holds
    // the single settings row.
    Table &users() { return program->tables.users; }
    Table &row() { return program->tables.options; }
    // Saves one user per name, each through the controller as the Users tab would.
    void addUsers(const QStringList &names);

    // Owns the folder, tables, state and fakes that the controller below is built from.
    std::unique_ptr<OptionsProgram> program;
    std::unique_ptr<OptionsController> options;
};

void TestOptions::init()
{
    // A new program folder per test, so no row or setting from an earlier test remains.
    program = std::make_unique<OptionsProgram>();
    // The controller gets the program's state, tables, shell, prompter and clock; the tests then
    // read the effects through those same objects.
    options = std::make_unique<OptionsController>(
        program->state, program->tables, program->shell, program->prompter, program->clock);
    // Each list model gets a QAbstractItemModelTester, which checks the model's consistency on
    // every change and fails the running test through QtTest. Parented to the controller, the
    // testers are deleted with it.
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *> {
             options->userEntries(), options->startupEntries(), options->styleNames() })
        new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest, options.get());
    // Builds the user and start-up lists from the users table before any test reads them.
    options->fillUserLists();
}

void TestOptions::cleanup()
{
    QVERIFY2(program->prompter.unexpected.isEmpty(),
        qPrintable(program->prompter.unexpected.join(QLatin1Char('\n'))));
    // The controller goes first because it was built from the program's members, which must still
    // exist while it is destroyed.
    options.reset();
    program.reset();
}

// Names that start with "B" are saved blocked, so "Bob" is listed as "Bob - True - <id>" and "Ann"
// as "Ann - False - <id>".
void TestOptions::addUsers(const QStringList &names)
{
    for (const QString &name : names) {
        options->fields.userName = name;
        // Set before saveUser, which takes the block flag from the fields together with the name.
        options->fields.userBlocked = name.startsWith(QLatin1Char('B'));
        options->saveUser();
    }
}

// Four rows: an existing folder typed without and with the trailing separator, a blank entry, and
// the default folder.
void TestOptions::generalSaveFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // in the folder box after Save; "@" is the program folder
    QTest::addColumn<QString>("used"); // sendFilePath
    QTest::addColumn<QString>("stored"); // SaveFileFldr: the default is stored blank
    // The platform separator, which save adds to a folder path that lacks it.
    const QString sep = QString(QDir::separator());
    QTest::newRow("existing, no delimiter") << "@Shared"
                                            << "@Shared" + sep << "@Shared" + sep << "@Shared" + sep;
    QTest::newRow("existing, delimiter")
        << "@Shared" + sep << "@Shared" + sep << "@Shared" + sep << "@Shared" + sep;
    // Blanks are left in the box as typed, the default folder is used, and the column is stored
    // empty.
    QTest::newRow("blank") << "  "
                           << "  "
                           << "@Files" + sep << "";
    // The default folder typed in full gets its separator but is still stored blank, like an empty
    // entry.
    QTest::newRow("the default folder typed") << "@Files"
                                              << "@Files" + sep << "@Files" + sep << "";
}

void TestOptions::generalSaveFolder()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, used);
    QFETCH(QString, stored);
    // The program folder with a trailing separator, so "@Shared" becomes a full path inside it.
    const QString root = program->folder.path() + QDir::separator();
    QVERIFY(QDir(program->folder.path()).mkdir(QStringLiteral("Shared")));
    // mkpath, unlike mkdir, also succeeds when the folder is already there.
    QVERIFY(QDir(program->folder.path()).mkpath(QStringLiteral("Files")));
    typed.replace(QLatin1Char('@'), root);
    shown.replace(QLatin1Char('@'), root);
    used.replace(QLatin1Char('@'), root);
    stored.replace(QLatin1Char('@'), root);

    options->fields.receivedFilesFolder = typed;
    // The second argument is the selected style row; -1 means none is selected.
    options->save(OptionsController::GeneralTab, -1);

    QCOMPARE(options->fields.receivedFilesFolder, shown);
    QCOMPARE(program->state.sendFilePath, used);
    // The first save creates the settings row; there is only ever one.
    QCOMPARE(row().recordCount(), 1);
    row().first();
    QCOMPARE(row().text(QStringLiteral("SaveFileFldr")), stored);
}

// Rows for an existing file, the same file with blanks around it, a missing file, a folder and an
// empty entry.
void TestOptions::generalSaveSound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken"); // "@" is the program folder; "#" the sound file
    QTest::newRow("existing file") << "#"
                                   << "#";
    // Surrounding blanks are trimmed before the path is checked.
    QTest::newRow("existing file, blanks around") << "  #  "
                                                  << "#";
    // A path to a file that does not exist gives the program folder in its place.
    QTest::newRow("missing file") << "@/none.wav"
                                  << "@";
    QTest::newRow("a folder") << "@"
                              << "@";
    // An empty entry also gives the program folder.
    QTest::newRow("blank") << ""
                           << "@";
}

void TestOptions::generalSaveSound()
{
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    // An empty file is enough, since only its existence is checked.
    const QString sound = program->folder.file(QStringLiteral("ding.wav"));
    QFile file(sound);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    for (QString *text : { &typed, &taken }) {
        text->replace(QLatin1Char('#'), sound);
        text->replace(QLatin1Char('@'), program->folder.path());
    }
    options->fields.notificationSound = typed;
    // Saved on the EMail tab, yet the sound is still taken and stored.
    options->save(OptionsController::EMailTab, -1);
    QCOMPARE(program->state.soundFilePath, taken);
    row().first();
    QCOMPARE(row().text(QStringLiteral("SavAudioFile")), taken);
}

void TestOptions::generalSaveWritesTheWholeRow()
{
    // Every field is set to a value unlike its default, so each one written to the row can be told
    // apart from what was there before.
    OptionsFields &f = options->fields;
    f.fontName = QStringLiteral("Verdana");
    f.fontSize = QStringLiteral("14");
    // An ARGB colour value, kept as an unsigned 32-bit number.
    f.fontColor = 0xFF800080;
    f.bold = true;
    f.italic = true;
    f.remoteUser = QStringLiteral("Ann");
    // The blanks around the local user name are kept both in the state and in the row.
    f.localUser = QStringLiteral(" Me ");
    f.fromAddress = QStringLiteral("me@example.org");
    for (int i = 0; i < 10; ++i)
        f.defaultRecipients[i] = QStringLiteral("to%1@example.org").arg(i + 1);
    f.useDefaultRecipients = true;
    f.gmailReadCount = 25;
    // Set directly in the state; saving on the General tab must leave it as it is.
    program->state.styleIndex = 4;
    program->state.bypassBlockList = false;

    // Style row 9 is passed as selected, but this save is on the General tab.
    options->save(OptionsController::GeneralTab, 9);

    QCOMPARE(program->state.fontName, QStringLiteral("Verdana"));
    QCOMPARE(program->state.fontSize, 14);
    QCOMPARE(program->state.fontColor, 0xFF800080u);
    QVERIFY(program->state.fontBold && program->state.fontItalic);
    QCOMPARE(program->state.remoteUser, QStringLiteral("Ann"));
    QCOMPARE(program->state.localUser, QStringLiteral(" Me "));
    QCOMPARE(program->state.styleIndex, 4); // the style list counts on its own tab only
    // Each save applies the font once and recolours the grid once.
    QCOMPARE(program->shell.fontApplied, 1);
    QCOMPARE(program->shell.gridColorCalls, 1);

    row().first();
    // The stamp comes from the fake clock, so it is exact.
    QCOMPARE(row().text(QStringLiteral("LastUpdated")), dateTimeText(program->clock.now()));
    QCOMPARE(row().text(QStringLiteral("FromEMail")), QStringLiteral("me@example.org"));
    QCOMPARE(row().text(QStringLiteral("ToEMail1")), QStringLiteral("to1@example.org"));
    QCOMPARE(row().text(QStringLiteral("ToEMail10")), QStringLiteral("to10@example.org"));
    QCOMPARE(row().field(QStringLiteral("NumGMailRead")).toInt(), 25);
    QCOMPARE(row().field(QStringLiteral("StyleIndx")).toInt(), 4);

    // What the next start loads is what was saved.
    AppState loaded;
    // A separate AppState with defaults for this folder, filled from the stored row the way the
    // next start fills it.
    loaded.setDefaults(program->folder.path());
    const LoadedOptions out = loadSettingsRow(row().rows().first(), loaded);
    QCOMPARE(loaded.fontName, program->state.fontName);
    QCOMPARE(loaded.fontSize, 14);
    QCOMPARE(loaded.fontColor, 0xFF800080u);
    QVERIFY(loaded.fontBold && loaded.fontItalic);
    QVERIFY(!loaded.bypassBlockList);
    QVERIFY(loaded.useDefaultRecipients);
    QCOMPARE(loaded.gmailReadCount, 25);
    // All ten default To addresses come back from the row.
    QCOMPARE(out.defaultRecipients.size(), 10);

    // A second save changes the one row.
    f.fontSize = QStringLiteral("16");
    // A save on the EMail tab also takes the General tab's font size, and it updates the existing
    // row instead of adding one.
    options->save(OptionsController::EMailTab, -1);
    QCOMPARE(row().recordCount(), 1);
    row().first();
    QCOMPARE(row().field(QStringLiteral("FontSize")).toInt(), 16);
}

// Each row puts one bad value into one field and names the control that should get the focus and a
// part of the notice.
void TestOptions::refusedValuesChangeNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("message"); // a part of what the user is told
    // Accepted sizes run from 8 to 72; "12pt", -5, 0 and 500 are all refused with the same notice.
    QTest::newRow("size no number") << "fontSize"
                                    << "12pt"
                                    << "fontSizeCombo"
                                    << "a whole number from 8 to 72";
    QTest::newRow("size negative") << "fontSize"
                                   << "-5"
                                   << "fontSizeCombo"
                                   << "a whole number from 8 to 72";
    QTest::newRow("size zero") << "fontSize"
                               << "0"
                               << "fontSizeCombo"
                               << "a whole number from 8 to 72";
    QTest::newRow("size huge") << "fontSize"
                               << "500"
                               << "fontSizeCombo"
                               << "a whole number from 8 to 72";
    // "@" becomes a path inside the program folder that is not created.
    QTest::newRow("missing folder") << "receivedFilesFolder"
                                    << "@Nowhere"
                                    << "receivedFilesEdit"
                                    << "does not exist";
    // 51 characters is one over the 50 allowed; the remote user, font and To rows go further over.
    QTest::newRow("long local user") << "localUser" << QString(51, QLatin1Char('a')) << "localUserEdit"
                                     << "local user name can be at most 50 characters";
    QTest::newRow("long remote user") << "remoteUser" << QString(300, QLatin1Char('b')) << "remoteUserEdit"
                                      << "start-up remote user can be at most 50 characters";
    QTest::newRow("long font") << "fontName" << QString(60, QLatin1Char('f')) << "fontCombo"
                               << "font name can be at most 50 characters";
    QTest::newRow("long To address") << "defaultRecipient4" << QString(51, QLatin1Char('t'))
                                     << "recipientEdit4"
                                     << "To address can be at most 50 characters";
    // Three characters, one fewer than the 4 a LAN password needs.
    QTest::newRow("short LAN password") << "lanPassword"
                                        << "123"
                                        << "lanPasswordEdit"
                                        << "LAN password must have 4 to 64 characters";
}

void TestOptions::refusedValuesChangeNothing()
{
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QString, focus);
    QFETCH(QString, message);
    // Unlike the other tests, "@" here is replaced with the folder and its separator.
    value.replace(QLatin1Char('@'), program->folder.path() + QDir::separator());
    const QString shared = program->folder.file(QStringLiteral("Shared"));
    QVERIFY(QDir().mkdir(shared));
    OptionsFields &f = options->fields;
    // Valid values go into every field first, so only the one field of the row can cause the
    // refusal.
    f.receivedFilesFolder = shared;
    f.fontName = QStringLiteral("Tahoma");
    f.fontSize = QStringLiteral("12");
    f.localUser = QStringLiteral("Me");
    f.fontColor = 0xFF000000;
    if (control == QLatin1String("fontSize"))
        f.fontSize = value;
    else if (control == QLatin1String("receivedFilesFolder"))
        f.receivedFilesFolder = value;
    else if (control == QLatin1String("localUser"))
        f.localUser = value;
    else if (control == QLatin1String("remoteUser"))
        f.remoteUser = value;
    else if (control == QLatin1String("fontName"))
        f.fontName = value;
    else if (control == QLatin1String("defaultRecipient4"))
        f.defaultRecipients[3] = value;
    else if (control == QLatin1String("lanPassword"))
        f.lanPassword = value;
    // Records each focus request and the name of the control it asks for.
    QSignalSpy focused(options.get(), &OptionsController::focusRequested);

    options->save(OptionsController::GeneralTab, -1);

    const QStringList notices = program->prompter.texts(QStringLiteral("notice"));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(message), qPrintable(notices[0]));
    QCOMPARE(focused.count(), 1);
    QCOMPARE(focused.at(0).first().toString(), focus);
    // Nothing was taken, stored or told.
    QCOMPARE(program->state.sendFilePath, program->state.filesPath);
    QCOMPARE(program->state.fontName, QStringLiteral("Arial"));
    QCOMPARE(program->state.fontSize, 25);
    QVERIFY(program->state.localUser.isEmpty());
    // No settings row was written.
    QCOMPARE(row().recordCount(), 0);
    QCOMPARE(program->shell.fontApplied, 0);
    QVERIFY(program->shell.lanPasswordsTold.isEmpty());
}

void TestOptions::lanPassword()
{
    // Reload first, so the controller knows whether a password is stored.
    options->reload();
    QVERIFY(options->lanPasswordIsDefault());
    options->fields.lanPassword = QStringLiteral("correct horse");
    options->save(OptionsController::GeneralTab, -1);
    // The new password is passed on to the shell once.
    QCOMPARE(program->shell.lanPasswordsTold, QStringList { QStringLiteral("correct horse") });
    QVERIFY(!options->lanPasswordIsDefault());
    // Once saved the box is empty, and an empty box keeps the password in use.
    QVERIFY(options->fields.lanPassword.isEmpty());
    // A save with the box empty keeps the stored password and passes nothing on again.
    options->save(OptionsController::GeneralTab, -1);
    QCOMPARE(program->shell.lanPasswordsTold.size(), 1);
    // After a reload the box is still empty and the stored password is still not the default.
    options->reload();
    QVERIFY(options->fields.lanPassword.isEmpty());
    QVERIFY(!options->lanPasswordIsDefault());
}

// With no style selected the style already in use is stored; a selected row is stored as it is.
void TestOptions::stylesSave_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("stored");
    QTest::newRow("nothing selected") << -1 << 3;
    QTest::newRow("Blue selected") << 11 << 11;
}

void TestOptions::stylesSave()
{
    QFETCH(int, selected);
    QFETCH(int, stored);
    // The style in use before the save.
    program->state.styleIndex = 3;
    // The General tab's fields are not taken on this tab; the EMail tab's are.
    options->fields.receivedFilesFolder = QStringLiteral("nowhere");
    options->fields.fontSize = QStringLiteral("not a number");
    options->fields.fromAddress = QStringLiteral("me@example.org");
    options->fields.defaultRecipients[9] = QStringLiteral("last@example.org");

    // The Styles tab save writes the whole row, taking the style and the EMail fields.
    options->save(OptionsController::StylesTab, selected);

    QCOMPARE(program->state.styleIndex, stored);
    QCOMPARE(row().recordCount(), 1);
    row().first();
    QCOMPARE(row().field(QStringLiteral("StyleIndx")).toInt(), stored);
    QCOMPARE(row().text(QStringLiteral("SaveFileFldr")), QString()); // the default, stored blank
    QCOMPARE(row().field(QStringLiteral("FontSize")).toInt(), 25);
    QCOMPARE(row().text(QStringLiteral("FromEMail")), QStringLiteral("me@example.org"));
    QCOMPARE(row().text(QStringLiteral("ToEMail10")), QStringLiteral("last@example.org"));
    // The grid is recoloured on this save as well.
    QCOMPARE(program->shell.gridColorCalls, 1);
}

// Rows for an empty name, blanks only, a plain name, exactly 50 characters and 51 characters.
void TestOptions::usersSaveNeverWritesTheSettingsRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    // kBlankUserMessage is the notice for a name that is empty or only blanks.
    QTest::newRow("empty") << "" << true << kBlankUserMessage;
    QTest::newRow("all blanks") << "   " << true << kBlankUserMessage;
    QTest::newRow("a name") << "Bob" << false << QString();
    QTest::newRow("50 characters") << QString(50, QLatin1Char('n')) << false << QString();
    // One character over the limit; the notice gives the length that was typed.
    QTest::newRow("51 characters") << QString(51, QLatin1Char('n')) << true
                                   << "The user name can be at most 50 characters long; this one has 51.";
}

// A save on the Users tab adds or refuses a user but never writes the settings row.
void TestOptions::usersSaveNeverWritesTheSettingsRow()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QSignalSpy focus(options.get(), &OptionsController::focusRequested);
    options->fields.userName = name;
    options->save(OptionsController::UsersTab, -1);

    QCOMPARE(row().recordCount(), 0);
    // An accepted name adds exactly one user; a refused one adds none.
    QCOMPARE(users().recordCount(), refused ? 0 : 1);
    QCOMPARE(
        program->prompter.texts(QStringLiteral("notice")), refused ? QStringList { message } : QStringList());
    QCOMPARE(focus.count(), refused ? 1 : 0);
    // A refused name puts the focus back on the name box.
    if (refused)
        QCOMPARE(focus.first().first().toString(), QStringLiteral("userNameEdit"));
}

void TestOptions::usersAreFoundByExactName()
{
    options->fields.userName = QStringLiteral("Bob");
    options->fields.userBlocked = true;
    // saveUser returns true for a name that was not in the table.
    QVERIFY(options->saveUser());
    // The clock moves on, so a later stamp can be told from the first.
    program->clock.advance(60'000);
    options->fields.userBlocked = false;
    // The same name again returns false: the existing row is changed and no row is added.
    QVERIFY(!options->saveUser());
    QCOMPARE(users().recordCount(), 1);
    QVERIFY(users().locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    // The block flag is stored inverted, as UserActive: unblocked means active.
    QVERIFY(!users().field(QStringLiteral("UserActive")).toBool());
    // DateCreated now holds the later time, so changing the row also rewrote this field.
    QCOMPARE(users().text(QStringLiteral("DateCreated")), dateTimeText(program->clock.now()));

    // "bob" differs from "Bob" only in case, and is saved as a second user.
    options->fields.userName = QStringLiteral("bob");
    QVERIFY(options->saveUser());
    QCOMPARE(users().recordCount(), 2);

    // Both lists are rebuilt from the table, in the order of the names.
    QStringList expected;
    QStringList startup;
    // The expected user list shows name, block flag and row id; the start-up list shows name,
    // block flag and creation time.
    for (const TableRow &row : users().rows()) {
        const QString name = row.text(QStringLiteral("UserName"));
        expected << name + QStringLiteral(" - False - ") + QString::number(row.id());
        startup << name + QStringLiteral(" - False - ") + row.text(QStringLiteral("DateCreated"));
    }
    QCOMPARE(options->userEntries()->stringList(), expected);
    QCOMPARE(options->startupEntries()->stringList(), startup);
    // Of the two names, "Bob" comes first in both lists.
    QVERIFY(expected.first().startsWith(QStringLiteral("Bob - False - ")));
}

void TestOptions::deleteFindsTheRowById_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered Yes") << true;
    QTest::newRow("answered No") << false;
}

// The question is answered either way; in both cases the row searched for is found by its id.
void TestOptions::deleteFindsTheRowById()
{
    QFETCH(bool, yes);
    // "Ann - 3" looks like it ends in an ID; only the text after the last "-" counts.
    addUsers({ "Ann - 3", "Cid", "Dee", "Eve", "Fay", "Gus", "Bob" });
    QVERIFY(users().locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    QCOMPARE(users().id(), 7);
    // deleteUser takes the row in the list model, not the id.
    const int bobRow = options->userEntries()->stringList().indexOf(QStringLiteral("Bob - True - 7"));
    QVERIFY(bobRow >= 0);

    // The prompter's next Yes/No answer.
    program->prompter.yesNo.enqueue(yes);
    options->deleteUser(bobRow);
    // The question quotes the whole list entry.
    QCOMPARE(program->prompter.texts(QStringLiteral("question")),
        QStringList { QStringLiteral("Do You Want to Delete - Bob - True - 7 ?") });
    QCOMPARE(users().recordCount(), yes ? 6 : 7);
    // Row 7 is still there only if the answer was No.
    QCOMPARE(users().locateId(7), !yes);
    QCOMPARE(options->userEntries()->rowCount(), yes ? 6 : 7);

    // Ann's entry ends in "- 1", her id, even though her name ends in "3".
    const int annRow = options->userEntries()->stringList().indexOf(QStringLiteral("Ann - 3 - False - 1"));
    QVERIFY(annRow >= 0);
    program->prompter.yesNo.enqueue(true);
    options->deleteUser(annRow);
    // Id 1 is gone and id 3, Cid's row, is left, so the "3" in the name was not used.
    QVERIFY(!users().locateId(1));
    QVERIFY(users().locateId(3));

    // Nothing selected: nothing asked.
    program->prompter.clear();
    // A list row of -1 means nothing is selected.
    options->deleteUser(-1);
    QVERIFY(program->prompter.asked.isEmpty());
}

// Network peers are listed as "<text>:<name> <number>".
void TestOptions::clicksOnTheLists_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("name");
    // The trailing number is dropped, leaving the name, blanks included.
    QTest::newRow("name and number") << "Tovalen 1:Ann Lee 42"
                                     << "Ann Lee";
    // With only a number after the colon, the number itself is the name.
    QTest::newRow("number alone") << "Tovalen 1:42"
                                  << "42";
    QTest::newRow("one-word name") << "Tovalen 1:Bob 7"
                                   << "Bob";
}

void TestOptions::clicksOnTheLists()
{
    QFETCH(QString, peer);
    QFETCH(QString, name);
    // Picking a peer puts its name into the user-name field.
    options->choosePeer(peer);
    QCOMPARE(options->fields.userName, name);

    addUsers({ "Bob", "Ann" });
    const QStringList entries = options->userEntries()->stringList();
    // The index of the entry in the list model picks the user whose name and block flag are
    // loaded.
    options->loadUser(int(entries.indexOf(QStringLiteral("Bob - True - 1"))));
    QCOMPARE(options->fields.userName, QStringLiteral("Bob"));
    QVERIFY(options->fields.userBlocked);
    options->loadUser(int(entries.indexOf(QStringLiteral("Ann - False - 2"))));
    QCOMPARE(options->fields.userName, QStringLiteral("Ann"));
    QVERIFY(!options->fields.userBlocked);

    // Start-up row 0 is Ann, although Bob was added first.
    options->chooseStartupUser(0);
    QCOMPARE(options->fields.remoteUser, QStringLiteral("Ann"));
}

void TestOptions::showingReloadsTheFields()
{
    // A stored row gives the EMail tab; unsaved General edits are replaced.
    options->fields.fromAddress = QStringLiteral("me@example.org");
    options->fields.defaultRecipients[1] = QStringLiteral("two@example.org");
    options->fields.useDefaultRecipients = true;
    options->fields.gmailReadCount = 40;
    options->setUseDefaultRecipients(true);
    // Writes the settings row directly, without a tab's checks.
    options->saveSettingsRow();
    // Changed in the state after the save, so they are not stored.
    program->state.bypassBlockList = false;
    program->state.fontBold = true;

    // Clears the fields, so anything shown afterward must come from the reload.
    options->fields = OptionsFields();
    options->fields.receivedFilesFolder = QStringLiteral("typed but not saved");
    // Changed for this run only, after the Save.
    options->setUseDefaultRecipients(false);
    options->setGmailReadCount(3);
    program->state.styleIndex = 12;
    // Records the style row the controller asks the list to show.
    QSignalSpy styles(options.get(), &OptionsController::styleRequested);
    // Fills every field from the state in force and the stored EMail values.
    options->reload();

    const OptionsFields &f = options->fields;
    QCOMPARE(f.receivedFilesFolder, program->state.sendFilePath);
    QCOMPARE(f.notificationSound, program->state.soundFilePath);
    // The font size field is text; the default of 25 is shown as "25".
    QCOMPARE(f.fontSize, QStringLiteral("25"));
    QCOMPARE(f.fontColor, program->state.fontColor);
    // Bold and the receive permission come from the state, which was changed after the save.
    QVERIFY(f.bold);
    QVERIFY(!f.bypassBlockList);
    QVERIFY(!program->state.bypassBlockList);
    QCOMPARE(f.fromAddress, QStringLiteral("me@example.org"));
    QCOMPARE(f.defaultRecipients[1], QStringLiteral("two@example.org"));
    // What is in force for this run is shown, and showing it changes nothing.
    QVERIFY(!f.useDefaultRecipients);
    QVERIFY(!program->state.useDefaultRecipients);
    // The run's value of 3 is shown, not the 40 that was saved, and reloading leaves the state at
    // 3.
    QCOMPARE(f.gmailReadCount, 3);
    QCOMPARE(program->state.gmailReadCount, 3);
    // The saved style is the one the style list shows chosen.
    QCOMPARE(styles.count(), 1);
    QCOMPARE(styles.at(0).first().toInt(), 12);
}

void TestOptions::firstRunOpensOnUsersWithAdd()
{
    // A fresh program folder counts as a first run.
    QVERIFY(program->state.firstRun);
    QSignalSpy tabs(options.get(), &OptionsController::tabRequested);
    QSignalSpy focus(options.get(), &OptionsController::focusRequested);
    options->fields.userName = QStringLiteral("kept");
    options->fields.userBlocked = true;
    // On a first run the reload switches to General, then to Users.
    options->reload();
    QCOMPARE(tabs.count(), 2);
    QCOMPARE(tabs.at(0).first().toInt(), int(OptionsController::GeneralTab));
    QCOMPARE(tabs.at(1).first().toInt(), int(OptionsController::UsersTab));
    // One focus request, for the user-name box.
    QCOMPARE(focus.count(), 1);
    // The typed name is kept, but the block box is cleared, as Add does.
    QCOMPARE(options->fields.userName, QStringLiteral("kept"));
    QVERIFY(!options->fields.userBlocked);

    // Not a first run: General only.
    program->state.firstRun = false;
    tabs.clear();
    options->reload();
    // Only the switch to General.
    QCOMPARE(tabs.count(), 1);
}

void TestOptions::choicesThatActAtOnce()
{
    // The colour dialog: a choice acts at once, a cancel changes nothing.
    program->prompter.colorAnswers << std::optional<quint32>(0xFF336699u) << std::nullopt;
    options->chooseFontColor();
    QCOMPARE(program->state.fontColor, 0xFF336699u);
    QCOMPARE(options->fields.fontColor, 0xFF336699u);
    options->chooseFontColor();
    QCOMPARE(program->state.fontColor, 0xFF336699u);
    // The dialog was opened both times.
    QCOMPARE(program->prompter.texts(QStringLiteral("colour")).size(), 2);
    // Resets the counter, so the next check counts only the setFontColor call.
    program->shell.colorApplied = 0;

    options->setFontColor(0xFFFF0000);
    QCOMPARE(program->state.fontColor, 0xFFFF0000u);
    QCOMPARE(program->shell.colorApplied, 1);
    options->receiveFromListedUsers();
    QVERIFY(!program->state.bypassBlockList);
    options->receiveFromAllUsers();
    QVERIFY(program->state.bypassBlockList);
    options->setUseDefaultRecipients(true);
    QVERIFY(program->state.useDefaultRecipients);
    // The value is rounded to a whole count: 12.6 becomes 13.
    options->setGmailReadCount(12.6);
    QCOMPARE(program->state.gmailReadCount, 13);
    // Nothing of it is stored until a Save.
    QCOMPARE(row().recordCount(), 0);
}

void TestOptions::pickers()
{
    // The folder in use, with its separator.
    program->state.sendFilePath = program->folder.path() + QDir::separator();
    // The folder picker's answer in native separators, which the field keeps as it is.
    const QString chosen = QDir::toNativeSeparators(program->folder.file(QStringLiteral("Files")));
    program->prompter.folderAnswers.enqueue(chosen);
    options->chooseReceivedFilesFolder();
    QCOMPARE(options->fields.receivedFilesFolder, chosen);
    // An empty answer means the dialog was cancelled, and the field keeps what it had.
    program->prompter.folderAnswers.enqueue(QString()); // cancelled
    options->chooseReceivedFilesFolder();
    QCOMPARE(options->fields.receivedFilesFolder, chosen);

    // The file dialog's answer is a list of paths; the file need not exist.
    program->prompter.openAnswers.enqueue({ program->folder.file(QStringLiteral("tune.mp3")) });
    options->chooseNotificationSound();
    // The chosen file is shown with native separators.
    QCOMPARE(options->fields.notificationSound,
        QDir::toNativeSeparators(program->folder.file(QStringLiteral("tune.mp3"))));
    // The filter of the last file dialog limits it to audio files.
    QCOMPARE(program->prompter.lastFilters.last(), QStringLiteral("Audio Files (*.wav *.mp3 *.mp4 *.wma)"));
}

void TestOptions::stylePreviewAndHelp()
{
    // Thirty styles, "Air" first and "Black" last.
    QCOMPARE(options->styleNames()->rowCount(), 30);
    QCOMPARE(options->styleNames()->stringList().first(), QStringLiteral("Air"));
    QCOMPARE(options->styleNames()->stringList().last(), QStringLiteral("Black"));
    // The second argument decides whether the style is applied; with false the shell is not asked.
    options->previewStyle(11, false);
    QVERIFY(program->shell.styleCalls.isEmpty());
    options->previewStyle(11, true);
    QCOMPARE(program->shell.styleCalls, QList<int>({ 11 }));
    // A preview restyles but does not change the style in use, which only a Save stores.
    QCOMPARE(program->state.styleIndex, 0);

    // Help and the peer list are passed to the shell, which counts the calls.
    options->showHelp();
    QCOMPARE(program->shell.optionsHelpShown, 1);
    options->fillPeerList();
    QCOMPARE(program->shell.peerListFills, 1);
}

// Runs without a GUI application, since the controller uses no widgets.
QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
