/*
 * Tests the HelpWindow widget over a FakeShell and a FakePrompter. It checks the window's starting
 * size, state and place beside the shell's frame, and that the page and the style are chosen only
 * when a hidden window is shown, not when show is called on one already open. It also covers the
 * Contents button as it shows and hides the topic list under several styles, font growth by
 * double-click, and where the buttons sit after a resize. init builds a new window for each test
 * and cleanup destroys it, so one window is never left shown into the next test.
 */
#include "help/ui/HelpWindow.h"
#include "styles/ui/StyleApply.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/FakeShell.h"

#include <QTextBlock>
#include <QtTest>

// The Help window: what it shows when, and its own controls.
class TestHelpWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void createdOnTopicZeroAndShownBesideTheMainWindow();
    void pageIsChosenOnlyWhenShown();
    void contentsButtonToggles_data();
    void contentsButtonToggles();
    void doubleClickGrowsTheFont();
    void resizeRule();
    void takesTheMainWindowStyleWhenShown();

private:
    FakeShell shell;
    FakePrompter prompter;
    std::unique_ptr<HelpWindow> win;
};

namespace {

// Text before the first line break. Each page opens with its topic's title, so this names the page
// on display.
QString firstLine(const QTextEdit *memo)
{
    return memo->toPlainText().section(QLatin1Char('\n'), 0, 0);
}

} // namespace

void TestHelpWindow::init()
{
    shell = FakeShell();
    // Only the shell is reset; no test in this class reads the prompter.
    win = std::make_unique<HelpWindow>(shell, prompter);
}

void TestHelpWindow::cleanup()
{
    // Destroys the old window before init builds the next one. Assigning in init alone would build
    // the new window while the old one still existed.
    win.reset();
}

void TestHelpWindow::createdOnTopicZeroAndShownBesideTheMainWindow()
{
    QCOMPARE(win->windowTitle(), QStringLiteral("Tovalen Help"));
    // The fixed starting size; resizeRule also begins from width 407.
    QCOMPARE(win->size(), QSize(407, 467));
    QVERIFY(win->controller().started());
    QCOMPARE(win->topicList->currentIndex().row(), 0);
    // isVisibleTo answers relative to the window even before it is shown. The topic list stays
    // hidden until Contents is pressed.
    QVERIFY(!win->topicList->isVisibleTo(win.get()));
    QVERIFY(win->pageView->isReadOnly());
    QCOMPARE(win->topicList->size(), QSize(131, 161));

    // Shown, it stands to the right of the main window, level with it, not over it.
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    // To the right of the frame with an 8-pixel gap: a frame at x 100 that is 500 wide puts the
    // window at x 608, at the frame's y.
    QCOMPARE(win->pos(), QPoint(shell.frame.x() + shell.frame.width() + 8, shell.frame.y()));
}

void TestHelpWindow::pageIsChosenOnlyWhenShown()
{
    shell.tab = Shell::CloudTab;
    win->show();
    QCOMPARE(firstLine(win->pageView), QStringLiteral("Cloud"));

    // "Help" in the Options window while the Help window is open: the page
    // stays, the flag waits for the next showing.
    win->controller().openOptionsPageNext();
    // show on a window already open chooses no page, so the flag is still waiting.
    win->show();
    QCOMPARE(firstLine(win->pageView), QStringLiteral("Cloud"));
    QVERIFY(win->controller().optionsPageNext());

    // Hiding first makes the next show a fresh showing, which uses up the flag.
    win->hide();
    win->show();
    QCOMPARE(firstLine(win->pageView), QStringLiteral("Options"));
    QVERIFY(!win->controller().optionsPageNext());

    // Clicks in the topic list and the buttons.
    QTest::mouseClick(win->nextButton, Qt::LeftButton);
    // Next stepped from the list's selected topic 0, not from the Options page, so it lands on
    // topic 1.
    QCOMPARE(firstLine(win->pageView), QStringLiteral("ThumbNails"));
    QCOMPARE(win->topicList->currentIndex().row(), 1);
    // The first click returns to topic 0; the second changes nothing there.
    QTest::mouseClick(win->previousButton, Qt::LeftButton);
    QTest::mouseClick(win->previousButton, Qt::LeftButton);
    QCOMPARE(firstLine(win->pageView), QStringLiteral("Chat / Send Files"));
    QTest::mouseClick(win->contentsButton, Qt::LeftButton);
    // A click at the middle of row 3's rectangle selects it as a user would.
    const QRect history = win->topicList->visualRect(win->topicList->model()->index(3, 0));
    QTest::mouseClick(win->topicList->viewport(), Qt::LeftButton, {}, history.center());
    QCOMPARE(firstLine(win->pageView), QStringLiteral("History"));
    QCOMPARE(win->controller().selectedTopic(), 3);
    // Centred text, as the page is laid out.
    QCOMPARE(win->pageView->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignHCenter);
}

void TestHelpWindow::contentsButtonToggles_data()
{
    QTest::addColumn<int>("style");
    // -1 leaves the default look; the others are style indices put in shell.style before the
    // window is shown.
    QTest::newRow("default look") << -1;
    QTest::newRow("Air") << 0;
    QTest::newRow("Diamond") << 8;
    QTest::newRow("MacBlue") << 20;
}

void TestHelpWindow::contentsButtonToggles()
{
    QFETCH(int, style);
    shell.style = style;
    win->show();
    QCOMPARE(win->contentsButton->text(), QStringLiteral("Contents"));
    QTest::mouseClick(win->contentsButton, Qt::LeftButton);
    QVERIFY(win->topicList->isVisible());
    QCOMPARE(win->contentsButton->text(), QStringLiteral("No Contents"));
    // The caption is shown whole, and the button stays inside the window.
    QVERIFY2(win->contentsButton->width() >= win->contentsButton->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2")
                       .arg(win->contentsButton->width())
                       .arg(win->contentsButton->sizeHint().width())));
    // Together with the width check, the caption is not clipped and the button ends inside the
    // window.
    QVERIFY(win->contentsButton->geometry().right() < win->width());
    QTest::mouseClick(win->contentsButton, Qt::LeftButton);
    QVERIFY(!win->topicList->isVisible());
    QCOMPARE(win->contentsButton->text(), QStringLiteral("Contents"));
}

void TestHelpWindow::doubleClickGrowsTheFont()
{
    win->show();
    const qreal start = win->pageView->font().pointSizeF();
    // Each double-click grows the font by one point, so two give start + 2.
    QTest::mouseDClick(win->pageView->viewport(), Qt::LeftButton);
    QTest::mouseDClick(win->pageView->viewport(), Qt::LeftButton);
    QCOMPARE(win->pageView->font().pointSizeF(), start + 2);
    // Kept when the page changes.
    QTest::mouseClick(win->nextButton, Qt::LeftButton);
    // Changing the page keeps the grown font.
    QCOMPARE(win->pageView->font().pointSizeF(), start + 2);
}

void TestHelpWindow::resizeRule()
{
    win->show();
    // Widths at, above and below the starting width. Contents keeps 30 pixels from the right edge
    // and Previous stays at 8, while Next follows the formula: at 600, qRound(600 / 2.15) is 279,
    // less half its own width.
    for (int width : { 407, 600, 300 }) {
        win->resize(width, 467);
        QCOMPARE(win->contentsButton->x(), width - win->contentsButton->width() - 30);
        QCOMPARE(win->nextButton->x(), qRound(width / 2.15) - qRound(win->nextButton->width() / 2.1));
        QCOMPARE(win->previousButton->x(), 8);
    }
}

void TestHelpWindow::takesTheMainWindowStyleWhenShown()
{
    shell.style = 7;
    win->show();
    QCOMPARE(appliedStyle(win.get()), 7);
    // An open window keeps its style until it is shown again.
    shell.style = 12;
    // The window is already open, so the style stays 7 until a fresh showing.
    win->show();
    QCOMPARE(appliedStyle(win.get()), 7);
    win->hide();
    win->show();
    QCOMPARE(appliedStyle(win.get()), 12);
    shell.style = -1;
    win->hide();
    win->show();
    // -1 removes the style, leaving the style sheet empty.
    QCOMPARE(appliedStyle(win.get()), -1);
    QVERIFY(win->styleSheet().isEmpty());
}

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
