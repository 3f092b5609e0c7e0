// Saves pictures of the Chat / Share tab as a first-time user and a user in
// the middle of a conversation see it, at the window's smallest size and at
// 1366x768, over a scripted LAN layer.
//
//   tovalen-chat-screenshots OUTPUT_FOLDER [STYLE]
//
// Writes chat-empty-smallest.png, chat-empty-1366.png, chat-busy-smallest.png and chat-busy-1366.png,
// and main-window.png (the first start at the program's own size). Works in a fresh program folder under
// the system's temporary folder; the offscreen platform will do.
#include "app/ChatShareController.h"
#include "app/ProgramWindows.h"
#include "files/FilesCore.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeLan.h"
#include "tests/support/FakePrompter.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void settle()
{
    for (int k = 0; k < 10; ++k)
        QApplication::processEvents();
}

bool save(QWidget &window, const QString &path)
{
    settle();
    if (window.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool bothSizes(QWidget &window, const QString &out, const QString &name)
{
    window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
    settle();
    window.resize(1, 1); // the layout holds it at its smallest
    if (!save(window, out + QStringLiteral("/chat-%1-smallest.png").arg(name)))
        return false;
    window.resize(1366, 768);
    return save(window, out + QStringLiteral("/chat-%1-1366.png").arg(name));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-chat-screenshots OUTPUT_FOLDER [STYLE]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    FakePrompter prompter;
    FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 10, 11)));
    FakeLan *lan = nullptr;
    ProgramWindows windows(
        prompter, clock, [] { return 42; },
        [&lan](const AppState &) {
            auto made = std::make_unique<FakeLan>();
            lan = made.get();
            return made;
        });
    MainWindow &w = *windows.mainWindow;
    w.show();
    settle();
    if (argc > 2)
        w.applyStyle(QString::fromLocal8Bit(argv[2]).toInt());
    if (!save(w, out + QStringLiteral("/main-window.png")) || !bothSizes(w, out, QStringLiteral("empty")))
        return 1;

    // A peer, a conversation, a file on its way and one received.
    lan->profiles = { FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")) };
    Q_EMIT lan->endProfilesDiscovery();
    lan->deliver(
        QStringLiteral("TextBob 7"), "Here is the harbour at noon.\r\n", QStringLiteral("Tovalen 1:Bob 7"));
    auto *compose = findControl<QPlainTextEdit>(w, "chatSharePage", "composeEdit");
    compose->setPlainText(QStringLiteral("Lovely! Sending the notes now."));
    findControl<QPushButton>(w, "chatSharePage", "sendMessageButton")->click();
    lan->finishAll();
    const QString notes = folder.filePath(QStringLiteral("meeting notes.pdf"));
    QFile file(notes);
    file.open(QIODevice::WriteOnly);
    file.write("notes");
    file.close();
    FilesCore &files = w.chatShare().files();
    files.share.addFile(notes, QString(), QStringLiteral("To Send"));
    files.share.fileList.setChecked(0, true);
    auto *fileList = findControl<QListView>(w, "chatSharePage", "fileList");
    fileList->setCurrentIndex(fileList->model()->index(0, 0));
    findControl<QPushButton>(w, "chatSharePage", "sendFilesButton")->click();
    Q_EMIT lan->sendProgress(lan->sent.last().id, 35, 100);
    lan->deliver(QStringLiteral("Filebudget 2024.xlsx - Bob 7"), "budget", QStringLiteral("Tovalen 1:Bob 7"));
    Q_EMIT lan->receiveProgress(FakeLan::profile(QStringLiteral("Tovalen 1:Bob 7")),
        QStringLiteral("Fileholiday video.mkv - Bob 7"), 210 * 1000 * 1000, 600 * 1000 * 1000);
    return bothSizes(w, out, QStringLiteral("busy")) ? 0 : 1;
}
