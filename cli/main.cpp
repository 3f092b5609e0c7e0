// tovalen-cli: Tovalen's messages and files from scripts and machines without a display. See --help.

#include "cli/CliCommand.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/KnownCopies.h"
#include "cli/RunningProgram.h"
#include "common/Version.h"
#include "data/ProgramFolder.h"
#include "data/ProgramTables.h"
#include "data/Table.h"
#include "data/TableLayout.h"
#include "lan/LanPasswordStore.h"
#include "lan/PeerAddresses.h"
#include "lan/TetheringLan.h"
#include "secrets/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };
bool g_verbose = false;
QtMessageHandler g_defaultLogHandler = nullptr;

// The layers' log lines are for whoever looks into a fault (--verbose); scripts read only the command's own
// lines.
void onLogLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if ((g_verbose || type == QtFatalMsg) && g_defaultLogHandler)
        g_defaultLogHandler(type, context, text);
}

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void print(std::FILE *to, const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// The user name stored in the program's Options, when the program has run in this folder.
QString storedLocalUser(const QString &folder)
{
    const QString path = folder + QStringLiteral("/Options.cds");
    if (!QFileInfo::exists(path))
        return {};
    try {
        Table options(Layouts::options());
        options.open(path);
        const QList<TableRow> rows = options.rows();
        return rows.isEmpty() ? QString() : rows.first().text(QStringLiteral("LocalUser"));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

int main(int argc, char **argv)
{
    g_defaultLogHandler = qInstallMessageHandler(onLogLine);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tovalen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOVALEN_VERSION));

    const CliCommand command = parseCliCommand(QCoreApplication::arguments(), defaultProgramFolder());
    switch (command.verb) {
    case CliCommand::Help:
        std::fputs(qPrintable(cliHelpText(defaultProgramFolder())), stdout);
        return CliCommand::Ok;
    case CliCommand::Version:
        print(stdout, QStringLiteral("tovalen-cli " TOVALEN_VERSION));
        return CliCommand::Ok;
    case CliCommand::Invalid:
        print(stderr, QStringLiteral("tovalen-cli: ") + command.error);
        print(stderr, QStringLiteral("Try 'tovalen-cli --help'."));
        return CliCommand::Usage;
    default:
        break;
    }
    g_verbose = command.verbose;
    const CliOutput output { [](const QString &l) { print(stdout, l); },
        [](const QString &l) { print(stderr, l); }, command.quiet, ::isatty(STDERR_FILENO) == 1 };

    CliCommand run = command;
    if (run.textFromStdin) {
        const Result<QString> text = readMessageText(stdin);
        if (!text) {
            output.error(QStringLiteral("tovalen-cli: ") + text.error());
            return CliCommand::Usage;
        }
        run.text = text.value();
    }
    // The program itself works on this folder: it is asked, not a second LAN layer started.
    if (const std::optional<int> status = RunningProgram::run(run, output))
        return *status;
    if (!QDir().mkpath(run.folder)) {
        output.error(QStringLiteral("tovalen-cli: the program folder %1 could not be made.").arg(run.folder));
        return CliCommand::LanUnavailable;
    }
    // Received files go where the program puts them: the folder chosen in its Options, or its default.
    const QString receivedFolder = QDir::cleanPath(storedReceivedFolder(run.folder));
    if (run.verb == CliCommand::Receive && run.into.isEmpty())
        run.into = receivedFolder;
    const QString incoming = run.verb == CliCommand::Receive ? run.into : receivedFolder;
    if (!QDir().mkpath(incoming)) {
        output.error(QStringLiteral("tovalen-cli: the folder %1 could not be made.").arg(incoming));
        return CliCommand::LanUnavailable;
    }

    TetheringLan::Settings settings = lanSettingsFromIni(run.folder, incoming + QLatin1Char('/'));
    // Its own identity: the program may be running from the same folder at the same time.
    settings.identityFolder = run.folder + QStringLiteral("/LanIdentity-cli");
    if (run.verb == CliCommand::Known || run.verb == CliCommand::Forget) {
        // The list of known copies needs neither the network nor the password (so the keyring is not
        // asked, and shell completion can read the names at once).
        TetheringLan lan(settings);
        return run.verb == CliCommand::Known ? KnownCopies::list(lan, output)
                                             : KnownCopies::forget(lan, run, output);
    }
    bool passwordUnreadable = false;
    {
        // The program keeps the LAN password in the desktop's keyring where there is one; nothing runs yet,
        // so waiting here for its answer holds nothing up.
        SecretStore secrets(run.folder);
        const LanPasswordStore stored(run.folder, incoming + QLatin1Char('/'), secrets);
        QEventLoop answered;
        secrets.load({ LanPasswordStore::kKey }, &answered, [&answered] { answered.quit(); });
        answered.exec();
        settings.password = stored.current();
        passwordUnreadable = stored.isUnreadable();
    }
    if (const QByteArray env = qgetenv("TOVALEN_PASSWORD"); !env.isEmpty()) {
        settings.password = QString::fromLocal8Bit(env);
        passwordUnreadable = false;
    }
    if (run.passwordFromStdin) {
        const Result<QString> password = readPasswordLine(stdin);
        if (!password) {
            output.error(QStringLiteral("tovalen-cli: ") + password.error());
            return CliCommand::Usage;
        }
        settings.password = password.value();
        passwordUnreadable = false;
    }
    if (passwordUnreadable) {
        output.error(QStringLiteral(
            "tovalen-cli: the LAN password is kept in the desktop keyring, which did not give it; "
            "give it with --password-stdin or TOVALEN_PASSWORD."));
        return CliCommand::LanUnavailable;
    }
    TetheringLan lan(settings);

    QString name = run.name.isEmpty() ? storedLocalUser(run.folder) : run.name;
    QStringList addresses = PeerAddresses::load(run.folder);
    for (const QString &t : std::as_const(run.targets)) {
        QString why;
        const QString entry = PeerAddresses::normalize(t, &why);
        if (entry.isEmpty()) {
            output.error(QStringLiteral("tovalen-cli: ") + why);
            return CliCommand::Usage;
        }
        if (!addresses.contains(entry))
            addresses.prepend(entry);
    }

    CliSession session(run, lan, name, int(QRandomGenerator::global()->bounded(150)), addresses, output);
    int status = CliCommand::Ok;
    QObject::connect(&session, &CliSession::finished, &app, [&](int s) {
        status = s;
        QCoreApplication::exit(s);
    });
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            // Stopping a receive is its normal end; stopping a send leaves it undone.
            status = run.verb == CliCommand::Receive ? session.stopStatus() : CliCommand::Failed;
            QCoreApplication::exit(status);
        });
    }
    session.start();
    if (!lan.tetheringManager.isEnabled()) {
        output.error(
            QStringLiteral("tovalen-cli: the LAN side could not start: ") + lan.tetheringManager.lastError());
        return CliCommand::LanUnavailable;
    }
    app.exec();
    return status;
}
