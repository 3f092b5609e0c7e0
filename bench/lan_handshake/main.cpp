// bench_lan_handshake: CPU the accepting side spends on one stranger's TLS connection, by the key exchange
// the stranger asks for, over several runs.
//
// The accepting side is a TlsStream server (the identity's shared TLS context, as a manager uses it) on a
// thread of its own, so its CPU clock counts its work only; strangers are QSslSocket clients on loopback that
// present a certificate and ask for one group. What an accepted 8192-bit finite-field exchange would cost is
// measured beside it with OpenSSL directly (key generation and derivation), since the server now refuses it.
//
//   bench_lan_handshake [--runs N] [--connections N]

#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "lan/tethering/Identity.h"
#include "lan/tethering/TlsStream.h"

#include <QAtomicInt>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <pthread.h>

using namespace tethering;

namespace {

// Reads any CPU clock as milliseconds: 1 s and 250000000 ns give 1250.0.
double cpuMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Hands the raw descriptor of each accepted connection to onIncoming instead of the default socket
// creation, so it can be wrapped in a TlsStream. onIncoming must be set before listen.
struct Server : QTcpServer
{
    std::function<void(qintptr)> onIncoming;
    void incomingConnection(qintptr fd) override { onIncoming(fd); }
};

// Accepts on its own thread; counts connections whose handshake ended either way.
class Acceptor
{
public:
    // The server is built on the worker thread, and the blocking call returns only when start()
    // has finished. So port() and cpuClock() are valid once the constructor returns, and identity
    // is used only during that call.
    explicit Acceptor(const Identity &identity)
    {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor, [&] { start(identity); }, Qt::BlockingQueuedConnection);
    }
    // The server, and every stream parented to it, is destroyed on its own thread before that
    // thread is stopped.
    ~Acceptor()
    {
        QMetaObject::invokeMethod(
            &m_anchor, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    // Acquire loads pair with the release increments made on the server thread.
    int ended() const { return m_ended.loadAcquire(); }
    int encrypted() const { return m_encrypted.loadAcquire(); }
    clockid_t cpuClock() const { return m_clock; }

private:
    void start(const Identity &identity)
    {
        // Takes the worker thread's clock, so cpuMs() on it counts only the server's work, not the
        // strangers' work on the main thread.
        pthread_getcpuclockid(pthread_self(), &m_clock);
        m_server = std::make_unique<Server>();
        // The identity's TLS context is fetched once and shared by every stream.
        m_server->onIncoming = [this, context = identity.tlsContext()](qintptr fd) {
            // Parented to the server, so streams still alive are deleted with it in the
            // destructor.
            auto *stream = new TlsStream(m_server.get());
            stream->setContext(context);
            // encrypted is counted before ended, so once the main thread sees ended grow, the
            // encrypted count already includes that connection. Disconnecting first stops the
            // abort from reaching done a second time.
            const auto done = [this, stream](bool ok) {
                if (ok)
                    m_encrypted.fetchAndAddRelease(1);
                m_ended.fetchAndAddRelease(1);
                stream->disconnect();
                stream->abort();
                stream->deleteLater();
            };
            QObject::connect(stream, &TlsStream::encrypted, stream, [done] { done(true); });
            QObject::connect(stream, &TlsStream::errorOccurred, stream, [done] { done(false); });
            // A descriptor the stream rejects is deleted uncounted, so its batch waits out its
            // limit and reports -1.
            if (!stream->setSocketDescriptor(fd)) {
                delete stream;
                return;
            }
            stream->startServerEncryption();
        };
        // Port 0 lets the system choose a free port, which is read back for the strangers.
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
    }

    QThread m_thread;
    QObject m_anchor;
    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
    // Set in start(); zero until then.
    clockid_t m_clock {};
    QAtomicInt m_ended;
    QAtomicInt m_encrypted;
};

// One stranger: connects, asks for the group, waits for the end of the handshake, hangs up.
bool stranger(quint16 port, const Identity &identity, const QByteArray &group)
{
    // Runs on the calling thread and pumps its events until the handshake ends or 30 s pass. The
    // result is whether this side ended encrypted.
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // TLS 1.3 only, and the Groups option limits the key exchanges offered to the single group
    // named.
    config.setProtocol(QSsl::TlsV1_3OrLater);
    // QueryPeer asks for the server certificate without verifying it.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    config.setLocalCertificate(identity.certificate());
    config.setPrivateKey(identity.privateKey());
    config.setBackendConfigurationOption("Groups", group);
    socket.setSslConfiguration(config);
    bool ended = false;
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] { ended = true; });
    QObject::connect(&socket, &QSslSocket::errorOccurred, &socket, [&] { ended = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QDeadlineTimer limit(30000);
    while (!ended && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool encrypted = socket.isEncrypted();
    socket.abort();
    return encrypted;
}

// Server CPU per connection for one batch of strangers asking for the group; -1 when they did not all end.
double batch(
    Acceptor &acceptor, const Identity &identity, const QByteArray &group, int connections, int *encrypted)
{
    // Counters and CPU are taken as differences from here: 120 ms of server CPU over 40
    // connections gives 3 ms each.
    const int endedBefore = acceptor.ended();
    const int encryptedBefore = acceptor.encrypted();
    const double before = cpuMs(acceptor.cpuClock());
    // Strangers connect one after another, each finished before the next starts.
    for (int i = 0; i < connections; ++i)
        stranger(acceptor.port(), identity, group);
    QDeadlineTimer limit(30000);
    // A stranger can see the end of its handshake before the server counts it, so this waits for
    // the server's own count.
    while (acceptor.ended() - endedBefore < connections && !limit.hasExpired())
        QThread::msleep(1);
    QThread::msleep(20); // the server's last teardown
    *encrypted = acceptor.encrypted() - encryptedBefore;
    if (acceptor.ended() - endedBefore < connections)
        return -1;
    return (cpuMs(acceptor.cpuClock()) - before) / connections;
}

// Generates a key pair in the named ffdhe8192 group; any failing step gives nullptr.
EVP_PKEY *ffdhe8192Key()
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_CTX_set_group_name(ctx, "ffdhe8192") != 1
        || EVP_PKEY_generate(ctx, &key) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    return key;
}

// What one accepted ffdhe8192 exchange costs the server: its key pair and the derivation.
double ffdheCostMs()
{
    // The peer's key is made before the timer starts, so only our key generation and the
    // derivation are counted.
    EVP_PKEY *theirs = ffdhe8192Key();
    const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    EVP_PKEY *ours = ffdhe8192Key();
    EVP_PKEY_CTX *derive = ours && theirs ? EVP_PKEY_CTX_new(ours, nullptr) : nullptr;
    size_t size = 0;
    bool ok = derive && EVP_PKEY_derive_init(derive) == 1 && EVP_PKEY_derive_set_peer(derive, theirs) == 1
        && EVP_PKEY_derive(derive, nullptr, &size) == 1;
    if (ok) {
        QByteArray secret(qsizetype(size), Qt::Uninitialized);
        ok = EVP_PKEY_derive(derive, reinterpret_cast<unsigned char *>(secret.data()), &size) == 1;
    }
    // Counts the CPU of the calling thread only.
    const double ms = cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
    EVP_PKEY_CTX_free(derive);
    EVP_PKEY_free(ours);
    EVP_PKEY_free(theirs);
    // -1 when any step failed.
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchCommandLine line(
        QStringLiteral("CPU the accepting side spends on one stranger's TLS connection, by the key exchange "
                       "the stranger asks for, over N runs of strangers on loopback; beside it what an "
                       "8192-bit finite-field exchange would cost, measured with OpenSSL directly."),
        QStringLiteral("0 when every figure met its floor; 2 when one did not; 1 when the run could not be "
                       "set up."));
    QCommandLineParser &cli = line.parser;
    const QCommandLineOption runsOpt(
        QStringLiteral("runs"), QStringLiteral("runs (default 5)"), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption connectionsOpt(QStringLiteral("connections"),
        QStringLiteral("strangers per run and group (default 40)"), QStringLiteral("N"),
        QStringLiteral("40"));
    cli.addOptions({ runsOpt, connectionsOpt });
    line.parse(argc, argv);
    const int runs = int(line.number(runsOpt, 5, 1, 1000));
    const int connections = int(line.number(connectionsOpt, 40, 1, 100000));

    QTemporaryDir work;
    Identity serverId, clientId;
    QString error;
    if (!serverId.load(work.filePath(QStringLiteral("server")), &error)
        || !clientId.load(work.filePath(QStringLiteral("client")), &error)) {
        std::fprintf(stderr, "bench_lan_handshake: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("bench_lan_handshake: %d runs of %d strangers per group, on loopback\n", runs, connections);
    std::printf("CPU of the accepting side per stranger connection (TLS handshake only, server thread)\n\n");
    std::fflush(stdout);

    QList<double> x25519, ffdhe, accepted8192;
    int refusedOk = 0, acceptedOk = 0;
    {
        Acceptor acceptor(serverId);
        // A first connection, not recorded, absorbs one-time setup; the loop waits until the
        // server has counted it.
        stranger(acceptor.port(), clientId, "X25519"); // first use: OpenSSL's and Qt's one-time setup
        QDeadlineTimer limit(30000);
        while (acceptor.ended() < 1 && !limit.hasExpired())
            QThread::msleep(1);
        for (int run = 1; run <= runs; ++run) {
            int encrypted = 0;
            // Each run measures an X25519 batch and then an ffdhe8192 batch on the same acceptor.
            const double a = batch(acceptor, clientId, "X25519", connections, &encrypted);
            acceptedOk += encrypted;
            const double b = batch(acceptor, clientId, "ffdhe8192", connections, &encrypted);
            // Counts the ffdhe8192 handshakes the server completed; the target needs this to stay
            // 0.
            refusedOk += encrypted;
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "bench_lan_handshake: run %d: not every connection ended\n", run);
                return 1;
            }
            x25519 << a;
            ffdhe << b;
            std::printf("run %d: X25519 %.3f ms, ffdhe8192 ask %.3f ms per connection\n", run, a, b);
            std::fflush(stdout);
        }
    }
    // Up to three direct measurements, fewer when runs is below 3; they run after the acceptor is
    // gone.
    for (int i = 0; i < qMin(runs, 3); ++i)
        accepted8192 << ffdheCostMs();

    std::printf("\n");
    std::printf("X25519 handshakes completed: %d of %d; ffdhe8192 asks completed: %d of %d (must be 0)\n",
        acceptedOk, runs * connections, refusedOk, runs * connections);
    printFigure("stranger with X25519 (accepted):", x25519, 3, " ms");
    // The ffdhe8192 floor is this run's own X25519 median, not a fixed number.
    const QByteArray floor = QStringLiteral("median <= %1 ms, the X25519 median of this run")
                                 .arg(median(x25519), 0, 'f', 3)
                                 .toLatin1();
    printFigure("stranger asking for ffdhe8192 (refused):", ffdhe, 3, " ms", floor.constData());
    printFigure("what accepting it would cost (keys and derivation):", accepted8192, 1, " ms");
    // Met only when no ffdhe8192 handshake completed and refusing costs no more per connection
    // than an X25519 handshake; otherwise the exit status is 2.
    const bool met = refusedOk == 0 && median(ffdhe) <= median(x25519);
    std::printf("%s\n", met ? "target met" : "TARGET MISSED");
    return met ? 0 : 2;
}
