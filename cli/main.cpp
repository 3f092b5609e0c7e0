// tovalen-cli: Tovalen's messages and files from scripts and machines without a display. See --help.

#include "cli/CliCommand.h"
#include "cli/CliSession.h"
#include "cli/KnownCopies.h"
#include "cli/RunningProgram.h"
#include "common/Version.h"
#include "data/ProgramFolder.h"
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
    // The program itself works on this folder: it is asked, not a second LAN layer started.
    if (const std::optional<int> status = RunningProgram::run(
            command, [](const QString &l) { print(stdout, l); }, [](const QString &l) { print(stderr, l); }))
        return *status;

    CliCommand run = command;
    if (!QDir().mkpath(run.folder)) {
        print(
            stderr, QStringLiteral("tovalen-cli: the program folder %1 could not be made.").arg(run.folder));
        return CliCommand::LanUnavailable;
    }
    if (run.verb == CliCommand::Receive && run.into.isEmpty())
        run.into = run.folder + QStringLiteral("/Files");
    const QString incoming
        = run.verb == CliCommand::Receive ? run.into : run.folder + QStringLiteral("/Files");
    if (!QDir().mkpath(incoming)) {
        print(stderr, QStringLiteral("tovalen-cli: the folder %1 could not be made.").arg(incoming));
        return CliCommand::LanUnavailable;
    }

    TetheringLan::Settings settings = lanSettingsFromIni(run.folder, incoming + QLatin1Char('/'));
    // Its own identity: the program may be running from the same folder at the same time.
    settings.identityFolder = run.folder + QStringLiteral("/LanIdentity-cli");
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
            print(stderr, QStringLiteral("tovalen-cli: ") + password.error());
            return CliCommand::Usage;
        }
        settings.password = password.value();
        passwordUnreadable = false;
    }
    if (passwordUnreadable && run.verb != CliCommand::Known && run.verb != CliCommand::Forget) {
        print(stderr,
            QStringLiteral(
                "tovalen-cli: the LAN password is kept in the desktop keyring, which did not give it; "
                "give it with --password-stdin or TOVALEN_PASSWORD."));
        return CliCommand::LanUnavailable;
    }
    TetheringLan lan(settings);
    const auto printOut = [](const QString &l) { print(stdout, l); };
    const auto printErr = [](const QString &l) { print(stderr, l); };
    if (run.verb == CliCommand::Known)
        return KnownCopies::list(lan, printOut, printErr);
    if (run.verb == CliCommand::Forget)
        return KnownCopies::forget(lan, run, printOut, printErr);

    QString name = run.name.isEmpty() ? storedLocalUser(run.folder) : run.name;
    QStringList addresses = PeerAddresses::load(run.folder);
    for (const QString &t : std::as_const(run.targets)) {
        QString why;
        const QString entry = PeerAddresses::normalize(t, &why);
        if (entry.isEmpty()) {
            print(stderr, QStringLiteral("tovalen-cli: ") + why);
            return CliCommand::Usage;
        }
        if (!addresses.contains(entry))
            addresses.prepend(entry);
    }

    CliSession session(run, lan, name, int(QRandomGenerator::global()->bounded(150)), addresses, printOut,
        printErr, ::isatty(STDERR_FILENO) == 1);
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
        print(stderr,
            QStringLiteral("tovalen-cli: the LAN side could not start: ") + lan.tetheringManager.lastError());
        return CliCommand::LanUnavailable;
    }
    app.exec();
    return status;
}
