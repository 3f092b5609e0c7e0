// bench_lan_transfer: 1 GiB through the LAN layer and through a floor written on OpenSSL alone (blocking
// sockets, TLS 1.3 with the same cipher, 64 KiB reads, records sent in 64 KiB batches; OpenSslFloor.h), seven
// interleaved runs, with each side's memory, CPU time, calls into the kernel and minor page faults, and the
// handshake time.
//
// Each side of each run is a process of its own (this program started again with --role), so the memory of a
// side is its own VmHWM at exit less its VmRSS when it was ready, just before the first byte; CPU time, calls
// and page faults count from that point too. Calls into the kernel are the I/O and polling calls each side
// makes through libc (read/write, send/recv and their vector forms, poll, ppoll, epoll_wait, select), counted
// by a library preloaded into both pipes alike (SyscallCount.cpp); clock reads, futexes and mmap are left
// out. The time of a run is from the sender starting the send (after pairing or the TLS handshake) to the
// receiver having the last byte in its file, both read from the machine's monotonic clock. The handshake is
// from the dial to paired: for the layer from pairManager() to the receiver's profile being listed, for the
// floor from connect() to SSL_connect() done. As root the two sides run in two network namespaces joined by a
// veth pair; otherwise over loopback. Both pipes read the file from disk and write it to disk.
//
// Every side runs with raised malloc thresholds (--malloc-default leaves glibc's defaults), so that buffers
// of transfer size are not mmap'ed and unmapped for every piece.
//
// Files are kept in /dev/shm by default, so that a slow or busy disk does not set the pace of either pipe.
//
//   bench_lan_transfer [--size MiB] [--runs N] [--loopback] [--files-in DIR] [--malloc-default]

#include "OpenSslFloor.h"
#include "bench/support/BenchCommandLine.h"

#include "bench/support/BenchStats.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/ProcessMemory.h"
#include "lan/tethering/Identity.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "testbed/NetnsPair.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <sys/resource.h>

using namespace tethering;

namespace {

const QString kPassword = QStringLiteral("2468");
const QString kMallocTunables
    = QStringLiteral("glibc.malloc.mmap_threshold=4194304:glibc.malloc.trim_threshold=134217728");

void say(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// What a side has used so far; the difference from its idle point is what the transfer cost.
// Calls into the kernel so far, from the preloaded counter; -1 without it.
qint64 kernelCalls()
{
    using Count = long long (*)();
    static const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "tovalenBenchSyscalls"));
    return count ? qint64(count()) : -1;
}

struct Usage
{
    qint64 rssKiB = 0;
    double cpu = 0;
    qint64 minorFaults = 0;
    qint64 calls = 0;

    static Usage now()
    {
        rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        Usage u;
        u.rssKiB = memoryKiB("VmRSS");
        u.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
            + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        u.minorFaults = ru.ru_minflt;
        u.calls = kernelCalls();
        return u;
    }
};

// Memory at idle and at peak, CPU seconds, minor page faults and calls into the kernel since idle.
void sayUsage(const Usage &idle)
{
    const Usage end = Usage::now();
    say(QStringLiteral("MEM %1 %2 %3 %4 %5")
            .arg(idle.rssKiB)
            .arg(memoryKiB("VmHWM"))
            .arg(end.cpu - idle.cpu, 0, 'f', 3)
            .arg(end.minorFaults - idle.minorFaults)
            .arg(idle.calls < 0 ? -1 : end.calls - idle.calls));
}

struct Options
{
    QString dir, file, host;
    quint16 port = 0;
    bool loopback = false;
    qint64 size = 0;
};

void configure(TetheringManager &m, const Options &o, const QString &name)
{
    m.setText(QStringLiteral("MediaReceiverManager1"));
    m.setPassword(kPassword);
    m.setIdentityFolder(QDir(o.dir).filePath(name + QStringLiteral("-identity")));
    m.setIncomingFolder(QDir(o.dir).filePath(name + QStringLiteral("-incoming")));
    m.setDiscoveryPort(o.port);
    if (o.loopback) {
        m.setIncludeLoopback(true);
        m.setDiscoveryInterfaces({ QStringLiteral("lo") });
    }
}

int layerReceiver(const Options &o)
{
    TetheringManager manager;
    TetheringAppProfile profile;
    configure(manager, o, QStringLiteral("recv"));
    profile.setManager(&manager);
    profile.setGroup(QStringLiteral("a"));
    profile.setText(QStringLiteral("bench receiver"));
    Usage idle;
    QObject::connect(
        &profile, &TetheringAppProfile::resourceReceived, &profile, [&](const RemoteResource &r) {
            const qint64 t1 = monotonicNs();
            QFile::remove(r.filePath);
            r.receipt->accept();
            say(QStringLiteral("END %1 %2").arg(t1).arg(r.size));
            sayUsage(idle);
            QTimer::singleShot(300, qApp, [] { QCoreApplication::quit(); });
        });
    profile.setEnabled(true);
    manager.setEnabled(true);
    idle = Usage::now();
    say(QStringLiteral("READY"));
    return QCoreApplication::exec();
}

int layerSender(const Options &o)
{
    TetheringManager manager;
    TetheringAppProfile profile;
    configure(manager, o, QStringLiteral("send"));
    profile.setManager(&manager);
    profile.setGroup(QStringLiteral("a"));
    profile.setText(QStringLiteral("bench sender"));
    Usage idle;
    bool started = false;
    qint64 dialled = 0;
    QObject::connect(
        &manager, &TetheringManager::managersDiscovered, &manager, [&](const QList<RemoteManager> &found) {
            for (const RemoteManager &m : found) {
                if (!dialled)
                    dialled = monotonicNs();
                manager.pairManager(m);
            }
        });
    QObject::connect(
        &manager, &TetheringManager::profilesDiscovered, &manager, [&](const QList<RemoteProfile> &list) {
            for (const RemoteProfile &p : list) {
                if (started || p.profileText != QLatin1String("bench receiver") || !profile.connectProfile(p))
                    continue;
                started = true;
                say(QStringLiteral("HANDSHAKE %1").arg(monotonicNs() - dialled));
                idle = Usage::now();
                const qint64 t0 = monotonicNs();
                if (profile.sendStream(p, QStringLiteral("Filebench.bin - bench"), o.file) == 0) {
                    say(QStringLiteral("FAIL %1").arg(profile.lastError()));
                    QCoreApplication::exit(1);
                    return;
                }
                say(QStringLiteral("START %1").arg(t0));
            }
        });
    QObject::connect(
        &profile, &TetheringAppProfile::sendFinished, &profile, [&](quint64, bool ok, const QString &error) {
            say(ok ? QStringLiteral("DONE") : QStringLiteral("FAIL %1").arg(error));
            sayUsage(idle);
            QCoreApplication::exit(ok ? 0 : 1);
        });
    profile.setEnabled(true);
    manager.setEnabled(true);
    manager.discoverManagers();
    return QCoreApplication::exec();
}

int floorSide(const Options &o, bool receiver)
{
    Identity id;
    QString error;
    const QString name
        = receiver ? QStringLiteral("floor-recv-identity") : QStringLiteral("floor-send-identity");
    if (!id.load(QDir(o.dir).filePath(name), &error))
        return 1;
    Usage idle;
    const FloorHooks hooks { &say, [&] { idle = Usage::now(); }, [&] { sayUsage(idle); } };
    if (receiver)
        return floorReceiver(id.certificate(), id.privateKey(),
            QDir(o.dir).filePath(QStringLiteral("floor-received.bin")), o.size, hooks);
    return floorSender(id.certificate(), id.privateKey(), o.file, o.host, o.port, hooks);
}

// --- the parent: runs the children and prints the figures ---

struct Side
{
    double seconds = 0;
    double handshake = 0;
    double senderMiB = 0, receiverMiB = 0;
    double senderCpu = 0, receiverCpu = 0;
    qint64 senderFaults = 0, receiverFaults = 0;
    qint64 senderCalls = 0, receiverCalls = 0;
    bool ok = false;
};

// "MEM idleKiB peakKiB cpuSeconds minorFaults kernelCalls"
struct MemLine
{
    double mib = -1, cpu = 0;
    qint64 faults = 0, calls = -1;

    explicit MemLine(const QString &line)
    {
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() != 5)
            return;
        mib = (f[1].toDouble() - f[0].toDouble()) / 1024.0;
        cpu = f[2].toDouble();
        faults = f[3].toLongLong();
        calls = f[4].toLongLong();
    }
};

class Runner
{
public:
    Runner(const QString &work, const QString &file, qint64 size, NetnsPair *net, bool tunables)
        : m_work(work)
        , m_file(file)
        , m_size(size)
        , m_net(net)
        , m_tunables(tunables)
    { }

    Side run(bool layer)
    {
        Side result;
        QProcess receiver, sender;
        const QString self = QCoreApplication::applicationFilePath();
        const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(20000));
        QStringList common = { QStringLiteral("--dir"), m_work, QStringLiteral("--port"),
            QString::number(port), QStringLiteral("--size-bytes"), QString::number(m_size) };
        if (!m_net)
            common << QStringLiteral("--loopback");
        start(receiver, true, self,
            common
                + QStringList { QStringLiteral("--role"),
                    layer ? QStringLiteral("layer-recv") : QStringLiteral("floor-recv") });
        LineReader rin(receiver), sout(sender);
        const QString ready = rin.waitFor(QStringLiteral("READY"), 10000);
        if (ready.isNull())
            return fail(rin, sout, "receiver did not start");
        QStringList sargs = common
            + QStringList { QStringLiteral("--role"),
                  layer ? QStringLiteral("layer-send") : QStringLiteral("floor-send"),
                  QStringLiteral("--file"), m_file };
        if (!layer)
            sargs << QStringLiteral("--host")
                  << (m_net ? QStringLiteral("10.77.0.1") : QStringLiteral("127.0.0.1"))
                  << QStringLiteral("--connect-port") << ready.trimmed();
        start(sender, false, self, sargs);
        const QString handshake = sout.waitFor(QStringLiteral("HANDSHAKE "), 20000);
        const QString start = sout.waitFor(QStringLiteral("START "), 20000);
        const QString end = rin.waitFor(QStringLiteral("END "), 300000);
        const QString rmem = rin.waitFor(QStringLiteral("MEM "), 5000);
        const QString done = sout.waitFor(QStringLiteral("DONE"), 20000);
        const QString smem = sout.waitFor(QStringLiteral("MEM "), 5000);
        sender.waitForFinished(5000);
        receiver.waitForFinished(5000);
        if (handshake.isNull() || start.isNull() || end.isNull() || done.isNull())
            return fail(rin, sout, "transfer did not complete");
        if (end.split(QLatin1Char(' ')).value(1).toLongLong() != m_size)
            return fail(rin, sout, "receiver got the wrong size");
        result.seconds = double(end.split(QLatin1Char(' ')).first().toLongLong() - start.toLongLong()) / 1e9;
        result.handshake = double(handshake.toLongLong()) / 1e9;
        const MemLine s(smem), r(rmem);
        result.senderMiB = s.mib;
        result.receiverMiB = r.mib;
        result.senderCpu = s.cpu;
        result.receiverCpu = r.cpu;
        result.senderFaults = s.faults;
        result.receiverFaults = r.faults;
        result.senderCalls = s.calls;
        result.receiverCalls = r.calls;
        result.ok = true;
        return result;
    }

private:
    void start(QProcess &p, bool receiverSide, const QString &program, const QStringList &args)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both pipes, both sides alike.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (m_tunables)
            env.insert(QStringLiteral("GLIBC_TUNABLES"), kMallocTunables);
        else
            env.remove(QStringLiteral("GLIBC_TUNABLES"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SYSCALL_COUNTER));
        p.setProcessEnvironment(env);
        if (m_net)
            m_net->start(p, receiverSide, program, args);
        else
            p.start(program, args);
    }

    static Side fail(LineReader &r, LineReader &s, const char *why)
    {
        std::fprintf(stderr, "bench_lan_transfer: %s\n  receiver: %s\n  sender: %s\n", why,
            qPrintable(r.seen().join(QStringLiteral(" | "))),
            qPrintable(s.seen().join(QStringLiteral(" | "))));
        return {};
    }

    QString m_work, m_file;
    qint64 m_size;
    NetnsPair *m_net;
    bool m_tunables;
};

// Figures of one pipe over all runs.
struct Series
{
    QList<double> seconds, handshake, senderMiB, receiverMiB, senderCpu, receiverCpu, senderFaults,
        receiverFaults, senderCalls, receiverCalls;

    void add(const Side &side, double gib)
    {
        seconds << side.seconds;
        handshake << side.handshake * 1000;
        senderMiB << side.senderMiB;
        receiverMiB << side.receiverMiB;
        senderCpu << side.senderCpu / gib;
        receiverCpu << side.receiverCpu / gib;
        senderFaults << double(side.senderFaults) / gib;
        receiverFaults << double(side.receiverFaults) / gib;
        senderCalls << double(side.senderCalls) / gib;
        receiverCalls << double(side.receiverCalls) / gib;
    }

    void print(const char *name) const
    {
        const auto figure = [name](const char *what, const QList<double> &values, int precision,
                                const char *unit = "") {
            printFigure(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(what))),
                values, precision, unit);
        };
        figure("time:                     ", seconds, 3, " s");
        figure("handshake (dial to paired):", handshake, 1, " ms");
        figure("CPU per GiB, sender:      ", senderCpu, 2, " s");
        figure("CPU per GiB, receiver:    ", receiverCpu, 2, " s");
        figure("kernel calls per GiB, sender:  ", senderCalls, 0);
        figure("kernel calls per GiB, receiver:", receiverCalls, 0);
        figure("minor faults per GiB, sender:  ", senderFaults, 0);
        figure("minor faults per GiB, receiver:", receiverFaults, 0);
        figure("memory above idle, sender:  ", senderMiB, 1, " MiB");
        figure("memory above idle, receiver:", receiverMiB, 1, " MiB");
    }
};

int parent(qint64 sizeMiB, int runs, bool forceLoopback, QString base, bool tunables)
{
    // Files live in memory (tmpfs) unless told otherwise, so that the disk does not set the pace of either
    // pipe.
    if (base.isEmpty())
        base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                  : QDir::tempPath();
    QTemporaryDir work(QDir(base).filePath(QStringLiteral("lan_transfer-XXXXXX")));
    const qint64 size = sizeMiB * 1024 * 1024;
    const double gib = double(size) / (1024.0 * 1024.0 * 1024.0);
    const QString file = work.filePath(QStringLiteral("source.bin"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < sizeMiB; ++i) {
            QRandomGenerator::global()->fillRange(
                reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            f.write(chunk);
        }
    }
    std::unique_ptr<NetnsPair> net;
    QString why = QStringLiteral("--loopback given");
    if (!forceLoopback) {
        net = std::make_unique<NetnsPair>();
        if (!net->create(&why))
            net.reset();
    }
    std::printf("bench_lan_transfer: %lld MiB, %d interleaved runs, over %s\n", sizeMiB, runs,
        net ? "a veth pair between two network namespaces"
            : qPrintable(QStringLiteral("loopback (%1)").arg(why)));
    std::printf("files in %s; each side is its own process; memory = VmHWM at exit - VmRSS when ready (just "
                "before the first byte); CPU, kernel calls and minor page faults from that point\n",
        qPrintable(base));
    std::printf("kernel calls: I/O and polling calls through libc (read/write, send/recv and vector forms, "
                "poll, ppoll, epoll_wait, select), counted by a preloaded library in every side\n");
    std::printf("malloc on every side: %s\n",
        tunables ? qPrintable(QStringLiteral("GLIBC_TUNABLES=") + kMallocTunables) : "glibc defaults");
    std::printf("floor: OpenSSL on blocking sockets, TLS 1.3 %s, 64 KiB file reads and socket reads, records "
                "sent in 64 KiB batches\n\n",
        kFloorCipher);
    std::fflush(stdout);

    Runner runner(work.path(), file, size, net.get(), tunables);
    Series layerRuns, floorRuns;
    QList<double> wallRatio, cpuRatio;
    for (int i = 0; i < runs; ++i) {
        // Alternate which pipe goes first so that neither always meets a warmer cache.
        Side layer, floor;
        if (i % 2 == 0) {
            layer = runner.run(true);
            floor = runner.run(false);
        } else {
            floor = runner.run(false);
            layer = runner.run(true);
        }
        if (!layer.ok || !floor.ok)
            return 1;
        layerRuns.add(layer, gib);
        floorRuns.add(floor, gib);
        wallRatio << layer.seconds / floor.seconds;
        cpuRatio << (layer.senderCpu + layer.receiverCpu) / (floor.senderCpu + floor.receiverCpu);
        const auto line = [&](const char *name, const Side &s) {
            std::printf(
                "  %s %.3f s (%.0f MB/s), handshake %.1f ms; sender %.2f CPU-s, %lld calls, %lld faults, "
                "+%.1f MiB; receiver %.2f CPU-s, %lld calls, %lld faults, +%.1f MiB\n",
                name, s.seconds, double(size) / s.seconds / 1e6, s.handshake * 1000, s.senderCpu,
                s.senderCalls, s.senderFaults, s.senderMiB, s.receiverCpu, s.receiverCalls, s.receiverFaults,
                s.receiverMiB);
        };
        std::printf("run %d: wall ratio %.3f, CPU ratio %.3f\n", i + 1, wallRatio.last(), cpuRatio.last());
        line("layer", layer);
        line("floor", floor);
        std::fflush(stdout);
    }
    std::printf("\n");
    layerRuns.print("layer");
    std::printf("\n");
    floorRuns.print("floor");
    std::printf("\n");
    printFigure("wall time ratio layer/floor:", wallRatio, 3, "", "median <= 1.05");
    printFigure("CPU ratio layer/floor (both sides):", cpuRatio, 3, "", "median <= 1.0");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCommandLine line(
        QStringLiteral("1 GiB (--size) through the LAN layer and through a floor written on OpenSSL alone, "
                       "N interleaved runs, with each side's memory, CPU time, calls into the kernel, minor "
                       "page faults and the handshake time. Each side is this program started again with "
                       "--role; as root they run in two network namespaces, otherwise on loopback."),
        QStringLiteral("0 after the figures are printed; 1 when a side could not be started or a transfer "
                       "failed."));
    QCommandLineParser &cli = line.parser;
    const QCommandLineOption roleOpt(
        QStringLiteral("role"), QStringLiteral("child role"), QStringLiteral("ROLE"));
    const QCommandLineOption dirOpt(
        QStringLiteral("dir"), QStringLiteral("work folder"), QStringLiteral("DIR"));
    const QCommandLineOption fileOpt(
        QStringLiteral("file"), QStringLiteral("file to send"), QStringLiteral("PATH"));
    const QCommandLineOption portOpt(
        QStringLiteral("port"), QStringLiteral("discovery port"), QStringLiteral("P"));
    const QCommandLineOption hostOpt(
        QStringLiteral("host"), QStringLiteral("floor receiver address"), QStringLiteral("H"));
    const QCommandLineOption connectOpt(
        QStringLiteral("connect-port"), QStringLiteral("floor receiver port"), QStringLiteral("P"));
    const QCommandLineOption sizeBytesOpt(
        QStringLiteral("size-bytes"), QStringLiteral("expected size"), QStringLiteral("N"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("MiB to send (default 1024)"),
        QStringLiteral("MiB"), QStringLiteral("1024"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs of each (default 7)"),
        QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption loopbackOpt(
        QStringLiteral("loopback"), QStringLiteral("use loopback even as root"));
    const QCommandLineOption baseOpt(QStringLiteral("files-in"),
        QStringLiteral("folder for the files (default /dev/shm)"), QStringLiteral("DIR"));
    const QCommandLineOption mallocOpt(QStringLiteral("malloc-default"),
        QStringLiteral("run every side with glibc's default malloc thresholds"));
    cli.addOptions({ roleOpt, dirOpt, fileOpt, portOpt, hostOpt, connectOpt, sizeBytesOpt, sizeOpt, runsOpt,
        loopbackOpt, baseOpt, mallocOpt });
    line.parse(argc, argv);

    const QString role = cli.value(roleOpt);
    if (role.isEmpty())
        return parent(line.number(sizeOpt, 1024, 1, 1024 * 1024), int(line.number(runsOpt, 7, 1, 1000)),
            cli.isSet(loopbackOpt), cli.value(baseOpt), !cli.isSet(mallocOpt));

    Options o;
    o.dir = cli.value(dirOpt);
    o.file = cli.value(fileOpt);
    o.host = cli.value(hostOpt);
    o.loopback = cli.isSet(loopbackOpt);
    o.size = cli.value(sizeBytesOpt).toLongLong();
    o.port = quint16(
        role == QLatin1String("floor-send") ? cli.value(connectOpt).toUInt() : cli.value(portOpt).toUInt());
    if (role == QLatin1String("layer-recv"))
        return layerReceiver(o);
    if (role == QLatin1String("layer-send"))
        return layerSender(o);
    if (role == QLatin1String("floor-recv"))
        return floorSide(o, true);
    if (role == QLatin1String("floor-send"))
        return floorSide(o, false);
    line.usageError(
        QStringLiteral("--role is layer-recv, layer-send, floor-recv or floor-send, not \"%1\".").arg(role));
}
