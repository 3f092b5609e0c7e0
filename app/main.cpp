#include "app/ChannelRequests.h"
#include "app/ProgramWindows.h"
#include "app/StartRequest.h"
#include "common/Errors.h"
#include "common/TerminationSignals.h"
#include "common/Version.h"
#include "common/ui/QtPrompter.h"
#include "data/ProgramFolder.h"
#include "instance/ChannelClient.h"
#include "instance/ProgramChannel.h"
#include "lan/TetheringLan.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The command line is read before the window system is reached, so --version
    // and --help work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartRequest request = parseStartRequest(arguments);
    if (request.kind != StartRequest::Run) {
        std::FILE *out = request.kind == StartRequest::Error ? stderr : stdout;
        std::fputs(qPrintable(request.message), out);
        if (!request.message.endsWith(QLatin1Char('\n')))
            std::fputs("\n", out);
        return request.kind == StartRequest::Error ? 2 : 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(TOVALEN_VERSION));
    // The desktop entry and the icon the window system shows with the window.
    QApplication::setDesktopFileName(QStringLiteral("org.tovalen.Tovalen"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tovalen.Tovalen")));
    QApplication::setApplicationName(QStringLiteral("Tovalen"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tovalen"));
    // Closing the main window ends the run, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompter prompter;
    SystemClock clock;
    // Asked to end from outside (kill, Ctrl+C, the end of the desktop session): the same way as Quit, so
    // that nothing of the run stays behind. Watched from here on, so that a signal during the start ends
    // the run as soon as it is up instead of killing it half-way.
    std::unique_ptr<ProgramWindows> windows;
    bool endedDuringStart = false;
    onTerminationSignal(&app, [&windows, &endedDuringStart] {
        if (windows) {
            windows->mainWindow->endRun();
        } else {
            // Inside a box the start showed: it closes, and the run ends once the start is over.
            endedDuringStart = true;
            QCoreApplication::exit(0);
        }
    });

    QString why;
    if (!enterProgramFolder(request.folder, &why)) {
        prompter.showError(why);
        return 1;
    }
    // One run per program folder: a second start hands its files to the first, which comes forward.
    ProgramChannel channel;
    const Result<ProgramChannel::Claim> claim = channel.claim(request.folder);
    if (!claim) {
        prompter.showError(claim.error());
        return 1;
    }
    if (*claim == ProgramChannel::Running) {
        const Status handed = ChannelClient::openOnRunningProgram(request.folder, request.files, 10000);
        if (!handed) {
            prompter.showError(
                QStringLiteral("Tovalen already runs on the folder %1, but the files could not "
                               "be handed to it: %2")
                    .arg(QDir::toNativeSeparators(request.folder), handed.error()));
            return 1;
        }
        return 0;
    }
    if (!channel.lastProblem().isEmpty())
        qWarning("%s", qPrintable(channel.lastProblem()));
    try {
        windows = std::make_unique<ProgramWindows>(
            prompter, clock, std::function<int()>(), [](const AppState &state) {
                return std::make_unique<TetheringLan>(lanSettingsFromIni(state.rootPath, state.sendFilePath));
            });
    } catch (const TovalenError &e) {
        // Without its folders and tables the program cannot work; a table file
        // that failed is left exactly as it was for the user to move or restore.
        prompter.showError(ProgramWindows::startFailureText(e));
        return 1;
    }
    QObject::connect(
        windows->mainWindow.get(), &MainWindow::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    prompter.setParentWidget(windows->mainWindow.get());
    if (endedDuringStart)
        return 0;
    ChannelRequests requests(*windows->mainWindow);
    requests.serve(channel);
    windows->mainWindow->show();
    if (!request.files.isEmpty())
        QTimer::singleShot(0, &requests, [&requests, &request] { requests.openFiles(request.files); });
    return app.exec();
}
