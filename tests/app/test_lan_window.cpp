#include "app/ProgramWindows.h"
#include "options/ui/OptionsWindow.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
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

QTEST_MAIN(TestLanWindow)
#include "test_lan_window.moc"
