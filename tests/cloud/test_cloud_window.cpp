// The Cloud tab in the running program against the stand-in: choosing a
// service, connecting (stored tokens, refresh, sign-in through the browser),
// disconnecting, and every operation of the tab for each of the four services.
#include "CloudFixture.h"
#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudTabState.h"
#include "cloud/ui/CloudController.h"
#include "cloud/ui/CloudPage.h"
#include "files/ui/PhotoWindow.h"
#include "oauth/TokenStore.h"
#include "oauth/ui/AuthorizeWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/TempProgramFolder.h"

#include <QFile>
#include <QListView>
#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

using namespace CloudFixture;

namespace {

// Fills the "tag" column for the data-driven slots, one row per service. The tag numbers 1 to 4
// follow the same order as the names array in choose(), so each row both picks the radio button
// and indexes serviceOf and tokenFileName.
void services()
{
    QTest::addColumn<int>("tag");
    QTest::newRow("Box") << 1;
    QTest::newRow("Dropbox") << 2;
    QTest::newRow("GDrive") << 3;
    QTest::newRow("OneDrive") << 4;
}

// A program folder whose Tovalen.ini points at a seeded stand-in, and a run of the program in it.
struct CloudRun
{
    // Temporary program folder; the ini file and each service's token file live here.
    TempProgramFolder folder;
    StandIn server;
    // Set from registerDropboxPort before writeIni, so the ini file can carry it.
    quint16 dropboxPort = 0;
    std::unique_ptr<AppRun> run;
    Browser browser;
    // When false, addresses handed to the URL opener are dropped, so an interactive sign-in is
    // never completed and the authorize window stays open.
    bool browserFollows = true;

    // The order matters: the server is started and seeded before writeIni so the ini file names a
    // live, populated server. The ini file is written before AppRun so the program finds it when
    // it starts. The opener is installed last because it is reached through main(). With withIni
    // false no ini file is written, which missingKey relies on.
    explicit CloudRun(bool withIni = true)
    {
        server.start();
        server.seed();
        dropboxPort = registerDropboxPort(server);
        if (withIni)
            writeIni(server, folder.path(), dropboxPort);
        run = std::make_unique<AppRun>(7);
        // Replaces the real browser launch; each address the tab opens counts in browser.opened
        // unless browserFollows is off.
        main().cloudTab().setUrlOpener([this](const QUrl &address) {
            if (browserFollows)
                browser.open(address);
        });
    }
    MainWindow &main() { return run->main(); }
    CloudPage *page() { return &main().cloudTab().page(); }
    CloudBrowser &browserLogic() { return main().cloudTab().browser(); }
    CloudTabState &tab() { return main().cloudTab().state(); }
    FakePrompter &prompter() { return run->prompter; }
    // tag must be 1 to 4; it indexes names with tag - 1, so 1 picks "boxButton" and 4
    // "oneDriveButton". Checking the button is enough for tab().service to follow.
    void choose(int tag)
    {
        const char *names[] = { "boxButton", "dropboxButton", "googleDriveButton", "oneDriveButton" };
        control<QRadioButton>(page(), names[tag - 1])->setChecked(true);
    }

    // Clicks and waits until the tab is no longer busy and queued work (messages, log rows) is done.
    bool click(QPushButton *button)
    {
        // The spy exists before the click, so an idle signal sent while click() is still running
        // is counted and the wait is skipped. Otherwise it waits up to 15 seconds. Returns false
        // on a timeout or if the tab still reports busy afterwards.
        QSignalSpy idle(&browserLogic(), &CloudBrowser::idle);
        button->click();
        const bool ok = idle.count() > 0 || idle.wait(15000);
        // Flushes queued events so messages and log rows produced after idle are in place before
        // the caller checks them.
        QCoreApplication::sendPostedEvents();
        return ok && !tab().busy;
    }
    void storeGrant(int tag)
    {
        // Writes the server's current grant into that service's token file, so the next Connect
        // uses stored tokens instead of the browser. The three empty braces leave the remaining
        // token fields empty.
        const StandIn::Grant g = server.grant(serviceOf(tag));
        TokenStore(folder.file(CloudServices::tokenFileName(tag))).save({ g.access, g.refresh, {}, {}, {} });
    }
    QModelIndex nodeNamed(const QString &name)
    {
        // Searches the whole tree from the first top-level row, matching the exact display text,
        // and stops at the first hit. value(0) yields an invalid index when nothing matches, so
        // callers can test isValid().
        const QModelIndexList found
            = main().cloudTab().browser().tree.match(main().cloudTab().browser().tree.index(0, 0),
                Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    void select(const QString &name)
    {
        // Selecting through the view drives the same path a user click does. The wait of up to 10
        // seconds covers details that arrive asynchronously.
        control<QTreeView>(page(), "folderTree")->setCurrentIndex(nodeNamed(name));
        // Box asks for a file's details before showing them.
        QVERIFY(QTest::qWaitFor([&] { return tab().fileName == name; }, 10000));
    }
    bool connectedButtons()
    {
        // Connected means the service choice and Connect are off and every action button is on;
        // idleButtons checks the exact opposite of each flag.
        return !tab().serviceChoiceEnabled && !tab().connectEnabled && tab().disconnectEnabled
            && tab().addFolderEnabled && tab().downloadEnabled && tab().uploadEnabled && tab().deleteEnabled;
    }
    bool idleButtons()
    {
        return tab().serviceChoiceEnabled && tab().connectEnabled && !tab().disconnectEnabled
            && !tab().addFolderEnabled && !tab().downloadEnabled && !tab().uploadEnabled
            && !tab().deleteEnabled;
    }
};

// Reads the whole file so its bytes can be compared with the expected content.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestCloudWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Checks the defaults: service 2 with its radio button checked, the amazonDriveButton hidden
    // and disabled, the progress bar hidden. The last of several choices sets the service.
    void startStateAndChoice()
    {
        CloudRun r;
        QCOMPARE(r.tab().service, 2);
        QVERIFY(control<QRadioButton>(r.page(), "dropboxButton")->isChecked());
        QVERIFY(control<QRadioButton>(r.page(), "amazonDriveButton")->isHidden()
            && !control<QRadioButton>(r.page(), "amazonDriveButton")->isEnabled());
        QVERIFY(control<QPushButton>(r.page(), "connectButton")->isEnabled()
            && control<QPushButton>(r.page(), "disconnectButton")->isEnabled()
            && control<QPushButton>(r.page(), "uploadButton")->isEnabled()
            && control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
        QVERIFY(control<QProgressBar>(r.page(), "progressBar")->isHidden());
        r.choose(3);
        r.choose(1);
        QCOMPARE(r.tab().service, 1);
        // Before any Connect, Upload has no node to go to: it says so before asking for files, and nothing is
        // logged.
        control<QPushButton>(r.page(), "uploadButton")->click();
        QCOMPARE(r.prompter().texts("notice"), QStringList { kUploadNeedsConnect });
        QCOMPARE(r.main().cloudTab().log().sentList.count(), 0);
        QVERIFY(r.prompter().unexpected.isEmpty());
    }

    void missingKey()
    {
        // Without an ini file no application ID is configured, so Connect stops with a notice. The
        // service choice stays locked until DisConnect gives it back.
        CloudRun r(false);
        control<QPushButton>(r.page(), "connectButton")->click();
        QCOMPARE(r.prompter().texts("notice"),
            QStringList {
                QStringLiteral("Please provide a valid application ID for the Storage component") });
        QVERIFY(!control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
        control<QPushButton>(r.page(), "disconnectButton")->click();
        QVERIFY(control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
    }

    void signInAndReconnect_data() { services(); }
    // Runs once per services() row.
    void signInAndReconnect()
    {
        QFETCH(int, tag);
        CloudRun r;
        r.choose(tag);
        const QString tokenFile = r.folder.file(CloudServices::tokenFileName(tag));
        // The spy is created before the click so an early signInEnded is not missed.
        QSignalSpy ended(&r.browserLogic(), &CloudBrowser::signInEnded);
        control<QPushButton>(r.page(), "connectButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 15000);
        QTRY_VERIFY(!r.main().cloudTab().authorizeWindow()->isVisible());
        // Exactly one browser visit shows the sign-in went through the URL opener.
        QCOMPARE(r.browser.opened, 1);
        QVERIFY(r.browserLogic().signedIn());
        QVERIFY(r.connectedButtons());
        QVERIFY(r.nodeNamed(QStringLiteral("Photos")).isValid());
        // After an interactive sign-in no node is selected.
        QVERIFY(r.browserLogic().selectedId().isEmpty());
        // The interactive sign-in saved an access token to this service's file.
        QVERIFY(!TokenStore(tokenFile).load().accessToken.isEmpty());
        // Tokens of one service never touch another's file.
        for (int other = 1; other <= 4; ++other) {
            if (other != tag)
                QVERIFY(!QFile::exists(r.folder.file(CloudServices::tokenFileName(other))));
        }

        // DisConnect takes effect at once: the buttons, the tree and the file name are checked
        // with no wait.
        control<QPushButton>(r.page(), "disconnectButton")->click();
        QVERIFY(r.idleButtons());
        QCOMPARE(r.browserLogic().tree.rowCount(), 0);
        QVERIFY(r.tab().fileName.isEmpty());

        // Stored tokens, even refused ones that can be refreshed, connect without the browser.
        r.server.expireAccessTokens(serviceOf(tag));
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        QCOMPARE(r.browser.opened, 1);
        QVERIFY(r.connectedButtons());
        // Unlike an interactive sign-in, a token connect selects the first top-level node and
        // shows its name.
        const QString first = r.browserLogic().tree.idAt(r.browserLogic().tree.index(0, 0));
        QCOMPARE(r.browserLogic().selectedId(), first);
        QCOMPARE(
            control<QTreeView>(r.page(), "folderTree")->currentIndex(), r.browserLogic().tree.index(0, 0));
        QCOMPARE(r.tab().fileName, r.browserLogic().tree.index(0, 0).data().toString());
        // Connected through tokens: the top two levels wear the message colour.
        QCOMPARE(r.browserLogic().tree.index(0, 0).data(Qt::ForegroundRole).value<QColor>().rgba(),
            QRgb(r.main().state().fontColor));

        // "Clear Tokens" at DisConnect: the next Connect signs in again; closing the window gives up.
        control<QCheckBox>(r.page(), "clearTokensCheck")->setChecked(true);
        control<QPushButton>(r.page(), "disconnectButton")->click();
        QVERIFY(TokenStore(tokenFile).load().isEmpty());
        control<QCheckBox>(r.page(), "clearTokensCheck")->setChecked(false);
        // The browser is kept from following the address, so the authorize window stays visible
        // and can be cancelled.
        r.browserFollows = false;
        control<QPushButton>(r.page(), "connectButton")->click();
        QTRY_VERIFY(r.main().cloudTab().authorizeWindow()->isVisible());
        QVERIFY(!control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
        // The field for a pasted address is shown only for tag 4.
        QCOMPARE(r.main().cloudTab().authorizeWindow()->pastedAddressEdit->isVisibleTo(
                     r.main().cloudTab().authorizeWindow()),
            tag == 4);
        // Cancelling the authorize window returns the tab to idle without signing in or raising an
        // error.
        r.main().cloudTab().authorizeWindow()->cancelButton->click();
        QVERIFY(r.idleButtons());
        QVERIFY(!r.browserLogic().signedIn());
        QVERIFY(r.prompter().unexpected.isEmpty());
        QVERIFY(r.prompter().texts("error").isEmpty());
    }

    void tabOperations_data() { services(); }
    void tabOperations()
    {
        QFETCH(int, tag);
        CloudRun r;
        r.choose(tag);
        // Stored tokens let Connect finish without the browser.
        r.storeGrant(tag);
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        QVERIFY(r.connectedButtons());
        CloudLog &log = r.main().cloudTab().log();
        const StandIn::Service svc = serviceOf(tag);

        // Details and previews.
        r.select(QStringLiteral("holiday.JPG"));
        QTRY_VERIFY(r.tab().previewVisible && !r.tab().cloudPreview.isNull());
        // Nothing was shared to get there (Box makes public links with PUT).
        QVERIFY(std::none_of(r.server.seen.cbegin(), r.server.seen.cend(),
            [](const StandIn::Seen &seen) { return seen.method == "PUT"; }));
        QCOMPARE(r.tab().fileName, QStringLiteral("holiday.JPG"));
        // The size is the byte count of the sample picture, written as a decimal string.
        QCOMPARE(r.tab().size, QString::number(StandIn::samplePicture().size()));
        QVERIFY(!r.tab().created.isEmpty()); // Dropbox shows the modification time instead
        QVERIFY(control<QPushButton>(r.page(), "downloadButton")->isEnabled());
        // The preview window takes the file name as its title and holds a decoded picture.
        r.browserLogic().openCloudPreview();
        QCOMPARE(r.run->app->photoWindow->windowTitle(), QStringLiteral("holiday.JPG"));
        QVERIFY(!r.run->app->photoWindow->picture().isNull());
        // A .gif file shows no preview, and a folder turns Download off.
        r.select(QStringLiteral("holiday.gif"));
        QTRY_VERIFY(!r.tab().previewVisible);
        r.select(QStringLiteral("Photos"));
        QTRY_VERIFY(!control<QPushButton>(r.page(), "downloadButton")->isEnabled());

        // Add Folder inside the selected folder.
        r.prompter().inputs << QStringLiteral("Trip");
        QVERIFY(r.click(control<QPushButton>(r.page(), "addFolderButton")));
        const StandIn::Node *trip = r.server.findByName(svc, QStringLiteral("Trip"));
        QVERIFY(trip);
        QCOMPARE(trip->parentId, r.server.findByName(svc, QStringLiteral("Photos"))->id);
        QCOMPARE(log.sentList.count(), 0);

        // Upload two files into it: both logged, the label names the last.
        const QString one = r.folder.file(QStringLiteral("one.txt"));
        const QString two = r.folder.file(QStringLiteral("two.txt"));
        for (const QString &p : { one, two }) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(p.toUtf8());
        }
        r.select(QStringLiteral("Trip"));
        // Both paths are answered in one open dialog. Each upload adds a child under Trip and a
        // Sent row; row 1 is the later file.
        r.prompter().openAnswers << QStringList { one, two };
        QVERIFY(r.click(control<QPushButton>(r.page(), "uploadButton")));
        QCOMPARE(r.server.children(svc, trip->id).size(), 2);
        QCOMPARE(log.sentList.count(), 2);
        QVERIFY(log.sentList.text(1).startsWith(QStringLiteral("two.txt - Uploaded two.txt on ")));
        // After success the bar is hidden, but the progress text still names the last file.
        QCOMPARE(r.tab().progressText, QStringLiteral("Uploading File - two.txt"));
        QVERIFY(control<QProgressBar>(r.page(), "progressBar")->isHidden());

        // Download: cancelling does nothing; then to a chosen path, with the message and a Received row.
        r.select(QStringLiteral("holiday.JPG"));
        // Its preview is over before the next requests, so a fault set below meets only those.
        QTRY_VERIFY(r.tab().previewVisible);
        // An empty save answer acts as a cancelled dialog: nothing is downloaded and no notice is
        // shown.
        r.prompter().saveAnswers << QString();
        control<QPushButton>(r.page(), "downloadButton")->click();
        QVERIFY(r.prompter().texts("notice").isEmpty());
        const QString target = r.folder.file(QStringLiteral("Files/copy.jpg"));
        r.prompter().saveAnswers << target;
        QVERIFY(r.click(control<QPushButton>(r.page(), "downloadButton")));
        QCOMPARE(contentOf(target), StandIn::samplePicture());
        QCOMPARE(r.prompter().texts("notice"), QStringList { QStringLiteral("File holiday.JPG downloaded") });
        QCOMPARE(log.receivedList.count(), 1);
        // The Received row is named after the local target file, copy.jpg, not the cloud name.
        QVERIFY(log.receivedList.text(0).startsWith(QStringLiteral("copy.jpg - copy.jpg Downloaded on ")));

        // Delete: No leaves everything; Yes removes it and logs it as sent.
        r.select(QStringLiteral("notes.txt"));
        // Answering No to the confirmation leaves the file on the server; the question text is
        // still recorded.
        r.prompter().yesNo << false;
        control<QPushButton>(r.page(), "deleteButton")->click();
        QVERIFY(r.server.findByName(svc, QStringLiteral("notes.txt")));
        QCOMPARE(r.prompter().texts("question"),
            QStringList { QStringLiteral("Are you sure to delete item:notes.txt") });
        r.prompter().yesNo << true;
        QVERIFY(r.click(control<QPushButton>(r.page(), "deleteButton")));
        QVERIFY(!r.server.findByName(svc, QStringLiteral("notes.txt")));
        QVERIFY(!r.nodeNamed(QStringLiteral("notes.txt")).isValid());
        // Three Sent rows: two uploads and this delete. The row carries the item's path,
        // /Documents/notes.txt.
        QCOMPARE(log.sentList.count(), 3);
        QVERIFY(log.sentList.text(2).startsWith(QStringLiteral("notes.txt - notes.txt Deleted ")));
        QVERIFY(log.sentList.text(2).contains(QStringLiteral(" - /Documents/notes.txt - ")));

        // The Delete key on a log list removes its ticked rows after asking.
        auto *receivedView = control<QListView>(r.page(), "receivedList");
        // A row is removed only when ticked. It is ticked through the model's check state, made
        // current, and the confirmation is answered Yes before Delete is pressed.
        log.receivedList.setData(log.receivedList.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        receivedView->setCurrentIndex(receivedView->model()->index(0, 0));
        r.prompter().yesNo << true;
        QTest::keyClick(receivedView, Qt::Key_Delete);
        QCOMPARE(log.receivedList.count(), 0);

        // A failed upload is shown and not logged; its progress bar stays.
        r.server.faults[svc].serverErrors = 1;
        r.select(QStringLiteral("Trip"));
        r.prompter().openAnswers << QStringList { one };
        QVERIFY(r.click(control<QPushButton>(r.page(), "uploadButton")));
        QTRY_COMPARE(r.prompter().texts("error").size(), 1);
        QVERIFY(r.prompter().texts("error").at(0).contains(QStringLiteral("500")));
        QCOMPARE(log.sentList.count(), 3);
        QVERIFY(control<QProgressBar>(r.page(), "progressBar")->isVisibleTo(r.page()));
        QVERIFY(r.prompter().unexpected.isEmpty());
    }

    // A download that did not arrive whole is shown as failed: no notice, no file, no Received row.
    void brokenDownloadIsNotLogged_data()
    {
        // The column holds the Faults::Body value as an int; the test casts it back.
        QTest::addColumn<int>("body");
        QTest::newRow("chunked, cut") << int(StandIn::Faults::Body::CutChunked);
        QTest::newRow("ended by closing half-way") << int(StandIn::Faults::Body::CutWithoutLength);
    }
    void brokenDownloadIsNotLogged()
    {
        QFETCH(int, body);
        CloudRun r;
        r.choose(2);
        r.storeGrant(2);
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        r.select(QStringLiteral("holiday.JPG"));
        // Waiting for the preview first means the single body fault (bodyFaults = 1) meets the
        // download request, not the preview.
        QTRY_VERIFY(r.tab().previewVisible);
        StandIn::Faults &f = r.server.faults[StandIn::Dropbox];
        f.body = StandIn::Faults::Body(body);
        f.bodyFaults = 1;
        const QString target = r.folder.file(QStringLiteral("Files/copy.jpg"));
        r.prompter().saveAnswers << target;
        QVERIFY(r.click(control<QPushButton>(r.page(), "downloadButton")));
        QTRY_COMPARE(r.prompter().texts("error").size(), 1);
        QVERIFY2(r.prompter().texts("error").at(0).contains(QStringLiteral("broke off")),
            qPrintable(r.prompter().texts("error").at(0)));
        QVERIFY(r.prompter().texts("notice").isEmpty());
        // A broken download leaves no file at the chosen path, and Download stays enabled for
        // another try.
        QVERIFY(!QFile::exists(target));
        QCOMPARE(r.main().cloudTab().log().receivedList.count(), 0);
        QVERIFY(control<QPushButton>(r.page(), "downloadButton")->isEnabled());
    }

    // Cancel and DisConnect end a Connect whose answers do not come; the tab is usable straight after.
    void cancelAndDisconnectWhileBusy()
    {
        CloudRun r;
        r.choose(1);
        r.storeGrant(1);
        auto *cancel = control<QPushButton>(r.page(), "cancelButton");
        auto *disconnect = control<QPushButton>(r.page(), "disconnectButton");
        QVERIFY(!cancel->isEnabled());
        // A delay of 600000 ms keeps Box's answers from arriving while the test runs, so Connect
        // stays busy until stopped.
        r.server.faults[StandIn::Box].delayMs = 600000;
        // Tries Cancel first, then DisConnect. Each must end the busy state at once and free the
        // service choice and Connect.
        for (QPushButton *stop : { cancel, disconnect }) {
            control<QPushButton>(r.page(), "connectButton")->click();
            QVERIFY(r.tab().busy);
            QVERIFY(cancel->isEnabled() && disconnect->isEnabled());
            QVERIFY(!control<QPushButton>(r.page(), "connectButton")->isEnabled());
            stop->click();
            QVERIFY(!r.tab().busy && !cancel->isEnabled());
            QVERIFY(control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
            QVERIFY(control<QPushButton>(r.page(), "connectButton")->isEnabled());
            QCOMPARE(r.browserLogic().tree.rowCount(), 0);
        }
        // DisConnect was the last stop, so the tab is fully idle.
        QVERIFY(r.idleButtons()); // DisConnect disconnected
        r.server.faults[StandIn::Box].delayMs = 0;
        // With the delay removed, a new Connect succeeds. The abandoned requests report no errors.
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        QVERIFY(r.connectedButtons());
        QVERIFY(r.nodeNamed(QStringLiteral("Photos")).isValid());
        QVERIFY(r.prompter().texts("error").isEmpty());
        QVERIFY(r.prompter().unexpected.isEmpty());
    }

    // Each failed Connect gives back the service choice and DisConnect; a good one then connects.
    void failedConnectsGiveTheButtonsBack()
    {
        CloudRun r;
        r.choose(3);
        r.storeGrant(3);
        // Two forced errors make exactly the first two Connects fail. Each failure adds one error
        // message, and the third attempt connects.
        r.server.faults[StandIn::Google].serverErrors = 2;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
            QTRY_COMPARE(r.prompter().texts("error").size(), attempt);
            QVERIFY(control<QGroupBox>(r.page(), "serviceBox")->isEnabled());
            QVERIFY(control<QPushButton>(r.page(), "connectButton")->isEnabled());
            QVERIFY(control<QPushButton>(r.page(), "disconnectButton")->isEnabled());
        }
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        QVERIFY(r.connectedButtons());
        QCOMPARE(r.prompter().texts("error").size(), 2);
    }

    // A name that would read backwards or hide characters is cleaned in the tree, the offered file
    // name and the log row.
    void namesAreCleaned()
    {
        CloudRun r;
        r.choose(2);
        // The file is added to Dropbox's root before Connect, so it appears in the first listing.
        r.server.addFile(StandIn::Dropbox, r.server.rootId(StandIn::Dropbox),
            QStringLiteral(u"report\u202Efdp\u200B.exe"), QByteArrayLiteral("MZ"));
        r.storeGrant(2);
        QVERIFY(r.click(control<QPushButton>(r.page(), "connectButton")));
        // The expected clean name is the original with its two control characters removed.
        const QString clean = QStringLiteral("reportfdp.exe");
        QVERIFY(r.nodeNamed(clean).isValid());
        r.select(clean);
        // The download is cancelled, but the prompter still recorded the suggested path, which
        // must end in the clean name.
        r.prompter().saveAnswers << QString();
        control<QPushButton>(r.page(), "downloadButton")->click();
        QVERIFY(r.prompter().lastSuggested.endsWith(QLatin1Char('/') + clean));
        r.prompter().yesNo << true;
        QVERIFY(r.click(control<QPushButton>(r.page(), "deleteButton")));
        QCOMPARE(r.prompter().texts("question"),
            QStringList { QStringLiteral("Are you sure to delete item:") + clean });
        CloudLog &log = r.main().cloudTab().log();
        QCOMPARE(log.sentList.count(), 1);
        const QString row = log.sentList.text(0);
        QVERIFY2(row.startsWith(clean + QStringLiteral(" - ") + clean + QStringLiteral(" Deleted ")),
            qPrintable(row));
        // The file sits in the root, so its logged path is "/" followed by the clean name.
        QVERIFY2(row.contains(QStringLiteral(" - /") + clean + QStringLiteral(" - ")), qPrintable(row));
    }
};

QTEST_MAIN(TestCloudWindow)
#include "test_cloud_window.moc"
