// bench_lan_mesh: N copies of the headless peer (tovalen-peer), each in a network namespace of its own, all
// on one bridge, started at once: the time until every copy lists every other (a full mesh) and the failed
// pairings on the way, for 20, 50 and 100 copies by default. Each size with a target (50 copies within 10 s,
// 100 within 20 s) says whether every run met it.
//
// The bridge lives in a namespace of its own too, so nothing touches the machine's own network. Fifty
// namespaces with a neighbour entry for each other copy overflow the kernel's neighbour table (shared by all
// namespaces), so net.ipv4.neigh.default.gc_thresh2/3 are raised for the run and put back afterwards. Every
// namespace and every copy goes away at the end, also on Ctrl-C; copies die with this program if it is killed
// outright.
//
// Times come from one clock: from just before the first copy is started to the line in which the last missing
// listing arrived. A copy "lists" another when it has printed that copy's profile (LISTED); a listing that
// goes away later is counted among the dropped links, not taken back.
//
// Needs root (network namespaces, a bridge, kernel settings); without it, says so and does nothing.
//
//   bench_lan_mesh [--copies 20,50,100] [--runs N] [--timeout S] [--verbose]

#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString kPeer = QStringLiteral(TOVALEN_PEER);
const QString kPassword = QStringLiteral("2468");
constexpr int kMaxCopies = 250; // one /24

// Seconds within which every run must reach a full mesh, for the sizes that have a target.
const QMap<int, double> kMeshTargets = { { 50, 10.0 }, { 100, 20.0 } };

volatile std::sig_atomic_t g_interrupted = 0;
int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    g_interrupted = 1;
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void out(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Runs ip with args (and lines on its standard input for -batch); false with the reason when it failed.
bool ip(const QStringList &args, QString *why, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = p.error() == QProcess::FailedToStart
                ? QStringLiteral("the ip tool is not installed")
                : QStringLiteral("ip %1 failed: %2")
                      .arg(args.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// The kernel's neighbour table limits, raised while copies run and put back when this object goes.
class NeighbourLimits
{
public:
    ~NeighbourLimits() { restore(); }

    bool raiseFor(int copies, QString *why)
    {
        // Each copy learns every other, and the table is shared by every namespace.
        const qint64 entries = qint64(copies) * copies;
        const qint64 want2 = 2 * entries, want3 = 4 * entries;
        return raise(QStringLiteral("gc_thresh2"), want2, why)
            && raise(QStringLiteral("gc_thresh3"), want3, why);
    }

    void restore()
    {
        // gc_thresh2 may not exceed gc_thresh3 on the way down either: lower 2 first.
        for (const QString &name : { QStringLiteral("gc_thresh2"), QStringLiteral("gc_thresh3") }) {
            if (!m_saved.contains(name))
                continue;
            if (write(name, m_saved.value(name)))
                out(QStringLiteral("restored net.ipv4.neigh.default.%1 = %2")
                        .arg(name)
                        .arg(m_saved.value(name)));
            else
                std::fprintf(stderr, "bench_lan_mesh: could not restore net.ipv4.neigh.default.%s to %lld\n",
                    qPrintable(name), m_saved.value(name));
            m_saved.remove(name);
        }
    }

private:
    static QString path(const QString &name)
    {
        return QStringLiteral("/proc/sys/net/ipv4/neigh/default/") + name;
    }

    static qint64 read(const QString &name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : -1;
    }

    static bool write(const QString &name, qint64 value)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(QByteArray::number(value) + '\n') > 0 && f.flush();
    }

    bool raise(const QString &name, qint64 want, QString *why)
    {
        const qint64 now = read(name);
        if (now < 0) {
            *why = QStringLiteral("cannot read %1").arg(path(name));
            return false;
        }
        if (now >= want)
            return true;
        if (!m_saved.contains(name))
            m_saved.insert(name, now);
        if (!write(name, want)) {
            *why = QStringLiteral("cannot write %1").arg(path(name));
            return false;
        }
        out(QStringLiteral("raised net.ipv4.neigh.default.%1 from %2 to %3 for the run")
                .arg(name)
                .arg(now)
                .arg(want));
        return true;
    }

    QMap<QString, qint64> m_saved;
};

// A hub namespace holding the bridge, and one namespace per copy with a veth into the bridge.
class Mesh
{
public:
    explicit Mesh(int copies)
        : m_copies(copies)
        , m_prefix(QStringLiteral("tvmesh%1-").arg(QCoreApplication::applicationPid()))
    { }
    ~Mesh() { destroy(); }

    QString copyNamespace(int i) const { return m_prefix + QString::number(i); }
    static QString address(int i) { return QStringLiteral("10.78.0.%1").arg(i + 1); }

    bool create(QString *why)
    {
        m_created = true;
        const QString hub = m_prefix + QStringLiteral("hub");
        QByteArray adds = "netns add " + hub.toUtf8() + '\n';
        for (int i = 0; i < m_copies; ++i)
            adds += "netns add " + copyNamespace(i).toUtf8() + '\n';
        if (!ip({ QStringLiteral("-batch"), QStringLiteral("-") }, why, adds))
            return false;
        if (!ip({ QStringLiteral("-n"), hub, QStringLiteral("-batch"), QStringLiteral("-") }, why,
                "link set lo up\nlink add br0 type bridge\nlink set br0 up\n"))
            return false;
        QByteArray ports;
        for (int i = 0; i < m_copies; ++i) {
            if (g_interrupted)
                return false;
            const QByteArray port = "p" + QByteArray::number(i);
            const QByteArray steps = "link add eth0 type veth peer name " + port + " netns " + hub.toUtf8()
                + '\n' + "addr add " + address(i).toUtf8() + "/24 brd + dev eth0\n" + "link set eth0 up\n"
                + "link set lo up\n";
            if (!ip({ QStringLiteral("-n"), copyNamespace(i), QStringLiteral("-batch"), QStringLiteral("-") },
                    why, steps))
                return false;
            ports += "link set " + port + " master br0\nlink set " + port + " up\n";
        }
        return ip({ QStringLiteral("-n"), hub, QStringLiteral("-batch"), QStringLiteral("-") }, why, ports);
    }

    // Removes every namespace of this program's run, also those of a half-made mesh.
    void destroy()
    {
        if (!m_created)
            return;
        m_created = false;
        const QByteArray prefix = m_prefix.toUtf8();
        removeWhere([&](const QByteArray &name) { return name.startsWith(prefix); });
    }

    // Namespaces left by a run that was killed outright (its process is gone).
    static void sweepStale()
    {
        removeWhere([](const QByteArray &name) {
            if (!name.startsWith("tvmesh") || !name.contains('-'))
                return false;
            bool ok = false;
            const qint64 pid = name.mid(6, name.indexOf('-') - 6).toLongLong(&ok);
            return ok && !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
        });
    }

private:
    template <typename Pred> static void removeWhere(Pred pred)
    {
        QProcess list;
        list.start(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("list") });
        list.waitForFinished(10000);
        QByteArray dels;
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            const QByteArray name = line.trimmed().split(' ').value(0);
            if (!name.isEmpty() && pred(name))
                dels += "netns del " + name + '\n';
        }
        QString why;
        if (!dels.isEmpty()
            && !ip({ QStringLiteral("-force"), QStringLiteral("-batch"), QStringLiteral("-") }, &why, dels))
            std::fprintf(stderr, "bench_lan_mesh: removing the namespaces: %s\n", qPrintable(why));
    }

    int m_copies;
    QString m_prefix;
    bool m_created = false;
};

struct Copy
{
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    QSet<QString> listed;
    bool ready = false;
    qint64 completeMs = -1;
};

struct Outcome
{
    bool made = false; // the namespaces and the bridge were made
    bool interrupted = false;
    bool full = false;
    double readySeconds = -1; // every copy up
    double meshSeconds = -1; // every copy lists every other
    double firstCompleteSeconds = -1;
    int listings = 0;
    int failedPairings = 0;
    int dropped = 0;
    QMap<QString, int> failReasons;
};

// One run: copies started at once, watched until the mesh is full, the time is up or Ctrl-C.
Outcome runOnce(int copies, int timeoutS, bool verbose, QSocketNotifier *interrupt)
{
    Outcome o;
    Mesh mesh(copies);
    QString why;
    if (!mesh.create(&why)) {
        if (g_interrupted) {
            o.interrupted = true;
            return o;
        }
        std::fprintf(stderr, "bench_lan_mesh: %s\n", qPrintable(why));
        return o;
    }
    o.made = true;
    QTemporaryDir work;
    std::vector<Copy> all(static_cast<size_t>(copies));
    QHash<QString, int> byText;
    for (int i = 0; i < copies; ++i)
        byText.insert(QStringLiteral("Tovalen 1:copy%1").arg(i), i);

    QEventLoop loop;
    QElapsedTimer clock;
    int readyCount = 0, completeCount = 0;
    bool over = false; // what copies print while they are stopped does not count
    const auto finish = [&] {
        over = true;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    };
    const auto onLine = [&](int i, const QByteArray &raw) {
        if (over)
            return;
        Copy &c = all[size_t(i)];
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("READY "))) {
            if (!c.ready && ++readyCount == copies)
                o.readySeconds = double(clock.elapsed()) / 1000;
            c.ready = true;
        } else if (line.startsWith(QLatin1String("LISTED "))) {
            const QString text = line.mid(7);
            if (!byText.contains(text) || byText.value(text) == i || c.listed.contains(text))
                return;
            c.listed.insert(text);
            ++o.listings;
            if (int(c.listed.size()) == copies - 1) {
                c.completeMs = clock.elapsed();
                if (completeCount++ == 0)
                    o.firstCompleteSeconds = double(c.completeMs) / 1000;
                if (completeCount == copies) {
                    o.full = true;
                    o.meshSeconds = double(c.completeMs) / 1000;
                    finish();
                }
            }
        } else if (line.startsWith(QLatin1String("PAIRFAIL "))) {
            ++o.failedPairings;
            // "PAIRFAIL <id> <reason>": tally by reason, without the numbers that differ per attempt.
            QString reason = line.section(QLatin1Char(' '), 2);
            for (QChar &ch : reason)
                if (ch.isDigit())
                    ch = QLatin1Char('#');
            ++o.failReasons[reason];
        } else if (line.startsWith(QLatin1String("SHUTDOWN "))) {
            ++o.dropped;
        }
    };

    QObject::connect(interrupt, &QSocketNotifier::activated, &loop, [&] { finish(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { finish(); });

    clock.start();
    for (int i = 0; i < copies; ++i) {
        Copy &c = all[size_t(i)];
        c.process = std::make_unique<QProcess>();
        QProcess *p = c.process.get();
        if (verbose)
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            p->setStandardErrorFile(QProcess::nullDevice());
        // ip netns exec runs the peer in its own process, so the signal reaches the peer if this program
        // dies.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QObject::connect(p, &QProcess::readyReadStandardOutput, &loop, [&, i, p] {
            Copy &me = all[size_t(i)];
            me.pending += p->readAllStandardOutput();
            qsizetype nl;
            while ((nl = me.pending.indexOf('\n')) >= 0) {
                const QByteArray line = me.pending.left(nl);
                me.pending.remove(0, nl + 1);
                onLine(i, line);
            }
        });
        const QString dir = work.filePath(QString::number(i));
        p->start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), mesh.copyNamespace(i), kPeer,
                QStringLiteral("--dir"), dir, QStringLiteral("--text"),
                QStringLiteral("Tovalen 1:copy%1").arg(i), QStringLiteral("--password"), kPassword });
    }
    deadline.start(timeoutS * 1000);
    if (!g_interrupted)
        loop.exec();
    o.interrupted = g_interrupted;
    if (!o.full && !o.interrupted)
        o.meshSeconds = double(clock.elapsed()) / 1000;

    for (Copy &c : all)
        if (c.process->state() != QProcess::NotRunning)
            c.process->terminate();
    QDeadlineTimer grace(5000);
    for (Copy &c : all) {
        if (!c.process->waitForFinished(int(qMax<qint64>(grace.remainingTime(), 1)))) {
            c.process->kill();
            c.process->waitForFinished(2000);
        }
    }
    return o;
}

int run(const QList<int> &sizes, int runs, int timeoutS, bool verbose)
{
    if (::geteuid() != 0) {
        out(QStringLiteral(
            "bench_lan_mesh: needs root (it makes network namespaces and a bridge, and raises the kernel's "
            "neighbour table limits for the run); nothing measured"));
        return 0;
    }
    if (!QFile::exists(kPeer)) {
        std::fprintf(stderr, "bench_lan_mesh: %s is not built\n", qPrintable(kPeer));
        return 1;
    }
    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    QSocketNotifier interrupt(g_signalPipe[0], QSocketNotifier::Read);

    Mesh::sweepStale();
    NeighbourLimits limits;
    QString why;
    if (!limits.raiseFor(*std::max_element(sizes.begin(), sizes.end()), &why)) {
        std::fprintf(stderr, "bench_lan_mesh: %s\n", qPrintable(why));
        return 1;
    }
    out(QStringLiteral(
        "bench_lan_mesh: copies of tovalen-peer in network namespaces on one bridge, started at once; "
        "%1 run(s) each, giving up after %2 s\n")
            .arg(runs)
            .arg(timeoutS));
    for (const int copies : sizes) {
        QList<double> meshTimes, failures;
        int fullRuns = 0;
        for (int r = 1; r <= runs; ++r) {
            const Outcome o = runOnce(copies, timeoutS, verbose, &interrupt);
            if (o.interrupted) {
                out(QStringLiteral("interrupted; cleaned up"));
                return 130;
            }
            if (!o.made)
                return 1; // said why
            const int directed = copies * (copies - 1);
            QString line = QStringLiteral("%1 copies, run %2: ").arg(copies).arg(r);
            if (o.full)
                line += QStringLiteral("full mesh after %1 s").arg(o.meshSeconds, 0, 'f', 2);
            else
                line += QStringLiteral("NO full mesh after %1 s: %2 of %3 listings")
                            .arg(o.meshSeconds, 0, 'f', 1)
                            .arg(o.listings)
                            .arg(directed);
            line += QStringLiteral(
                "; failed pairings %1; first copy to list all others: %2; all copies up after %3 s")
                        .arg(o.failedPairings)
                        .arg(o.firstCompleteSeconds < 0
                                ? QStringLiteral("none")
                                : QStringLiteral("%1 s").arg(o.firstCompleteSeconds, 0, 'f', 2))
                        .arg(o.readySeconds, 0, 'f', 2);
            if (o.dropped)
                line += QStringLiteral("; links dropped %1").arg(o.dropped);
            out(line);
            for (auto it = o.failReasons.cbegin(); it != o.failReasons.cend(); ++it)
                out(QStringLiteral("    %1 x %2").arg(it.value(), 5).arg(it.key()));
            if (o.full) {
                ++fullRuns;
                meshTimes << o.meshSeconds;
            }
            failures << o.failedPairings;
        }
        QString summary
            = QStringLiteral("%1 copies: full mesh in %2 of %3 runs").arg(copies).arg(fullRuns).arg(runs);
        if (!meshTimes.isEmpty())
            summary += QStringLiteral("; time to full mesh %1").arg(stats(meshTimes, 2, " s"));
        summary += QStringLiteral("; failed pairings %1").arg(stats(failures, 0));
        if (kMeshTargets.contains(copies)) {
            const double target = kMeshTargets.value(copies);
            const bool met = fullRuns == runs
                && std::all_of(meshTimes.cbegin(), meshTimes.cend(), [&](double t) { return t <= target; });
            summary += QStringLiteral("   (target: full mesh within %1 s in every run: %2)")
                           .arg(target, 0, 'f', 0)
                           .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"));
        }
        out(summary + QLatin1Char('\n'));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCommandLine line(
        QStringLiteral(
            "Time for N copies of the headless peer, each in a network namespace of its own on "
            "one bridge and started together, until every copy lists every other, and the failed "
            "pairings on the way; sizes with a target (50 copies within 10 s, 100 within 20 s) say "
            "whether every run met it. Needs root; without it, says so and does nothing."),
        QStringLiteral("0 after the figures are printed (also without root); 1 when the namespaces or the "
                       "copies could not be set up; 130 when interrupted."));
    QCommandLineParser &cli = line.parser;
    const QCommandLineOption copiesOpt(QStringLiteral("copies"),
        QStringLiteral("numbers of copies (default 20,50,100)"), QStringLiteral("N,M"),
        QStringLiteral("20,50,100"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs per number (default 3)"),
        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"),
        QStringLiteral("give a run up after S seconds (default 60)"), QStringLiteral("S"),
        QStringLiteral("60"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("show the copies' logs"));
    cli.addOptions({ copiesOpt, runsOpt, timeoutOpt, verboseOpt });
    line.parse(argc, argv);
    QList<int> sizes;
    for (const QString &s : cli.value(copiesOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = s.toInt();
        if (n < 2 || n > kMaxCopies)
            line.usageError(QStringLiteral("--copies takes numbers from 2 to %1.").arg(kMaxCopies));
        sizes << n;
    }
    const int runs = int(line.number(runsOpt, 3, 1, 1000));
    const int timeoutS = int(line.number(timeoutOpt, 60, 1, 24 * 3600));
    if (sizes.isEmpty())
        line.usageError(QStringLiteral("--copies takes numbers from 2 to %1.").arg(kMaxCopies));
    return run(sizes, runs, timeoutS, cli.isSet(verboseOpt));
}
