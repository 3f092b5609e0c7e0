// Saves pictures of the Chat / Share, ThumbNails, Favorites and History tabs
// with content, for the documentation.
//
//   tovalen-files-screenshots OUTPUT_FOLDER
//
// Works in a fresh program folder under the system's temporary folder, with
// made-up pictures, files and records; the offscreen platform will do.
#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "files/FilesCore.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A small landscape: sky, sun and hills in the given colours.
QImage scene(QColor sky, QColor ground, QColor sun, int seed)
{
    // Every coordinate below is in this fixed 480x320 space, so changing the size means changing
    // those constants too; fillRect covers the whole image, so no pixel is left unset.
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A top-to-bottom gradient: the sky colour lightened by lighter(130) at the top, darkened by
    // darker(110) at the bottom.
    QLinearGradient g(0, 0, 0, 320);
    g.setColorAt(0, sky.lighter(130));
    g.setColorAt(1, sky.darker(110));
    p.fillRect(image.rect(), g);
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    // seed moves the sun 40 px right per step: seed 0 puts its centre at x 120, seed 5 at x 320,
    // with radius 42.
    p.drawEllipse(QPoint(120 + 40 * seed, 100), 42, 42);
    p.setBrush(ground);
    QPainterPath hills;
    hills.moveTo(0, 320);
    hills.lineTo(0, 230);
    // seed moves the first control point of the back hills down 10 px per step, from y 170 at seed
    // 0 to y 220 at seed 5.
    hills.cubicTo(120, 170 + 10 * seed, 260, 290, 480, 200);
    hills.lineTo(480, 320);
    p.drawPath(hills);
    // The front hills are painted after the back ones, in a darker ground colour, so they overlap
    // them.
    p.setBrush(ground.darker(130));
    QPainterPath front;
    front.moveTo(0, 320);
    front.lineTo(0, 280);
    // seed raises the right end of the front hills 5 px per step: y 260 at seed 0, y 235 at seed
    // 5.
    front.cubicTo(200, 240, 300, 320, 480, 260 - 5 * seed);
    front.lineTo(480, 320);
    p.drawPath(front);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-files-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    FakePrompter prompter;
    FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 10, 11)));
    // The fixed clock makes every time recorded in the history and favorites the same on each run.
    ProgramWindows windows(prompter, clock, [] { return 42; });
    MainWindow &w = *windows.mainWindow;
    AppState &state = w.state();
    state.localUser = QStringLiteral("Ann");
    // The share panel and the favorites records filled below are both reached through this one
    // FilesCore.
    FilesCore &files = w.chatShare().files();

    struct Picture
    {
        const char *name;
        QImage image;
    };
    // Each picture gets its own palette and seed 0 to 5, so the six thumbnails all differ.
    const QList<Picture> pictures {
        { "sunset.png", scene(QColor(250, 150, 90), QColor(90, 60, 80), QColor(255, 230, 120), 0) },
        { "harbour.jpg", scene(QColor(110, 170, 230), QColor(40, 90, 140), QColor(255, 255, 210), 1) },
        { "meadow.png", scene(QColor(150, 210, 250), QColor(80, 160, 70), QColor(255, 240, 150), 2) },
        { "dunes.jpg", scene(QColor(240, 200, 140), QColor(200, 150, 80), QColor(255, 250, 220), 3) },
        { "night.png", scene(QColor(30, 40, 90), QColor(20, 30, 50), QColor(230, 230, 250), 4) },
        { "autumn.jpg", scene(QColor(200, 220, 240), QColor(190, 100, 40), QColor(255, 210, 120), 5) },
    };
    // Paths as a user would see them; nothing is read back from disk.
    state.sendFilePath = QStringLiteral("/home/ann/Tovalen/Files/");
    // received keeps the trailing slash, so file names are appended to it directly.
    const QString received = state.sendFilePath;

    // Thumbnails of the pictures received this run.
    for (const Picture &p : pictures) {
        // Each picture goes to the share panel labelled as coming from Bob, then into the
        // thumbnails by its bare name.
        files.share.setPicture(p.image, QString::fromLatin1(p.name) + QStringLiteral(" - Bob"));
        w.addThumbnail(QString::fromLatin1(p.name));
    }

    // History: files and pictures sent and received.
    const QStringList peers { QStringLiteral("Bob"), QStringLiteral("Carla") };
    int i = 0;
    for (const Picture &p : pictures) {
        // The clock moves on by 97000 before each entry, so no two entries share a time.
        clock.advance(97000);
        // Even indices are sent to Bob with a full path, odd ones received from Carla with only
        // the name: sunset (i 0) is sent, harbour (i 1) is received.
        const bool sent = i % 2 == 0;
        state.transferPeer = peers[i % 2];
        state.transferFile = sent ? QStringLiteral("/home/ann/Pictures/") + QString::fromLatin1(p.name)
                                  : QString::fromLatin1(p.name);
        // The peer and the file are set on the shared state before each call; only the S or R
        // letter is passed.
        w.addHistory(sent ? QStringLiteral("S") : QStringLiteral("R"));
        ++i;
    }
    // A seventh entry, received from Carla, follows the six made in the loop.
    state.transferPeer = QStringLiteral("Carla");
    state.transferFile = QStringLiteral("budget 2024.xlsx");
    w.addHistory(QStringLiteral("R"));

    // Favorites.
    for (const QString &path :
        { received + QStringLiteral("harbour.jpg"), received + QStringLiteral("meadow.png"),
            QStringLiteral("/home/ann/Music/ring.mp3"), QStringLiteral("/home/ann/Documents/notes.txt") }) {
        // addFavorite takes no argument, so the path is put on the state first; the clock moves on
        // by 61000 between the four.
        clock.advance(61000);
        state.favoriteCandidatePath = path;
        files.records.addFavorite();
    }
    // The list is filled once, after all four favorites are added.
    files.records.fillFavoritesList();

    // The share panel: a picture, its list, files to send and received.
    files.share.setPicture(pictures[1].image, QStringLiteral("harbour.jpg - Bob"));
    // These lines are written as fixed text; nothing here reads the clock.
    files.share.appendPictureLine(QStringLiteral("sunset.png - Ann - Sent: 5/6/24 9:11:48 AM"));
    files.share.appendPictureLine(QStringLiteral("harbour.jpg - Bob - Received on 5/6/24 9:13:25 AM"));
    files.share.addFile(
        QStringLiteral("/home/ann/Documents/notes.txt"), QString(), QStringLiteral("To Send"));
    files.share.addFile(
        QStringLiteral("/home/ann/Music/ring.mp3"), QString(), QStringLiteral("Sent: 5/6/24 9:14:02 AM"));
    files.share.addFile(received + QStringLiteral("budget 2024.xlsx"), QStringLiteral("budget 2024.xlsx"),
        QStringLiteral("Received on 5/6/24 9:20:51 AM"));
    // Checks row 0, the file still marked To Send.
    files.share.fileList.setChecked(0, true);
    // The conversation goes straight into the message view, with no peer or network involved.
    findControl<QPlainTextEdit>(w, "chatSharePage", "messageView")
        ->setPlainText(
            QStringLiteral("Bob: Here is the harbour at noon.\nCarla: The budget is in the list below.\n"));
    findControl<QPlainTextEdit>(w, "chatSharePage", "composeEdit")
        ->setPlainText(QStringLiteral("Thanks, both!"));

    w.show();
    // One round of events lays out the shown window before the first tab switch.
    QApplication::processEvents();
    const QList<QPair<int, QString>> shots { { Shell::ChatShareTab, QStringLiteral("tab-chat-share.png") },
        { Shell::ThumbNailsTab, QStringLiteral("tab-thumbnails.png") },
        { Shell::FavoritesTab, QStringLiteral("tab-favorites.png") },
        { Shell::HistoryTab, QStringLiteral("tab-history.png") } };
    // For each tab: switch, run five rounds of events so the layout settles, then grab; the first
    // file that cannot be written ends the run with exit code 1.
    for (const auto &[tab, name] : shots) {
        w.setActiveTab(tab);
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        if (!w.grab().save(out + QLatin1Char('/') + name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
