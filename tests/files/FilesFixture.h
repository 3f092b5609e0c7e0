/*
 * Builds the scaffolding the files tests share. FakeViews stands in for the window's display side
 * and records every text, media call and photo handed to it. FilesFixture builds a FilesCore over
 * the ProgramFixture's state, tables, clock, prompter and shell, with those fake views. The
 * constructor opens the Favorites and History tables before it makes FilesCore and builds its
 * catalogue. It then attaches a QAbstractItemModelTester to each of the six list models, so any
 * breach of the model contract during a test fails that test.
 */
#pragma once

#include "common/Shell.h"
#include "files/FileViews.h"
#include "files/FilesCore.h"
#include "tests/support/ProgramFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <memory>

// A missing or unreadable path gives a null QImage, which the controllers treat as having no
// picture.
inline QImage loadPictureForTest(const QString &path)
{
    return QImage(path);
}

// Records what the controllers showed.
class FakeViews : public FileViews
{
public:
    void showText(const QString &t) override { text = t; }
    void playMedia(const QString &path) override { played << path; }
    void resumeMedia() override { calls << QStringLiteral("resume"); }
    void stopMedia() override { calls << QStringLiteral("stop"); }
    void showPhoto(const QImage &picture, const QString &caption) override
    {
        photo = picture;
        photoCaption = caption;
        ++photoShown;
    }

    // Starts as a marker value, so a test can tell whether showText was ever called, even with an
    // empty text.
    QString text = QStringLiteral("untouched");
    QStringList played;
    QStringList calls;
    QImage photo;
    QString photoCaption;
    // Counted apart from photo, so a test can check that a later call did not show the Photo
    // window again, e.g. the count staying at 1.
    int photoShown = 0;
};

// A fresh program folder with its Favorites and History tables open and the
// files controllers over them, as the main window builds them.
struct FilesFixture : ProgramFixture
{
    FilesFixture()
    {
        shell.tab = -1; // no tab made active yet
        // mkpath creates every missing parent folder and also succeeds when the folder already
        // exists.
        QDir().mkpath(state.sendFilePath);
        state.localUser = QStringLiteral("ann");
        tables.openFavoritesTable(state);
        tables.openHistoryTable(state);
        files = std::make_unique<FilesCore>(state, tables, clock, prompter, shell, views);
        files->catalogue.buildTables();
        const std::initializer_list<QAbstractItemModel *> models { &files->share.fileList,
            &files->share.statusList, &files->share.pictureList, &files->records.favoritesList,
            &files->records.historyList, &files->records.thumbnails };
        // QtTest reporting mode turns each breach of the model contract into a test failure rather
        // than a logged warning.
        for (QAbstractItemModel *m : models)
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    // A small picture file of the given format in the program folder.
    QString picture(const QString &name, QColor colour = Qt::red, QSize size = QSize(40, 30)) const
    {
        // A uniform fill in RGB32 gives an exact colour that tests read back with pixelColor;
        // QImage::save picks the file format from the name's suffix.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.file(name);
        image.save(path);
        return path;
    }

    // Declared before files, so it outlives the FilesCore that was handed it; testers, declared
    // last, are destroyed first, while the models they watch still exist.
    FakeViews views;
    std::unique_ptr<FilesCore> files;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};
