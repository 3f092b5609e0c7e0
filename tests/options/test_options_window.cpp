/*
 * Tests OptionsWindow, the widgets around the Options logic: its layout, tool bar, lists, keys,
 * accessibility, input limits and the Start at login box. Each test gets a fresh OptionsProgram, a
 * peer model of two network entries and a new window; cleanup fails the test on any prompt not
 * scripted. Tests show the window, drive it with QTest clicks and keys or direct widget calls,
 * then check geometry, texts and the effects on the program's state, tables, shell and prompter.
 * The Computers tab is driven through FakeKnownComputers, whose list and failure answers each test
 * scripts, and the Start at login test points XDG_CONFIG_HOME at a temporary folder for its own
 * run.
 */
#include "data/AppState.h"
#include "data/ProgramTables.h"
#include "data/Startup.h"
#include "options/ui/OptionsWindow.h"
#include "styles/ui/StyleApply.h"
#include "tests/options/OptionsProgram.h"
#include "tests/support/Controls.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The LAN side's known computers, scripted.
struct FakeKnownComputers : KnownComputers
{
    // The list the window shows, in the order given; the window sorts it itself.
    QList<KnownComputer> computers;
    // When true, the window reports that the list cannot be read.
    bool unreadable = false;
    QString failure; // what forgetting answers; empty: it works
    // Returns a copy, so the window cannot change the scripted list except through the forget
    // calls.
    QList<KnownComputer> knownComputers() const override { return computers; }
    bool knownComputersUnreadable() const override { return unreadable; }
    // With a failure text set, nothing is removed and that text comes back as the error; otherwise
    // each computer with the id is removed, and an unknown id removes nothing and still succeeds.
    Status forgetComputer(const QString &id) override
    {
        if (!failure.isEmpty())
            return Failure { failure };
        computers.removeIf([&](const KnownComputer &c) { return c.id == id; });
        return {};
    }
    // Clears the list and the unreadable flag, so a list that could not be read starts over as a
    // readable empty one.
    Status forgetAllComputers() override
    {
        computers.clear();
        unreadable = false;
        return {};
    }
};

} // namespace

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
    void aLongLanPasswordIsRefusedNotCut();
    void knownComputersAreListedAndForgotten();
    void savedStyleIsChosenWhenShown();
    void reopeningKeepsThisRunsChoices();
    void styleClickRestylesBothWindows();
    void resizeRule();
    void startAtLoginShowsAndWritesTheEntry();

private:
    // Clicks the centre of the given row in a list view.
    void clickRow(QListView *view, int row);

    std::unique_ptr<OptionsProgram> program;
    // Declared before the window, so it is destroyed after the window that points to it.
    QStringListModel peers;
    std::unique_ptr<OptionsWindow> win;
};

void TestOptionsWindow::init()
{
    program = std::make_unique<OptionsProgram>();
    // Two peer entries: a name with a number, and a number alone.
    peers.setStringList({ QStringLiteral("Tovalen 1:Ann Lee 42"), QStringLiteral("Tovalen 1:42") });
    win = std::make_unique<OptionsWindow>(
        program->state, program->tables, program->shell, program->prompter, program->clock);
    // The window is given the peer list it shows on the Users tab.
    win->setPeerModel(&peers);
}

void TestOptionsWindow::cleanup()
{
    QVERIFY2(program->prompter.unexpected.isEmpty(),
        qPrintable(program->prompter.unexpected.join(QLatin1Char('\n'))));
    // The window goes first because it was built from the program's members.
    win.reset();
    program.reset();
}

void TestOptionsWindow::clickRow(QListView *view, int row)
{
    // visualRect is valid only for a row the view has laid out, so the check catches a row that is
    // not there.
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(rect.isValid());
    // The click goes to the viewport, which takes a list view's mouse input.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestOptionsWindow::layoutAndTexts()
{
    QCOMPARE(win->windowTitle(), QStringLiteral("Tovalen"));
    // The height is 611 with the LAN password row.
    QCOMPARE(win->size(), QSize(357, 611)); // the first design's 563 and a row for the LAN password
    QCOMPARE(win->toolBar->height(), 40);
    QCOMPARE(win->tabs->tabPosition(), QTabWidget::South);
    // The tab bar sits at the bottom.
    QCOMPARE(win->tabs->tabBar()->height(), 25);
    QStringList tabs;
    for (int i = 0; i < win->tabs->count(); ++i)
        tabs << win->tabs->tabText(i);
    QCOMPARE(tabs, QStringList({ "General", "Users", "Styles", "EMail", "Computers" }));
    QCOMPARE(win->saveButton->toolTip(), QStringLiteral("Save Options"));
    QCOMPARE(win->helpButton->toolTip(), QStringLiteral("Help with Options"));
    // Twenty fonts; the size list's 14th entry, at index 13, is "72".
    QCOMPARE(win->fontCombo->count(), 20);
    QCOMPARE(win->fontSizeCombo->itemText(13), QStringLiteral("72"));
    QCOMPARE(win->gmailCountSpin->maximum(), 1000);
    // The GMail read count allows up to 1000 and starts at 10.
    QCOMPARE(win->gmailCountSpin->value(), 10);
    QCOMPARE(win->permissionGroup->title(), QStringLiteral(" Select Receive Permissions "));
    // The button is hidden even relative to the window, not only because the window is not shown.
    QVERIFY(!win->findPeersButton->isVisibleTo(win.get()));
    // The ten To boxes: two columns, ToEMail1..10 left to right, top to bottom.
    const auto &tos = win->recipientEdits;
    // Each box is in the same column as the box two before it, and lower, so the ten boxes fill
    // the rows two at a time.
    for (int i = 2; i < int(tos.size()); ++i) {
        QCOMPARE(tos[i]->x(), tos[i - 2]->x());
        QVERIFY(tos[i]->y() > tos[i - 2]->y());
    }
    // The first two boxes share a row, the second to the right.
    QVERIFY(tos[1]->x() > tos[0]->x());
    QCOMPARE(tos[1]->y(), tos[0]->y());
}

void TestOptionsWindow::toolBarFollowsTheTab()
{
    // Not a first run, so the window opens on General.
    program->state.firstRun = false;
    win->show();
    QCOMPARE(win->tabs->currentIndex(), 0);
    // On General the Save button is the first button, 6 pixels from the left edge.
    QCOMPARE(win->saveButton->x(), 6);
    QVERIFY(!win->addUserButton->isVisible());
    QVERIFY(!win->deleteUserButton->isVisible());
    // The Help button ends 6 pixels from the right edge.
    QCOMPARE(win->helpButton->x() + win->helpButton->width(), win->width() - 6);

    win->tabs->setCurrentIndex(1);
    // On Users, Add takes the first place and Save moves to 62.
    QCOMPARE(win->saveButton->x(), 62);
    QVERIFY(win->addUserButton->isVisible());
    QCOMPARE(win->addUserButton->x(), 6);
    QVERIFY(win->deleteUserButton->isVisible());

    // On EMail the user buttons are hidden again.
    win->tabs->setCurrentIndex(3);
    QCOMPARE(win->saveButton->x(), 6);
    QVERIFY(!win->addUserButton->isVisible());

    // Every showing opens on "General" again.
    win->tabs->setCurrentIndex(1);
    // A hide and show reopens the window on General whatever tab was last open.
    win->hide();
    win->show();
    QCOMPARE(win->tabs->currentIndex(), 0);
    QCOMPARE(win->saveButton->x(), 6);
    QVERIFY(!win->deleteUserButton->isVisible());

    // The Help button asks the shell for the Options help.
    QTest::mouseClick(win->helpButton, Qt::LeftButton);
    QCOMPARE(program->shell.optionsHelpShown, 1);
}

void TestOptionsWindow::firstRunOpensOnUsersWithAdd()
{
    QVERIFY(program->state.firstRun);
    // Checked before the window is shown, so the first-run opening must clear it.
    win->blockUserCheck->setChecked(true);
    win->show();
    // Waits until the window is active, since focus goes only to a widget in the active window.
    QVERIFY(QTest::qWaitForWindowActive(win.get()));
    QCOMPARE(win->tabs->currentIndex(), 1);
    QCOMPARE(win->saveButton->x(), 62);
    QVERIFY(!win->blockUserCheck->isChecked());
    // QTRY_COMPARE retries until the focus reaches the name box or its time runs out.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(win->userNameEdit));
}

void TestOptionsWindow::listsAndKeys()
{
    // Not a first run, so the tabs are switched by the test.
    program->state.firstRun = false;
    win->show();
    win->tabs->setCurrentIndex(1);

    // A peer found on the network gives its user name.
    clickRow(win->peerList, 0);
    QCOMPARE(win->userNameEdit->text(), QStringLiteral("Ann Lee"));
    win->blockUserCheck->setChecked(true);
    // Saved on the Users tab: one user, blocked.
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->tables.users.recordCount(), 1);
    QCOMPARE(win->userList->model()->rowCount(), 1);
    // Only the name and the block flag are compared; the rest of the entry is the creation time.
    QCOMPARE(
        win->startupUserList->model()->index(0, 0).data().toString().section(QStringLiteral(" - "), 0, 1),
        QStringLiteral("Ann Lee - True"));

    // Clicking the user loads it.
    win->userNameEdit->clear();
    win->blockUserCheck->setChecked(false);
    clickRow(win->userList, 0);
    QCOMPARE(win->userNameEdit->text(), QStringLiteral("Ann Lee"));
    QVERIFY(win->blockUserCheck->isChecked());

    // The Delete key in the start-up and peer lists does nothing and asks nothing.
    win->tabs->setCurrentIndex(0);
    clickRow(win->startupUserList, 0);
    QCOMPARE(win->remoteUserEdit->text(), QStringLiteral("Ann Lee"));
    // Delete in the start-up list and in the peer list asks nothing; the peer click still loads
    // "42" as the name.
    QTest::keyClick(win->startupUserList, Qt::Key_Delete);
    win->tabs->setCurrentIndex(1);
    clickRow(win->peerList, 1);
    QTest::keyClick(win->peerList, Qt::Key_Delete);
    QVERIFY(program->prompter.texts(QStringLiteral("question")).isEmpty());
    QCOMPARE(win->userNameEdit->text(), QStringLiteral("42"));

    // The Delete key in the user list asks, then deletes.
    clickRow(win->userList, 0);
    program->prompter.yesNo.enqueue(true);
    QTest::keyClick(win->userList, Qt::Key_Delete);
    QCOMPARE(program->prompter.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(program->tables.users.recordCount(), 0);
    QCOMPARE(win->userList->model()->rowCount(), 0);

    // The button does the same; with nothing listed it asks nothing.
    QTest::mouseClick(win->deleteUserButton, Qt::LeftButton);
    QCOMPARE(program->prompter.texts(QStringLiteral("question")).size(), 1);

    // Add keeps the name, clears the block box and goes to the name.
    win->blockUserCheck->setChecked(true);
    // Add clears only the block box; the name stays.
    QTest::mouseClick(win->addUserButton, Qt::LeftButton);
    QVERIFY(!win->blockUserCheck->isChecked());
    QCOMPARE(win->userNameEdit->text(), QStringLiteral("Ann Lee"));
}

void TestOptionsWindow::generalSaveShowsTheDelimiter()
{
    // Not a first run, so Save acts on the General tab.
    program->state.firstRun = false;
    win->show();
    const QString shared = program->folder.file(QStringLiteral("Shared"));
    QVERIFY(QDir().mkdir(shared));
    // A folder path typed without a trailing separator.
    win->receivedFilesEdit->setText(shared);
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    // The saved folder is shown again with the separator added.
    QCOMPARE(win->receivedFilesEdit->text(), shared + QDir::separator());
    QCOMPARE(program->state.sendFilePath, shared + QDir::separator());

    // A font size that is no number: a message that says what is allowed, the focus on the box.
    win->fontSizeCombo->setCurrentText(QStringLiteral("big"));
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->prompter.texts(QStringLiteral("notice")),
        QStringList { "The font size must be a whole number from 8 to 72." });
    // The focus may land on the combo box or on its line edit.
    QTRY_VERIFY(
        win->fontSizeCombo->hasFocus() || QApplication::focusWidget() == win->fontSizeCombo->lineEdit());

    // One typed digit is refused the same way, not completed to a size of the list ("1" to "10").
    win->fontSizeCombo->lineEdit()->clear();
    QTest::keyClicks(win->fontSizeCombo->lineEdit(), QStringLiteral("1"));
    QCOMPARE(win->fontSizeCombo->currentText(), QStringLiteral("1"));
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->prompter.texts(QStringLiteral("notice")).size(), 2);
}

void TestOptionsWindow::boldItalicAndColour()
{
    program->state.firstRun = false;
    // Italic is on before the window is shown, so the box shows it at once.
    program->state.fontItalic = true;
    win->show();
    QVERIFY(!win->boldCheck->isChecked());
    QVERIFY(win->italicCheck->isChecked());
    // The colour button shows the name of the colour in use.
    QCOMPARE(win->fontColorButton->text(), QStringLiteral("aqua"));
    QCOMPARE(program->shell.colorApplied, 1); // showing sets the box, which recolours as a change would

    // The colour comes from the colour dialog and acts at once, without Save.
    program->prompter.colorAnswers << std::optional<quint32>(0xFFFF0000u);
    QTest::mouseClick(win->fontColorButton, Qt::LeftButton);
    QCOMPARE(program->state.fontColor, 0xFFFF0000u);
    QCOMPARE(win->fontColorButton->text(), QStringLiteral("red"));
    QCOMPARE(program->shell.colorApplied, 2);
    // The colour acted without storing a row.
    QCOMPARE(program->tables.options.recordCount(), 0);

    // Bold and Italic are taken by Save with the rest of the General tab.
    QTest::mouseClick(win->boldCheck, Qt::LeftButton);
    QTest::mouseClick(win->italicCheck, Qt::LeftButton);
    QVERIFY(!program->state.fontBold);
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QVERIFY(program->state.fontBold);
    QVERIFY(!program->state.fontItalic);
    program->tables.options.first();
    // Both are written to the settings row as well.
    QVERIFY(program->tables.options.field(QStringLiteral("FontBold")).toBool());
    QVERIFY(!program->tables.options.field(QStringLiteral("FontItalic")).toBool());

    // Receive permission acts on click; showing it changes nothing.
    QTest::mouseClick(win->listedUsersRadio, Qt::LeftButton);
    QVERIFY(!program->state.bypassBlockList);
    win->hide();
    // Changed while the window is hidden, to show that showing it reads the state and leaves it
    // unchanged.
    program->state.bypassBlockList = true;
    win->show();
    QVERIFY(win->allUsersRadio->isChecked());
    QVERIFY(program->state.bypassBlockList);

    // Index 3 is the EMail tab.
    win->tabs->setCurrentIndex(3);
    QTest::mouseClick(win->autoFillToCheck, Qt::LeftButton);
    QVERIFY(program->state.useDefaultRecipients);
    // The count acts as the spin box changes.
    win->gmailCountSpin->setValue(55);
    QCOMPARE(program->state.gmailReadCount, 55);
}

void TestOptionsWindow::boxesAreNamedByTheirLabels()
{
    program->state.firstRun = false;
    win->show();
    // Each box and the label text that should name it.
    const struct
    {
        QWidget *box;
        const char *name;
    } boxes[] = { { win->fontCombo, "Select Font" }, { win->fontSizeCombo, "Font Size" },
        { win->fontColorButton, "Font Color" } };
    for (const auto &b : boxes) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b.box);
        QVERIFY(a);
        // The name comes from the box's label, not from its value.
        QCOMPARE(a->text(QAccessible::Name), QString::fromLatin1(b.name));
    }
    // The value is still there, as the value.
    QCOMPARE(QAccessible::queryAccessibleInterface(win->fontCombo)->text(QAccessible::Value),
        program->state.fontName);
    // The size box's value is "25", and its role stays that of a combo box.
    QCOMPARE(QAccessible::queryAccessibleInterface(win->fontSizeCombo)->text(QAccessible::Value),
        QStringLiteral("25"));
    QCOMPARE(QAccessible::queryAccessibleInterface(win->fontSizeCombo)->role(), QAccessible::ComboBox);
}

void TestOptionsWindow::typedTextStopsAtTheFieldSize()
{
    program->state.firstRun = false;
    win->show();
    // Sixty characters, ten more than these boxes take.
    const QString typed(60, QLatin1Char('x'));
    // Each box, the font combo's edit included, stops taking keys at 50 characters.
    for (QLineEdit *box : { win->localUserEdit, win->fromEdit, win->recipientEdits[0], win->recipientEdits[9],
             win->fontCombo->lineEdit() }) {
        box->clear();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text().size(), 50);
    }
}

void TestOptionsWindow::lanPasswordIsNeverShown()
{
    program->state.firstRun = false;
    win->show();
    // The box shows no typed characters and starts empty, even when a password is stored.
    QCOMPARE(win->lanPasswordEdit->echoMode(), QLineEdit::Password);
    QVERIFY(win->lanPasswordEdit->text().isEmpty());
    // Beside the user name.
    QCOMPARE(win->lanPasswordEdit->y(), win->localUserEdit->y());
    QVERIFY(win->lanPasswordEdit->x() > win->localUserEdit->x() + win->localUserEdit->width());
    QVERIFY(win->lanPasswordEdit->geometry().right() < win->width());
    // While the default is in use the window says who can connect.
    QVERIFY(win->lanPasswordDefaultLabel->isVisible());
    QVERIFY(
        win->lanPasswordDefaultLabel->text().contains(QStringLiteral("any copy of Tovalen on the network")));

    QTest::keyClicks(win->lanPasswordEdit, QStringLiteral("s3cret pass"));
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->shell.lanPasswordsTold, QStringList { QStringLiteral("s3cret pass") });
    // After the save the box is emptied and the note is hidden, and both stay so after the window
    // is shown again.
    QVERIFY(win->lanPasswordEdit->text().isEmpty());
    QVERIFY(!win->lanPasswordDefaultLabel->isVisible());
    win->hide();
    win->show();
    QVERIFY(win->lanPasswordEdit->text().isEmpty());
    QVERIFY(!win->lanPasswordDefaultLabel->isVisible());
}

void TestOptionsWindow::aLongLanPasswordIsRefusedNotCut()
{
    program->state.firstRun = false;
    win->show();
    // Six characters more than kLongestLanPassword, inserted at once as a paste would.
    const QString pasted(kLongestLanPassword + 6, QLatin1Char('p'));
    win->lanPasswordEdit->insert(pasted);
    // The box takes all of it, so the length is refused on Save and the text is not cut.
    QCOMPARE(win->lanPasswordEdit->text(), pasted);
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QVERIFY(program->shell.lanPasswordsTold.isEmpty());
    // Nothing is passed to the shell, and one notice gives the allowed range.
    QCOMPARE(program->prompter.texts(QStringLiteral("notice")),
        QStringList { QStringLiteral("The LAN password must have 4 to 64 characters.") });
}

void TestOptionsWindow::knownComputersAreListedAndForgotten()
{
    program->state.firstRun = false;
    FakeKnownComputers lan;
    // The times of the three computers are set relative to the current time, so their order is
    // known.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each computer's first value is the id that forgetComputer matches; Bob's is now, Cy's two
    // days ago and Ann's forty days ago.
    lan.computers = { { "m1", "Ann", "desk-1", "aaaa", now.addDays(-40) },
        { "m2", "Bob", "desk-2", "bbbb", now }, { "m3", "Cy", "desk-3", "cccc", now.addDays(-2) } };
    // Set before the window is shown, so the first showing lists these computers.
    win->setKnownComputers(&lan);
    win->show();
    // The list and the unreadable note are looked up within the Computers tab.
    auto *list = findControl<QTreeView>(*win, "computersTab", "knownComputerList");
    auto *forget = control<QPushButton>(win.get(), "forgetComputerButton");
    auto *forgetAll = control<QPushButton>(win.get(), "forgetAllComputersButton");
    auto *unreadable = findControl<QLabel>(*win, "computersTab", "computersUnreadableLabel");
    // The forget buttons are hidden until the Computers tab is opened.
    QVERIFY(!forget->isVisible());
    win->tabs->setCurrentWidget(win->computersTab);
    QVERIFY(forget->isVisible() && forgetAll->isVisible());
    QVERIFY(!win->saveButton->isVisible()); // forgetting acts at once
    QVERIFY(!unreadable->isVisible());

    // Latest first, with the name the user knows, the computer and the day.
    QAbstractItemModel *rows = list->model();
    // Listed latest first: Bob, Cy, then Ann.
    QCOMPARE(rows->rowCount(), 3);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("Bob"));
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("desk-2"));
    QCOMPARE(rows->index(2, 0).data().toString(), QStringLiteral("Ann"));
    // The tooltip carries a value the columns do not show.
    QVERIFY(rows->index(2, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("aaaa")));

    // Forget: the chosen rows, also by the Delete key.
    list->selectionModel()->select(
        rows->index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::mouseClick(forget, Qt::LeftButton);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(lan.computers.size(), 2);
    list->selectionModel()->select(
        rows->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The fake now refuses, so Delete shows that text as an error and the list keeps both rows.
    lan.failure = QStringLiteral("The list of known computers could not be changed: disk full.");
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(program->prompter.texts(QStringLiteral("error")), QStringList { lan.failure });
    QCOMPARE(rows->rowCount(), 2);
    lan.failure.clear();

    // Forget All asks first.
    program->prompter.yesNo.enqueue(false);
    QTest::mouseClick(forgetAll, Qt::LeftButton);
    QCOMPARE(rows->rowCount(), 2);
    QVERIFY(program->prompter.texts(QStringLiteral("question"))
                .last()
                .startsWith(QStringLiteral("Forget all 2 known computers?")));
    program->prompter.yesNo.enqueue(true);
    QTest::mouseClick(forgetAll, Qt::LeftButton);
    // After Yes the list is empty and Forget All is disabled.
    QCOMPARE(rows->rowCount(), 0);
    QVERIFY(!forgetAll->isEnabled());

    // A list that cannot be read says so, and Forget All starts a new one.
    lan.unreadable = true;
    win->hide();
    win->show();
    win->tabs->setCurrentWidget(win->computersTab);
    QVERIFY(unreadable->isVisible());
    // With the list unreadable Forget All is enabled although no row is listed.
    QVERIFY(forgetAll->isEnabled());
    program->prompter.yesNo.enqueue(true);
    QTest::mouseClick(forgetAll, Qt::LeftButton);
    // Forget All cleared the flag, and the note is hidden again.
    QVERIFY(!lan.unreadable);
    QVERIFY(!unreadable->isVisible());
}

void TestOptionsWindow::savedStyleIsChosenWhenShown()
{
    program->state.firstRun = false;
    // The style in use is row 17.
    program->state.styleIndex = 17;
    win->show();
    win->tabs->setCurrentIndex(2);
    // Showing the Styles tab makes that row current and selected.
    QCOMPARE(win->styleList->currentIndex().row(), 17);
    QVERIFY(win->styleList->selectionModel()->isSelected(win->styleList->currentIndex()));
    // Save without a click keeps it.
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->state.styleIndex, 17);
}

void TestOptionsWindow::reopeningKeepsThisRunsChoices()
{
    program->state.firstRun = false;
    win->show();
    win->tabs->setCurrentIndex(3);
    win->gmailCountSpin->setValue(40);
    QTest::mouseClick(win->autoFillToCheck, Qt::LeftButton);
    // The EMail tab's stored values now match the state in force.
    QTest::mouseClick(win->saveButton, Qt::LeftButton); // stored: 40, automatic To fill on
    QVERIFY(program->state.useDefaultRecipients);
    // Changed for this run only, then the window is closed and opened again.
    QTest::mouseClick(win->autoFillToCheck, Qt::LeftButton);
    win->gmailCountSpin->setValue(7);
    win->hide();
    win->show();
    // Reopening shows the run's values, not the stored 40 and checked box, and leaves the state as
    // it was.
    QVERIFY(!win->autoFillToCheck->isChecked());
    QVERIFY(!program->state.useDefaultRecipients);
    QCOMPARE(win->gmailCountSpin->value(), 7);
    QCOMPARE(program->state.gmailReadCount, 7);
}

void TestOptionsWindow::styleClickRestylesBothWindows()
{
    program->state.firstRun = false;
    // The style the shell says is in use.
    program->shell.style = 2;
    win->show();
    // Showing the window gives it the shell's style.
    QCOMPARE(appliedStyle(win.get()), 2);
    win->tabs->setCurrentIndex(2);
    // A click restyles the main window through the shell and this window as well, but the style in
    // use changes only on Save.
    clickRow(win->styleList, 13);
    QCOMPARE(program->shell.styleCalls, QList<int>({ 13 }));
    QCOMPARE(appliedStyle(win.get()), 13);
    QCOMPARE(program->state.styleIndex, 0);
    QTest::mouseClick(win->saveButton, Qt::LeftButton);
    QCOMPARE(program->state.styleIndex, 13);
}

// Boxes keep fixed margins while the window's width changes, e.g. at 500 wide: 320 for the folder,
// sound and name boxes, 400 for the two user boxes, 420 for the start-up list and 450 for the peer
// list.
void TestOptionsWindow::resizeRule()
{
    win->show();
    for (int w : { 357, 500, 300 }) {
        // The height is kept at 563; only the width changes.
        win->resize(w, 563);
        QCOMPARE(win->receivedFilesEdit->width(), w - 180);
        QCOMPARE(win->notificationSoundEdit->width(), w - 180);
        QCOMPARE(win->userNameEdit->width(), w - 180);
        QCOMPARE(win->remoteUserEdit->width(), w - 100);
        QCOMPARE(win->localUserEdit->width(), w - 100);
        QCOMPARE(win->startupUserList->width(), w - 80);
        QCOMPARE(win->peerList->width(), w - 50);
    }
}

void TestOptionsWindow::startAtLoginShowsAndWritesTheEntry()
{
    // A config folder for this test only, so the test writes no autostart entry outside it.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Restores the variable however the test ends, since a failed QVERIFY returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", old); });
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The entry's path under the temporary config folder.
    const QString entry = config.filePath(QStringLiteral("autostart/org.tovalen.Tovalen.desktop"));
    program->state.firstRun = false;

    // The box shows an entry made elsewhere (by an earlier run, or by hand).
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
    QFile made(entry);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    win->show();
    QCOMPARE(win->loginStartCheck->text(), QStringLiteral("Start at login"));
    QVERIFY(win->loginStartCheck->isChecked());

    // Unchecking removes the entry file.
    QTest::mouseClick(win->loginStartCheck, Qt::LeftButton);
    QVERIFY(!win->loginStartCheck->isChecked());
    QVERIFY(!QFileInfo::exists(entry));
    // Checking writes the entry again.
    QTest::mouseClick(win->loginStartCheck, Qt::LeftButton);
    QVERIFY(win->loginStartCheck->isChecked());
    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The Exec line begins with this program's own path.
    QVERIFY(
        written.readAll().contains("\nExec=" + QFile::encodeName(QCoreApplication::applicationFilePath())));

    // A failure is said, and the box stays as the entry is.
    QVERIFY(QFile::remove(entry));
    QVERIFY(QDir(config.path()).rmdir(QStringLiteral("autostart")));
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The box is read from the entry when the window is shown: no entry, unchecked.
    win->hide();
    win->show();
    QVERIFY(!win->loginStartCheck->isChecked());
    // The failed write leaves the box unchecked and shows one error.
    QTest::mouseClick(win->loginStartCheck, Qt::LeftButton);
    QVERIFY(!win->loginStartCheck->isChecked());
    QCOMPARE(program->prompter.texts(QStringLiteral("error")).size(), 1);
    win->hide();
}

// QTEST_MAIN here, since the window's widgets need a GUI application.
QTEST_MAIN(TestOptionsWindow)
#include "test_options_window.moc"
