#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "common/DateTimeText.h"
#include "files/FilesCore.h"
#include "options/ui/OptionsWindow.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/Waiting.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

// The Chat / Share tab driven as a user would, over a scripted LAN layer.
class TestLanWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstShowJoinsTheLanAndListsPeers();
    void sendMessageButton();
    void choosingAPeerLinksToIt();
    void receivedMessagesAndTheDeleteKey();
    void sendAndReceiveFiles();
    void settingsReachTheLayer();
    void aFullListOfKnownComputersLeadsToOptions();
    void aSentMessageShowsOnceThePeerHasIt();
    void transfersShowHowFarTheyAre();
    void anArrivingFileHasARowUntilItEnds();
    void aFirstStartSaysWhatEachBoxIsFor();
    void openReceivedFilesFolder();
    void aSoundThatCannotPlayIsSaidOnTheStatusBar();

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<ProgramWindows> m_app;
    FakeLan *m_lan = nullptr;

    MainWindow &main() { return *m_app->mainWindow; }
    // The tab's controls, found as a user finds them: by name.
    template <typename T> T *control(const char *name)
    {
        return findControl<T>(main(), "chatSharePage", name);
    }
    QPushButton *button(const char *name) { return control<QPushButton>(name); }
    QComboBox *peerList() { return control<QComboBox>("peerList"); }
    QPlainTextEdit *edit(const char *name) { return control<QPlainTextEdit>(name); }
    QListView *list(const char *name) { return control<QListView>(name); }
    // A file of the given bytes, ticked and chosen on the share panel's list; its row.
    int listFileToSend(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder->file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        m_prompter->openAnswers.enqueue({ path });
        QTest::mouseClick(button("openFilesButton"), Qt::LeftButton);
        QAbstractItemModel *files = list("fileList")->model();
        const int row = files->rowCount() - 1;
        files->setData(files->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        list("fileList")->setCurrentIndex(files->index(row, 0));
        return row;
    }
    QString statusOfRow(int row) { return list("statusList")->model()->index(row, 0).data().toString(); }
    void peersAppear(const QStringList &texts)
    {
        m_lan->profiles.clear();
        for (const QString &t : texts)
            m_lan->profiles.append(FakeLan::profile(t));
        Q_EMIT m_lan->endProfilesDiscovery();
    }
};

void TestLanWindow::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_prompter = std::make_unique<FakePrompter>();
    m_clock = std::make_unique<FakeClock>();
    m_app = std::make_unique<ProgramWindows>(
        *m_prompter, *m_clock, [] { return 42; },
        [this](const AppState &) {
            auto lan = std::make_unique<FakeLan>();
            m_lan = lan.get();
            return lan;
        });
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
}

void TestLanWindow::cleanup()
{
    m_app.reset();
    m_folder.reset();
}

void TestLanWindow::firstShowJoinsTheLanAndListsPeers()
{
    QVERIFY(m_lan->enabled);
    QCOMPARE(m_lan->profileText, QStringLiteral("Tovalen 1:42"));
    QCOMPARE(m_lan->discoveries, 1);
    QVERIFY(!button("sendMessageButton")->isEnabled());

    peersAppear({ "Tovalen 1:Bob 7", "Other app" });
    QCOMPARE(peerList()->count(), 1);
    // The Options window's users list shows the same peers.
    QCOMPARE(m_app->optionsWindow->peerList->model()->rowCount(), 1);
    QCOMPARE(m_app->optionsWindow->peerList->model()->index(0, 0).data().toString(),
        QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(peerList()->currentText(), QStringLiteral("Tovalen 1:Bob 7"));
    for (QPushButton *b :
        { button("sendMessageButton"), button("sendPictureButton"), button("sendFilesButton") })
        QVERIFY(b->isEnabled());

    QTest::mouseClick(button("refreshPeersButton"), Qt::LeftButton);
    QCOMPARE(peerList()->count(), 0);
    QCOMPARE(m_lan->discoveries, 2);
}

void TestLanWindow::sendMessageButton()
{
    peersAppear({ "Tovalen 1:Bob 7" });
    edit("composeEdit")->setPlainText(QStringLiteral("hi\nthere"));
    QTest::mouseClick(button("sendMessageButton"), Qt::LeftButton);
    QCOMPARE(m_lan->sent.size(), 1);
    QCOMPARE(m_lan->sent[0].description, QStringLiteral("Text42"));
    QCOMPARE(m_lan->sent[0].content, QByteArray("hi\r\nthere\r\n"));
    QCOMPARE(edit("composeEdit")->toPlainText(), QStringLiteral("hi\nthere")); // the compose box is kept
}

void TestLanWindow::choosingAPeerLinksToIt()
{
    peersAppear({ "Tovalen 1:Bob 7", "Tovalen 1:Cy 9" });
    QComboBox *peers = peerList();
    peers->setFocus();
    QTest::keyClick(peers, Qt::Key_Down); // the user's own choice
    QCOMPARE(peers->currentIndex(), 1);
    QCOMPARE(main().state().remoteUser, QStringLiteral("Cy 9"));
    QCOMPARE(m_lan->connects.last(), QStringLiteral("Tovalen 1:Cy 9"));
}

void TestLanWindow::receivedMessagesAndTheDeleteKey()
{
    m_lan->deliver(QStringLiteral("TextBob"), "hello\r\nworld\r\n", QStringLiteral("Tovalen 1:Bob 7"));
    QPlainTextEdit *memo = edit("messageView");
    QCOMPARE(memo->toPlainText(), QStringLiteral("\nBob:\nhello\nworld"));

    QTextCursor cursor = memo->document()->find(QStringLiteral("world"));
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(memo->toPlainText(), QStringLiteral("world"));
    QVERIFY(m_prompter->asked.isEmpty());
}

void TestLanWindow::sendAndReceiveFiles()
{
    peersAppear({ "Tovalen 1:Bob 7" });
    const QString path = m_folder->file(QStringLiteral("notes.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("notes");
    f.close();
    m_prompter->openAnswers.enqueue({ path });
    QTest::mouseClick(button("openFilesButton"), Qt::LeftButton);

    QAbstractItemModel *files = list("fileList")->model();
    QCOMPARE(files->rowCount(), 1);
    files->setData(files->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    list("fileList")->setCurrentIndex(files->index(0, 0));
    QTest::mouseClick(button("sendFilesButton"), Qt::LeftButton);
    QCOMPARE(m_lan->sent.size(), 1);
    QCOMPARE(m_lan->sent[0].description, QStringLiteral("Filenotes.txt - 42"));
    m_lan->finishAll();
    QAbstractItemModel *status = list("statusList")->model();
    QVERIFY(status->index(0, 0).data().toString().startsWith(QStringLiteral("Sent: ")));

    m_lan->deliver(QStringLiteral("Filereply.txt - Bob"), "reply", QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(files->rowCount(), 2);
    QCOMPARE(files->index(1, 0).data().toString(), main().state().sendFilePath + QStringLiteral("reply.txt"));
    QVERIFY(status->index(1, 0).data().toString().startsWith(QStringLiteral("Received on ")));
    QAbstractItemModel *history = findControl<QListView>(main(), "historyPage", "historyList")->model();
    QCOMPARE(history->rowCount(), 2);
    QVERIFY(history->index(1, 0).data().toString().startsWith(QStringLiteral("reply.txt - ")));
    QVERIFY2(m_prompter->unexpected.isEmpty(), qPrintable(m_prompter->unexpected.join(QLatin1Char('\n'))));
}

void TestLanWindow::settingsReachTheLayer()
{
    // A new password is used for the links made after it is stored.
    main().storeLanPassword(QStringLiteral("4711"));
    QCOMPARE(m_lan->passwords, QStringList { "4711" });

    // Received content is staged in the received-files folder the user has now, not the one at start.
    QCOMPARE(m_lan->incomingFolders, QStringList { main().state().sendFilePath });
    const QString moved = m_folder->file(QStringLiteral("Elsewhere")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(moved));
    main().state().sendFilePath = moved;
    m_lan->deliver(QStringLiteral("Filea.txt - Bob"), "x", QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(m_lan->incomingFolders.last(), moved);
    QCOMPARE(m_lan->answers, QStringList { QString() });
    QVERIFY(QFileInfo::exists(moved + QStringLiteral("a.txt")));
}

// A newcomer refused for want of room names the place where room is made, and that place lists what the
// layer knows.
void TestLanWindow::aFullListOfKnownComputersLeadsToOptions()
{
    m_lan->known = { { QStringLiteral("m1"), QStringLiteral("desk-1"), QStringLiteral("Ann"),
        QByteArray(32, 'a'), QDateTime::currentDateTimeUtc() } };
    Q_EMIT m_lan->knownManagersFull();
    QVERIFY2(main().statusText().contains(QStringLiteral("Options, Computers tab")),
        qPrintable(main().statusText()));

    m_app->optionsWindow->show();
    QAbstractItemModel *rows
        = findControl<QTreeView>(*m_app->optionsWindow, "computersTab", "knownComputerList")->model();
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Ann"));
    QVERIFY(rows->index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("6161616161616161")));
    m_prompter->yesNo.enqueue(true);
    QTest::mouseClick(m_app->optionsWindow->forgetAllComputersButton, Qt::LeftButton);
    QVERIFY(m_lan->known.isEmpty());
    QCOMPARE(rows->rowCount(), 0);
    m_app->optionsWindow->hide();
}

// The sender sees what went, under a line that says it was theirs, once the peer has it; nothing before.
void TestLanWindow::aSentMessageShowsOnceThePeerHasIt()
{
    peersAppear({ "Tovalen 1:Bob 7" });
    QPlainTextEdit *compose = edit("composeEdit");
    QPlainTextEdit *memo = edit("messageView");
    compose->setPlainText(QStringLiteral("lunch at one?\nor two"));
    QTest::mouseClick(button("sendMessageButton"), Qt::LeftButton);
    QVERIFY(!memo->toPlainText().contains(QStringLiteral("lunch")));
    m_lan->finish(m_lan->sent.last().id);
    const QString header = QStringLiteral("Me to Bob 7 at %1:").arg(dateTimeText(m_clock->now()));
    QVERIFY2(memo->toPlainText().endsWith(header + QStringLiteral("\nlunch at one?\nor two")),
        qPrintable(memo->toPlainText()));
    QVERIFY(compose->toPlainText().isEmpty());
    QCOMPARE(main().statusText(), QStringLiteral("Sent to Bob 7"));

    // Refused: the text stays to be sent again, the box shows nothing of it and the status no success.
    const QString before = memo->toPlainText();
    main().setStatusText(QStringLiteral("."));
    compose->setPlainText(QStringLiteral("second"));
    QTest::mouseClick(button("sendMessageButton"), Qt::LeftButton);
    m_lan->finish(m_lan->sent.last().id, false, QStringLiteral("The peer did not take the content."));
    QCOMPARE(memo->toPlainText(), before);
    QCOMPARE(compose->toPlainText(), QStringLiteral("second"));
    QCOMPARE(main().statusText(), QStringLiteral("."));
    QCOMPARE(m_prompter->nonModalErrors, 1);

    // What was typed while the message travelled is not thrown away when it arrives.
    QTest::mouseClick(button("sendMessageButton"), Qt::LeftButton);
    compose->setPlainText(QStringLiteral("second, and more"));
    m_lan->finish(m_lan->sent.last().id);
    QVERIFY(memo->toPlainText().endsWith(QStringLiteral(":\nsecond")));
    QCOMPARE(compose->toPlainText(), QStringLiteral("second, and more"));
}

void TestLanWindow::transfersShowHowFarTheyAre()
{
    peersAppear({ "Tovalen 1:Bob 7" });
    const int row = listFileToSend(QStringLiteral("big.iso"), "iso");
    QTest::mouseClick(button("sendFilesButton"), Qt::LeftButton);
    const quint64 id = m_lan->sent.last().id;
    Q_EMIT m_lan->sendProgress(id, 150 * 1000 * 1000, 600 * 1000 * 1000);
    QCOMPARE(statusOfRow(row), QStringLiteral("Sending 25%"));
    QVERIFY2(main().statusText().contains(QStringLiteral("(25%)")), qPrintable(main().statusText()));
    // Another send's figures never land on this row.
    Q_EMIT m_lan->sendProgress(id + 7, 590, 600);
    QCOMPARE(statusOfRow(row), QStringLiteral("Sending 25%"));
    m_lan->finish(
        id, false, QStringLiteral("the peer went away before the end of the file, so it was not kept"));
    const QString failed = statusOfRow(row);
    QVERIFY(failed.startsWith(QStringLiteral("Failed: the peer went away")));

    // The status column is narrow: the whole text is one tooltip away.
    QListView *statuses = list("statusList");
    const QRect at = statuses->visualRect(statuses->model()->index(row, 0));
    QHelpEvent help(QEvent::ToolTip, at.center(), statuses->viewport()->mapToGlobal(at.center()));
    QApplication::sendEvent(statuses->viewport(), &help);
    QTRY_COMPARE_WITH_TIMEOUT(
        QToolTip::text(), Qt::convertFromPlainText(failed, Qt::WhiteSpaceNormal), 10000);
    QToolTip::hideText();

    // The receiving side: the status bar follows the arrival, and says when it is kept.
    Q_EMIT m_lan->receiveProgress(FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")),
        QStringLiteral("Filemovie.mkv - Bob"), 200 * 1000 * 1000, 600 * 1000 * 1000);
    QVERIFY2(main().statusText().startsWith(QStringLiteral("Receiving \"movie.mkv\" from Bob: ")),
        qPrintable(main().statusText()));
    QVERIFY(main().statusText().endsWith(QStringLiteral("(33%)")));
    m_lan->deliver(QStringLiteral("Filemovie.mkv - Bob"), "movie", QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(main().statusText(), QStringLiteral("Received \"movie.mkv\" from Bob"));
    // Text is there before a figure could be read: it never takes the status bar.
    Q_EMIT m_lan->receiveProgress(
        FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")), QStringLiteral("TextBob"), 10, 20);
    QCOMPARE(main().statusText(), QStringLiteral("Received \"movie.mkv\" from Bob"));
}

// A file on its way has a row that follows it and ends saying whether it was kept; one cut off says why,
// and its row has nothing behind it to send on.
void TestLanWindow::anArrivingFileHasARowUntilItEnds()
{
    peersAppear({ "Tovalen 1:Bob 7" });
    const tethering::RemoteProfile bob = FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7"));
    QAbstractItemModel *files = list("fileList")->model();
    const QString movie = QStringLiteral("Filemovie.mkv - Bob");
    Q_EMIT m_lan->receiveProgress(bob, movie, 200, 600);
    QCOMPARE(files->rowCount(), 1);
    QCOMPARE(files->index(0, 0).data().toString(), QStringLiteral("movie.mkv"));
    QCOMPARE(statusOfRow(0), QStringLiteral("Receiving 33% of \"movie.mkv\" from Bob"));
    const auto moreOfMovie = [&](qint64 received) {
        Q_EMIT m_lan->receiveProgress(bob, movie, received, 600);
        return statusOfRow(0);
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        moreOfMovie(450), QStringLiteral("Receiving 75% of \"movie.mkv\" from Bob"), 10000);
    m_lan->deliver(movie, "movie", QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(m_lan->answers, QStringList { QString() });
    QCOMPARE(files->rowCount(), 1);
    QCOMPARE(files->index(0, 0).data().toString(), main().state().sendFilePath + QStringLiteral("movie.mkv"));
    QVERIFY2(statusOfRow(0).startsWith(QStringLiteral("Received on ")), qPrintable(statusOfRow(0)));

    // Cut off: the row and the status bar say it did not come, and why.
    const QString report = QStringLiteral("Filereport.pdf - Bob");
    Q_EMIT m_lan->receiveProgress(bob, report, 10, 600);
    QCOMPARE(files->rowCount(), 2);
    Q_EMIT m_lan->receiveAbandoned(bob, report, QStringLiteral("the connection was lost."));
    QCOMPARE(statusOfRow(1), QStringLiteral("Not received: the connection was lost."));
    QCOMPARE(main().statusText(),
        QStringLiteral("\"report.pdf\" from Bob was not received: the connection was lost."));
    files->setData(files->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    list("fileList")->setCurrentIndex(files->index(1, 0));
    QTest::mouseClick(button("sendFilesButton"), Qt::LeftButton);
    QVERIFY(m_lan->sent.isEmpty());
    // Its row names no file: Favorite and Copy leave it, even where the program folder holds that name.
    QFile sameName(QDir::current().filePath(QStringLiteral("report.pdf")));
    QVERIFY(sameName.open(QIODevice::WriteOnly));
    sameName.close();
    const int favorites = main().chatShare().files().records.favoritesList.count();
    QTest::mouseClick(button("favoriteButton"), Qt::LeftButton);
    QCOMPARE(main().chatShare().files().records.favoritesList.count(), favorites);
    QTemporaryDir copies;
    m_prompter->folderAnswers.enqueue(copies.path());
    QTest::mouseClick(button("copyFilesButton"), Qt::LeftButton);
    QVERIFY(nothingHappensWithin(500, [&copies] { return !QDir(copies.path()).isEmpty(); }));
    files->setData(files->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);

    // A peer's name is cut to a line and shown as it is, never as markup, in the row and its tooltip.
    const QString odd = QStringLiteral("File<img src=x>%1.txt - Bob").arg(QString(300, QLatin1Char('x')));
    Q_EMIT m_lan->receiveProgress(bob, odd, 1, 600);
    QCOMPARE(files->rowCount(), 3);
    const QString shown = files->index(2, 0).data().toString();
    QVERIFY(shown.startsWith(QStringLiteral("<img src=x>")) && shown.size() <= 80);
    QListView *statuses = list("statusList");
    const QRect at = statuses->visualRect(statuses->model()->index(2, 0));
    const QPoint onRow(at.left() + 4, at.center().y()); // the row is wider than the list
    QHelpEvent help(QEvent::ToolTip, onRow, statuses->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(statuses->viewport(), &help);
    QVERIFY2(QToolTip::text().contains(QStringLiteral("&lt;img src=x&gt;xxx")), qPrintable(QToolTip::text()));
    QToolTip::hideText();
}

void TestLanWindow::aFirstStartSaysWhatEachBoxIsFor()
{
    const QString noPeer = QStringLiteral(
        "No other copy found yet: start Tovalen on another computer of this network, or add one by address");
    QCOMPARE(peerList()->count(), 0);
    QCOMPARE(peerList()->currentIndex(), -1); // the hint is what the box shows
    // Where the window has room, all of it shows; where it has not, it ends in an ellipsis, never within a
    // word, and the tooltip holds all of it.
    main().resize(main().minimumSizeHint());
    QTRY_VERIFY_WITH_TIMEOUT(peerList()->placeholderText().endsWith(QChar(0x2026)), 10000);
    QVERIFY(noPeer.startsWith(peerList()->placeholderText().chopped(1)));
    QVERIFY(peerList()->toolTip().contains(noPeer));
    main().resize(1366, 768);
    QTRY_COMPARE_WITH_TIMEOUT(peerList()->placeholderText(), noPeer, 10000);
    // Every box that starts empty says what it is for.
    QWidget *page = main().findChild<QWidget *>(QStringLiteral("chatSharePage"));
    for (QPlainTextEdit *box : page->findChildren<QPlainTextEdit *>()) {
        QVERIFY2(box->toPlainText().isEmpty(), qPrintable(box->objectName()));
        QVERIFY2(!box->placeholderText().isEmpty(), qPrintable(box->objectName()));
    }
    // The empty lists paint their hints: more than their background.
    for (const char *name : { "pictureList", "fileList", "statusList" }) {
        const QImage painted = list(name)->viewport()->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                colours.insert(painted.pixel(x, y));
        QVERIFY2(colours.size() > 2, name);
    }
    // The hint goes once a peer is found, and comes back when the list is emptied to look again.
    peersAppear({ "Tovalen 1:Bob 7" });
    QCOMPARE(peerList()->currentText(), QStringLiteral("Tovalen 1:Bob 7"));
    QVERIFY(!peerList()->toolTip().contains(noPeer));
    QTest::mouseClick(button("refreshPeersButton"), Qt::LeftButton);
    QCOMPARE(peerList()->currentIndex(), -1);
    QVERIFY(peerList()->toolTip().contains(noPeer));
}

void TestLanWindow::openReceivedFilesFolder()
{
    QStringList opened;
    bool opens = true;
    main().chatShare().openFolder = [&](const QString &path) {
        opened << path;
        return opens;
    };
    QPushButton *open = button("openReceivedFolderButton");
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(opened, QStringList { QDir::cleanPath(main().state().sendFilePath) });

    // The folder in the settings at the click, not the one at the start; made when it is not there yet.
    const QString moved = m_folder->file(QStringLiteral("Arrivals")) + QLatin1Char('/');
    main().state().sendFilePath = moved;
    opens = false;
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(opened.last(), QDir::cleanPath(moved));
    QVERIFY(QFileInfo(moved).isDir());
    QCOMPARE(main().statusText(),
        QStringLiteral("No program on this computer opened the received files folder; it is %1.")
            .arg(QDir::cleanPath(moved)));
    QVERIFY(m_prompter->asked.isEmpty());
}

void TestLanWindow::aSoundThatCannotPlayIsSaidOnTheStatusBar()
{
    // Not a sound at all: whatever the machine has for playing, it cannot play this.
    const QString sound = m_folder->file(QStringLiteral("ring.wav"));
    QFile f(sound);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a sound");
    f.close();
    main().state().soundFilePath = sound;
    m_lan->deliver(QStringLiteral("Filea.txt - Bob"), "a", QStringLiteral("Tovalen 1:Bob 7"));
    const QString said = QStringLiteral("The notification sound \"ring.wav\" could not be played: ");
    QTRY_VERIFY2_WITH_TIMEOUT(main().statusText().startsWith(said), qPrintable(main().statusText()), 20000);
    // Once per run: the next arrival plays it again, quietly.
    main().setStatusText(QStringLiteral("."));
    m_lan->deliver(QStringLiteral("Fileb.txt - Bob"), "b", QStringLiteral("Tovalen 1:Bob 7"));
    QVERIFY(nothingHappensWithin(3000, [&] { return main().statusText() != QStringLiteral("."); }));
    QVERIFY(m_prompter->asked.isEmpty());
}

QTEST_MAIN(TestLanWindow)
#include "test_lan_window.moc"
