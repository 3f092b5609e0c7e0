// Saves a picture of the Cloud tab connected to the local stand-in of the
// cloud services, with a picture selected and a few transfers in the log.
//
//   tovalen-cloud-screenshots OUTPUT_FOLDER
//
// Works in a fresh program folder under the system's temporary folder; the
// offscreen platform will do. Nothing leaves 127.0.0.1.
#include "StandIn.h"
#include "app/ProgramWindows.h"
#include "cloud/CloudBrowser.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudServices.h"
#include "cloud/CloudTabState.h"
#include "cloud/ui/CloudController.h"
#include "cloud/ui/CloudPage.h"
#include "oauth/TokenStore.h"
#include "tests/support/Controls.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePrompter.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // With no output folder the tool exits with 2 before any folder, server or window is made.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-cloud-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    // The temporary folder is declared before the windows, so it is destroyed after them; making
    // it current puts Tovalen.ini, dropbox.ini and Files/ inside it.
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    // The server is started and seeded first because the client id and the four URLs written below
    // are read from it.
    StandIn server;
    server.start();
    server.seed();
    const StandIn::Service svc = StandIn::Dropbox;
    {
        // The QSettings object lives only inside this block, so its destructor writes the file to
        // disk before ProgramWindows is built and reads it.
        QSettings ini(folder.filePath(QStringLiteral("Tovalen.ini")), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Cloud"));
        ini.setValue(QStringLiteral("DropboxKey"), server.clientId(svc));
        ini.setValue(QStringLiteral("DropboxApiUrl"), server.apiUrl(svc).toString());
        ini.setValue(QStringLiteral("DropboxContentUrl"), server.contentUrl(svc).toString());
        ini.setValue(QStringLiteral("DropboxTokenUrl"), server.tokenUrl(svc).toString());
    }
    const StandIn::Grant g = server.grant(svc);
    // The access and refresh tokens from the server's grant go to dropbox.ini before any window
    // exists; the other three fields stay empty.
    TokenStore(folder.filePath(QStringLiteral("dropbox.ini"))).save({ g.access, g.refresh, {}, {}, {} });

    FakePrompter prompter;
    // The fixed clock keeps every time shown in the picture the same from run to run.
    FakeClock clock(QDateTime(QDate(2024, 5, 6), QTime(9, 10, 11)));
    ProgramWindows windows(prompter, clock, [] { return 42; });
    MainWindow &w = *windows.mainWindow;
    w.state().localUser = QStringLiteral("Ann");
    w.state().remoteUser = QStringLiteral("Bob");
    w.show();
    w.setActiveTab(Shell::CloudTab);
    CloudBrowser &b = w.cloudTab().browser();
    // The spy is made before act() runs, so an idle signal sent during the click is still caught;
    // the 10 s wait happens only when none came yet, and the closing 50 ms lets queued repaints
    // run.
    auto waitIdle = [&b](auto act) {
        QSignalSpy idle(&b, &CloudBrowser::idle);
        act();
        if (idle.isEmpty())
            idle.wait(10000);
        QTest::qWait(50);
    };
    // The later steps search b.tree, so they run only after connecting has finished and the
    // browser reported idle.
    waitIdle([&] { control<QPushButton>(&w.cloudTab().page(), "connectButton")->click(); });

    // A few transfers for the log.
    const QString local = folder.filePath(QStringLiteral("Files/report.txt"));
    // This file is the one the upload step below receives through the scripted open dialog.
    QFile f(local);
    f.open(QIODevice::WriteOnly);
    f.write("Quarterly report\n");
    f.close();
    // Finds the first item anywhere in the tree whose text equals name exactly and makes it
    // current in the view; found.value(0) gives an invalid index when nothing matches, and the 100
    // ms lets the selection's work start.
    auto select = [&](const QString &name) {
        const QModelIndexList found = b.tree.match(
            b.tree.index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        control<QTreeView>(&w.cloudTab().page(), "folderTree")->setCurrentIndex(found.value(0));
        QTest::qWait(100);
    };
    select(QStringLiteral("Documents"));
    // Answers are queued before the click that asks for them: the open dialog returns a list
    // holding only local.
    prompter.openAnswers << QStringList { local };
    waitIdle([&] { control<QPushButton>(&w.cloudTab().page(), "uploadButton")->click(); });
    select(QStringLiteral("holiday.JPG"));
    // The download is saved into Files/ under a lower-case name.
    prompter.saveAnswers << folder.filePath(QStringLiteral("Files/holiday.jpg"));
    waitIdle([&] { control<QPushButton>(&w.cloudTab().page(), "downloadButton")->click(); });
    select(QStringLiteral("readme.txt"));
    // Answers yes to the confirmation that the delete click asks for.
    prompter.yesNo << true;
    waitIdle([&] { control<QPushButton>(&w.cloudTab().page(), "deleteButton")->click(); });
    // holiday.JPG is made current again so the picture shows it selected; the 300 ms lets work
    // started by the selection finish.
    select(QStringLiteral("holiday.JPG"));
    QTest::qWait(300);
    // Every folder is opened so the whole tree appears in the picture.
    control<QTreeView>(&w.cloudTab().page(), "folderTree")->expandAll();
    QTest::qWait(100);
    w.grab().save(out + QStringLiteral("/tab-cloud.png"));
    // The path of the picture goes to standard output for the caller.
    std::printf("%s\n", qPrintable(out + QStringLiteral("/tab-cloud.png")));
    return 0;
}
