// Draws the main window once in each of the thirty styles and puts the
// pictures side by side in one image, for the documentation.
//
//   tovalen-style-gallery OUTPUT.png [FOLDER]
//
// With a folder, each style's picture is also saved there at full size.
// Runs in a fresh program folder under the system's temporary folder, so it
// never touches a user's tables.
#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "common/ui/QtPrompter.h"
#include "files/FilesCore.h"
#include "help/ui/HelpWindow.h"
#include "options/ui/OptionsWindow.h"
#include "styles/Styles.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Number of tiles in each row of the sheet. The row count rounds up, so 12 shots give (12 + 4) / 5
// = 3 rows, and the last row is left short when the count is not a multiple of five.
constexpr int kColumns = 5;
// Factor applied to each full-size grab. QSize times a double rounds each side, so the 780×470
// window becomes a 484×291 tile.
constexpr double kScale = 0.62;
// Height in pixels of the caption strip drawn above each tile. kGap is the margin between tiles
// and around the sheet's edge.
constexpr int kCaption = 30;
constexpr int kGap = 14;

// The conversation shown in the message view. The lines are joined by newlines so that each
// speaker starts a new line.
const char *const kMessages = "Ann Lee: Hello! Are the holiday photos ready?\n"
                              "Me: Yes, sending them now.\n"
                              "Ann Lee: Got them, thank you.\n"
                              "Me: The plans are in the file list too.";

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-style-gallery OUTPUT.png [FOLDER]\n");
        return 2;
    }
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // This stays empty when no folder is given. Every isEmpty check below then skips the full-size
    // per-style files and the Options and Help pictures.
    const QString each = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
    QTemporaryDir folder;
    // The program's tables are created relative to the current folder, which QTemporaryDir deletes
    // when main returns.
    QDir::setCurrent(folder.path());
    QStringList files;
    // Three one-byte files are made so that the file list has rows to show. A name is added to the
    // list even if its file could not be opened.
    for (const char *name : { "holiday.jpg", "plans.pdf", "notes.txt" }) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        files << f.fileName();
    }

    QtPrompter prompter;
    SystemClock clock;
    ProgramWindows windows(prompter, clock, [] { return 42; });
    MainWindow &main = *windows.mainWindow;
    // The size is fixed once, so every grab has the same size. The sheet's layout takes its tile
    // size from the first shot alone.
    main.resize(780, 470);
    main.show();
    QApplication::processEvents();
    findControl<QComboBox>(main, "chatSharePage", "peerList")->addItem(QStringLiteral("Ann Lee 42"));
    findControl<QPlainTextEdit>(main, "chatSharePage", "messageView")
        ->setPlainText(QString::fromLatin1(kMessages));
    findControl<QPlainTextEdit>(main, "chatSharePage", "composeEdit")
        ->setPlainText(QStringLiteral("See you on Sunday."));
    main.chatShare().files().panel.addFiles(files);
    // Ticks the first file so a checked row appears in every style. If the list has no model, this
    // step is skipped.
    if (QAbstractItemModel *list = findControl<QListView>(main, "chatSharePage", "fileList")->model())
        list->setData(list->index(0, 0), Qt::Checked, Qt::CheckStateRole);

    QList<QImage> shots;
    for (int i = 0; i < Styles::Count; ++i) {
        main.applyStyle(i);
        // The message box's colour is the user's own setting; here it is the style's text colour.
        main.state().fontColor = Styles::palette(i).color(QPalette::Text).rgba();
        main.applyMessageColor();
        // Lets the newly applied style repaint the window before it is grabbed.
        QApplication::processEvents();
        const QImage shot = main.grab().toImage();
        if (!each.isEmpty())
            shot.save(QDir(each).filePath(QStringLiteral("style-%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        shots << shot.scaled(main.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // The Options and Help windows in a light and a dark style, for a closer look.
    if (!each.isEmpty()) {
        // For each of these style indices, one picture is saved per Options tab, named
        // options-<style>-<tab>.png (for example options-7-2.png for the third tab), plus
        // help-<style>.png.
        for (int i : { 0, 7, 25 }) {
            main.applyStyle(i);
            OptionsWindow *options = windows.optionsWindow.get();
            options->show();
            for (int tab = 0; tab < options->tabs->count(); ++tab) {
                options->tabs->setCurrentIndex(tab);
                QApplication::processEvents();
                options->grab().save(
                    QDir(each).filePath(QStringLiteral("options-%1-%2.png").arg(i).arg(tab)));
            }
            options->hide();
            windows.helpWindow->show();
            QApplication::processEvents();
            windows.helpWindow->grab().save(QDir(each).filePath(QStringLiteral("help-%1.png").arg(i)));
            windows.helpWindow->hide();
        }
    }

    const QSize tile = shots.first().size();
    const int rows = (int(shots.size()) + kColumns - 1) / kColumns;
    // One gap sits to the left of every tile, and one more closes the right edge. With 484-pixel
    // tiles the width is 5 × 498 + 14 = 2504.
    QImage sheet(kColumns * (tile.width() + kGap) + kGap, rows * (tile.height() + kCaption + kGap) + kGap,
        QImage::Format_RGB32);
    sheet.fill(QColor(0x6E, 0x74, 0x7A));
    QPainter painter(&sheet);
    QFont caption = painter.font();
    caption.setPixelSize(17);
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(Qt::white);
    const QStringList names = Styles::names();
    for (int i = 0; i < shots.size(); ++i) {
        // Shot 7 lands in column 2 of row 1: x = 14 + 2 × 498 = 1010, and y = 14 + 1 × (291 + 30 +
        // 14) = 349.
        const int x = kGap + (i % kColumns) * (tile.width() + kGap);
        const int y = kGap + (i / kColumns) * (tile.height() + kCaption + kGap);
        painter.drawText(QRect(x, y, tile.width(), kCaption), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("%1  %2").arg(i).arg(names[i]));
        painter.drawImage(x, y + kCaption, shots[i]);
    }
    painter.end();
    // Only the sheet's save is checked; a failure to write one of the per-style files goes
    // unreported.
    if (!sheet.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
