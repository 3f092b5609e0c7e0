/*
 * Tests HelpController on its own, against a FakeShell whose tab it reads and switches and a
 * FakePrompter that records any box it is asked to show. The checks cover how the guide's 170
 * lines split into eight consecutive pages, which page openFittingPage picks from the shell's tab
 * and the one-shot options flag, how next and previous step from the list's selected topic rather
 * than the page on display, and that only opening the About topic raises a box. init builds a
 * fresh, started controller for each test and watches its topic model.
 */
#include "help/HelpController.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/FakeShell.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QtTest>

// The guide's pages and which one the Help window opens on.
class TestHelp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void guideHasEightFixedPages();
    void guideNamesNoOtherProduct();
    void pageChoiceOnShowing_data();
    void pageChoiceOnShowing();
    void navigationStepsFromTheSelectedTopic();
    void aboutShowsTheAboutBox();

private:
    FakeShell shell;
    FakePrompter prompter;
    // Rebuilt in init, so no test sees a page, selection or flag left by an earlier one.
    std::unique_ptr<HelpController> help;
};

void TestHelp::init()
{
    // The fakes are reset before the new controller is built over them, so tab, tabChanges and
    // asked start empty for every test.
    shell = FakeShell();
    prompter = FakePrompter();
    help = std::make_unique<HelpController>(shell, prompter);
    // Parented to the controller, so it dies with it when init replaces help. Any inconsistency in
    // the topic model fails the running test.
    new QAbstractItemModelTester(
        help->topics(), QAbstractItemModelTester::FailureReportingMode::QtTest, help.get());
    help->start();
}

void TestHelp::guideHasEightFixedPages()
{
    QCOMPARE(guideLines().size(), 170);
    QCOMPARE(help->topics()->stringList(),
        QStringList({ "Chat / Send Files", "ThumbNails", "Favorites", "History", "Cloud", "Email", "Options",
            "About" }));
    QCOMPARE(help->selectedTopic(), 0);
    QVERIFY(help->started());
    int expectedFirst = 0;
    // Pages count from 1 while helpTopics is indexed from 0. Each topic must start where the
    // previous one ended, and its page holds last - first lines. The final last must reach 170, so
    // every guide line belongs to exactly one page.
    for (int page = 1; page <= kTopicCount; ++page) {
        const HelpTopic &topic = helpTopics()[page - 1];
        QCOMPARE(topic.first, expectedFirst);
        const QStringList lines = guidePage(page);
        QCOMPARE(lines.size(), topic.last - topic.first);
        // Each page opens with its topic's name.
        QCOMPARE(lines.first(), topic.title);
        expectedFirst = topic.last;
    }
    QCOMPARE(expectedFirst, 170);
    // Page numbers outside 1 to kTopicCount give an empty page.
    QVERIFY(guidePage(0).isEmpty());
    QVERIFY(guidePage(9).isEmpty());
}

void TestHelp::guideNamesNoOtherProduct()
{
    const QString text = guideLines().join(QLatin1Char('\n'));
    // Static, so it is compiled once. The \b boundaries keep a name that is only part of a longer
    // word from matching, and on failure the message shows the word found.
    static const QRegularExpression others(
        QStringLiteral("\\b(Google|Gmail|GMail|Dropbox|OneDrive|Microsoft|Windows|Apple|Delphi|Embarcadero|"
                       "FireMonkey|Amazon)\\b"));
    const QRegularExpressionMatch found = others.match(text);
    QVERIFY2(!found.hasMatch(), qPrintable(found.captured()));
}

void TestHelp::pageChoiceOnShowing_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("fromOptions");
    QTest::addColumn<int>("page");
    // For the six main tabs the page is the tab's value plus one. With the options flag set, page
    // 7 wins over any tab.
    QTest::newRow("Chat / Share") << int(Shell::ChatShareTab) << false << 1;
    QTest::newRow("ThumbNails") << int(Shell::ThumbNailsTab) << false << 2;
    QTest::newRow("Favorites") << int(Shell::FavoritesTab) << false << 3;
    QTest::newRow("History") << int(Shell::HistoryTab) << false << 4;
    QTest::newRow("Cloud") << int(Shell::CloudTab) << false << 5;
    QTest::newRow("EMail") << int(Shell::EMailTab) << false << 6;
    QTest::newRow("Options over Cloud") << int(Shell::CloudTab) << true << 7;
    QTest::newRow("Options over Chat") << int(Shell::ChatShareTab) << true << 7;
}

void TestHelp::pageChoiceOnShowing()
{
    QFETCH(int, tab);
    QFETCH(bool, fromOptions);
    QFETCH(int, page);
    shell.tab = tab;
    // Sets the one-shot flag that the next openFittingPage uses up.
    if (fromOptions)
        help->openOptionsPageNext();
    // Made after the flag is set, so it counts only the page change from the showing itself.
    QSignalSpy shown(help.get(), &HelpController::pageChanged);

    help->openFittingPage();

    QCOMPARE(help->page(), page);
    QCOMPARE(help->pageLines(), guidePage(page));
    QCOMPARE(shown.count(), 1);
    QVERIFY(!help->optionsPageNext());
    // The list keeps its selection whatever page is shown.
    QCOMPARE(help->selectedTopic(), 0);
    // The main window passes through "Chat / Share" and comes back.
    QCOMPARE(shell.tab, tab);
    // Unless the tab already is Chat / Share, the shell records a switch there and back again; on
    // that tab it records none.
    if (tab != Shell::ChatShareTab)
        QCOMPARE(shell.tabChanges, QList<int>({ int(Shell::ChatShareTab), tab }));
    else
        QVERIFY(shell.tabChanges.isEmpty());

    // The next showing chooses again, by the tab alone once the flag is used.
    help->openFittingPage();
    // The flag was cleared by the first showing, so the Options over Cloud row goes from page 7 to
    // page 5 here.
    QCOMPARE(help->page(), tab + 1);
}

void TestHelp::navigationStepsFromTheSelectedTopic()
{
    shell.tab = Shell::CloudTab;
    help->openFittingPage();
    QCOMPARE(help->page(), 5);

    // From the list's topic 0, not from the Cloud page on display.
    help->nextTopic();
    // nextTopic stepped from the selected topic 0, not from the Cloud page shown.
    QCOMPARE(help->selectedTopic(), 1);
    QCOMPARE(help->page(), 2);
    help->previousTopic();
    QCOMPARE(help->page(), 1);

    // "Previous" on the first topic changes nothing.
    QSignalSpy shown(help.get(), &HelpController::pageChanged);
    help->previousTopic();
    QCOMPARE(help->selectedTopic(), 0);
    QCOMPARE(shown.count(), 0);

    // "Next" on the last topic changes nothing.
    help->openTopic(6);
    // openTopic(6) selected topic 6, page 7. This step moves onto the About topic and page 8, and
    // the next one cannot go further.
    help->nextTopic();
    QCOMPARE(help->page(), 8);
    shown.clear();
    help->nextTopic();
    QCOMPARE(help->selectedTopic(), kAboutTopic);
    QCOMPARE(help->page(), 8);
    QCOMPARE(shown.count(), 0);
    // Stepping onto "About" shows its page but no box.
    QVERIFY(prompter.asked.isEmpty());
}

void TestHelp::aboutShowsTheAboutBox()
{
    // openTopic counts from 0, so topic 2 opens page 3.
    help->openTopic(2);
    QCOMPARE(help->page(), 3);
    QVERIFY(prompter.asked.isEmpty());

    help->openTopic(kAboutTopic);
    QCOMPARE(help->page(), 8);
    // One box, and only once the About topic itself is opened.
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked[0].kind, QStringLiteral("about"));
    // The program and its version, and no web address it does not control.
    const QString about = prompter.asked[0].text;
    QVERIFY2(about.contains(QStringLiteral("Tovalen")), qPrintable(about));
    // A version with three numeric parts.
    QVERIFY2(
        about.contains(QRegularExpression(QStringLiteral("Version \\d+\\.\\d+\\.\\d+"))), qPrintable(about));
    QVERIFY2(!about.contains(QStringLiteral("http")), qPrintable(about));
}

QTEST_GUILESS_MAIN(TestHelp)
#include "test_help.moc"
