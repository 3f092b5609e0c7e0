// bench_lan_discovery: time from enabling a copy's LAN (manager and profile enabled, discovery started) to
// its profile being listed by another copy that is already running, over five runs.
//
// Both copies are processes of their own (this program started again with --role); times come from the
// machine's monotonic clock, which all processes share. As root the copies sit in two network namespaces
// joined by a veth pair and find each other by broadcast; otherwise they use loopback discovery on one host.
// The newcomer keeps its identity between runs, like a copy that is restarted. It dials as soon as discovery
// ends; dial to paired runs from there until both copies list each other, and the newcomer's CPU over that
// time is printed beside it (a figure the load of a shared machine hardly moves).
//
//   bench_lan_discovery [--runs N] [--loopback]

#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "bench/support/ChildProcess.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "testbed/NetnsPair.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace tethering;

namespace {

// CPU the whole process has used: what a dial costs, whatever else the machine is doing.
qint64 processCpuNs()
{
    // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of every thread in this process.
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds combine into one count: 2 s and 500 ns give 2000000500.
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Flushing after every line lets the parent, which reads this process through a pipe, see each
// line as soon as it is written.
void say(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Sets up a manager and a profile the same way for both roles, apart from the profile text. The
// manager pairs with every discovered manager whose text matches its own, which is how the two
// copies come to pair.
struct Copy
{
    Copy(const QString &dir, quint16 port, bool loopback, const QString &text)
    {
        manager.setText(QStringLiteral("MediaReceiverManager1"));
        manager.setPassword(QStringLiteral("2468"));
        // The identity folder sits in dir. The parent passes the same newcomer folder on each run,
        // so the newcomer keeps its identity.
        manager.setIdentityFolder(QDir(dir).filePath(QStringLiteral("identity")));
        manager.setIncomingFolder(QDir(dir).filePath(QStringLiteral("incoming")));
        manager.setDiscoveryPort(port);
        // On loopback, both copies include loopback and discover only on lo.
        if (loopback) {
            manager.setIncludeLoopback(true);
            manager.setDiscoveryInterfaces({ QStringLiteral("lo") });
        }
        profile.setManager(&manager);
        profile.setGroup(QStringLiteral("a"));
        profile.setText(text);
        // Using the manager as context ties the connection to it. This slot is connected first, so
        // in newcomer() it runs before the slot that reports FOUND.
        QObject::connect(&manager, &TetheringManager::managersDiscovered, &manager,
            [this](const QList<RemoteManager> &found) {
                for (const RemoteManager &m : found)
                    if (m.managerText == QLatin1String("MediaReceiverManager1"))
                        manager.pairManager(m);
            });
    }
    void enable()
    {
        profile.setEnabled(true);
        manager.setEnabled(true);
    }

    // Declared before profile, so it exists when the constructor hands it to the profile and is
    // destroyed after it.
    TetheringManager manager;
    TetheringAppProfile profile;
};

// Prints READY once enabled, then a LISTED line with the monotonic time in nanoseconds and the
// text for each profile it has not listed before. It never quits on its own, so the parent
// terminates it.
int listener(const QString &dir, quint16 port, bool loopback)
{
    Copy copy(dir, port, loopback, QStringLiteral("Tovalen 1:Listener 1"));
    QStringList listed;
    QObject::connect(&copy.manager, &TetheringManager::profilesDiscovered, &copy.manager,
        [&](const QList<RemoteProfile> &list) {
            // One timestamp per signal, taken before any printing, so every profile in the list
            // shares it.
            const qint64 now = monotonicNs();
            for (const RemoteProfile &p : list) {
                if (!listed.contains(p.profileIdentifier)) {
                    listed << p.profileIdentifier;
                    say(QStringLiteral("LISTED %1 %2").arg(now).arg(p.profileText));
                }
            }
        });
    copy.enable();
    say(QStringLiteral("READY"));
    return QCoreApplication::exec();
}

// Prints ENABLED, FOUND, DIALCPU, SEES and PAIREDCPU in the order the parent waits for them, and
// quits 500 ms after SEES. After 10 s it exits with 1, whatever has happened.
int newcomer(const QString &dir, quint16 port, bool loopback, const QString &text)
{
    Copy copy(dir, port, loopback, text);
    bool seen = false;
    bool found = false;
    // Qt runs the slots of one signal in connection order, so the pairing slot from Copy has
    // already called pairManager when this one prints FOUND and the CPU reading.
    QObject::connect(&copy.manager, &TetheringManager::managersDiscovered, &copy.manager,
        [&](const QList<RemoteManager> &list) {
            // Only the first non-empty list is reported; later signals change nothing.
            if (!found && !list.isEmpty()) {
                found = true;
                say(QStringLiteral("FOUND %1").arg(monotonicNs()));
                say(QStringLiteral("DIALCPU %1").arg(processCpuNs()));
            }
        });
    QObject::connect(&copy.manager, &TetheringManager::profilesDiscovered, &copy.manager,
        [&](const QList<RemoteProfile> &list) {
            // Likewise, only the first non-empty profile list marks SEES.
            if (seen || list.isEmpty())
                return;
            seen = true;
            say(QStringLiteral("SEES %1").arg(monotonicNs()));
            say(QStringLiteral("PAIREDCPU %1").arg(processCpuNs()));
            QTimer::singleShot(500, qApp, [] { QCoreApplication::quit(); });
        });
    // Start-up of the process itself is not part of the figure: enable once it has settled.
    QTimer::singleShot(300, &copy.manager, [&] {
        // t0 is taken before enabling, so the work of enable and discoverManagers counts towards
        // every time measured from it.
        const qint64 t0 = monotonicNs();
        copy.enable();
        copy.manager.discoverManagers();
        say(QStringLiteral("ENABLED %1").arg(t0));
    });
    // The 10 s limit makes sure the process ends even if pairing never happens.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

// Runs the listener once and one newcomer per run, and reads their lines to work out the times. It
// falls back to loopback when the namespaces cannot be created, keeping the reason in why.
int parent(int runs, bool forceLoopback)
{
    QTemporaryDir work;
    std::unique_ptr<NetnsPair> net;
    QString why = QStringLiteral("--loopback given");
    if (!forceLoopback) {
        net = std::make_unique<NetnsPair>();
        if (!net->create(&why))
            net.reset();
    }
    const bool loopback = !net;
    // bounded(20000) yields 0 to 19999, so the port lies between 30000 and 49999.
    const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(20000));
    std::printf("bench_lan_discovery: %d runs, over %s\n", runs,
        net ? "a veth pair between two network namespaces (broadcast and multicast discovery)"
            : qPrintable(QStringLiteral("loopback (%1)").arg(why)));
    std::printf("time from a copy enabling its LAN to another, already running copy listing its profile\n\n");
    std::fflush(stdout);

    const QString self = QCoreApplication::applicationFilePath();
    // Both children get the same port, and --loopback when no namespaces are used. With
    // namespaces, the listener goes in the first one and each newcomer in the other.
    const auto start = [&](QProcess &p, bool inA, const QStringList &args) {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList all = args + QStringList { QStringLiteral("--port"), QString::number(port) };
        if (loopback)
            all << QStringLiteral("--loopback");
        if (net)
            net->start(p, inA, self, all);
        else
            p.start(self, all);
    };

    QProcess listenerProcess;
    start(listenerProcess, true,
        { QStringLiteral("--role"), QStringLiteral("listener"), QStringLiteral("--dir"),
            work.filePath(QStringLiteral("listener")) });
    // waitFor returns the rest of the line after the prefix, or a null string on timeout, as the
    // parsing below relies on.
    LineReader listened(listenerProcess);
    if (listened.waitFor(QStringLiteral("READY"), 10000).isNull()) {
        std::fprintf(stderr, "bench_lan_discovery: the listening copy did not start\n");
        return 1;
    }

    QList<double> listedBy, lists, discovered, dialToPaired, dialCpuMs;
    for (int i = 1; i <= runs; ++i) {
        const QString text = QStringLiteral("Tovalen 1:Newcomer %1").arg(i);
        QProcess newcomerProcess;
        start(newcomerProcess, false,
            { QStringLiteral("--role"), QStringLiteral("newcomer"), QStringLiteral("--dir"),
                work.filePath(QStringLiteral("newcomer")), QStringLiteral("--text"), text });
        LineReader nc(newcomerProcess);
        // The newcomer's lines are awaited in the order it prints them, each with its own 10 s
        // limit.
        const QString enabled = nc.waitFor(QStringLiteral("ENABLED "), 10000);
        const QString foundAt = nc.waitFor(QStringLiteral("FOUND "), 10000);
        const QString dialCpu = nc.waitFor(QStringLiteral("DIALCPU "), 10000);
        const QString sees = nc.waitFor(QStringLiteral("SEES "), 10000);
        const QString pairedCpu = nc.waitFor(QStringLiteral("PAIREDCPU "), 10000);
        QString listed;
        // LISTED lines for other profiles are skipped until one ends with this run's text, as in
        // "123456789 Tovalen 1:Newcomer 3"; a timeout ends the loop with a null string.
        for (;;) {
            listed = listened.waitFor(QStringLiteral("LISTED "), 10000);
            if (listed.isNull() || listed.endsWith(text))
                break;
        }
        // The newcomer quits on its own shortly after SEES; waiting for it keeps runs from
        // overlapping.
        newcomerProcess.waitForFinished(5000);
        if (enabled.isNull() || foundAt.isNull() || sees.isNull() || listed.isNull() || pairedCpu.isNull()) {
            std::fprintf(stderr, "bench_lan_discovery: run %d did not complete: %s\n", i,
                qPrintable(nc.seen().join(QStringLiteral(" | "))));
            return 1;
        }
        const qint64 t0 = enabled.toLongLong();
        // Times from the two processes are comparable because both read the same monotonic clock.
        // The listener's line starts with its time, and subtracting t0 gives seconds.
        const double a = double(listed.split(QLatin1Char(' ')).first().toLongLong() - t0) / 1e9;
        const double b = double(sees.toLongLong() - t0) / 1e9;
        const double d = double(foundAt.toLongLong() - t0) / 1e9;
        listedBy << a;
        lists << b;
        discovered << d;
        // The newcomer dials as it reports the end of discovery; paired once both list each other.
        dialToPaired << (qMax(a, b) - d) * 1000;
        // With a = 0.0120, b = 0.0105 and d = 0.0100, the previous line records 2.0 ms. This one
        // turns the newcomer's CPU nanoseconds between DIALCPU and PAIREDCPU into milliseconds.
        dialCpuMs << double(pairedCpu.toLongLong() - dialCpu.toLongLong()) / 1e6;
        std::printf("run %d: listed by the running copy after %.4f s (discovery ended %.4f s, pairing and "
                    "profiles %.4f s); "
                    "the newcomer listed it after %.4f s\n",
            i, a, d, a - d, b);
        std::fflush(stdout);
        // Reading the listener's output during the pause keeps its pipe drained; the pause ends
        // after 300 ms however much arrives.
        QDeadlineTimer pause(300); // let the running copy see the newcomer go before the next run
        while (!pause.hasExpired())
            listenerProcess.waitForReadyRead(int(pause.remainingTime()));
    }
    std::printf("\n");
    // The last argument is the target text printed beside the figure.
    printFigure("listed by the running copy:", listedBy, 4, " s", "median <= 0.010 s");
    printFigure("newcomer lists the running copy:", lists, 4, " s");
    printFigure("end of discovery (managersDiscovered) on the newcomer:", discovered, 4, " s");
    printFigure("dial to paired (both list each other):", dialToPaired, 2, " ms", "median <= 3 ms");
    printFigure("CPU of the dialling copy from dial to paired:", dialCpuMs, 2, " ms");
    listenerProcess.terminate();
    listenerProcess.waitForFinished(3000);
    return 0;
}

} // namespace

// One binary has three roles: --role listener or newcomer runs a child copy, and no role runs the
// parent that starts them.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCommandLine line(
        QStringLiteral("Time from enabling a copy's LAN to its profile being listed by a copy already "
                       "running, then from the dial to both copies listing each other with the newcomer's "
                       "CPU over that time, over N runs. The copies are this program started again with "
                       "--role; as root they sit in two network namespaces joined by a veth pair, otherwise "
                       "they use loopback discovery."),
        QStringLiteral("0 after the figures are printed; 1 when a copy could not be started or did not "
                       "answer."));
    QCommandLineParser &cli = line.parser;
    const QCommandLineOption roleOpt(
        QStringLiteral("role"), QStringLiteral("child role"), QStringLiteral("ROLE"));
    const QCommandLineOption dirOpt(
        QStringLiteral("dir"), QStringLiteral("work folder"), QStringLiteral("DIR"));
    const QCommandLineOption portOpt(
        QStringLiteral("port"), QStringLiteral("discovery port"), QStringLiteral("P"));
    const QCommandLineOption textOpt(
        QStringLiteral("text"), QStringLiteral("profile text"), QStringLiteral("T"));
    const QCommandLineOption runsOpt(
        QStringLiteral("runs"), QStringLiteral("runs (default 5)"), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption loopbackOpt(
        QStringLiteral("loopback"), QStringLiteral("use loopback even as root"));
    cli.addOptions({ roleOpt, dirOpt, portOpt, textOpt, runsOpt, loopbackOpt });
    line.parse(argc, argv);
    const QString role = cli.value(roleOpt);
    // Children receive --port from the parent. Without it the value is 0, which the parent role
    // ignores in favour of its own random port.
    const quint16 port = quint16(line.number(portOpt, 0, 0, 65535));
    if (role == QLatin1String("listener"))
        return listener(cli.value(dirOpt), port, cli.isSet(loopbackOpt));
    if (role == QLatin1String("newcomer"))
        return newcomer(cli.value(dirOpt), port, cli.isSet(loopbackOpt), cli.value(textOpt));
    if (!role.isEmpty())
        line.usageError(QStringLiteral("--role is listener or newcomer, not \"%1\".").arg(role));
    return parent(int(line.number(runsOpt, 5, 1, 1000)), cli.isSet(loopbackOpt));
}
