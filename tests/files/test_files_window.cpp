#include "app/TovalenApp.h"
#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PhotoFm.h"
#include "files/ui/PictureBox.h"
#include "tests/support/AppRun.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TempProgramFolder.h"

#include <QMimeData>
#include <QtTest>

class TestFilesWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sharePanelButtonsAndDrop();
    void recordsSurviveARestartAndTheDeleteKeyWorks();
    void historyPictureDoubleClickShowsThePhotoWindow();
    void mediaShowsTheSurfaceAndButtons();
    void deleteAllAsksOnItsTab();
};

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
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

void TestFilesWindow::sharePanelButtonsAndDrop()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    TovalenApp &app = *run.app;
    FakePrompter &prompter = run.prompter;
    TTovalen1 &w = run.main();
    ChatSharePage *chat = w.ChatShare;
    QCOMPARE(chat->Image1->objectName(), QStringLiteral("Image1"));
    QCOMPARE(app.PhotoFm1->size(), QSize(677, 532));
    QCOMPARE(app.PhotoFm1->windowTitle(), QStringLiteral("Photo"));

    const QString pic = makePicture(folder, QStringLiteral("a.png"), QSize(20, 10));
    prompter.openAnswers << QStringList { pic };
    QTest::mouseClick(chat->OpnImgBtn, Qt::LeftButton);
    QCOMPARE(chat->Image1->picture().size(), QSize(20, 10));

    prompter.openAnswers << QStringList { QStringLiteral("/x/one.txt") };
    QTest::mouseClick(chat->OpnFileBtn, Qt::LeftButton);

    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(pic) });
    const QPoint at = chat->ListBox2->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat->ListBox2->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat->ListBox2->viewport(), &drop);

    QAbstractItemModel *files = chat->ListBox2->model();
    QCOMPARE(files->rowCount(), 2);
    QCOMPARE(files->index(1, 0).data().toString(), pic);
    QCOMPARE(chat->ListBox3->model()->index(1, 0).data().toString(), QStringLiteral("To Send"));
    QTest::mouseClick(chat->CHKSELU, Qt::LeftButton);
    QCOMPARE(files->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QVERIFY(prompter.unexpected.isEmpty());
}

void TestFilesWindow::recordsSurviveARestartAndTheDeleteKeyWorks()
{
    TempProgramFolder folder;
    FakePrompter prompter;
    FakeClock clock;
    {
        TovalenApp first(prompter, clock, [] { return 7; });
        first.Tovalen1->state().WKFILENAME = QStringLiteral("got.txt");
        first.Tovalen1->state().WKREMOTE_USER = QStringLiteral("bob");
        first.Tovalen1->AddHistory(QStringLiteral("R"));
        first.Tovalen1->state().WKFILENAME = QStringLiteral("/x/sent.txt");
        first.Tovalen1->AddHistory(QStringLiteral("S"));
    }
    TovalenApp app(prompter, clock, [] { return 7; });
    TTovalen1 &w = *app.Tovalen1;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setActiveTab(Shell::HistoryTab);
    QListView *list = w.History->ListBox6();
    QCOMPARE(list->model()->rowCount(), 2);
    QVERIFY(list->model()->index(0, 0).data().toString().startsWith(QStringLiteral("got.txt - ")));

    list->model()->setData(list->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    prompter.yesNo << true;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(prompter.texts(QStringLiteral("question")).size(), 1);
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(w.tables().History.recordCount(), 1);
}

void TestFilesWindow::historyPictureDoubleClickShowsThePhotoWindow()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    TovalenApp &app = *run.app;
    TTovalen1 &w = run.main();
    const QString pic = makePicture(folder, QStringLiteral("h.png"), QSize(30, 20));
    w.state().WKFILENAME = pic;
    w.AddHistory(QStringLiteral("S"));
    w.setActiveTab(Shell::HistoryTab);
    doubleClickRow(w.History->ListBox6(), 0);
    QTRY_VERIFY(app.PhotoFm1->isVisible());
    QCOMPARE(app.PhotoFm1->windowTitle(), pic);
    QCOMPARE(app.PhotoFm1->picture().size(), QSize(30, 20));
    QCOMPARE(w.activeTab(), int(Shell::ChatShareTab));
    QCOMPARE(w.ChatShare->Image1->picture().size(), QSize(30, 20));

    // The thumbnail of the received picture, double-clicked, goes to the share panel.
    w.AddThumbnail(QStringLiteral("h.png"));
    w.setActiveTab(Shell::ThumbNailsTab);
    QVERIFY(w.ThumbNails->Button13()->isEnabled());
    app.PhotoFm1->hide();
    doubleClickRow(w.ThumbNails->ListBox4(), 0);
    QTRY_VERIFY(app.PhotoFm1->isVisible());
    QCOMPARE(app.PhotoFm1->windowTitle(), QStringLiteral("h.png"));
}

void TestFilesWindow::mediaShowsTheSurfaceAndButtons()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    TTovalen1 &w = run.main();
    ChatSharePage *chat = w.ChatShare;
    QVERIFY(chat->PlayBtn->isHidden() && chat->StopBtn->isHidden());
    QVERIFY(!chat->findChild<QWidget *>(QStringLiteral("MediaPlayerControl1")));

    // A tenth of a second of silence.
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 samples = 800;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    wav.append(QByteArray(int(samples * 2), '\0'));
    QFile f(folder.file(QStringLiteral("quiet.wav")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(wav);
    f.close();

    w.files().panel.addFiles({ f.fileName() });
    doubleClickRow(chat->ListBox2, 0);
    QVERIFY(!chat->PlayBtn->isHidden());
    QVERIFY(!chat->StopBtn->isHidden());
    QWidget *surface = chat->findChild<QWidget *>(QStringLiteral("MediaPlayerControl1"));
    QVERIFY(surface && !surface->isHidden());
    QTest::mouseClick(chat->StopBtn, Qt::LeftButton);
}

void TestFilesWindow::deleteAllAsksOnItsTab()
{
    TempProgramFolder folder;
    AppRun run(7);
    run.show();
    FakePrompter &prompter = run.prompter;
    TTovalen1 &w = run.main();
    w.state().WKFILENAME3 = QStringLiteral("/f/a.txt");
    w.files().records.AddFavorite();
    w.setActiveTab(Shell::FavoritesTab);
    prompter.yesNo << true;
    QTest::mouseClick(w.Favorites->Button14(), Qt::LeftButton);
    QCOMPARE(prompter.texts(QStringLiteral("question")),
        QStringList { QStringLiteral("Do You Want to Delete All Favorites? ") });
    QCOMPARE(w.tables().Favorites.recordCount(), 0);
}

QTEST_MAIN(TestFilesWindow)
#include "test_files_window.moc"
