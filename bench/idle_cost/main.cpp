// bench_idle_cost [SECONDS]: the program (offscreen) in one network namespace, N headless peers in another
// joined by a veth pair. Once every peer is paired with the program, the program's CPU time is read from
// /proc over SECONDS (default 60) and its resident memory at the end; for N = 1 and N = 50 in one run.
// Needs root (network namespaces).

#include "bench/support/BenchCommandLine.h"
#include "bench/support/ProcessMemory.h"
#include "testbed/NetnsPair.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double rssMiB(qint64 pid)
{
    const qint64 kib = memoryKiB("VmRSS", pid);
    return kib < 0 ? -1 : kib / 1024.0;
}

// The program's own pid: `ip netns exec` runs it as a child, so look for it by its folder argument.
qint64 programPid(const QString &folder)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (args.value(0).endsWith("/tovalen") && args.contains(QFile::encodeName(folder)))
            return pid;
    }
    return 0;
}

struct Figures
{
    double cpuPercent = -1, rss = -1, settle = -1;
    int paired = 0;
};

Figures measure(int peers, int seconds)
{
    Figures out;
    NetnsPair net;
    QString why;
    if (!net.create(&why)) {
        std::fprintf(stderr, "bench_idle_cost: %s\n", qPrintable(why));
        return out;
    }
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("program"));
    QDir().mkpath(folder);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    net.start(program, true, QStringLiteral(TOVALEN_BIN), { folder });
    program.waitForStarted();

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < peers; ++i) {
        auto p = std::make_unique<QProcess>();
        net.start(*p, false, QStringLiteral(TOVALEN_PEER),
            { QStringLiteral("--dir"), work.filePath(QStringLiteral("peer%1").arg(i)),
                QStringLiteral("--text"), QStringLiteral("Tovalen 1:Peer%1 %2").arg(i).arg(i % 150),
                QStringLiteral("--password"), QStringLiteral("2736") });
        copies.push_back(std::move(p));
    }
    // Settled once every peer has listed the program's profile (a paired link each).
    QList<int> listed(peers, 0);
    int done = 0;
    while (done < peers && clock.elapsed() < 120000) {
        for (int i = 0; i < peers; ++i) {
            copies[size_t(i)]->waitForReadyRead(10);
            if (!listed[i] && copies[size_t(i)]->readAllStandardOutput().contains("LISTED Tovalen 1:")) {
                listed[i] = 1;
                ++done;
            }
        }
    }
    out.paired = done;
    out.settle = clock.elapsed() / 1000.0;
    QThread::sleep(5); // the start-up's last work is over
    const qint64 pid = programPid(folder);
    const double before = cpuSeconds(pid);
    QElapsedTimer span;
    span.start();
    QThread::sleep(seconds);
    const double after = cpuSeconds(pid);
    out.cpuPercent = 100.0 * (after - before) / (span.elapsed() / 1000.0);
    out.rss = rssMiB(pid);

    for (auto &p : copies)
        p->terminate();
    for (auto &p : copies)
        p->waitForFinished(5000);
    program.terminate();
    program.waitForFinished(10000);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine line(
        QStringLiteral("The program (offscreen) in one network namespace and N headless peers in another, "
                       "joined by a veth pair. Once every peer is paired with the program, its CPU time is "
                       "read over SECONDS and its resident memory at the end; for N = 1 and N = 50. Needs "
                       "root (network namespaces)."),
        QStringLiteral("0 after the figures are printed; a round that could not be set up says why on "
                       "standard error and shows zeros."));
    line.addPositional(
        QStringLiteral("SECONDS"), QStringLiteral("seconds to measure, at least 5 (default 60)"));
    line.parse(argc, argv);
    const int seconds = int(line.positional(0, 60, 5, 24 * 3600));
    QCoreApplication app(argc, argv);
    std::printf("idle cost of the program over %d s (CPU %% of one core, resident memory)\n", seconds);
    for (int peers : { 1, 50 }) {
        const Figures f = measure(peers, seconds);
        std::printf("%2d peer(s): %d paired after %.1f s; CPU %.2f %%; memory %.1f MiB\n", peers, f.paired,
            f.settle, f.cpuPercent, f.rss);
        std::fflush(stdout);
    }
    return 0;
}
