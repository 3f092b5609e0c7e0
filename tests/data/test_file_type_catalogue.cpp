/*
 * Checks two helpers through Qt Test data-driven slots. FileTypeCatalogue, once buildTables has
 * run, sorts a path into picture, media, text or other by its extension and writes that kind into
 * the AppState it was built with. qtDialogFilter turns a stored filter list into the string a Qt
 * file dialog takes. Each classify row builds a fresh state and catalogue, so no kind carries over
 * from one row to the next.
 */
#include "data/AppState.h"
#include "data/DialogFilter.h"
#include "data/FileTypeCatalogue.h"

#include <QDir>
#include <QtTest>

class TestFileTypeCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classify_data();
    void classify();
    void classifyClearsThePreviousKind();
    void dialogFilter_data();
    void dialogFilter();
};

void TestFileTypeCatalogue::classify_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    // QDir::separator() gives the native separator, so the folder rows test whatever delimiter the
    // platform uses, not only a slash.
    const QString d = QString(QDir::separator());
    QTest::newRow("lower case in a folder")
        << d + QStringLiteral("Pics") + d + QStringLiteral("photo.jpg") << "picture";
    // Extensions match regardless of case, so "JpEg" here and "WAV" below classify like their
    // lower-case forms.
    QTest::newRow("mixed case") << QStringLiteral("Shot.JpEg") << "picture";
    QTest::newRow("icns") << QStringLiteral("icon.icns") << "picture";
    QTest::newRow("psd is a picture") << QStringLiteral("layers.psd") << "picture";
    QTest::newRow("only an extension") << QStringLiteral(".png") << "picture";
    QTest::newRow("mp4") << QStringLiteral("clip.mp4") << "media";
    QTest::newRow("wav") << QStringLiteral("ring.WAV") << "media";
    QTest::newRow("pdf is text") << QStringLiteral("report.pdf") << "text";
    QTest::newRow("docx is text") << QStringLiteral("letter.docx") << "text";
    QTest::newRow("tif is a picture") << QStringLiteral("scan.tif") << "picture";
    QTest::newRow("zip") << QStringLiteral("archive.zip") << "none";
    QTest::newRow("no extension") << QStringLiteral("README") << "none";
    // The only dot sits in the folder name. A separator after it means the file itself has no
    // extension, so the row must give none.
    QTest::newRow("delimiter after the last dot")
        << d + QStringLiteral("Old.Files") + d + QStringLiteral("README") << "none";
    QTest::newRow("drive colon after the last dot") << QStringLiteral("a.jpg:README") << "none";
    // Nothing is trimmed: the extension read here is "mp4 " with its blank, and that matches no
    // table entry.
    QTest::newRow("trailing blank") << QStringLiteral("clip.mp4 ") << "none";
    // A final dot leaves an empty extension, which is in no table.
    QTest::newRow("ends with a dot") << QStringLiteral("name.") << "none";
    QTest::newRow("empty") << QString() << "none";
}

void TestFileTypeCatalogue::classify()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    AppState state;
    // setDefaults runs before the catalogue is built, and buildTables must run before
    // classifyFile, which reads the tables it fills.
    state.setDefaults(QDir::currentPath());
    FileTypeCatalogue catalogue(state);
    catalogue.buildTables();
    catalogue.classifyFile(path);
    // Maps the enum back to the names the data rows use; any kind other than the three listed,
    // Other included, reads as "none".
    const QString got = state.fileKind == FileKind::Picture ? QStringLiteral("picture")
        : state.fileKind == FileKind::Media                 ? QStringLiteral("media")
        : state.fileKind == FileKind::Text                  ? QStringLiteral("text")
                                                            : QStringLiteral("none");
    QCOMPARE(got, kind);
}

void TestFileTypeCatalogue::classifyClearsThePreviousKind()
{
    AppState state;
    state.setDefaults(QDir::currentPath());
    FileTypeCatalogue catalogue(state);
    catalogue.buildTables();
    // Pins the values buildTables leaves in these three fields, so any change to the tables shows
    // up here first.
    QCOMPARE(catalogue.lastPicture, 17);
    QCOMPARE(catalogue.lastMedia, 7);
    QCOMPARE(catalogue.lastText, 27);
    catalogue.classifyFile(QStringLiteral("a.jpg"));
    QCOMPARE(state.fileKind, FileKind::Picture);
    // A path with no extension must reset the kind to Other rather than leave Picture from the
    // previous call.
    catalogue.classifyFile(QStringLiteral("README"));
    QCOMPARE(state.fileKind, FileKind::Other);
    // The comparison itself is exact: only the file rule upper-cases.
    catalogue.classifyExtension(QStringLiteral(".jpg"));
    QCOMPARE(state.fileKind, FileKind::Other);
}

void TestFileTypeCatalogue::dialogFilter_data()
{
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("qt");
    // Each entry becomes "Name (*.ext)", entries are joined with ";;", and the expected string
    // ends with an all-files entry listing every earlier pattern, separated by spaces.
    QTest::newRow("open picture")
        << DialogFilters::OpenPicture
        << "Bitmap (*.bmp);;Icon (*.ico);;Jpg (*.jpg);;Jpeg (*.jpeg);;Png (*.png);;Gif (*.gif);;Tif (*.tif);;"
           "Wmf (*.wmf);;All Files (*.bmp *.ico *.jpg *.jpeg *.png *.gif *.tif *.wmf)";
    QTest::newRow("save picture") << DialogFilters::SavePicture
                                  << "Jpg (*.jpg);;Jpeg (*.jpeg);;Png (*.png);;Gif (*.gif)";
    // The all-files filter maps to a single "*" pattern.
    QTest::newRow("all files") << DialogFilters::AllFiles << "All Files (*)";
}

void TestFileTypeCatalogue::dialogFilter()
{
    QFETCH(QString, pairs);
    QFETCH(QString, qt);
    QCOMPARE(qtDialogFilter(pairs), qt);
}

QTEST_MAIN(TestFileTypeCatalogue)
#include "test_file_type_catalogue.moc"
