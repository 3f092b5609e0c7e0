// bench_window_stall: how long the window's event loop stalls while heavy work runs, beside the floor of 50
// ms (a stall the user does not notice).
//
// A window is shown (offscreen) and a 1 ms timer probes its event loop: the gap between two ticks is how long
// the loop could not answer. Three loads, each in one run:
//   - 1 GiB arriving through the LAN layer: the receiving manager lives in this process on the window's
//   thread,
//     as in the program; the sender is this program started again (--send) so that its work is not counted.
//     The file is sparse in /dev/shm, so that the disk sets no pace, and is removed at the end.
//   - a zip of 256 MiB in 16 entries unpacked, on the window's thread (as before) and off it
//   (ZipFiles::extractLater).
//   - a picture of 7000 x 7000 (49 MPx) decoded and its gallery copy made, on the window's thread and off it.
// The LAN load needs root: the program runs itself again in a network namespace of its own with only
// loopback.
//
//   bench_window_stall [--skip-lan]

#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "files/ThumbnailModel.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "mail/ZipFiles.h"
#include "pictures/Picture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

using namespace tethering;

namespace {

constexpr double kFloorMs = 50;
constexpr qint64 kTransferBytes = qint64(1) << 30;
const QString kPassword = QStringLiteral("2468");
const char *const kInNamespace = "TOVALEN_STALL_IN_NETNS";

// Gaps between ticks of a 1 ms timer on the window's thread.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gapsMs << double(now - m_last) / 1e6;
            m_last = now;
        });
    }
    void start()
    {
        m_gapsMs.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double longest() const
    {
        return m_gapsMs.isEmpty() ? 0 : *std::max_element(m_gapsMs.begin(), m_gapsMs.end());
    }
    double percentile99() const
    {
        if (m_gapsMs.isEmpty())
            return 0;
        QList<double> sorted = m_gapsMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[qsizetype(double(sorted.size() - 1) * 0.99)];
    }
    double seconds() const { return double(m_clock.nsecsElapsed()) / 1e9; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QList<double> m_gapsMs;
};

void report(const char *load, const StallProbe &probe)
{
    std::printf("%-58s longest %7.1f ms, 99th percentile %6.1f ms   (floor: %.0f ms; %.1f s)\n", load,
        probe.longest(), probe.percentile99(), kFloorMs, probe.seconds());
    std::fflush(stdout);
}

// Runs the loop until done() says so; false when the limit passes first.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Runs work on the window's thread from the event loop, the probe ticking around it.
void measureOnThread(const char *load, StallProbe &probe, const std::function<void()> &work)
{
    probe.start();
    bool done = false;
    QTimer::singleShot(20, [&] {
        work();
        QTimer::singleShot(20, [&] { done = true; });
    });
    runUntil([&] { return done; }, 600000);
    probe.stop();
    report(load, probe);
}

// Runs work off the window's thread; the probe ticks until it is over.
void measureOffThread(const char *load, StallProbe &probe, const std::function<void()> &work)
{
    probe.start();
    QFutureWatcher<void> watcher;
    bool done = false;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, [&] { done = true; });
    watcher.setFuture(QtConcurrent::run(work));
    runUntil([&] { return done; }, 600000);
    probe.stop();
    report(load, probe);
}

void configure(TetheringManager &m, const QString &dir, const QString &name, quint16 port)
{
    m.setText(QStringLiteral("MediaReceiverManager1"));
    m.setPassword(kPassword);
    m.setIdentityFolder(QDir(dir).filePath(name + QStringLiteral("-identity")));
    m.setIncomingFolder(QDir(dir).filePath(name + QStringLiteral("-incoming")));
    m.setDiscoveryPort(port);
    m.setIncludeLoopback(true);
    m.setDiscoveryInterfaces({ QStringLiteral("lo") });
}

// The sending side, a process of its own: pairs with the receiver and sends the file.
int sender(const QString &dir, const QString &file, quint16 port)
{
    TetheringManager manager;
    TetheringAppProfile profile;
    configure(manager, dir, QStringLiteral("send"), port);
    profile.setManager(&manager);
    profile.setGroup(QStringLiteral("a"));
    profile.setText(QStringLiteral("bench sender"));
    bool started = false;
    QObject::connect(
        &manager, &TetheringManager::managersDiscovered, &manager, [&](const QList<RemoteManager> &found) {
            for (const RemoteManager &m : found)
                manager.pairManager(m);
        });
    QObject::connect(
        &manager, &TetheringManager::profilesDiscovered, &manager, [&](const QList<RemoteProfile> &list) {
            for (const RemoteProfile &p : list) {
                if (started || p.profileText != QLatin1String("bench receiver") || !profile.connectProfile(p))
                    continue;
                started = true;
                std::printf("START\n");
                std::fflush(stdout);
                if (profile.sendStream(p, QStringLiteral("Filebench.bin - bench"), file) == 0)
                    QCoreApplication::exit(1);
            }
        });
    QObject::connect(&profile, &TetheringAppProfile::sendFinished, &profile,
        [](quint64, bool ok, const QString &) { QCoreApplication::exit(ok ? 0 : 1); });
    profile.setEnabled(true);
    manager.setEnabled(true);
    manager.discoverManagers();
    return QCoreApplication::exec();
}

void lanTransfer(StallProbe &probe)
{
    QTemporaryDir work(QDir(QStringLiteral("/dev/shm")).filePath(QStringLiteral("window_stall-XXXXXX")));
    const QString file = work.filePath(QStringLiteral("source.bin"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(kTransferBytes)) {
            std::fprintf(stderr, "bench_window_stall: cannot make the 1 GiB file\n");
            return;
        }
    }
    const quint16 port = quint16(40000 + QRandomGenerator::global()->bounded(20000));
    TetheringManager manager;
    TetheringAppProfile profile;
    configure(manager, work.path(), QStringLiteral("recv"), port);
    profile.setManager(&manager);
    profile.setGroup(QStringLiteral("a"));
    profile.setText(QStringLiteral("bench receiver"));
    bool received = false;
    qint64 size = 0;
    QObject::connect(
        &profile, &TetheringAppProfile::resourceReceived, &profile, [&](const RemoteResource &r) {
            probe.stop();
            size = r.size;
            QFile::remove(r.filePath);
            r.receipt->accept();
            received = true;
        });
    profile.setEnabled(true);
    manager.setEnabled(true);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        if (child.readAllStandardOutput().contains("START"))
            probe.start();
    });
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--send"), work.path(), file, QString::number(port) });
    const bool ok = runUntil([&] { return received; }, 300000);
    child.waitForFinished(30000);
    if (!ok || size != kTransferBytes) {
        std::fprintf(stderr, "bench_window_stall: the transfer did not complete\n");
        return;
    }
    report("1 GiB received through the LAN layer:", probe);
}

void zipExtraction(StallProbe &probe)
{
    QTemporaryDir work;
    QStringList files;
    // Text-like content: deflates well, so that unpacking writes far more than it reads.
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += "Tovalen unpacks attachments off the window's thread; line "
            + QByteArray::number(QRandomGenerator::global()->generate()) + '\n';
    chunk.truncate(1 << 20);
    for (int i = 0; i < 16; ++i) {
        const QString path = work.filePath(QStringLiteral("part%1.txt").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int k = 0; k < 16; ++k)
            f.write(chunk);
        files << path;
    }
    const QString zip = work.filePath(QStringLiteral("big.zip"));
    ZipFiles::create(zip, files);
    for (const QString &f : files)
        QFile::remove(f);
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    measureOnThread(
        "256 MiB zip unpacked on the window's thread (before):", probe, [&] { ZipFiles::extract(zip, out); });
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    probe.start();
    bool done = false;
    ZipFiles::extractLater(zip, out, &probe, [&](const Result<ZipFiles::Extracted> &) { done = true; });
    runUntil([&] { return done; }, 600000);
    probe.stop();
    report("256 MiB zip unpacked off it (ZipFiles::extractLater):", probe);
}

void pictureDecoding(StallProbe &probe)
{
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("big.jpg"));
    {
        QImage picture(7000, 7000, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
        }
        picture.save(path, "JPEG", 90);
    }
    auto decode = [path] {
        const Result<QImage> picture = readPicture(path, PictureOrigin::Outside);
        if (picture)
            ThumbnailModel::smallPicture(picture.value());
    };
    measureOnThread("49 MPx picture decoded on the window's thread (before):", probe, decode);
    measureOffThread("49 MPx picture decoded off it (as received now):", probe, decode);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--send") == 0) {
        QCoreApplication app(argc, argv);
        return sender(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
            quint16(QByteArray(argv[4]).toUInt()));
    }
    BenchCommandLine line(
        QStringLiteral("How long the window's event loop stalls while heavy work runs, beside the floor of "
                       "50 ms: 1 GiB arriving through the LAN layer (needs root for a network namespace of "
                       "its own), a 256 MiB zip unpacked and a 49 MPx picture decoded, each on the window's "
                       "thread and off it."),
        QStringLiteral("0 after the figures are printed; a load that could not run says why on standard "
                       "error."));
    const QCommandLineOption skipLanOpt(QStringLiteral("skip-lan"), QStringLiteral("leave out the LAN load"));
    line.parser.addOption(skipLanOpt);
    line.parse(argc, argv);
    const bool skipLan = line.parser.isSet(skipLanOpt);
    // The LAN load runs in a network namespace of its own with only loopback up.
    if (!skipLan && qEnvironmentVariableIsEmpty(kInNamespace)) {
        if (::geteuid() == 0 && std::system("unshare -n true 2>/dev/null") == 0) {
            qputenv(kInNamespace, "1");
            char *args[] = { const_cast<char *>("unshare"), const_cast<char *>("-n"),
                const_cast<char *>("--"), const_cast<char *>("sh"), const_cast<char *>("-c"),
                const_cast<char *>("ip link set lo up && exec \"$@\""), const_cast<char *>("window_stall"),
                argv[0], nullptr };
            ::execvp("unshare", args);
        }
        std::printf(
            "(no private network namespace: it needs root and unshare -n; the LAN load is left out)\n");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("window_stall"));
    window.resize(400, 300);
    window.show();

    StallProbe probe;
    std::printf(
        "bench_window_stall: the longest gap between ticks of a 1 ms timer on the window's thread, and "
        "the 99th percentile of the gaps\n\n");
    probe.start();
    runUntil([] { return false; }, 1000);
    probe.stop();
    report("idle window (1 s):", probe);
    if (!skipLan && !qEnvironmentVariableIsEmpty(kInNamespace))
        lanTransfer(probe);
    zipExtraction(probe);
    pictureDecoding(probe);
    return 0;
}
