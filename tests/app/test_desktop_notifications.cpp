// A notification server of our own on a private session bus: an arrival while the window is not active
// is announced with the sender, and clicking the notice brings the window back on the tab that holds it.

#include "app/ProgramWindows.h"
#include "common/Shell.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/Waiting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QtTest>

// Plays the desktop notification server. Each Notify call on the bus is recorded, and the id it
// returns is 100 plus the number of calls so far. The first notice therefore gets 101 and the
// second 102, the ids that the tests' clicks name.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString summary, body;
        QStringList actions;
    };
    QList<Call> calls;

public Q_SLOTS:
    // The unnamed parameters (application name, id to replace, icon, hints and timeout) are
    // accepted and ignored.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
        const QStringList &actions, const QVariantMap &, int)
    {
        calls.append({ summary, body, actions });
        return uint(calls.size() + 100);
    }
};

namespace {

// The program with a LAN of its own making, shown but behind another window that has the focus, as when
// something arrives while the user works elsewhere.
struct ProgramBehindAnotherWindow
{
    // Members are destroyed in reverse order: the other window goes first, then the program
    // windows, and only then the clock, prompter and folder they were built with.
    TempProgramFolder folder;
    FakePrompter prompter;
    FakeClock clock;
    // Set only when the program asks for its LAN; the program owns the FakeLan through the
    // unique_ptr it receives.
    FakeLan *lan = nullptr;
    std::unique_ptr<ProgramWindows> windows;
    QWidget other;

    bool start()
    {
        // The factory lambda hands the program a FakeLan and keeps a raw pointer to it, so the
        // tests can deliver messages through it.
        windows = std::make_unique<ProgramWindows>(
            prompter, clock, [] { return 42; },
            [this](const AppState &) {
                auto l = std::make_unique<FakeLan>();
                lan = l.get();
                return l;
            });
        windows->mainWindow->show();
        if (!QTest::qWaitForWindowExposed(windows->mainWindow.get()))
            return false;
        other.show();
        other.activateWindow();
        // Succeeds only once the main window has lost activation to the other window, within ten
        // seconds.
        return QTest::qWaitFor([this] { return !windows->mainWindow->isActiveWindow(); }, 10000);
    }
};

} // namespace

class TestDesktopNotifications : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void anArrivalIsAnnouncedAndTheClickShowsItsTab();
    void aReceivedFileOffersItsFolder();

public Q_SLOTS:
    // Stands in for the file manager: QDesktopServices hands local files here.
    void openLocal(const QUrl &url) { m_opened << url; }

private:
    FakeNotificationServer m_server;
    QList<QUrl> m_opened;
};

void TestDesktopNotifications::initTestCase()
{
    // Opens a separate connection named "server" to the bus given by the environment. Notices the
    // program sends over its own session connection then pass through the bus to this object.
    QDBusConnection server = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("server"));
    QVERIFY2(server.isConnected(), "the private session bus is not there");
    QVERIFY(server.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &m_server, QDBusConnection::ExportAllSlots));
    // Fails if the name is already owned, for instance by a real notification server on that bus.
    QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
}

void TestDesktopNotifications::anArrivalIsAnnouncedAndTheClickShowsItsTab()
{
    ProgramBehindAnotherWindow run;
    QVERIFY(run.start());
    MainWindow &main = *run.windows->mainWindow;
    FakeLan *lan = run.lan;
    FakePrompter &prompter = run.prompter;

    // Another window has the focus; the user looks at History.
    main.setActiveTab(Shell::HistoryTab);

    lan->deliver(QStringLiteral("TextBob"), "lunch <b>now</b>?\r\n", QStringLiteral("Tovalen 1:Bob 7"));
    QTRY_COMPARE(m_server.calls.size(), 1);
    QCOMPARE(m_server.calls[0].summary, QStringLiteral("Message from Bob"));
    // The body arrives with its markup escaped and the trailing line break removed.
    QCOMPARE(m_server.calls[0].body, QStringLiteral("lunch &lt;b&gt;now&lt;/b&gt;?"));
    QVERIFY(m_server.calls[0].actions.contains(QStringLiteral("default")));

    // Acts as the server reporting a click: ActionInvoked carries the id that Notify returned for
    // the first notice (101) and the action key.
    QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    click << uint(101) << QStringLiteral("default");
    QVERIFY(QDBusConnection(QStringLiteral("server")).send(click));
    QTRY_COMPARE(main.activeTab(), int(Shell::ChatShareTab));
    QTRY_VERIFY(main.isActiveWindow());

    // While the window is active nothing more is announced.
    lan->deliver(QStringLiteral("TextBob"), "again\r\n", QStringLiteral("Tovalen 1:Bob 7"));
    // Watches for 300 ms to confirm that no second notice arrives.
    QVERIFY(nothingHappensWithin(300, [&] { return m_server.calls.size() > 1; }));
    QCOMPARE(m_server.calls.size(), 1);
    QVERIFY2(prompter.unexpected.isEmpty(), qPrintable(prompter.unexpected.join(QLatin1Char('\n'))));
}

void TestDesktopNotifications::aReceivedFileOffersItsFolder()
{
    ProgramBehindAnotherWindow run;
    QVERIFY(run.start());
    MainWindow &main = *run.windows->mainWindow;
    FakeLan *lan = run.lan;
    FakePrompter &prompter = run.prompter;
    // File URLs opened through QDesktopServices now reach openLocal instead of a file manager; the
    // guard removes the handler when the test ends, whether it passed or failed.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openLocal");
    const auto unhandled = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    // A text offers no folder; a file does.
    m_server.calls.clear();
    lan->deliver(QStringLiteral("TextBob"), "hello\r\n", QStringLiteral("Tovalen 1:Bob 7"));
    lan->deliver(QStringLiteral("Filereport.txt - Bob"), "report", QStringLiteral("Tovalen 1:Bob 7"));
    QTRY_COMPARE(m_server.calls.size(), 2);
    QVERIFY(!m_server.calls[0].actions.contains(QStringLiteral("open-folder")));
    QCOMPARE(m_server.calls[1].summary, QStringLiteral("File from Bob"));
    // Actions come as key-and-label pairs, so each label follows its key.
    const int at = int(m_server.calls[1].actions.indexOf(QStringLiteral("open-folder")));
    QVERIFY(at >= 0);
    QCOMPARE(m_server.calls[1].actions.value(at + 1), QStringLiteral("Open received files folder"));

    QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    click << uint(102) << QStringLiteral("open-folder");
    QVERIFY(QDBusConnection(QStringLiteral("server")).send(click));
    QTRY_COMPARE(m_opened.size(), 1);
    // The click opens the folder that received files go to; both paths are normalised before they
    // are compared.
    QCOMPARE(QDir::cleanPath(m_opened[0].toLocalFile()), QDir::cleanPath(main.state().sendFilePath));
    QVERIFY(QFileInfo::exists(main.state().sendFilePath + QStringLiteral("report.txt")));
    QVERIFY2(prompter.unexpected.isEmpty(), qPrintable(prompter.unexpected.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
