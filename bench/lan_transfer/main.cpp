// lan_transfer: 1 GiB through the LAN layer and through a bare TLS 1.3 QSslSocket pair (the floor), five
// alternating runs on one link, with both sides' peak memory.
//
// Each side of each run is a process of its own (this program started again with --role), so the memory of a
// side is its own VmHWM at exit less its VmRSS when it was ready, just before the first byte. The time of a run
// is from the sender starting the send (after pairing or the TLS handshake) to the receiver having the last byte
// in its file, both read from the machine's monotonic clock. As root the two sides run in two network namespaces
// joined by a veth pair; otherwise over loopback. Both pipes read the file from disk and write it to disk.
//
// Files are kept in /dev/shm by default, so that a slow or busy disk does not set the pace of either pipe.
//
//   lan_transfer [--size MiB] [--runs N] [--loopback] [--files-in DIR]

#include "lan/tethering/Identity.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "tests/support/tethering/ChildProcess.h"
#include "bench/BenchStats.h"
#include "tests/support/tethering/NetnsPair.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <sys/resource.h>

using namespace tethering;

namespace {

// The bare pair uses the same flow control and buffer sizes as the layer, so the ratio shows what the layer adds.
constexpr qint64 kHighWater = 64 * 1024;
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kReadBuffer = 64 * 1024;
const QString kPassword = QStringLiteral("2468");

void say(const QString &line)
{
    const QByteArray b = line.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

// Memory at idle and at peak, and the CPU time this side used.
void sayMemory(qint64 idleKiB)
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    say(QStringLiteral("MEM %1 %2 %3").arg(idleKiB).arg(memoryKiB("VmHWM")).arg(cpu, 0, 'f', 3));
}

QSslConfiguration tlsConfig(const Identity &id)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_3OrLater);
    c.setLocalCertificate(id.certificate());
    c.setPrivateKey(id.privateKey());
    c.setPeerVerifyMode(QSslSocket::QueryPeer);
    return c;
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
        m.setDiscoveryInterfaces({QStringLiteral("lo")});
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
    qint64 idle = 0;
    QObject::connect(&profile, &TetheringAppProfile::ResourceReceived, &profile, [&](const RemoteResource &r) {
        const qint64 t1 = monotonicNs();
        QFile::remove(r.filePath);
        r.receipt->accept();
        say(QStringLiteral("END %1 %2").arg(t1).arg(r.size));
        sayMemory(idle);
        QTimer::singleShot(300, qApp, [] { QCoreApplication::quit(); });
    });
    profile.setEnabled(true);
    manager.setEnabled(true);
    idle = memoryKiB("VmRSS");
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
    qint64 idle = 0;
    bool started = false;
    QObject::connect(&manager, &TetheringManager::EndManagersDiscovery, &manager, [&](const QList<RemoteManager> &found) {
        for (const RemoteManager &m : found)
            manager.PairManager(m);
    });
    QObject::connect(&manager, &TetheringManager::EndProfilesDiscovery, &manager, [&](const QList<RemoteProfile> &list) {
        for (const RemoteProfile &p : list) {
            if (started || p.ProfileText != QLatin1String("bench receiver") || !profile.Connect(p))
                continue;
            started = true;
            idle = memoryKiB("VmRSS");
            const qint64 t0 = monotonicNs();
            if (profile.SendStream(p, QStringLiteral("Filebench.bin - bench"), o.file) == 0) {
                say(QStringLiteral("FAIL %1").arg(profile.lastError()));
                QCoreApplication::exit(1);
                return;
            }
            say(QStringLiteral("START %1").arg(t0));
        }
    });
    QObject::connect(&profile, &TetheringAppProfile::SendFinished, &profile, [&](quint64, bool ok, const QString &error) {
        say(ok ? QStringLiteral("DONE") : QStringLiteral("FAIL %1").arg(error));
        sayMemory(idle);
        QCoreApplication::exit(ok ? 0 : 1);
    });
    profile.setEnabled(true);
    manager.setEnabled(true);
    manager.DiscoverManagers();
    return QCoreApplication::exec();
}

int bareReceiver(const Options &o)
{
    Identity id;
    QString error;
    if (!id.load(QDir(o.dir).filePath(QStringLiteral("bare-recv-identity")), &error))
        return 1;
    struct Server : QTcpServer
    {
        std::function<void(qintptr)> onIncoming;
        void incomingConnection(qintptr fd) override { onIncoming(fd); }
    } server;
    if (!server.listen(QHostAddress::Any, 0))
        return 1;
    QFile out(QDir(o.dir).filePath(QStringLiteral("bare-received.bin")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QSslSocket *socket = nullptr;
    qint64 received = 0;
    qint64 idle = 0;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    server.onIncoming = [&](qintptr fd) {
        socket = new QSslSocket(&server);
        socket->setSocketDescriptor(fd);
        socket->setSslConfiguration(tlsConfig(id));
        socket->setReadBufferSize(kReadBuffer);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&] {
            while (socket->bytesAvailable() > 0) {
                const qint64 n = socket->read(buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                out.write(buffer.constData(), n);
                received += n;
            }
            if (received == o.size) {
                out.close();
                const qint64 t1 = monotonicNs();
                QFile::remove(out.fileName());
                say(QStringLiteral("END %1 %2").arg(t1).arg(received));
                sayMemory(idle);
                socket->disconnectFromHost();
                QTimer::singleShot(300, qApp, [] { QCoreApplication::quit(); });
            }
        });
        socket->startServerEncryption();
    };
    idle = memoryKiB("VmRSS");
    say(QStringLiteral("READY %1").arg(server.serverPort()));
    return QCoreApplication::exec();
}

int bareSender(const Options &o)
{
    Identity id;
    QString error;
    if (!id.load(QDir(o.dir).filePath(QStringLiteral("bare-send-identity")), &error))
        return 1;
    QFile in(o.file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QSslSocket socket;
    socket.setSslConfiguration(tlsConfig(id));
    qint64 sent = 0;
    qint64 idle = 0;
    const qint64 size = in.size();
    QByteArray chunk(kChunk, Qt::Uninitialized);
    const auto pump = [&] {
        while (sent < size && socket.bytesToWrite() + socket.encryptedBytesToWrite() < kHighWater) {
            const qint64 n = in.read(chunk.data(), qMin(kChunk, size - sent));
            if (n <= 0)
                break;
            socket.write(chunk.constData(), n);
            sent += n;
        }
    };
    QObject::connect(&socket, &QSslSocket::bytesWritten, &socket, pump);
    QObject::connect(&socket, &QSslSocket::encryptedBytesWritten, &socket, pump);
    QObject::connect(&socket, &QSslSocket::connected, &socket,
                     [&] { socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        idle = memoryKiB("VmRSS");
        say(QStringLiteral("START %1").arg(monotonicNs()));
        pump();
    });
    QObject::connect(&socket, &QSslSocket::disconnected, &socket, [&] {
        say(sent == size ? QStringLiteral("DONE") : QStringLiteral("FAIL disconnected"));
        sayMemory(idle);
        QCoreApplication::exit(sent == size ? 0 : 1);
    });
    socket.connectToHostEncrypted(o.host, o.port);
    return QCoreApplication::exec();
}

// --- the parent: runs the children and prints the figures ---

struct Side
{
    double seconds = 0;
    double senderMiB = 0, receiverMiB = 0;
    double senderCpu = 0, receiverCpu = 0;
    bool ok = false;
};

double mibAboveIdle(const QString &memLine)
{
    const QStringList f = memLine.split(QLatin1Char(' '));
    return f.size() == 3 ? (f[1].toDouble() - f[0].toDouble()) / 1024.0 : -1;
}

double cpuSeconds(const QString &memLine)
{
    return memLine.split(QLatin1Char(' ')).value(2).toDouble();
}

class Runner
{
public:
    Runner(const QString &work, const QString &file, qint64 size, NetnsPair *net)
        : m_work(work), m_file(file), m_size(size), m_net(net)
    {
    }

    Side run(bool layer)
    {
        Side result;
        QProcess receiver, sender;
        const QString self = QCoreApplication::applicationFilePath();
        const quint16 port = quint16(30000 + QRandomGenerator::global()->bounded(20000));
        QStringList common = {QStringLiteral("--dir"), m_work, QStringLiteral("--port"), QString::number(port),
                              QStringLiteral("--size-bytes"), QString::number(m_size)};
        if (!m_net)
            common << QStringLiteral("--loopback");
        start(receiver, true, self, common + QStringList{QStringLiteral("--role"), layer ? QStringLiteral("layer-recv") : QStringLiteral("bare-recv")});
        LineReader rin(receiver), sout(sender);
        const QString ready = rin.waitFor(QStringLiteral("READY"), 10000);
        if (ready.isNull())
            return fail(rin, sout, "receiver did not start");
        QStringList sargs = common + QStringList{QStringLiteral("--role"), layer ? QStringLiteral("layer-send") : QStringLiteral("bare-send"),
                                                 QStringLiteral("--file"), m_file};
        if (!layer)
            sargs << QStringLiteral("--host") << (m_net ? QStringLiteral("10.77.0.1") : QStringLiteral("127.0.0.1"))
                  << QStringLiteral("--connect-port") << ready.trimmed();
        start(sender, false, self, sargs);
        const QString start = sout.waitFor(QStringLiteral("START "), 20000);
        const QString end = rin.waitFor(QStringLiteral("END "), 300000);
        const QString rmem = rin.waitFor(QStringLiteral("MEM "), 5000);
        const QString done = sout.waitFor(QStringLiteral("DONE"), 20000);
        const QString smem = sout.waitFor(QStringLiteral("MEM "), 5000);
        sender.waitForFinished(5000);
        receiver.waitForFinished(5000);
        if (start.isNull() || end.isNull() || done.isNull())
            return fail(rin, sout, "transfer did not complete");
        if (end.split(QLatin1Char(' ')).value(1).toLongLong() != m_size)
            return fail(rin, sout, "receiver got the wrong size");
        result.seconds = double(end.split(QLatin1Char(' ')).first().toLongLong() - start.toLongLong()) / 1e9;
        result.senderMiB = mibAboveIdle(smem);
        result.receiverMiB = mibAboveIdle(rmem);
        result.senderCpu = cpuSeconds(smem);
        result.receiverCpu = cpuSeconds(rmem);
        result.ok = true;
        return result;
    }

private:
    void start(QProcess &p, bool receiverSide, const QString &program, const QStringList &args)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (m_net)
            m_net->start(p, receiverSide, program, args);
        else
            p.start(program, args);
    }

    static Side fail(LineReader &r, LineReader &s, const char *why)
    {
        std::fprintf(stderr, "lan_transfer: %s\n  receiver: %s\n  sender: %s\n", why,
                     qPrintable(r.seen().join(QStringLiteral(" | "))), qPrintable(s.seen().join(QStringLiteral(" | "))));
        return {};
    }

    QString m_work, m_file;
    qint64 m_size;
    NetnsPair *m_net;
};

int parent(qint64 sizeMiB, int runs, bool forceLoopback, QString base)
{
    // Files live in memory (tmpfs) unless told otherwise, so that the disk does not set the pace of either pipe.
    if (base.isEmpty())
        base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir work(QDir(base).filePath(QStringLiteral("lan_transfer-XXXXXX")));
    const qint64 size = sizeMiB * 1024 * 1024;
    const QString file = work.filePath(QStringLiteral("source.bin"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < sizeMiB; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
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
    std::printf("lan_transfer: %lld MiB, %d alternating runs, over %s\n", sizeMiB, runs,
                net ? "a veth pair between two network namespaces" : qPrintable(QStringLiteral("loopback (%1)").arg(why)));
    std::printf("files in %s; each side is its own process; memory = VmHWM at exit - VmRSS when ready (just before the "
                "first byte)\n\n",
                qPrintable(base));
    std::fflush(stdout);

    Runner runner(work.path(), file, size, net.get());
    QList<double> layerT, bareT, ratio, layerS, layerR, bareS, bareR;
    for (int i = 0; i < runs; ++i) {
        // Alternate which pipe goes first so that neither always meets a warmer cache.
        Side layer, bare;
        if (i % 2 == 0) {
            layer = runner.run(true);
            bare = runner.run(false);
        } else {
            bare = runner.run(false);
            layer = runner.run(true);
        }
        if (!layer.ok || !bare.ok)
            return 1;
        layerT << layer.seconds;
        bareT << bare.seconds;
        ratio << layer.seconds / bare.seconds;
        layerS << layer.senderMiB;
        layerR << layer.receiverMiB;
        bareS << bare.senderMiB;
        bareR << bare.receiverMiB;
        std::printf("run %d: layer %.3f s (%.0f MB/s; CPU s sender %.2f receiver %.2f; memory +%.1f / +%.1f MiB)   "
                    "bare TLS %.3f s (%.0f MB/s; CPU s %.2f / %.2f; +%.1f / +%.1f MiB)   ratio %.3f\n",
                    i + 1, layer.seconds, size / layer.seconds / 1e6, layer.senderCpu, layer.receiverCpu, layer.senderMiB,
                    layer.receiverMiB, bare.seconds, size / bare.seconds / 1e6, bare.senderCpu, bare.receiverCpu,
                    bare.senderMiB, bare.receiverMiB, layer.seconds / bare.seconds);
        std::fflush(stdout);
    }
    std::printf("\nlayer     time: %s\n", qPrintable(stats(layerT, 3, " s")));
    std::printf("bare TLS  time: %s\n", qPrintable(stats(bareT, 3, " s")));
    std::printf("ratio layer/bare: %s   (target: median <= 1.1, max <= 1.3)\n", qPrintable(stats(ratio, 3)));
    std::printf("memory above idle, layer sender:   %s\n", qPrintable(stats(layerS, 1, " MiB")));
    std::printf("memory above idle, layer receiver: %s   (target: <= 64 MiB each side)\n", qPrintable(stats(layerR, 1, " MiB")));
    std::printf("memory above idle, bare sender:    %s\n", qPrintable(stats(bareS, 1, " MiB")));
    std::printf("memory above idle, bare receiver:  %s\n", qPrintable(stats(bareR, 1, " MiB")));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption roleOpt(QStringLiteral("role"), QStringLiteral("child role"), QStringLiteral("ROLE"));
    const QCommandLineOption dirOpt(QStringLiteral("dir"), QStringLiteral("work folder"), QStringLiteral("DIR"));
    const QCommandLineOption fileOpt(QStringLiteral("file"), QStringLiteral("file to send"), QStringLiteral("PATH"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("discovery port"), QStringLiteral("P"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("bare receiver address"), QStringLiteral("H"));
    const QCommandLineOption connectOpt(QStringLiteral("connect-port"), QStringLiteral("bare receiver port"), QStringLiteral("P"));
    const QCommandLineOption sizeBytesOpt(QStringLiteral("size-bytes"), QStringLiteral("expected size"), QStringLiteral("N"));
    const QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("MiB to send (default 1024)"), QStringLiteral("MiB"),
                                     QStringLiteral("1024"));
    const QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("runs of each (default 5)"), QStringLiteral("N"),
                                     QStringLiteral("5"));
    const QCommandLineOption loopbackOpt(QStringLiteral("loopback"), QStringLiteral("use loopback even as root"));
    const QCommandLineOption baseOpt(QStringLiteral("files-in"), QStringLiteral("folder for the files (default /dev/shm)"),
                                     QStringLiteral("DIR"));
    cli.addOptions({roleOpt, dirOpt, fileOpt, portOpt, hostOpt, connectOpt, sizeBytesOpt, sizeOpt, runsOpt, loopbackOpt, baseOpt});
    cli.process(app);

    const QString role = cli.value(roleOpt);
    if (role.isEmpty())
        return parent(cli.value(sizeOpt).toLongLong(), cli.value(runsOpt).toInt(), cli.isSet(loopbackOpt), cli.value(baseOpt));

    Options o;
    o.dir = cli.value(dirOpt);
    o.file = cli.value(fileOpt);
    o.host = cli.value(hostOpt);
    o.loopback = cli.isSet(loopbackOpt);
    o.size = cli.value(sizeBytesOpt).toLongLong();
    o.port = quint16(role.startsWith(QLatin1String("bare-send")) ? cli.value(connectOpt).toUInt() : cli.value(portOpt).toUInt());
    if (role == QLatin1String("layer-recv"))
        return layerReceiver(o);
    if (role == QLatin1String("layer-send"))
        return layerSender(o);
    if (role == QLatin1String("bare-recv"))
        return bareReceiver(o);
    if (role == QLatin1String("bare-send"))
        return bareSender(o);
    return 1;
}
