/*
 * Runs GUI-level QtTest cases over the whole program's windows, with a temporary program folder
 * and a fake prompter. The cases drive the windows with synthetic mouse clicks, key presses and
 * drag-and-drop events. Controls are found by page and object name through findControl. The tests
 * check what a user would see: list contents, picture sizes, button visibility, window titles and
 * geometry. Several results come out of the event loop, so those cases use QTRY_* macros or a wait
 * helper. The layout cases shrink the main window to its minimum or widen it, then check that
 * every named control stays inside and that extra width goes to one list.
 */
#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "files/FilesCore.h"
#include "files/ui/PhotoWindow.h"
#include "pictures/ui/PictureBox.h"
#include "tests/support/AppRun.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"
#include "tests/support/Waiting.h"

#include <QCheckBox>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QtTest>

class TestFilesWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sharePanelButtonsAndDrop();
    void recordsSurviveARestartAndTheDeleteKeyWorks();
    void historyPictureDoubleClickShowsThePhotoWindow();
    void soundShowsButtonsButNoVideoArea();
    void soundThatCannotPlaySaysSo();
    void smallestWindowKeepsEveryControlReachable_data();
    void smallestWindowKeepsEveryControlReachable();
    void extraWidthGoesToTheFileList();
    void checkBoxesInListsAreWhole_data();
    void checkBoxesInListsAreWhole();
    void deleteAllAsksOnItsTab();
};

// Writes a solid-colour picture whose format follows the name's suffix; callers check only its
// size after loading it back.
static QString makePicture(const TempProgramFolder &folder, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder.file(name);
    image.save(path);
    return path;
}

static void doubleClickRow(QAbstractItemView *view, int row)
{
    // The row is clicked once first, so it is selected and current when the double click arrives.
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

void TestFilesWindow::sharePanelButtonsAndDrop()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    ProgramWindows &app = *run.app;
    FakePrompter &prompter = run.prompter;
    MainWindow &w = run.main();
    QCOMPARE(findControl<PictureBox>(w, "chatSharePage", "pictureBox")->objectName(),
        QStringLiteral("pictureBox"));
    QCOMPARE(app.photoWindow->size(), QSize(677, 532));
    QCOMPARE(app.photoWindow->windowTitle(), QStringLiteral("Photo"));

    const QString pic = makePicture(folder, QStringLiteral("a.png"), QSize(20, 10));
    // Each queued answer is used by the next open dialog the prompter is asked for, so this
    // picture is what the Open Picture button loads.
    prompter.openAnswers << QStringList { pic };
    QTest::mouseClick(findControl<QPushButton>(w, "chatSharePage", "openPictureButton"), Qt::LeftButton);
    QCOMPARE(findControl<PictureBox>(w, "chatSharePage", "pictureBox")->picture().size(), QSize(20, 10));

    // A second queued answer feeds the Open Files button. The path need not exist; it becomes row
    // 0 of the file list.
    prompter.openAnswers << QStringList { QStringLiteral("/x/one.txt") };
    QTest::mouseClick(findControl<QPushButton>(w, "chatSharePage", "openFilesButton"), Qt::LeftButton);

    // Drag and drop is simulated by sending the enter and drop events straight to the list's
    // viewport, where item views receive them. The enter must be accepted, or a real drop would
    // never follow.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(pic) });
    const QPoint at = findControl<QListView>(w, "chatSharePage", "fileList")->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(findControl<QListView>(w, "chatSharePage", "fileList")->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(findControl<QListView>(w, "chatSharePage", "fileList")->viewport(), &drop);

    QAbstractItemModel *files = findControl<QListView>(w, "chatSharePage", "fileList")->model();
    // Two rows: the text file from the dialog, then the dropped picture, whose status row reads To
    // Send.
    QCOMPARE(files->rowCount(), 2);
    QCOMPARE(files->index(1, 0).data().toString(), pic);
    QCOMPARE(findControl<QListView>(w, "chatSharePage", "statusList")->model()->index(1, 0).data().toString(),
        QStringLiteral("To Send"));
    // Clicking Select All must tick the rows in the file list model, not just the check box
    // itself.
    QTest::mouseClick(findControl<QCheckBox>(w, "chatSharePage", "selectAllCheck"), Qt::LeftButton);
    QCOMPARE(files->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QVERIFY(prompter.unexpected.isEmpty());
}

void TestFilesWindow::recordsSurviveARestartAndTheDeleteKeyWorks()
{
    TempProgramFolder folder;
    FakePrompter prompter;
    FakeClock clock;
    {
        ProgramWindows first(prompter, clock, [] { return 7; });
        // addHistory reads the transfer file and peer from state, so both are set before each
        // call; "R" records a received file and "S" a sent one.
        first.mainWindow->state().transferFile = QStringLiteral("got.txt");
        first.mainWindow->state().transferPeer = QStringLiteral("bob");
        first.mainWindow->addHistory(QStringLiteral("R"));
        first.mainWindow->state().transferFile = QStringLiteral("/x/sent.txt");
        first.mainWindow->addHistory(QStringLiteral("S"));
    }
    ProgramWindows app(prompter, clock, [] { return 7; });
    MainWindow &w = *app.mainWindow;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setActiveTab(Shell::HistoryTab);
    QListView *list = findControl<QListView>(w, "historyPage", "historyList");
    QCOMPARE(list->model()->rowCount(), 2);
    // Rows keep the order in which they were added, so the received got.txt is row 0 after the
    // restart.
    QVERIFY(list->model()->index(0, 0).data().toString().startsWith(QStringLiteral("got.txt - ")));

    // The second row is both ticked and made current, so the Delete key finds a ticked entry and a
    // selection.
    list->model()->setData(list->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    // One queued yes answers the single confirmation; the question count below shows that only one
    // was asked.
    prompter.yesNo << true;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(prompter.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(list->model()->rowCount(), 1);
    // The record is gone from the History table, not only from the list.
    QCOMPARE(w.tables().history.recordCount(), 1);
}

void TestFilesWindow::historyPictureDoubleClickShowsThePhotoWindow()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    ProgramWindows &app = *run.app;
    MainWindow &w = run.main();
    const QString pic = makePicture(folder, QStringLiteral("h.png"), QSize(30, 20));
    // History takes the picture's path from transferFile, so the double click can load the picture
    // from disk.
    w.state().transferFile = pic;
    w.addHistory(QStringLiteral("S"));
    w.setActiveTab(Shell::HistoryTab);
    doubleClickRow(findControl<QListView>(w, "historyPage", "historyList"), 0);
    // QTRY_VERIFY keeps processing events until the window becomes visible or its default timeout
    // runs out.
    QTRY_VERIFY(app.photoWindow->isVisible());
    // For a History entry the Photo window is titled with the full path; the thumbnail further
    // down gives only its caption.
    QCOMPARE(app.photoWindow->windowTitle(), pic);
    QCOMPARE(app.photoWindow->picture().size(), QSize(30, 20));
    // Opening a History picture also switches to the Chat/Share tab and loads the picture into its
    // picture box.
    QCOMPARE(w.activeTab(), int(Shell::ChatShareTab));
    QCOMPARE(findControl<PictureBox>(w, "chatSharePage", "pictureBox")->picture().size(), QSize(30, 20));

    // The thumbnail of the received picture, double-clicked, goes to the share panel.
    w.addThumbnail(QStringLiteral("h.png"));
    w.setActiveTab(Shell::ThumbNailsTab);
    QVERIFY(findControl<QPushButton>(w, "thumbnailsPage", "thumbnailsSaveButton")->isEnabled());
    // Hidden first, so that the QTRY_VERIFY below can only pass if the thumbnail's double click
    // shows the window again.
    app.photoWindow->hide();
    doubleClickRow(findControl<QListView>(w, "thumbnailsPage", "thumbnailList"), 0);
    QTRY_VERIFY(app.photoWindow->isVisible());
    QCOMPARE(app.photoWindow->windowTitle(), QStringLiteral("h.png"));
}

static QString writeWav(const TempProgramFolder &folder, const QString &name)
{
    // A tenth of a second of silence.
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV fields are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    // 800 samples at 8000 per second last 0.1 s; at two bytes each, the data chunk is 1600 bytes.
    const quint32 samples = 800;
    out.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: 36 header bytes plus the sample data, 36 +
    // 1600 = 1636.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // A 16-byte fmt chunk: PCM format 1, one channel, 8000 samples per second, 16000 bytes per
    // second (8000 × 2), two-byte blocks, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    // Zero samples are silence in 16-bit PCM.
    wav.append(QByteArray(int(samples * 2), '\0'));
    QFile f(folder.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(wav);
    // The path is taken before QFile's destructor flushes and closes the file on return.
    return f.fileName();
}

void TestFilesWindow::soundShowsButtonsButNoVideoArea()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    MainWindow &w = run.main();
    QWidget *chat = w.findChild<QWidget *>(QStringLiteral("chatSharePage"));
    // Play and Stop start hidden, and no video surface exists until something has been played.
    QVERIFY(findControl<QPushButton>(w, "chatSharePage", "playButton")->isHidden()
        && findControl<QPushButton>(w, "chatSharePage", "stopButton")->isHidden());
    QVERIFY(!chat->findChild<QWidget *>(QStringLiteral("videoSurface")));

    // addFiles puts the sound straight into the list without the open dialog; double-clicking its
    // row plays it.
    w.chatShare().files().panel.addFiles({ writeWav(folder, QStringLiteral("quiet.wav")) });
    doubleClickRow(findControl<QListView>(w, "chatSharePage", "fileList"), 0);
    QVERIFY(!findControl<QPushButton>(w, "chatSharePage", "playButton")->isHidden());
    QVERIFY(!findControl<QPushButton>(w, "chatSharePage", "stopButton")->isHidden());
    // Once shown, the two buttons must overlap neither each other nor the neighbouring controls of
    // the share panel.
    QVERIFY(!findControl<QPushButton>(w, "chatSharePage", "playButton")
                 ->geometry()
                 .intersects(findControl<QPushButton>(w, "chatSharePage", "stopButton")->geometry()));
    for (QWidget *other :
        std::initializer_list<QWidget *> { findControl<QCheckBox>(w, "chatSharePage", "selectAllCheck"),
            findControl<QPushButton>(w, "chatSharePage", "copyFilesButton"),
            findControl<QListView>(w, "chatSharePage", "fileList") }) {
        QVERIFY(!findControl<QPushButton>(w, "chatSharePage", "playButton")
                     ->geometry()
                     .intersects(other->geometry()));
        QVERIFY(!findControl<QPushButton>(w, "chatSharePage", "stopButton")
                     ->geometry()
                     .intersects(other->geometry()));
    }
    // Playing created the video surface, which must stay hidden for a file with no video.
    QWidget *surface = chat->findChild<QWidget *>(QStringLiteral("videoSurface"));
    QVERIFY(surface);
    // Give the player time to find out what the file holds: still no video area.
    QVERIFY(nothingHappensWithin(500, [&] { return !surface->isHidden(); }));
    QVERIFY(surface->isHidden());
    // Stop must not reveal the surface either, and no error may have been shown during the run.
    QTest::mouseClick(findControl<QPushButton>(w, "chatSharePage", "stopButton"), Qt::LeftButton);
    QVERIFY(surface->isHidden());
    QVERIFY(run.prompter.texts(QStringLiteral("error")).isEmpty());
}

void TestFilesWindow::soundThatCannotPlaySaysSo()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    MainWindow &w = run.main();
    QFile bad(folder.file(QStringLiteral("broken.mp3")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The line is 24 bytes, so 200 copies make a 4800-byte file that does not hold sound.
    bad.write(QByteArray("this is no sound at all\n").repeated(200));
    bad.close();
    w.chatShare().files().panel.addFiles({ bad.fileName() });
    doubleClickRow(findControl<QListView>(w, "chatSharePage", "fileList"), 0);
    // Allows up to 20000 ms for the failure to reach the prompter as an error text.
    QTRY_VERIFY_WITH_TIMEOUT(!run.prompter.texts(QStringLiteral("error")).isEmpty(), 20000);
    const QString error = run.prompter.texts(QStringLiteral("error")).first();
    // QVERIFY2 prints the actual message when it lacks the phrase or the file's path.
    QVERIFY2(
        error.contains(QStringLiteral("Cannot play")) && error.contains(bad.fileName()), qPrintable(error));
}

void TestFilesWindow::smallestWindowKeepsEveryControlReachable_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("Air") << 0;
    QTest::newRow("Dark") << 7;
    QTest::newRow("Diamond") << 8;
    QTest::newRow("MacBlue") << 20;
    QTest::newRow("Vapor") << 24;
}

void TestFilesWindow::smallestWindowKeepsEveryControlReachable()
{
    QFETCH(int, style);
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    MainWindow &w = run.main();
    w.applyStyle(style);
    // Play and Stop are forced visible, so the smallest layout must also make room for them.
    findControl<QPushButton>(w, "chatSharePage", "playButton")->setVisible(true);
    findControl<QPushButton>(w, "chatSharePage", "stopButton")->setVisible(true);
    QCoreApplication::processEvents();
    // boundedTo takes the smaller size in each dimension, so the request is at most 1 × 1; the
    // window is then held at its minimum size, which the next check waits for.
    w.resize(w.minimumSizeHint().boundedTo(QSize(1, 1)));
    QTRY_COMPARE(w.size(), w.minimumSize());
    // The smallest window must fit within 1024 × 640.
    QVERIFY2(w.width() <= 1024 && w.height() <= 640,
        qPrintable(QStringLiteral("smallest size %1 x %2").arg(w.width()).arg(w.height())));
    for (int tab : { int(Shell::ChatShareTab), int(Shell::ThumbNailsTab), int(Shell::FavoritesTab),
             int(Shell::HistoryTab) }) {
        w.setActiveTab(tab);
        QCoreApplication::processEvents();
        QWidget *page = w.tabs->currentWidget();
        const QRect inside = w.rect();
        const QList<QWidget *> controls = page->findChildren<QWidget *>();
        // Only visible, named controls are checked; unnamed helper widgets and the video surface
        // are skipped.
        for (QWidget *c : controls) {
            if (!c->isVisibleTo(&w) || c->objectName().isEmpty()
                || c->objectName() == QStringLiteral("videoSurface"))
                continue;
            // mapTo turns the control's origin into window coordinates, so its rectangle can be
            // compared with w.rect().
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            QVERIFY2(inside.contains(r),
                qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                               .arg(c->objectName())
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())
                               .arg(w.width())
                               .arg(w.height())));
            // A button narrower than its size hint would clip its caption.
            if (auto *b = qobject_cast<QPushButton *>(c)) {
                QVERIFY2(b->width() >= b->sizeHint().width(),
                    qPrintable(QStringLiteral("%1 is %2 wide, its caption needs %3")
                                   .arg(b->objectName())
                                   .arg(b->width())
                                   .arg(b->sizeHint().width())));
            }
        }
        // Buttons side by side never overlap.
        QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
        // Each pair is checked once. Only visible buttons with the same parent are compared,
        // because geometry() is relative to the parent widget.
        for (int i = 0; i < buttons.size(); ++i) {
            for (int j = i + 1; j < buttons.size(); ++j) {
                if (!buttons[i]->isVisibleTo(&w) || !buttons[j]->isVisibleTo(&w)
                    || buttons[i]->parentWidget() != buttons[j]->parentWidget())
                    continue;
                QVERIFY2(!buttons[i]->geometry().intersects(buttons[j]->geometry()),
                    qPrintable(
                        buttons[i]->objectName() + QStringLiteral(" overlaps ") + buttons[j]->objectName()));
            }
        }
    }
}

void TestFilesWindow::extraWidthGoesToTheFileList()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    MainWindow &w = run.main();
    QWidget *chat = w.findChild<QWidget *>(QStringLiteral("chatSharePage"));
    // Start from the narrowest width the window takes (every tab's controls must fit).
    const int narrow = std::max(900, w.minimumWidth());
    w.resize(narrow, 600);
    QTRY_COMPARE(w.width(), narrow);
    QWidget *left = chat->findChild<QWidget *>(QStringLiteral("messagePanel"));
    // The widths and the Copy button's geometry are taken at the narrow size, to compare after
    // widening.
    const int leftWidth = left->width();
    const int files = findControl<QListView>(w, "chatSharePage", "fileList")->width();
    const int status = findControl<QListView>(w, "chatSharePage", "statusList")->width();
    const QRect copy = findControl<QPushButton>(w, "chatSharePage", "copyFilesButton")->geometry();
    w.resize(1300, 600);
    QTRY_COMPARE(w.width(), 1300);
    QCOMPARE(left->width(), leftWidth);
    QCOMPARE(findControl<QListView>(w, "chatSharePage", "statusList")->width(), status);
    QCOMPARE(findControl<QPushButton>(w, "chatSharePage", "copyFilesButton")->geometry(), copy);
    // All 1300 − narrow extra pixels go to the file list, e.g. 400 when narrow is 900, while the
    // message panel, the status list's width and the Copy button stay as they were.
    QCOMPARE(findControl<QListView>(w, "chatSharePage", "fileList")->width(), files + 1300 - narrow);
    // The status list starts 2 pixels after the file list's right edge, so it moves right by the
    // same amount.
    QCOMPARE(findControl<QListView>(w, "chatSharePage", "statusList")->x(),
        findControl<QListView>(w, "chatSharePage", "fileList")->x()
            + findControl<QListView>(w, "chatSharePage", "fileList")->width() + 2);
}

void TestFilesWindow::checkBoxesInListsAreWhole_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("Air") << 0;
    QTest::newRow("Dark") << 7;
    QTest::newRow("iOS") << 15;
}

void TestFilesWindow::checkBoxesInListsAreWhole()
{
    QFETCH(int, style);
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    MainWindow &w = run.main();
    w.applyStyle(style);
    // One favourite and one History entry are added, so each list has a row to measure; the
    // Favorites list is filled explicitly.
    w.state().favoriteCandidatePath = QStringLiteral("/f/a.txt");
    w.chatShare().files().records.addFavorite();
    w.chatShare().files().records.fillFavoritesList();
    w.state().transferFile = QStringLiteral("/f/a.txt");
    w.chatShare().files().records.addHistory(QStringLiteral("S"));
    for (QListView *list : { findControl<QListView>(w, "favoritesPage", "favoritesList"),
             findControl<QListView>(w, "historyPage", "historyList") }) {
        // QTRY_VERIFY lets any deferred filling of the list finish before the row is measured.
        QTRY_VERIFY(list->model()->rowCount() > 0);
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // Builds the style option a delegate would use for this row, with a check indicator and
        // text, so the style can report where it draws the box.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = row;
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->model()->index(0, 0).data().toString();
        option.widget = list;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        // The indicator height is the larger of the measured rectangle and the style's indicator
        // metric.
        const int indicator
            = qMax(box.height(), list->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, list));
        // Rows must be at least 4 pixels taller than the box, e.g. a 16-pixel indicator needs rows
        // 20 pixels high or more.
        QVERIFY2(row.height() >= indicator + 4,
            qPrintable(QStringLiteral("%1: rows %2 high for a box of %3")
                           .arg(list->objectName())
                           .arg(row.height())
                           .arg(indicator)));
    }
}

void TestFilesWindow::deleteAllAsksOnItsTab()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    FakePrompter &prompter = run.prompter;
    MainWindow &w = run.main();
    w.state().favoriteCandidatePath = QStringLiteral("/f/a.txt");
    w.chatShare().files().records.addFavorite();
    w.setActiveTab(Shell::FavoritesTab);
    // One yes is queued for the single confirmation that Delete All asks for.
    prompter.yesNo << true;
    QTest::mouseClick(
        findControl<QPushButton>(w, "favoritesPage", "favoritesDeleteAllButton"), Qt::LeftButton);
    // Exactly one question is asked, worded for the Favorites tab, including its trailing space.
    QCOMPARE(prompter.texts(QStringLiteral("question")),
        QStringList { QStringLiteral("Do You Want to Delete All Favorites? ") });
    QCOMPARE(w.tables().favorites.recordCount(), 0);
}

QTEST_MAIN(TestFilesWindow)
#include "test_files_window.moc"
