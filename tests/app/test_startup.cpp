/*
 * Exercises the program's start from end to end, each test in its own temporary program folder. An
 * AppRun builds the windows, and the tests then inspect folders, table files, the settings file
 * and widgets found by object name. Settings are planted before a run by writing a one-record
 * Options table. A run kept inside a block is torn down before a later run or file check, so those
 * see what it saved. Two tests construct ProgramWindows directly, without AppRun, to catch the
 * error thrown when a table or folder cannot be opened or made, and they check the text a user
 * would be shown for it.
 */
#include "app/ProgramWindows.h"
#include "cloud/ui/CloudController.h"
#include "cloud/ui/CloudPage.h"
#include "common/DateTimeText.h"
#include "common/Errors.h"
#include "help/ui/HelpWindow.h"
#include "mail/ui/EMailPage.h"
#include "mail/ui/MailController.h"
#include "options/ui/OptionsWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include "lan/TetheringLan.h"
#include <QStatusBar>

#include <QSettings>
#include <QtTest>
#include <QtWidgets>

// The program's start: folders, tables, settings, identity, the main window's
// shell behaviour.
class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartMakesFoldersAndTables();
    void secondStartReadsBackWhatWasSaved();
    void existingFoldersAreLeftAlone();
    void captionAndIdentity_data();
    void captionAndIdentity();
    void messageBoxFont_data();
    void messageBoxFont();
    void defaultRecipientsFillTheToBox();
    void resizeRule();
    void thumbnailSaveFollowsTheActiveTab();
    void helpAndOptionsButtons();
    void clockAndStatusBar();
    void quitClosesTheProgram();
    void corruptTableStopsTheStartAndKeepsTheFile();
    void folderThatCannotBeMadeIsNamedAsAFolder();
    void lanPasswordIsStoredForItsOwnerOnly();
};

namespace {

// The seven table files that a first start leaves in the program folder; each one is checked by
// name after the first run has been torn down.
const QStringList kTableFiles { "ConfigUsers.cds", "Options.cds", "Favorites.cds", "History.cds",
    "DrvAudt.cds", "EMailCfg.cds", "EMailAddr.cds" };

using Run = AppRun;

// Writes a new Options.cds holding one record, with each map key used as a field name. It relies
// on the current directory being the temporary program folder, and it must run before Run is
// constructed so that the start reads these values.
void storeOptions(const QVariantMap &values)
{
    Table t(Layouts::options());
    t.createEmpty(QDir::current().filePath(QStringLiteral("Options.cds")));
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.setField(it.key(), it.value());
    t.post();
}

} // namespace

void TestStartup::firstStartMakesFoldersAndTables()
{
    TempProgramFolder folder;
    {
        // Scoped so that the run, and with it the tables, is destroyed before the loop below
        // checks that each table file exists on disk.
        Run run;
        for (const char *name : { "Bmps", "Files", "EMailAttm" })
            QVERIFY(QFileInfo(folder.file(QString::fromLatin1(name))).isDir());
        QVERIFY(run.main().state().firstRun);
        // The files path is the program folder plus "/Files/", with the trailing slash kept.
        QCOMPARE(run.main().state().filesPath, folder.path() + QStringLiteral("/Files/"));
        run.show();
        run.main().close();
    }
    for (const QString &name : kTableFiles)
        QVERIFY2(QFileInfo(folder.file(name)).isFile(), qPrintable(name));
    // The settings file holds the LAN password: its owner's alone, also after other parts have written to it.
    const QString ini = folder.file(QStringLiteral("Tovalen.ini"));
    // Group and other read/write bits. The settings file must carry none of them, while the owner
    // keeps write access.
    const QFileDevice::Permissions kOthers
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QVERIFY(QFile::permissions(ini) & QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(ini) & kOthers, QFileDevice::Permissions());
    {
        // A second writer in its own scope; QSettings flushes on destruction, so the permission
        // check that follows sees the rewritten file.
        QSettings written(ini, QSettings::IniFormat);
        written.setValue(QStringLiteral("LAN/PeerAddresses"), QStringList { "10.0.0.9" });
    }
    QCOMPARE(QFile::permissions(ini) & kOthers, QFileDevice::Permissions());
}

void TestStartup::secondStartReadsBackWhatWasSaved()
{
    TempProgramFolder folder;
    {
        // The first run adds a user and an address, posts them, and is destroyed at the end of the
        // block.
        Run run;
        Table &users = run.main().tables().users;
        users.append();
        users.setField(QStringLiteral("UserName"), QStringLiteral("Bob"));
        users.post();
        Table &addresses = run.main().tables().addresses;
        addresses.append();
        addresses.setField(QStringLiteral("EMailAddr"), QStringLiteral("ann@example.org"));
        addresses.post();
    }
    // A second start in the same folder is no longer a first run and must find both posted
    // records.
    Run run;
    QVERIFY(!run.main().state().firstRun);
    QVERIFY(run.main().tables().users.locate(QStringLiteral("UserName"), QStringLiteral("Bob")));
    QCOMPARE(run.main().tables().addresses.recordCount(), 1);
}

void TestStartup::existingFoldersAreLeftAlone()
{
    TempProgramFolder folder;
    // A Files folder that already holds a file: the start must still make the missing folders,
    // such as EMailAttm, and leave this file in place.
    QVERIFY(QDir().mkpath(folder.file(QStringLiteral("Files"))));
    QFile kept(folder.file(QStringLiteral("Files/kept.txt")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();
    Run run;
    QVERIFY(QFileInfo(folder.file(QStringLiteral("EMailAttm"))).isDir());
    QVERIFY(QFileInfo(folder.file(QStringLiteral("Files/kept.txt"))).isFile());
}

void TestStartup::captionAndIdentity_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("localUser");
    // Without a stored user, the expected texts hold only the trailing part. With one, the stored
    // name comes first, followed by that same part, and it also becomes the local user.
    QTest::newRow("no stored user") << QString() << "Tovalen Intranet - User: 42"
                                    << "Tovalen 1:42"
                                    << "42";
    QTest::newRow("stored user") << "Ann"
                                 << "Tovalen Intranet - User: Ann 42"
                                 << "Tovalen 1:Ann 42"
                                 << "Ann";
}

void TestStartup::captionAndIdentity()
{
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    QFETCH(QString, profile);
    QFETCH(QString, localUser);
    TempProgramFolder folder;
    if (!stored.isEmpty())
        storeOptions({ { "LocalUser", stored } });
    Run run;
    // Before show() the title is just the program name; the user part is added when the window is
    // shown.
    QCOMPARE(run.main().windowTitle(), QStringLiteral("Tovalen"));
    run.show();
    QCOMPARE(run.main().windowTitle(), caption);
    QCOMPARE(run.main().state().profileText, profile);
    QCOMPARE(run.main().state().localUser, localUser);
    // The start opens on the chat/share tab.
    QCOMPARE(run.main().tabs->currentIndex(), int(Shell::ChatShareTab));
}

void TestStartup::messageBoxFont_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::newRow("plain") << false << false;
    QTest::newRow("bold") << true << false;
    QTest::newRow("italic") << false << true;
    QTest::newRow("bold and italic") << true << true;
}

void TestStartup::messageBoxFont()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    TempProgramFolder folder;
    // The colour goes through qint32 and is stored as a negative 64-bit integer; the box must
    // still end up with the same ARGB value.
    storeOptions({ { "Font", "DejaVu Serif" }, { "FontSize", 18 }, { "FontBold", bold },
        { "FontItalic", italic }, { "FontColor", qint64(qint32(0xFF336699)) } });
    Run run;
    const QPlainTextEdit *memo = findControl<QPlainTextEdit>(run.main(), "chatSharePage", "messageView");
    QCOMPARE(memo->font().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(memo->font().pointSize(), 18);
    QCOMPARE(memo->font().bold(), bold);
    QCOMPARE(memo->font().italic(), italic);
    QCOMPARE(memo->palette().color(QPalette::Text), QColor::fromRgba(0xFF336699));
}

void TestStartup::defaultRecipientsFillTheToBox()
{
    TempProgramFolder folder;
    storeOptions({ { "UseEMail", true }, { "ToEMail2", "b" }, { "ToEMail3", "c" } });
    Run run;
    // Only the stored ToEMail2 and ToEMail3 are set, and each is followed by ';', giving "b;c;".
    QCOMPARE(control<QLineEdit>(&run.main().mailTab().page(), "toEdit")->text(), QStringLiteral("b;c;"));
}

void TestStartup::resizeRule()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    QWidget *sharePanel = findControl(run.main(), "chatSharePage", "sharePanel");
    QListView *pictureList = findControl<QListView>(run.main(), "chatSharePage", "pictureList");
    QListView *fileList = findControl<QListView>(run.main(), "chatSharePage", "fileList");
    QListView *statusList = findControl<QListView>(run.main(), "chatSharePage", "statusList");
    // For a panel width P, the file list is P-140 wide and the status list is P-(P-140)-20, so
    // always 120 wide, starting 2 pixels after the file list. For example, P=600 gives 460 and
    // 120.
    auto checkFollowers = [=] {
        const int panel = sharePanel->width();
        QCOMPARE(fileList->width(), panel - 140);
        QCOMPARE(statusList->width(), panel - fileList->width() - 20);
        QCOMPARE(statusList->x(), fileList->x() + fileList->width() + 2);
    };

    // 800, or the window's minimum width if that is larger, since a resize below the minimum would
    // not take.
    const int narrow = std::max(800, run.main().minimumWidth());
    run.main().resize(narrow, 561);
    QTRY_COMPARE(run.main().width(), narrow);
    // 180 narrower than the panel when it starts at 176; a style with wider
    // picture buttons moves it right, and its right edge stays put.
    QCOMPARE(pictureList->width(), sharePanel->width() - 180 - (pictureList->x() - 176));
    QCOMPARE(pictureList->x() + pictureList->width(), sharePanel->width() - 4);
    checkFollowers();
    // Widening to 1200 must keep the picture list's right edge 4 short of the panel, and the
    // follower rules must still hold.
    run.main().resize(1200, 561);
    QTRY_COMPARE(run.main().width(), 1200);
    QCOMPARE(pictureList->x() + pictureList->width(), sharePanel->width() - 4);
    checkFollowers();

    // The window is never 450 wide or less: its controls need more.
    QVERIFY(run.main().minimumWidth() > 450);
}

void TestStartup::thumbnailSaveFollowsTheActiveTab()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    QPushButton *save = findControl<QPushButton>(run.main(), "thumbnailsPage", "thumbnailsSaveButton");
    // The thumbnail Save button starts disabled and is enabled only while the Thumbnails tab is
    // current, checked tab by tab.
    QVERIFY(!save->isEnabled());
    for (int tab = 0; tab < run.main().tabs->count(); ++tab) {
        run.main().tabs->setCurrentIndex(tab);
        QCOMPARE(save->isEnabled(), tab == Shell::ThumbNailsTab);
    }
    // The tab at index 5 is titled EMail.
    QCOMPARE(run.main().tabs->tabText(5), QStringLiteral("EMail"));
}

void TestStartup::helpAndOptionsButtons()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    QTest::mouseClick(
        findControl<QPushButton>(run.main(), "historyPage", "historyHelpButton"), Qt::LeftButton);
    // Help opens non-modal, while Options, opened from the cloud page, is application-modal.
    QVERIFY(run.app->helpWindow->isVisible());
    QCOMPARE(run.app->helpWindow->windowModality(), Qt::NonModal);
    QTest::mouseClick(control<QPushButton>(&run.main().cloudTab().page(), "optionsButton"), Qt::LeftButton);
    QVERIFY(run.app->optionsWindow->isVisible());
    QCOMPARE(run.app->optionsWindow->windowModality(), Qt::ApplicationModal);
    // Neither click may raise a prompt.
    QVERIFY(run.prompter.asked.isEmpty());
}

void TestStartup::clockAndStatusBar()
{
    TempProgramFolder folder;
    Run run;
    // The status label starts as "." and the clock shows the fake clock's time in dateTimeText
    // form.
    QCOMPARE(run.main().statusLabel->text(), QStringLiteral("."));
    QCOMPARE(run.main().clockLabel->text(), dateTimeText(run.clock.now()));
    // Advancing the fake clock by 61 seconds must reach the clock label within 3000 ms of real
    // time.
    run.clock.advance(61'000);
    QTRY_COMPARE_WITH_TIMEOUT(run.main().clockLabel->text(), dateTimeText(run.clock.now()), 3000);
}

void TestStartup::quitClosesTheProgram()
{
    TempProgramFolder folder;
    Run run;
    run.show();
    // The Quit button must emit closed exactly once, hide the window and close the History table.
    QSignalSpy closed(&run.main(), &MainWindow::closed);
    QTest::mouseClick(findControl<QPushButton>(run.main(), "chatSharePage", "quitButton"), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!run.main().isVisible());
    QVERIFY(!run.main().tables().history.isOpen());
}

void TestStartup::corruptTableStopsTheStartAndKeepsTheFile()
{
    TempProgramFolder folder;
    // 100 copies of a text line, so the file cannot be read as a table; it must survive the failed
    // start byte for byte.
    const QByteArray junk = QByteArray("History from another program\n").repeated(100);
    QFile bad(folder.file(QStringLiteral("History.cds")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(junk);
    bad.close();
    FakePrompter prompter;
    FakeClock clock;
    try {
        // Builds the windows without AppRun so that the StorageError reaches the test; the error's
        // message must name the file's full path.
        ProgramWindows windows(prompter, clock);
        QFAIL("the start went on with a broken table");
    } catch (const StorageError &e) {
        QVERIFY2(e.message().contains(folder.file(QStringLiteral("History.cds"))), qPrintable(e.message()));
    }
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), junk);
    // The steps after History did not run.
    QVERIFY(QFileInfo(folder.file(QStringLiteral("Favorites.cds"))).isFile());
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("DrvAudt.cds"))));
    try {
        ProgramWindows windows(prompter, clock);
    } catch (const StorageError &e) {
        // The text shown for a storage failure ends by saying the file was not changed.
        QVERIFY(ProgramWindows::startFailureText(e).endsWith(QStringLiteral("The file was not changed.")));
    }
}

void TestStartup::folderThatCannotBeMadeIsNamedAsAFolder()
{
    TempProgramFolder folder;
    // A file holds the name of the folder for received files.
    QFile blocker(folder.file(QStringLiteral("Files")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakePrompter prompter;
    FakeClock clock;
    try {
        // The folder cannot be made because a file has its name, so the start throws a
        // TovalenError. Its text must speak of a folder, give the path, and leave out the
        // storage-failure sentence.
        ProgramWindows windows(prompter, clock);
        QFAIL("the start went on without its folders");
    } catch (const TovalenError &e) {
        const QString text = ProgramWindows::startFailureText(e);
        QVERIFY2(text.contains(QStringLiteral("folder")), qPrintable(text));
        QVERIFY2(text.contains(folder.file(QStringLiteral("Files"))), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("file was not changed")), qPrintable(text));
    }
}

void TestStartup::lanPasswordIsStoredForItsOwnerOnly()
{
    TempProgramFolder folder;
    const QString ini = folder.file(QStringLiteral("Tovalen.ini"));
    {
        // A settings file that already exists, with another LAN value; storing the password must
        // keep that value.
        QSettings other(ini, QSettings::IniFormat);
        other.setValue(QStringLiteral("LAN/DiscoveryPort"), 45111);
    }
    Run run;
    MainWindow &w = run.main();
    // With no password stored yet, the default counts as the password until storeLanPassword
    // replaces it.
    QVERIFY(w.lanPasswordIsDefault());
    w.storeLanPassword(QStringLiteral("our own 4711"));
    QVERIFY(!w.lanPasswordIsDefault());
    // The password and port are read back from the ini file the way the LAN side reads them.
    const TetheringLan::Settings read = lanSettingsFromIni(folder.path(), folder.path());
    QCOMPARE(read.password, QStringLiteral("our own 4711"));
    QCOMPARE(read.discoveryPort, quint16(45111)); // the rest of the file is kept
    // After the program writes the password, no group or other read/write bit may be set.
    QCOMPARE(QFile::permissions(ini)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
