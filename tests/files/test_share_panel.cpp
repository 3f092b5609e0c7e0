/*
 * Qt Test cases drive the share panel through a FilesFixture. The fixture supplies a scripted
 * prompter (queued open, save and folder answers, queued yes/no replies, and a record of every
 * text shown), a temporary folder, favorites and history tables, and fake views and shell. Each
 * test queues its answers before calling a panel, opener or records action. It then checks the
 * share state, the tables, the files on disk and the prompter's recorded texts. guarded runs a
 * call with the prompter and returns a flag that the tests assert on.
 */
#include "FilesFixture.h"

#include "common/Guard.h"
#include "data/DialogFilter.h"

#include <QtTest>

// Each private slot is one test. A slot with a _data twin runs once per row of that table and
// reads the row's columns with QFETCH.
class TestSharePanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openPictureLoadsTheFirstChosen();
    void undecodablePictureChangesNothing_data();
    void undecodablePictureChangesNothing();
    void saveFilesAFavoriteAndAReceivedHistoryRow_data();
    void saveFilesAFavoriteAndAReceivedHistoryRow();
    void saveWithoutPictureRecordsNothing();
    void saveAsksAboutTheNameReallyWritten_data();
    void saveAsksAboutTheNameReallyWritten();
    void openAndDropAddToSend();
    void deleteRemovesCheckedKeepingListsAligned();
    void deleteAnsweredNoOrEmptyList();
    void copyReplacesAndNeverEatsItsSource();
    void openByKind();
    void hugeTextFileIsShownInPart();
    void pictureBoxDoubleClick();
    void openListedPictureLooksInTwoPlaces();
};

// Of several chosen files, only the first is loaded. a is 40x30 and b is 10x10, so the 40x30 size,
// the a.png tag and the stored path show that b was ignored.
void TestSharePanel::openPictureLoadsTheFirstChosen()
{
    FilesFixture f;
    const QString a = f.picture(QStringLiteral("a.png"), Qt::red, QSize(40, 30));
    const QString b = f.picture(QStringLiteral("b.png"), Qt::blue, QSize(10, 10));
    f.prompter.openAnswers << QStringList { a, b };
    f.files->panel.openPicture();
    QCOMPARE(f.prompter.lastFilters.last(), qtDialogFilter(DialogFilters::OpenPicture));
    QCOMPARE(f.prompter.lastInitialFilter, 2); // "Jpg" is offered first
    QCOMPARE(f.files->share.picture().size(), QSize(40, 30));
    QCOMPARE(f.files->share.pictureTag(), QStringLiteral("a.png - ann"));
    QCOMPARE(f.files->share.picturePath(), a);

    // An empty selection stands for a cancelled dialog, so the picture loaded before must stay.
    f.prompter.openAnswers << QStringList();
    f.files->panel.openPicture();
    QCOMPARE(f.files->share.pictureTag(), QStringLiteral("a.png - ann"));
}

// Each row pairs a file name with content that the picture reader is expected to reject. The row
// with no bytes stands for a file that is never created.
void TestSharePanel::undecodablePictureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("psd") << "layers.psd" << QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
    QTest::newRow("jp2") << "photo.jp2" << QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12);
    QTest::newRow("jxr") << "photo.jxr" << QByteArray("II\xBC\x01", 4);
    QTest::newRow("png that is not") << "broken.png" << QByteArray("not a picture");
    QTest::newRow("gone") << "gone.jpg" << QByteArray();
}

void TestSharePanel::undecodablePictureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    FilesFixture f;
    const QString good = f.picture(QStringLiteral("good.png"));
    f.files->share.setPicture(loadPictureForTest(good), QStringLiteral("good.png - ann"));
    f.files->share.setPicturePath(good);
    // With empty bytes only the path is built, so nothing exists at that name on disk.
    const QString bad = bytes.isEmpty() ? f.folder.file(name) : f.writeFile(name, bytes);

    // Through "Open" and through opening by kind: the reader's error, nothing else.
    f.prompter.openAnswers << QStringList { bad };
    QVERIFY(!guarded(f.prompter, [&] { f.files->panel.openPicture(); }));
    // Every row is classed as a picture, including the missing file and the bad content, so the
    // classification does not depend on the content decoding.
    f.files->catalogue.classifyFile(bad);
    QCOMPARE(f.state.fileKind, FileKind::Picture);
    QVERIFY(!guarded(f.prompter, [&] { f.files->opener.openByKind(bad); }));

    const QStringList errors = f.prompter.texts(QStringLiteral("error"));
    // There are two attempts and one error each, and the first error names the bad path.
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors[0].contains(bad), qPrintable(errors[0]));
    // The good picture, its tag and its path survive both failures, and a shell tab still at -1
    // shows that no tab switch happened.
    QCOMPARE(f.files->share.pictureTag(), QStringLiteral("good.png - ann"));
    QCOMPARE(f.files->share.picture().size(), QSize(40, 30));
    QCOMPARE(f.files->share.picturePath(), good);
    QCOMPARE(f.shell.tab, -1);
}

void TestSharePanel::saveFilesAFavoriteAndAReceivedHistoryRow_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("historyUser");
    QTest::newRow("tag with a user") << "a.png - bob"
                                     << "bob";
    // Without " - " the record names the peer of the working fields as they were.
    QTest::newRow("tag without separator") << "plain.png"
                                           << "eve";
    // A picture opened from History or Favorites carries its whole path in the tag.
    QTest::newRow("tag with a whole path") << "/home/ann/Files/p.png - ann"
                                           << "ann";
}

// Saving the panel picture to a base name appends .jpg and writes a readable image. That written
// path is recorded once in favorites, in both the table and the list, and once in history as a
// received "R" row.
void TestSharePanel::saveFilesAFavoriteAndAReceivedHistoryRow()
{
    QFETCH(QString, tag);
    QFETCH(QString, historyUser);
    FilesFixture f;
    f.files->share.setPicture(loadPictureForTest(f.picture(QStringLiteral("src.png"))), tag);
    // These working fields only matter for the row whose tag has no separator.
    f.state.transferFile = QStringLiteral("earlier.txt");
    f.state.transferPeer = QStringLiteral("eve");
    QDir().mkpath(f.folder.file(QStringLiteral("elsewhere")));
    const QString chosen = f.folder.file(QStringLiteral("elsewhere/saved"));
    f.prompter.saveAnswers << chosen;

    f.files->panel.savePanelPicture();

    QVERIFY(f.prompter.unexpected.isEmpty());
    QCOMPARE(f.prompter.lastFilters.last(), qtDialogFilter(DialogFilters::SavePicture));
    // The dialog answer has no extension, so for example elsewhere/saved is written as
    // elsewhere/saved.jpg.
    const QString written = chosen + QStringLiteral(".jpg");
    QVERIFY(QImageReader(written).canRead());
    Table &fav = f.tables.favorites;
    QCOMPARE(fav.recordCount(), 1);
    fav.first();
    QCOMPARE(fav.text(QStringLiteral("FilePath")), written);
    QCOMPARE(f.files->records.favoritesList.count(), 1);
    QCOMPARE(f.files->records.favoritesList.tag(0), written);

    Table &hist = f.tables.history;
    QCOMPARE(hist.recordCount(), 1);
    hist.first();
    // The entry names the file really written, not the received name in the received-files folder.
    QCOMPARE(hist.text(QStringLiteral("FilePath")), written);
    QCOMPARE(hist.text(QStringLiteral("FileName")), QStringLiteral("saved.jpg"));
    QCOMPARE(hist.text(QStringLiteral("RemoteUser")), historyUser);
    QCOMPARE(hist.text(QStringLiteral("SentRecvd")), QStringLiteral("R"));
    // The visible history line holds " - Received - " followed by the user from the tag, for
    // example bob for "a.png - bob".
    QVERIFY(f.files->records.historyList.text(0).contains(QStringLiteral(" - Received - ") + historyUser));
}

void TestSharePanel::saveAsksAboutTheNameReallyWritten_data()
{
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("replace");
    QTest::newRow("picture, keep") << false << false;
    QTest::newRow("picture, replace") << false << true;
    QTest::newRow("thumbnail, keep") << true << false;
    QTest::newRow("thumbnail, replace") << true << true;
}

// The panel picture save and the thumbnail 0 save must both check for overwriting after .jpg is
// added, and ask exactly one question. Keeping leaves the old bytes and writes no table rows;
// replacing writes an image and one history row.
void TestSharePanel::saveAsksAboutTheNameReallyWritten()
{
    QFETCH(bool, thumbnail);
    QFETCH(bool, replace);
    FilesFixture f;
    f.files->share.setPicture(
        loadPictureForTest(f.picture(QStringLiteral("src.png"))), QStringLiteral("a - bob"));
    // A thumbnail is added so that saveThumbnail(0) has a row to save.
    f.files->records.addThumbnail(QStringLiteral("src.png"));
    const QString existing = f.writeFile(QStringLiteral("x.jpg"), "precious");
    // The user types "x"; ".jpg" is added, so x.jpg is what would be replaced.
    f.prompter.saveAnswers << f.folder.file(QStringLiteral("x"));
    // The single queued answer decides whether x.jpg is replaced.
    f.prompter.yesNo << replace;
    if (thumbnail)
        f.files->records.saveThumbnail(0);
    else
        f.files->panel.savePanelPicture();

    QVERIFY(f.prompter.unexpected.isEmpty());
    QCOMPARE(f.prompter.texts(QStringLiteral("question")),
        QStringList { QStringLiteral("x.jpg already exists.\nDo you want to replace it?") });
    QFile file(existing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (replace) {
        QVERIFY(QImageReader(existing).canRead());
        QCOMPARE(f.tables.history.recordCount(), 1);
    } else {
        QCOMPARE(file.readAll(), QByteArray("precious"));
        QCOMPARE(f.tables.history.recordCount(), 0);
        QCOMPARE(f.tables.favorites.recordCount(), 0);
    }
}

// With no picture loaded, a save reports one error and writes no favorites or history rows. A
// cancelled save dialog afterwards still adds no history row.
void TestSharePanel::saveWithoutPictureRecordsNothing()
{
    FilesFixture f;
    f.prompter.saveAnswers << f.folder.file(QStringLiteral("x.png"));
    QVERIFY(!guarded(f.prompter, [&] { f.files->panel.savePanelPicture(); }));
    QCOMPARE(f.prompter.texts(QStringLiteral("error")).size(), 1);
    QCOMPARE(f.tables.favorites.recordCount(), 0);
    QCOMPARE(f.tables.history.recordCount(), 0);

    f.prompter.saveAnswers << QString(); // cancelled
    f.files->panel.savePanelPicture();
    QCOMPARE(f.tables.history.recordCount(), 0);
}

// Files picked in the open dialog and files passed to addFiles append to one list in order, so two
// chosen and one dropped give three rows.
void TestSharePanel::openAndDropAddToSend()
{
    FilesFixture f;
    f.prompter.openAnswers << QStringList { QStringLiteral("/x/one.txt"), QStringLiteral("/x/two") };
    f.files->panel.chooseFiles();
    // Choosing files to send uses an all-files filter, unlike the picture dialogs.
    QCOMPARE(f.prompter.lastFilters.last(), QStringLiteral("All Files (*)"));
    f.files->panel.addFiles({ QStringLiteral("/y/three.bin") });
    const SharePanel &s = f.files->share;
    QCOMPARE(s.fileCount(), 3);
    QCOMPARE(s.fileList.text(1), QStringLiteral("/x/two"));
    QCOMPARE(s.fileList.text(2), QStringLiteral("/y/three.bin"));
    // statusList runs parallel to fileList, and every new row gets "To Send".
    QCOMPARE(s.statusList.stringList(), QStringList(3, QStringLiteral("To Send")));
    // New rows start unticked, and tickAllFiles(true) then ticks every row.
    QVERIFY(!s.fileList.isChecked(0));
    f.files->panel.tickAllFiles(true);
    for (int i = 0; i < 3; ++i)
        QVERIFY(s.fileList.isChecked(i));
}

// Rows 0, 1 and 3 are ticked and the answer is yes. Every ticked row leaves the lists. The to-send
// file is only taken off the list, the received file in sendFilePath is deleted, and the received
// row whose file never existed goes without any error.
void TestSharePanel::deleteRemovesCheckedKeepingListsAligned()
{
    FilesFixture f;
    SharePanel &s = f.files->share;
    const QString toSend = f.writeFile(QStringLiteral("mine.txt"), "mine");
    const QString received = f.state.sendFilePath + QStringLiteral("got.txt");
    QFile r(received);
    QVERIFY(r.open(QIODevice::WriteOnly));
    r.close();
    const QString receivedGone = f.state.sendFilePath + QStringLiteral("gone.txt");
    const QString kept = f.writeFile(QStringLiteral("kept.txt"), "kept");
    s.addFile(toSend, QString(), QStringLiteral("To Send"));
    s.addFile(received, QStringLiteral("got.txt"), QStringLiteral("Received on 5/6/2024 9:10:11 AM"));
    s.addFile(kept, QString(), QStringLiteral("Sent: 5/6/2024 9:10:11 AM"));
    s.addFile(receivedGone, QStringLiteral("gone.txt"), QStringLiteral("Received on 5/6/2024 9:10:12 AM"));
    for (int row : { 0, 1, 3 })
        s.fileList.setChecked(row, true);

    f.prompter.yesNo << true;
    QVERIFY(guarded(f.prompter, [&] { f.files->panel.deleteTickedFiles(); }));

    QCOMPARE(f.prompter.texts(QStringLiteral("question")),
        QStringList { QStringLiteral(
            "Do You Want to Delete all Checked Files in the Listbox from Computer and List ?") });
    QVERIFY(f.prompter.texts(QStringLiteral("error")).isEmpty());
    // fileList and statusList shrink together, so the surviving row keeps its own status.
    QCOMPARE(s.fileCount(), 1);
    QCOMPARE(s.fileList.text(0), kept);
    QCOMPARE(s.statusList.stringList(), QStringList { QStringLiteral("Sent: 5/6/2024 9:10:11 AM") });
    QVERIFY(QFileInfo::exists(toSend)); // only taken off the list
    QVERIFY(!QFileInfo::exists(received));
    QVERIFY(QFileInfo::exists(kept));
}

// With an empty list, delete asks nothing at all. When the answer is no, the ticked row and its
// file on disk both stay.
void TestSharePanel::deleteAnsweredNoOrEmptyList()
{
    FilesFixture f;
    f.files->panel.deleteTickedFiles(); // empty: not even a question
    QVERIFY(f.prompter.asked.isEmpty());
    const QString received = f.writeFile(QStringLiteral("r.txt"), "r");
    f.files->share.addFile(received, QStringLiteral("r.txt"), QStringLiteral("Received on x"));
    f.files->share.fileList.setChecked(0, true);
    f.prompter.yesNo << false;
    f.files->panel.deleteTickedFiles();
    QCOMPARE(f.files->share.fileCount(), 1);
    QVERIFY(QFileInfo::exists(received));
}

// Copying ticked files into a chosen folder returns a QFuture, so the test polls isFinished while
// QTRY_VERIFY_WITH_TIMEOUT processes events, for up to 30 seconds.
void TestSharePanel::copyReplacesAndNeverEatsItsSource()
{
    FilesFixture f;
    SharePanel &s = f.files->share;
    const QString source = f.writeFile(QStringLiteral("doc.txt"), "new text");
    const QString target = f.folder.file(QStringLiteral("out"));
    QDir().mkpath(target);
    // The old target content is longer than the new, so a copy that did not truncate would leave
    // old bytes after "new text".
    QFile old(target + QStringLiteral("/doc.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old text that is longer");
    old.close();
    const QString unchecked = f.writeFile(QStringLiteral("skip.txt"), "skip");
    s.addFile(source, QString(), QStringLiteral("To Send"));
    s.addFile(unchecked, QString(), QStringLiteral("To Send"));
    // A listed file that is gone: its namesake in the target folder must survive.
    const QString gone = f.folder.file(QStringLiteral("gone.txt"));
    s.addFile(gone, QString(), QStringLiteral("To Send"));
    QFile kept(target + QStringLiteral("/gone.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();
    s.fileList.setChecked(0, true);
    s.fileList.setChecked(2, true);

    f.prompter.folderAnswers << target;
    QFuture<void> copied;
    // guarded only sees copyTickedFiles return, which can be before the copy finishes.
    QVERIFY(guarded(f.prompter, [&] { copied = f.files->panel.copyTickedFiles(); }));
    QTRY_VERIFY_WITH_TIMEOUT(copied.isFinished(), 30000);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("new text"));
    old.close();
    // Only ticked rows are copied, so skip.txt must not appear in the target.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/skip.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    kept.close();
    const QStringList errors = f.prompter.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    // The ticked file that is gone yields one error naming its path, and its namesake in the
    // target keeps "keep me".
    QVERIFY2(errors[0].contains(gone) && errors[0].contains(QStringLiteral("does not exist")),
        qPrintable(errors[0]));
    // Nothing but the copies is left in the target folder.
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList { QStringLiteral("doc.txt"), QStringLiteral("gone.txt") }));
    f.prompter.clear();

    // Into the file's own folder: the file must survive.
    f.prompter.folderAnswers << f.folder.path();
    // Copying into the source's own folder makes source and target the same path, and the content
    // must still read "new text" afterwards.
    copied = f.files->panel.copyTickedFiles();
    QTRY_VERIFY_WITH_TIMEOUT(copied.isFinished(), 30000);
    QFile same(source);
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), QByteArray("new text"));

    f.prompter.folderAnswers << QString(); // cancelled
    f.files->panel.copyTickedFiles();
    // A cancelled folder choice must not raise any prompt that the script did not queue.
    QVERIFY(f.prompter.unexpected.isEmpty());
}

// openFile acts on the file's kind. Index -1 does nothing. Text is loaded verbatim, mixed line
// endings included, and the share tab is shown. Media goes to the player. A picture becomes the
// panel picture with its whole path in the tag. The zip file, which no kind matches, changes
// nothing and asks nothing.
void TestSharePanel::openByKind()
{
    FilesFixture f;
    SharePanel &s = f.files->share;
    // The extension is upper case, yet the file opens as text.
    const QString text = f.writeFile(QStringLiteral("notes.TXT"), "line one\r\nline two\n");
    const QString media = f.writeFile(QStringLiteral("song.mp3"), "ID3");
    const QString picture = f.picture(QStringLiteral("p.png"));
    const QString other = f.writeFile(QStringLiteral("a.zip"), "PK");
    for (const QString &p : { text, media, picture, other })
        s.addFile(p, QString(), QStringLiteral("To Send"));

    f.files->panel.openFile(-1); // nothing selected
    // views.text keeps its starting value when nothing is selected.
    QCOMPARE(f.views.text, QStringLiteral("untouched"));

    f.files->panel.openFile(0);
    QCOMPARE(f.views.text, QStringLiteral("line one\r\nline two\n"));
    QCOMPARE(f.shell.tab, int(Shell::ChatShareTab));
    f.files->panel.openFile(1);
    QCOMPARE(f.views.played, QStringList { media });
    // The tab is reset so the next check shows that opening the picture switched to the share tab
    // itself.
    f.shell.tab = -1;
    f.files->panel.openFile(2);
    QCOMPARE(s.pictureTag(), picture + QStringLiteral(" - ann"));
    QCOMPARE(f.files->share.picturePath(), picture);
    QCOMPARE(f.shell.tab, int(Shell::ChatShareTab));
    f.shell.tab = -1;
    f.files->panel.openFile(3); // no kind: nothing at all
    QCOMPARE(f.shell.tab, -1);
    QCOMPARE(s.pictureTag(), picture + QStringLiteral(" - ann"));
    QVERIFY(f.prompter.asked.isEmpty());

    f.files->panel.resumeMedia();
    f.files->panel.stopMedia();
    // resume and stop reach the views in the order they were called.
    QCOMPARE(f.views.calls, (QStringList { QStringLiteral("resume"), QStringLiteral("stop") }));
}

// A 300 MiB file is shown cut to FileOpener::TextLimit characters, with exactly one notice.
void TestSharePanel::hugeTextFileIsShownInPart()
{
    FilesFixture f;
    const QString path = f.folder.file(QStringLiteral("big.log"));
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(300LL * 1024 * 1024)); // sparse: no time spent writing it
    big.close();
    f.files->catalogue.classifyFile(path);
    f.files->opener.openByKind(path);
    // The size is cast to qsizetype to match the type of QString::size().
    QCOMPARE(f.views.text.size(), qsizetype(FileOpener::TextLimit));
    QCOMPARE(f.prompter.texts(QStringLiteral("notice")).size(), 1);
}

// showPhoto needs a picture list line, so with none the viewer is never called.
void TestSharePanel::pictureBoxDoubleClick()
{
    FilesFixture f;
    f.files->share.setPicture(
        loadPictureForTest(f.picture(QStringLiteral("p.png"))), QStringLiteral("p.png - ann"));
    f.files->panel.showPhoto();
    QCOMPARE(f.views.photoShown, 0); // no picture list yet
    f.files->share.appendPictureLine(QStringLiteral("old.png - bob - Received"));
    f.files->share.appendPictureLine(QStringLiteral("p.png - ann - Sent"));
    f.files->panel.showPhoto();
    // The caption checked is the second line, which both starts with the current tag and is the
    // last one added.
    QCOMPARE(f.views.photoShown, 1);
    QCOMPARE(f.views.photoCaption, QStringLiteral("p.png - ann - Sent"));
    // f.picture without a size makes a 40x30 image, as the earlier checks also show.
    QCOMPARE(f.views.photo.size(), QSize(40, 30));
}

// openListedPicture takes the name before the first " - " of a picture list line and finds it in
// the working folder or in sendFilePath. The 5x5 and 7x7 sizes tell which file was loaded.
void TestSharePanel::openListedPictureLooksInTwoPlaces()
{
    FilesFixture f;
    f.picture(QStringLiteral("here.png"), Qt::red, QSize(5, 5));
    QImage received(7, 7, QImage::Format_RGB32);
    received.fill(Qt::green);
    // there.png exists only in the received-files folder.
    QVERIFY(received.save(f.state.sendFilePath + QStringLiteral("there.png")));
    SharePanel &s = f.files->share;
    s.appendPictureLine(QStringLiteral("here.png - bob - Sent: 5/6/2024 9:10:11 AM"));
    s.appendPictureLine(QStringLiteral("there.png - bob - Received on 5/6/2024 9:10:11 AM"));
    s.appendPictureLine(QStringLiteral("nowhere.png - bob - Sent: 5/6/2024 9:10:11 AM"));

    f.files->panel.openListedPicture(0); // from the working folder
    QCOMPARE(s.picture().size(), QSize(5, 5));
    // A picture opened from the working folder gets its bare name plus the user suffix as its tag,
    // not its whole path.
    QCOMPARE(s.pictureTag(), QStringLiteral("here.png - ann"));
    f.files->panel.openListedPicture(1); // from the received-files folder
    QCOMPARE(s.picture().size(), QSize(7, 7));
    QCOMPARE(f.files->share.picturePath(), f.state.sendFilePath + QStringLiteral("there.png"));
    // The name is found in neither place, so a notice is shown and the 7x7 picture loaded before
    // stays.
    f.files->panel.openListedPicture(2);
    QCOMPARE(f.prompter.texts(QStringLiteral("notice")),
        QStringList { QStringLiteral("Save File to the location specified in Options to view.") });
    QCOMPARE(s.picture().size(), QSize(7, 7));
}

// QTEST_MAIN creates the application object and runs every slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSharePanel)
#include "test_share_panel.moc"
