#include "app/TovalenApp.h"
#include "common/Errors.h"
#include "common/ui/QtPrompter.h"
#include "lan/TetheringLan.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovalen"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovalen"));
    // Closing the main window ends the run, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompter prompter;
    SystemClock clock;
    std::unique_ptr<TovalenApp> windows;
    try {
        windows = std::make_unique<TovalenApp>(
            prompter, clock, std::function<int()>(), [](const AppState &state) {
                return std::make_unique<TetheringLan>(
                    lanSettingsFromIni(state.ROOTPATH, state.SENDFILE_PATH));
            });
    } catch (const TovalenError &e) {
        // Without its folders and tables the program cannot work; a table file
        // that failed is left exactly as it was for the user to move or restore.
        prompter.showError(TovalenApp::startFailureText(e));
        return 1;
    }
    QObject::connect(
        windows->Tovalen1.get(), &TTovalen1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    prompter.setParentWidget(windows->Tovalen1.get());
    windows->Tovalen1->show();
    return app.exec();
}
