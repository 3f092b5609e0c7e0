#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "options/ui/OptionsWindow.h"
#include "styles/ui/StyleApply.h"
#include "tests/options/OptionsFolder.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/FakeShell.h"
#include "tests/support/TempProgramFolder.h"

#include <QAccessible>
#include <QStringListModel>
#include <QtTest>

// The Options window's controls: tool bar, tabs, lists, keys, resizing.
class TestOptionsWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void layoutAndTexts();
    void toolBarFollowsTheTab();
    void firstRunOpensOnUsersWithAdd();
    void listsAndKeys();
    void generalSaveShowsTheDelimiter();
    void boldItalicAndColour();
    void boxesAreNamedByTheirLabels();
    void typedTextStopsAtTheFieldSize();
    void lanPasswordIsNeverShown();
    void savedStyleIsChosenWhenShown();
    void reopeningKeepsThisRunsChoices();
    void styleClickRestylesBothWindows();
    void resizeRule();

private:
    void clickRow(QListView *view, int row);

    std::unique_ptr<TempProgramFolder> folder;
    AppState state;
    std::unique_ptr<ProgramTables> tables;
    FakeShell shell;
    FakePrompter prompter;
    FakeClock clock;
    QStringListModel peers;
    std::unique_ptr<OptionsWindow> win;
};

void TestOptionsWindow::init()
{
    openFreshOptionsFolder(folder, state, tables);
    shell = FakeShell();
    prompter = FakePrompter();
    peers.setStringList({ QStringLiteral("Tovalen 1:Ann Lee 42"), QStringLiteral("Tovalen 1:42") });
    win = std::make_unique<OptionsWindow>(state, *tables, shell, prompter, clock);
    win->setPeerModel(&peers);
}

void TestOptionsWindow::cleanup()
{
    QVERIFY2(prompter.unexpected.isEmpty(), qPrintable(prompter.unexpected.join(QLatin1Char('\n'))));
    win.reset();
    tables.reset();
    folder.reset();
}

void TestOptionsWindow::clickRow(QListView *view, int row)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestOptionsWindow::layoutAndTexts()
{
    QCOMPARE(win->windowTitle(), QStringLiteral("Tovalen"));
    QCOMPARE(win->size(), QSize(357, 611)); // the first design's 563 and a row for the LAN password
    QCOMPARE(win->ToolBar1->height(), 40);
    QCOMPARE(win->tabs->tabPosition(), QTabWidget::South);
    QCOMPARE(win->tabs->tabBar()->height(), 25);
    QStringList tabs;
    for (int i = 0; i < win->tabs->count(); ++i)
        tabs << win->tabs->tabText(i);
    QCOMPARE(tabs, QStringList({ "General", "Users", "Styles", "EMail" }));
    QCOMPARE(win->SaveBtn->toolTip(), QStringLiteral("Save Options"));
    QCOMPARE(win->HelpBtn->toolTip(), QStringLiteral("Help with Options"));
    QCOMPARE(win->CMBFONT->count(), 20);
    QCOMPARE(win->CMBSIZE->itemText(13), QStringLiteral("72"));
    QCOMPARE(win->SpinBox1->maximum(), 1000);
    QCOMPARE(win->SpinBox1->value(), 10);
    QCOMPARE(win->GRPPERM->title(), QStringLiteral(" Select Receive Permissions "));
    QVERIFY(!win->GetUsers->isVisibleTo(win.get()));
    // The ten To boxes: two columns, ToEMail1..10 left to right, top to bottom.
    const QList<QLineEdit *> tos { win->Edit7, win->Edit16, win->Edit8, win->Edit9, win->Edit10, win->Edit11,
        win->Edit12, win->Edit13, win->Edit14, win->Edit15 };
    for (int i = 2; i < tos.size(); ++i) {
        QCOMPARE(tos[i]->x(), tos[i - 2]->x());
        QVERIFY(tos[i]->y() > tos[i - 2]->y());
    }
    QVERIFY(win->Edit16->x() > win->Edit7->x());
    QCOMPARE(win->Edit16->y(), win->Edit7->y());
}

void TestOptionsWindow::toolBarFollowsTheTab()
{
    state.firstRun = false;
    win->show();
    QCOMPARE(win->tabs->currentIndex(), 0);
    QCOMPARE(win->SaveBtn->x(), 6);
    QVERIFY(!win->AddBtn->isVisible());
    QVERIFY(!win->DeleteBtn->isVisible());
    QCOMPARE(win->HelpBtn->x() + win->HelpBtn->width(), win->width() - 6);

    win->tabs->setCurrentIndex(1);
    QCOMPARE(win->SaveBtn->x(), 62);
    QVERIFY(win->AddBtn->isVisible());
    QCOMPARE(win->AddBtn->x(), 6);
    QVERIFY(win->DeleteBtn->isVisible());

    win->tabs->setCurrentIndex(3);
    QCOMPARE(win->SaveBtn->x(), 6);
    QVERIFY(!win->AddBtn->isVisible());

    // Every showing opens on "General" again.
    win->tabs->setCurrentIndex(1);
    win->hide();
    win->show();
    QCOMPARE(win->tabs->currentIndex(), 0);
    QCOMPARE(win->SaveBtn->x(), 6);
    QVERIFY(!win->DeleteBtn->isVisible());

    QTest::mouseClick(win->HelpBtn, Qt::LeftButton);
    QVERIFY(state.helpOpenedFromOptions);
    QCOMPARE(shell.helpShown, 1);
}

void TestOptionsWindow::firstRunOpensOnUsersWithAdd()
{
    QVERIFY(state.firstRun);
    win->CHKUSER->setChecked(true);
    win->show();
    QVERIFY(QTest::qWaitForWindowActive(win.get()));
    QCOMPARE(win->tabs->currentIndex(), 1);
    QCOMPARE(win->SaveBtn->x(), 62);
    QVERIFY(!win->CHKUSER->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(win->Edit3));
}

void TestOptionsWindow::listsAndKeys()
{
    state.firstRun = false;
    win->show();
    win->tabs->setCurrentIndex(1);

    // A peer found on the network gives its user name.
    clickRow(win->ListBox5, 0);
    QCOMPARE(win->Edit3->text(), QStringLiteral("Ann Lee"));
    win->CHKUSER->setChecked(true);
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(tables->Users.recordCount(), 1);
    QCOMPARE(win->ListBox2->model()->rowCount(), 1);
    QCOMPARE(win->ListBox3->model()->index(0, 0).data().toString().section(QStringLiteral(" - "), 0, 1),
        QStringLiteral("Ann Lee - True"));

    // Clicking the user loads it.
    win->Edit3->clear();
    win->CHKUSER->setChecked(false);
    clickRow(win->ListBox2, 0);
    QCOMPARE(win->Edit3->text(), QStringLiteral("Ann Lee"));
    QVERIFY(win->CHKUSER->isChecked());

    // The Delete key in the start-up and peer lists does nothing and asks nothing.
    win->tabs->setCurrentIndex(0);
    clickRow(win->ListBox3, 0);
    QCOMPARE(win->Edit4->text(), QStringLiteral("Ann Lee"));
    QTest::keyClick(win->ListBox3, Qt::Key_Delete);
    win->tabs->setCurrentIndex(1);
    clickRow(win->ListBox5, 1);
    QTest::keyClick(win->ListBox5, Qt::Key_Delete);
    QVERIFY(prompter.texts(QStringLiteral("question")).isEmpty());
    QCOMPARE(win->Edit3->text(), QStringLiteral("42"));

    // The Delete key in the user list asks, then deletes.
    clickRow(win->ListBox2, 0);
    prompter.yesNo.enqueue(true);
    QTest::keyClick(win->ListBox2, Qt::Key_Delete);
    QCOMPARE(prompter.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(tables->Users.recordCount(), 0);
    QCOMPARE(win->ListBox2->model()->rowCount(), 0);

    // The button does the same; with nothing listed it asks nothing.
    QTest::mouseClick(win->DeleteBtn, Qt::LeftButton);
    QCOMPARE(prompter.texts(QStringLiteral("question")).size(), 1);

    // Add keeps the name, clears the block box and goes to the name.
    win->CHKUSER->setChecked(true);
    QTest::mouseClick(win->AddBtn, Qt::LeftButton);
    QVERIFY(!win->CHKUSER->isChecked());
    QCOMPARE(win->Edit3->text(), QStringLiteral("Ann Lee"));
}

void TestOptionsWindow::generalSaveShowsTheDelimiter()
{
    state.firstRun = false;
    win->show();
    const QString shared = folder->file(QStringLiteral("Shared"));
    QVERIFY(QDir().mkdir(shared));
    win->Edit1->setText(shared);
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(win->Edit1->text(), shared + QDir::separator());
    QCOMPARE(state.sendFilePath, shared + QDir::separator());

    // A font size that is no number: a message that says what is allowed, the focus on the box.
    win->CMBSIZE->setCurrentText(QStringLiteral("big"));
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(prompter.texts(QStringLiteral("notice")),
        QStringList { "The font size must be a whole number from 8 to 72." });
    QTRY_VERIFY(win->CMBSIZE->hasFocus() || QApplication::focusWidget() == win->CMBSIZE->lineEdit());
}

void TestOptionsWindow::boldItalicAndColour()
{
    state.firstRun = false;
    state.fontItalic = true;
    win->show();
    QVERIFY(!win->CHKBOLD->isChecked());
    QVERIFY(win->CHKITALIC->isChecked());
    QCOMPARE(win->CMBCOLOR->text(), QStringLiteral("aqua"));
    QCOMPARE(shell.colorApplied, 1); // showing sets the box, which recolours as a change would

    // The colour comes from the colour dialog and acts at once, without Save.
    prompter.colorAnswers << std::optional<quint32>(0xFFFF0000u);
    QTest::mouseClick(win->CMBCOLOR, Qt::LeftButton);
    QCOMPARE(state.fontColor, 0xFFFF0000u);
    QCOMPARE(win->CMBCOLOR->text(), QStringLiteral("red"));
    QCOMPARE(shell.colorApplied, 2);
    QCOMPARE(tables->Options.recordCount(), 0);

    // Bold and Italic are taken by Save with the rest of the General tab.
    QTest::mouseClick(win->CHKBOLD, Qt::LeftButton);
    QTest::mouseClick(win->CHKITALIC, Qt::LeftButton);
    QVERIFY(!state.fontBold);
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QVERIFY(state.fontBold);
    QVERIFY(!state.fontItalic);
    tables->Options.first();
    QVERIFY(tables->Options.field(QStringLiteral("FontBold")).toBool());
    QVERIFY(!tables->Options.field(QStringLiteral("FontItalic")).toBool());

    // Receive permission acts on click; showing it changes nothing.
    QTest::mouseClick(win->RDUSER1, Qt::LeftButton);
    QVERIFY(!state.bypassBlockList);
    win->hide();
    state.bypassBlockList = true;
    win->show();
    QVERIFY(win->RDUSER2->isChecked());
    QVERIFY(state.bypassBlockList);

    win->tabs->setCurrentIndex(3);
    QTest::mouseClick(win->CHKTOEMAIL, Qt::LeftButton);
    QVERIFY(state.useDefaultRecipients);
    win->SpinBox1->setValue(55);
    QCOMPARE(state.gmailReadCount, 55);
}

void TestOptionsWindow::boxesAreNamedByTheirLabels()
{
    state.firstRun = false;
    win->show();
    const struct
    {
        QWidget *box;
        const char *name;
    } boxes[]
        = { { win->CMBFONT, "Select Font" }, { win->CMBSIZE, "Font Size" }, { win->CMBCOLOR, "Font Color" } };
    for (const auto &b : boxes) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b.box);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QString::fromLatin1(b.name));
    }
    // The value is still there, as the value.
    QCOMPARE(QAccessible::queryAccessibleInterface(win->CMBFONT)->text(QAccessible::Value), state.fontName);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(win->CMBSIZE)->text(QAccessible::Value), QStringLiteral("25"));
    QCOMPARE(QAccessible::queryAccessibleInterface(win->CMBSIZE)->role(), QAccessible::ComboBox);
}

void TestOptionsWindow::typedTextStopsAtTheFieldSize()
{
    state.firstRun = false;
    win->show();
    const QString typed(60, QLatin1Char('x'));
    for (QLineEdit *box : { win->Edit6, win->Edit5, win->Edit7, win->Edit15, win->CMBFONT->lineEdit() }) {
        box->clear();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text().size(), 50);
    }
}

void TestOptionsWindow::lanPasswordIsNeverShown()
{
    state.firstRun = false;
    win->show();
    QCOMPARE(win->EditLanPassword->echoMode(), QLineEdit::Password);
    QVERIFY(win->EditLanPassword->text().isEmpty());
    // Beside the user name.
    QCOMPARE(win->EditLanPassword->y(), win->Edit6->y());
    QVERIFY(win->EditLanPassword->x() > win->Edit6->x() + win->Edit6->width());
    QVERIFY(win->EditLanPassword->geometry().right() < win->width());
    // While the default is in use the window says who can connect.
    QVERIFY(win->LabelLanDefault->isVisible());
    QVERIFY(win->LabelLanDefault->text().contains(QStringLiteral("any copy of Tovalen on the network")));

    QTest::keyClicks(win->EditLanPassword, QStringLiteral("s3cret pass"));
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(shell.lanPasswordsTold, QStringList { QStringLiteral("s3cret pass") });
    QVERIFY(win->EditLanPassword->text().isEmpty());
    QVERIFY(!win->LabelLanDefault->isVisible());
    win->hide();
    win->show();
    QVERIFY(win->EditLanPassword->text().isEmpty());
    QVERIFY(!win->LabelLanDefault->isVisible());
}

void TestOptionsWindow::savedStyleIsChosenWhenShown()
{
    state.firstRun = false;
    state.styleIndex = 17;
    win->show();
    win->tabs->setCurrentIndex(2);
    QCOMPARE(win->ListBox1->currentIndex().row(), 17);
    QVERIFY(win->ListBox1->selectionModel()->isSelected(win->ListBox1->currentIndex()));
    // Save without a click keeps it.
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(state.styleIndex, 17);
}

void TestOptionsWindow::reopeningKeepsThisRunsChoices()
{
    state.firstRun = false;
    win->show();
    win->tabs->setCurrentIndex(3);
    win->SpinBox1->setValue(40);
    QTest::mouseClick(win->CHKTOEMAIL, Qt::LeftButton);
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton); // stored: 40, automatic To fill on
    QVERIFY(state.useDefaultRecipients);
    // Changed for this run only, then the window is closed and opened again.
    QTest::mouseClick(win->CHKTOEMAIL, Qt::LeftButton);
    win->SpinBox1->setValue(7);
    win->hide();
    win->show();
    QVERIFY(!win->CHKTOEMAIL->isChecked());
    QVERIFY(!state.useDefaultRecipients);
    QCOMPARE(win->SpinBox1->value(), 7);
    QCOMPARE(state.gmailReadCount, 7);
}

void TestOptionsWindow::styleClickRestylesBothWindows()
{
    state.firstRun = false;
    shell.style = 2;
    win->show();
    QCOMPARE(appliedStyle(win.get()), 2);
    win->tabs->setCurrentIndex(2);
    clickRow(win->ListBox1, 13);
    QCOMPARE(shell.styleCalls, QList<int>({ 13 }));
    QCOMPARE(appliedStyle(win.get()), 13);
    QCOMPARE(state.styleIndex, 0);
    QTest::mouseClick(win->SaveBtn, Qt::LeftButton);
    QCOMPARE(state.styleIndex, 13);
}

void TestOptionsWindow::resizeRule()
{
    win->show();
    for (int w : { 357, 500, 300 }) {
        win->resize(w, 563);
        QCOMPARE(win->Edit1->width(), w - 180);
        QCOMPARE(win->Edit2->width(), w - 180);
        QCOMPARE(win->Edit3->width(), w - 180);
        QCOMPARE(win->Edit4->width(), w - 100);
        QCOMPARE(win->Edit6->width(), w - 100);
        QCOMPARE(win->ListBox3->width(), w - 80);
        QCOMPARE(win->ListBox5->width(), w - 50);
    }
}

QTEST_MAIN(TestOptionsWindow)
#include "test_options_window.moc"
