// Saves pictures of the program's windows for the documentation.
//
//   tovalen-screenshots OUTPUT_FOLDER
//
// Runs in a fresh program folder under the system's temporary folder, so it
// never touches a user's tables. Works on the offscreen platform.
#include "app/ProgramWindows.h"
#include "common/ui/QtPrompter.h"
#include "help/ui/HelpWindow.h"
#include "options/ui/OptionsWindow.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tovalen-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());

    QtPrompter prompter;
    SystemClock clock;
    ProgramWindows windows(prompter, clock, [] { return 42; });
    windows.mainWindow->show();
    QApplication::processEvents();
    QTimer::singleShot(300, [&] {
        windows.mainWindow->grab().save(out + QStringLiteral("/main-window.png"));
        // The first start opens Options on its Users tab; Help opens on the Options page from there.
        QTest::mouseClick(
            findControl<QPushButton>(*windows.mainWindow, "chatSharePage", "optionsButton"), Qt::LeftButton);
        QApplication::processEvents();
        windows.optionsWindow->grab().save(out + QStringLiteral("/options-window.png"));
        // The General tab: folders, font, the user name and the LAN password.
        windows.optionsWindow->tabs->setCurrentIndex(0);
        QApplication::processEvents();
        windows.optionsWindow->grab().save(out + QStringLiteral("/options-general.png"));
        windows.mainWindow->showHelp();
        QApplication::processEvents();
        windows.helpWindow->grab().save(out + QStringLiteral("/help-window.png"));
        app.quit();
    });
    return app.exec();
}
