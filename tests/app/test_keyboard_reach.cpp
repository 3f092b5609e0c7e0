/*
 * Drives the program's windows from the keyboard and reads them through the accessibility
 * interface, on an offscreen platform whose single 1920 x 1080 screen main() sets up before the
 * QApplication is made. Before each test, init() makes a fresh program folder and AppRun, whose
 * LAN factory records the FakeLan it hands over in m_lan so tests can script peers. The Tab-order
 * test asks open() for a window, lists its reachable controls, tabs once round them and checks
 * every one was met, in reading order by readsAfter() with one wrap. Other tests check spoken
 * names, Tab in text boxes, besidePosition() placement and the mail list's colours and column
 * widths.
 */
#include "common/ui/AccessibleText.h"
#include "common/ui/KeyboardReach.h"
#include "common/ui/WindowPlacement.h"
#include "files/ui/PhotoWindow.h"
#include "help/ui/HelpWindow.h"
#include "mail/MailReader.h"
#include "mail/ui/ContactsWindow.h"
#include "oauth/ui/AuthorizeWindow.h"
#include "options/ui/OptionsWindow.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeLan.h"
#include "tests/support/TempProgramFolder.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QtTest>
#include <cmath>

// Every window driven from the keyboard and read as a screen reader reads it.
class TestKeyboardReach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tabReachesEveryControlInScreenOrder_data();
    void tabReachesEveryControlInScreenOrder();
    void textBoxesLetTabGoAndCtrlTabTypesATab();
    void linesAndBoxesAreReadWithTheirText();
    void peerListKeepsItsName();
    void helpAndContactsAreWindowsThatOpenBesideTheMainWindow();
    void besidePosition_data();
    void besidePosition();
    void messageListIsPaintedLikeTheOtherListsAndShowsItsSubject();

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<AppRun> m_run;
    // Set inside the factory given to AppRun, so it points at an object the factory gave away; it
    // is only usable while m_run lives.
    FakeLan *m_lan = nullptr;
    MainWindow &main() { return m_run->main(); }
    // Shows the window as the table row names it, with what the row needs.
    QWidget *open(const QString &what);
    // Made only by open() for a name it does not otherwise know, and kept here so the window
    // outlives that call.
    std::unique_ptr<AuthorizeWindow> m_authorize;
};

namespace {

// What a screen reader calls the control.
QString spokenName(QWidget *w)
{
    // With no accessible interface the name is empty, so the caller's empty-name check fails the
    // same way as for an unnamed control; trimming makes a blank name count as empty too.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Class and object name, used in failure messages so the offending control can be found.
QString describe(QWidget *w)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The controls a person can reach with the keyboard: shown, enabled, taking focus by Tab.
QList<QWidget *> reachable(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // The window test drops controls in child windows of their own; TabFocus drops controls
        // that take focus only by click; a control with a focus proxy is dropped because focus
        // lands on the proxy, which is listed itself.
        if (w->window() == window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            out << w;
    }
    return out;
}

QRect placeOf(QWidget *window, QWidget *w)
{
    // Mapped to the window's coordinates so controls under different parents can be compared.
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// b comes after a when read from the top left: clearly lower, or about level and to the right.
bool readsAfter(const QRect &a, const QRect &b)
{
    // Half the shorter height is the tolerance for being on one line: a at top 10 height 20 and b
    // at top 18 height 30 give level 10 and a gap of 8, so the left edges decide; b at top 25
    // gives a gap of 15 and is simply lower.
    const int level = std::min(a.height(), b.height()) / 2;
    if (std::abs(b.top() - a.top()) < level)
        return b.left() > a.left();
    return b.top() > a.top();
}

QWidget *focusOf(QWidget *window)
{
    return window->focusWidget();
}

void pressTab(QWidget *window, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // With nothing focused yet the key goes to the window itself.
    QWidget *at = focusOf(window) ? focusOf(window) : window;
    QTest::keyClick(at, Qt::Key_Tab, modifiers);
}

} // namespace

void TestKeyboardReach::init()
{
    m_folder = std::make_unique<TempProgramFolder>();
    m_run = std::make_unique<AppRun>(42, [this](const AppState &) {
        auto lan = std::make_unique<FakeLan>();
        m_lan = lan.get();
        return lan;
    });
    m_run->show();
}

// Released in the reverse of the order init() made them, the authorize window first.
void TestKeyboardReach::cleanup()
{
    m_authorize.reset();
    m_run.reset();
    m_folder.reset();
}

QWidget *TestKeyboardReach::open(const QString &what)
{
    // QStringList::value gives an empty string for a missing part, so "help" has an empty page and
    // does not click Contents.
    const QStringList parts = what.split(QLatin1Char('/'));
    const QString window = parts.value(0);
    const QString page = parts.value(1);
    if (window == QLatin1String("main")) {
        const QStringList tabs { "Chat / Share", "ThumbNails", "Favorites", "History", "Cloud", "EMail" };
        const bool composing = page == QLatin1String("EMail composing");
        // "EMail composing" shows the EMail tab; the rest of the composing setup follows.
        main().tabs->setCurrentIndex(int(tabs.indexOf(composing ? QStringLiteral("EMail") : page)));
        if (composing) {
            // Writing, with an attachment listed: every button of the panel works.
            EMailPage &mail = main().mailTab().page();
            // These buttons are disabled in the plain EMail row, so enabling them here brings them
            // into the Tab round.
            mail.setAttachButtonsEnabled(true, true);
            mail.setSaveEnabled(true);
            mail.setDateVisible(true);
        }
        return &main();
    }
    if (window == QLatin1String("options")) {
        OptionsWindow *options = m_run->app->optionsWindow.get();
        options->show();
        // The tab whose text equals the page is chosen; with no match the current tab stays.
        for (int i = 0; i < options->tabs->count(); ++i) {
            if (options->tabs->tabText(i) == page)
                options->tabs->setCurrentIndex(i);
        }
        return options;
    }
    if (window == QLatin1String("setup")) {
        MailSetupWindow &setup = m_run->openMailSetup();
        // The page here is a tab index, "0" for POP 3 and "1" for SMTP in the table.
        setup.tabs->setCurrentIndex(page.toInt());
        return &setup;
    }
    if (window == QLatin1String("help")) {
        m_run->app->helpWindow->show();
        if (page == QLatin1String("contents"))
            m_run->app->helpWindow->contentsButton->click();
        return m_run->app->helpWindow.get();
    }
    if (window == QLatin1String("contacts")) {
        control<QPushButton>(&main().mailTab().page(), "addressBookButton")->click();
        return m_run->app->contactsWindow.get();
    }
    if (window == QLatin1String("photo")) {
        m_run->app->photoWindow->show();
        return m_run->app->photoWindow.get();
    }
    // Any name not handled above, such as "authorize", ends here.
    m_authorize = std::make_unique<AuthorizeWindow>();
    m_authorize->start(QUrl(QStringLiteral("http://127.0.0.1:9/sign-in")), true);
    return m_authorize.get();
}

void TestKeyboardReach::tabReachesEveryControlInScreenOrder_data()
{
    QTest::addColumn<QString>("window");
    for (const char *page : { "Chat / Share", "ThumbNails", "Favorites", "History", "Cloud", "EMail" })
        QTest::newRow(qPrintable(QStringLiteral("main window, ") + QLatin1String(page)))
            << QStringLiteral("main/") + QLatin1String(page);
    QTest::newRow("main window, EMail composing") << QStringLiteral("main/EMail composing");
    for (const char *page : { "General", "Users", "Styles", "EMail", "Computers" })
        QTest::newRow(qPrintable(QStringLiteral("Options, ") + QLatin1String(page)))
            << QStringLiteral("options/") + QLatin1String(page);
    QTest::newRow("Help") << QStringLiteral("help");
    QTest::newRow("Help with its contents") << QStringLiteral("help/contents");
    QTest::newRow("Contacts") << QStringLiteral("contacts");
    QTest::newRow("E-mail Setup, POP 3") << QStringLiteral("setup/0");
    QTest::newRow("E-mail Setup, SMTP") << QStringLiteral("setup/1");
    QTest::newRow("Photo") << QStringLiteral("photo");
    QTest::newRow("Authorize") << QStringLiteral("authorize");
}

void TestKeyboardReach::tabReachesEveryControlInScreenOrder()
{
    QFETCH(QString, window);
    QWidget *shown = open(window);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Activating the window and letting events run gives it keyboard focus before the name and
    // focus checks.
    shown->activateWindow();
    QCoreApplication::processEvents();
    QVERIFY2(!spokenName(shown).isEmpty(), "the window has no name");

    const QList<QWidget *> controls = reachable(shown);
    if (controls.isEmpty()) {
        // Nothing to reach (the Photo window): Tab leaves the window as it is.
        pressTab(shown);
        QVERIFY(!focusOf(shown) || !focusOf(shown)->isVisible() || focusOf(shown) == shown);
        return;
    }
    // Focus is set on the first listed control and waited for, since focus changes can arrive
    // after the call returns.
    controls.first()->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(focusOf(shown), controls.first(), 10000);

    // Forward once round: every control once, back where it started. A group of radio buttons is
    // one stop (its arrow keys choose within it), so any of its buttons stands for the others.
    QList<QWidget *> visited { controls.first() };
    // Up to controls.size() + 1 presses: enough to go once round and come back; a round that never
    // returns fails the comparison after the loop.
    for (qsizetype i = 0; i <= controls.size(); ++i) {
        pressTab(shown);
        QWidget *now = focusOf(shown);
        QVERIFY2(now, "the focus left the window");
        if (now == visited.first())
            break;
        QVERIFY2(!visited.contains(now), qPrintable(QStringLiteral("reached twice: ") + describe(now)));
        visited << now;
    }
    QCOMPARE(focusOf(shown), visited.first());
    // An auto-exclusive radio button counts as reached when any radio button with the same parent
    // was visited, since the group is one Tab stop.
    const auto reached = [&visited](QWidget *w) {
        if (visited.contains(w))
            return true;
        auto *radio = qobject_cast<QRadioButton *>(w);
        return radio && radio->autoExclusive()
            && std::any_of(visited.cbegin(), visited.cend(), [radio](QWidget *v) {
                   return qobject_cast<QRadioButton *>(v) && v->parentWidget() == radio->parentWidget();
               });
    };
    for (QWidget *w : controls)
        QVERIFY2(reached(w), qPrintable(QStringLiteral("never reached: ") + describe(w)));

    // In the order read on screen: once round, only the step from the last back to the first goes up.
    int wraps = 0;
    // Each step is checked, including the last back to the first; a step that does not read after
    // the one before counts as a wrap. Three controls visited in reading order give wraps 0, 0 and
    // then 1 on the return to the top.
    for (qsizetype i = 0; i < visited.size(); ++i) {
        QWidget *from = visited[i];
        QWidget *to = visited[(i + 1) % visited.size()];
        if (!readsAfter(placeOf(shown, from), placeOf(shown, to)))
            ++wraps;
        QVERIFY2(wraps <= 1 || visited.size() == 1,
            qPrintable(QStringLiteral("out of screen order: %1 then %2").arg(describe(from), describe(to))));
        // Every control met in the round must have a spoken name, not only the window.
        QVERIFY2(!spokenName(from).isEmpty(), qPrintable(QStringLiteral("no name: ") + describe(from)));
    }

    // Shift+Tab goes back the same way.
    QTest::keyClick(focusOf(shown), Qt::Key_Backtab, Qt::ShiftModifier);
    // From the first control, Shift+Tab must land on the last one visited.
    QCOMPARE(focusOf(shown), visited.last());
}

void TestKeyboardReach::textBoxesLetTabGoAndCtrlTabTypesATab()
{
    auto *compose = findControl<QPlainTextEdit>(main(), "chatSharePage", "composeEdit");
    compose->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(compose->hasFocus(), 10000);
    QTest::keyClicks(compose, QStringLiteral("hi"));
    // Ctrl+Tab types a tab character in the box and leaves the main window's tab where it was.
    QTest::keyClick(compose, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(compose->toPlainText(), QStringLiteral("hi\t"));
    QCOMPARE(main().tabs->currentIndex(), int(Shell::ChatShareTab));
    // Plain Tab types nothing and moves focus out of the box.
    QTest::keyClick(compose, Qt::Key_Tab);
    QCOMPARE(compose->toPlainText(), QStringLiteral("hi\t"));
    QVERIFY(!compose->hasFocus());

    // The EMail message box too, and the message list (a table) lets Tab go as well.
    main().tabs->setCurrentIndex(Shell::EMailTab);
    auto *message = findControl<QPlainTextEdit>(main(), "mailPage", "messageEdit");
    auto *list = findControl<QTableView>(main(), "mailPage", "messageList");
    // The same rule is checked for the EMail text box and the message table.
    for (QWidget *box : std::initializer_list<QWidget *> { message, list }) {
        box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), 10000);
        QTest::keyClick(box, Qt::Key_Tab);
        QVERIFY2(!box->hasFocus(), qPrintable(box->objectName()));
    }
    // Tab typed nothing into the message box.
    QVERIFY(message->toPlainText().isEmpty());
}

void TestKeyboardReach::linesAndBoxesAreReadWithTheirText()
{
    // What a screen reader hears is the accessible name. (The name-change and alert events that
    // announce a change reach only a listening screen reader; offscreen there is none.)
    main().setStatusText(QStringLiteral("Files sent."));
    // The label shows the text as given; the spoken name adds the "Status: " prefix.
    QCOMPARE(main().statusLabel->text(), QStringLiteral("Files sent."));
    QCOMPARE(spokenName(main().statusLabel), QStringLiteral("Status: Files sent."));

    EMailPage &page = main().mailTab().page();
    auto *mode = control<QLabel>(&page, "modeLabel");
    QCOMPARE(spokenName(mode), QStringLiteral("Mode: Receive Mode"));
    // The shown text keeps its spaces and dashes, while the spoken name drops them: " - Compose
    // New - " is read as "Mode: Compose New".
    page.setModeLine(QStringLiteral(" - Compose New - "));
    QCOMPARE(mode->text(), QStringLiteral(" - Compose New - "));
    QCOMPARE(spokenName(mode), QStringLiteral("Mode: Compose New"));

    auto *date = control<QLabel>(&page, "dateLabel");
    page.setDateText(QStringLiteral("Mon, 14 Dec 2026 09:30:00"));
    QCOMPARE(spokenName(date), QStringLiteral("Message date: Mon, 14 Dec 2026 09:30:00"));
    // With no date the name is only the label's own words, without a colon.
    page.setDateText(QString());
    QCOMPARE(spokenName(date), QStringLiteral("Message date"));

    // E-mail Setup's boxes are named by their labels.
    MailSetupWindow &setup = m_run->openMailSetup();
    // Both password boxes are read as "Password:"; the POP or SMTP tab tells them apart.
    const QList<QPair<QWidget *, QString>> boxes { { setup.emailEdit, "Your Email Address:" },
        { setup.popServerEdit, "Incoming Mail Server (POP):" }, { setup.popPortEdit, "Port:" },
        { setup.popPasswordEdit, "Password:" }, { setup.smtpPasswordEdit, "Password:" } };
    for (const auto &[box, label] : boxes)
        QCOMPARE(spokenName(box), label);
}

void TestKeyboardReach::peerListKeepsItsName()
{
    auto *peers = findControl<QComboBox>(main(), "chatSharePage", "peerList");
    QCOMPARE(spokenName(peers), QStringLiteral("Peer list"));
    // One peer is found, so the combo box gets an item; its name must stay "Peer list" and the
    // peer's text becomes its value.
    m_lan->profiles = { FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")) };
    Q_EMIT m_lan->endProfilesDiscovery();
    QTRY_COMPARE_WITH_TIMEOUT(peers->count(), 1, 10000);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(peers);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Peer list"));
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("Tovalen 1:Bob 7"));
    QCOMPARE(face->role(), QAccessible::ComboBox);
}

void TestKeyboardReach::helpAndContactsAreWindowsThatOpenBesideTheMainWindow()
{
    const QRect screen = main().screen()->availableGeometry();
    // The 1920-wide screen from main() leaves room for the main window with another beside it.
    QVERIFY2(screen.width() >= 1800, "the test's wide screen is missing");
    main().move(screen.topLeft() + QPoint(40, 60));
    // The move is waited for, since the frame may reach its place after move() returns.
    QTRY_COMPARE_WITH_TIMEOUT(main().frameGeometry().topLeft(), screen.topLeft() + QPoint(40, 60), 10000);
    const QList<QPair<QWidget *, QString>> windows { { m_run->app->helpWindow.get(), "Tovalen Help" },
        { m_run->app->contactsWindow.get(), "EMail Contacts" } };
    control<QPushButton>(&main().mailTab().page(), "helpButton")->click();
    control<QPushButton>(&main().mailTab().page(), "addressBookButton")->click();
    for (const auto &[window, title] : windows) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(face->role(), QAccessible::Window);
        QCOMPARE(face->text(QAccessible::Name), title);
        const QRect frame = window->frameGeometry();
        // Each window must not overlap the main window, must stay on screen and must share its top
        // edge.
        QVERIFY2(!frame.intersects(main().frameGeometry()), qPrintable(title));
        QVERIFY2(screen.contains(frame), qPrintable(title));
        QCOMPARE(frame.top(), main().frameGeometry().top());
    }
}

void TestKeyboardReach::besidePosition_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");
    // A 400 x 300 window on a 1000 x 800 screen.
    QTest::newRow("room on the right") << QRect(100, 50, 300, 200) << QPoint(408, 50);
    // On the right, 1000 - 868 leaves 132, too little for 400; on the left, 560 - 8 - 400 gives
    // 152.
    QTest::newRow("room only on the left") << QRect(560, 50, 300, 200) << QPoint(152, 50);
    // The right leaves 300 and the left 200, so the right is chosen; 708 + 400 would pass 1000, so
    // x is pulled back to 1000 - 400 = 600.
    QTest::newRow("no room: the roomier side, on screen") << QRect(200, 50, 500, 200) << QPoint(600, 50);
    // A top at 700 with height 300 would end at 1000, past 800, so y is 800 - 300 = 500.
    QTest::newRow("low anchor: kept above the bottom") << QRect(100, 700, 300, 90) << QPoint(408, 500);
}

void TestKeyboardReach::besidePosition()
{
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    // The leading :: calls the free function, not this test slot of the same name.
    QCOMPARE(::besidePosition(QSize(400, 300), anchor, QRect(0, 0, 1000, 800)), expected);
}

void TestKeyboardReach::messageListIsPaintedLikeTheOtherListsAndShowsItsSubject()
{
    // Air, the first style, is on: its mail list used to be dark blue.
    QCOMPARE(main().appliedStyle(), 0);
    main().tabs->setCurrentIndex(Shell::EMailTab);
    auto *messages = findControl<QTableView>(main(), "mailPage", "messageList");
    QTRY_VERIFY_WITH_TIMEOUT(messages->isVisible(), 10000);
    // The middle pixel of an empty viewport stands for its background colour.
    const auto middle = [](QWidget *w) {
        const QImage picture = w->grab().toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    };
    const QColor mailList = middle(messages->viewport());
    main().tabs->setCurrentIndex(Shell::ChatShareTab);
    auto *files = findControl<QListView>(main(), "chatSharePage", "fileList");
    QTRY_VERIFY_WITH_TIMEOUT(files->isVisible(), 10000);
    QCOMPARE(mailList, middle(files->viewport()));
    // Differing from the highlight colour shows the middle is plain background, not a selected
    // row.
    QVERIFY(mailList != main().palette().color(QPalette::Highlight));

    // At the window's first size the subject has the most room.
    main().tabs->setCurrentIndex(Shell::EMailTab);
    QHeaderView *header = messages->horizontalHeader();
    // Column 2 holds the subject; its width is waited for because sections are sized after the
    // view is laid out.
    QTRY_VERIFY_WITH_TIMEOUT(header->sectionSize(2) > 0, 10000);
    QVERIFY2(header->sectionSize(2) >= header->sectionSize(1),
        qPrintable(QStringLiteral("%1 %2").arg(header->sectionSize(1)).arg(header->sectionSize(2))));
    // Each column wide enough for its heading.
    for (int column = 0; column < 3; ++column) {
        const QString heading = messages->model()->headerData(column, Qt::Horizontal).toString();
        // A 12-pixel margin beyond the heading's text width.
        QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(heading) + 12,
            qPrintable(heading));
    }
    // The subject column must end inside the viewport, so the three columns fit its width.
    QVERIFY(header->sectionViewportPosition(2) + header->sectionSize(2) <= messages->viewport()->width());

    // A message's line reads well on that background.
    main().mailTab().reader().messages.addRow(QStringLiteral("14 Dec 2026 09:30:00"),
        QStringLiteral("ann@example.org"), QStringLiteral("WWWWWWWW"));
    QTRY_COMPARE_WITH_TIMEOUT(messages->model()->rowCount(), 1, 10000);
    const QRect subject = messages->visualRect(messages->model()->index(0, 2));
    const QImage line = messages->viewport()->grab(subject).toImage();
    // Relative luminance with the sRGB channel curve; the contrast of two colours is (lighter +
    // 0.05) / (darker + 0.05).
    const auto luminance = [](const QColor &c) {
        const auto channel
            = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Starts at 1, the ratio of two equal colours, and keeps the highest ratio of any pixel
    // against the background: black text on white gives 1.05 / 0.05 = 21.
    double best = 1.0;
    for (int y = 0; y < line.height(); ++y) {
        for (int x = 0; x < line.width(); ++x) {
            const double a = luminance(line.pixelColor(x, y)) + 0.05;
            const double b = luminance(mailList) + 0.05;
            best = std::max(best, std::max(a, b) / std::min(a, b));
        }
    }
    // At least 4.5 between the darkest glyph pixel and the background.
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

int main(int argc, char *argv[])
{
    // A screen wide enough for the main window with a window beside it.
    QTemporaryDir dir;
    // The offscreen platform reads its screens from this file; the temporary folder lives until
    // main returns, so the file is there for the whole run.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    // Without the screen file no test runs, and the run ends with 1.
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({ "screens": [ { "name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    file.close();
    // Set before QApplication is made, as the platform is chosen when it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestKeyboardReach test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keyboard_reach.moc"
