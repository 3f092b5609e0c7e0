// bench_pop3_listing: the header listing of 1000 messages through a relay that holds
// every chunk 1.5 ms each way (a 3 ms round trip), as the program lists them
// (TOP pipelined, each header parsed) and one TOP at a time, in the same run;
// then the memory above idle while a 20 MB message is fetched to a file,
// parsed and its attachment saved.
#include "bench/support/BenchCommandLine.h"
#include "bench/support/BenchStats.h"
#include "bench/support/ProcessMemory.h"
#include "mail/MimeMessage.h"
#include "mail/Pop3Client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kMessages = 1000;
// Only printed. The relay's hold is its own 1500 µs, so a change here must be made there too.
constexpr double kOneWayDelayMs = 1.5;
// Decoded size of the attachment RETR sends: 20 × 1024 × 1024 = 20971520 bytes. The saved file's
// size printed at the end matches it when the whole part was saved.
constexpr qint64 kBigAttachment = 20 * 1024 * 1024;

// Builds the header block of message n, ending in the blank line that closes a header. TOP n
// answers with it, and RETR reuses header(kMessages) with its Content-Type swapped for a multipart
// one.
QByteArray header(int n)
{
    return "From: Sender " + QByteArray::number(n) + " <s" + QByteArray::number(n)
        + "@example.org>\r\nTo: test@example.org\r\nSubject: Message " + QByteArray::number(n)
        + "\r\nDate: Tue, 14 Nov 2023 22:15:20 +0000\r\nMessage-ID: <" + QByteArray::number(n)
        + "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
}

// A POP3 server with kMessages messages; the last carries a 20 MB attachment,
// written out a piece at a time as the socket drains.
class Server : public QTcpServer
{
public:
    Server()
    {
        // Handlers run on the thread the server belongs to. After main moves it to serverThread,
        // the server answers while the main thread blocks in its own wait loops.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                s->write("+OK ready\r\n");
                // readyRead feeds commands to read(). bytesWritten keeps the attachment flowing as
                // the socket drains, and deleteLater frees the socket once the client goes.
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::bytesWritten, this, [this, s] { pump(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    struct Big
    {
        qint64 left = 0;
        QRandomGenerator rnd { 20 };
    };

    void read(QTcpSocket *s)
    {
        // Only whole lines are handled, so a partial command stays buffered until its CRLF
        // arrives. Every command not matched below gets a bare +OK, which is enough for any user
        // name and password.
        while (s->canReadLine()) {
            const QByteArray line = s->readLine().trimmed();
            const QList<QByteArray> w = line.split(' ');
            if (w[0] == "CAPA")
                s->write("+OK\r\nUSER\r\nTOP\r\nPIPELINING\r\n.\r\n");
            else if (w[0] == "STAT")
                s->write("+OK " + QByteArray::number(kMessages) + " 1\r\n");
            else if (w[0] == "TOP")
                s->write("+OK\r\n" + header(w.value(1).toInt()) + ".\r\n");
            else if (w[0] == "RETR") {
                // The header and the text part go out at once, whatever message number was asked
                // for. The base64 attachment then follows from pump().
                s->write("+OK\r\n"
                    + header(kMessages).replace("text/plain; charset=utf-8", "multipart/mixed; boundary=b")
                    + "--b\r\nContent-Type: text/plain\r\n\r\nbig\r\n--b\r\nContent-Type: "
                      "application/octet-stream"
                      "\r\nContent-Disposition: attachment; filename=big.bin\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n");
                // One streaming state per socket, keyed by the socket pointer. pump() writes until
                // about 1 MiB is queued, and the bytesWritten signal calls it again for the rest.
                m_big[s] = std::make_shared<Big>();
                m_big[s]->left = kBigAttachment;
                pump(s);
            } else if (w[0] == "QUIT") {
                s->write("+OK bye\r\n");
                s->disconnectFromHost();
            } else
                s->write("+OK\r\n");
        }
    }

    void pump(QTcpSocket *s)
    {
        auto it = m_big.find(s);
        if (it == m_big.end())
            return;
        Big &big = *it->second;
        // At most about 1 MiB waits in the socket, plus one encoded piece, so the server never
        // holds the whole 20 MiB encoded at once.
        while (big.left > 0 && s->bytesToWrite() < 1024 * 1024) {
            // 57 bytes encode to exactly 76 base64 characters. So a 58368-byte piece gives 77824
            // characters that split into 1024 full 76-character lines; only the last, truncated
            // piece can end on a shorter line.
            QByteArray raw(57 * 1024, Qt::Uninitialized);
            // Filled as 14592 32-bit words from a generator seeded with 20, so every RETR sends
            // the same bytes.
            big.rnd.fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
            // The last piece is cut to what is left: 20971520 − 359 × 58368 = 17408 bytes.
            raw.truncate(int(std::min<qint64>(raw.size(), big.left)));
            big.left -= raw.size();
            const QByteArray b64 = raw.toBase64();
            QByteArray out;
            for (int i = 0; i < b64.size(); i += 76)
                out += b64.mid(i, 76) + "\r\n";
            s->write(out);
        }
        // After the last piece, the closing boundary and POP3's terminating dot line end the
        // response. The entry is dropped so that later bytesWritten signals return at once.
        if (big.left == 0) {
            s->write("--b--\r\n.\r\n");
            m_big.erase(it);
        }
    }

    std::map<QTcpSocket *, std::shared_ptr<Big>> m_big;
};

// Holds every chunk 1.5 ms in each direction, in order. Plain sockets and a
// thread per direction, since Qt's timers count whole milliseconds.
class Relay
{
public:
    // Binds the loopback address with port 0, so the system picks a free port, which getsockname
    // reads back. The accept thread starts last, once m_port is set.
    explicit Relay(quint16 target)
        : m_target(target)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    // Shutting down the listening socket makes the blocked accept() fail, which ends acceptLoop.
    // The pipe threads are joined after it: each reader ends when its recv returns nothing, and
    // each writer ends after the end mark or a failed send.
    ~Relay()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_acceptor.join();
        for (std::thread &t : m_pipes)
            t.join();
    }
    quint16 port() const { return m_port; }

private:
    // Holds the chunks from one direction, each with the time it may be sent, in arrival order.
    // Guarded by m and signalled through cv.
    struct Queue
    {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> items;
    };

    void acceptLoop()
    {
        for (;;) {
            // Each accepted client gets its own connection to the server and four threads: a
            // reader and a writer for each direction.
            const int in = ::accept(m_listen, nullptr, nullptr);
            if (in < 0)
                return;
            const int out = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(m_target);
            ::connect(out, reinterpret_cast<sockaddr *>(&a), sizeof a);
            // Nagle's algorithm would hold back short POP3 lines waiting for an acknowledgement,
            // adding delay beyond the 1.5 ms being modelled.
            for (const int fd : { in, out }) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            pipe(in, out);
            pipe(out, in);
        }
    }

    void pipe(int from, int to)
    {
        auto q = std::make_shared<Queue>();
        // The reader stamps each chunk with its arrival time plus 1500 µs and keeps reading
        // meanwhile. Chunks are therefore not held one after another, and the delay does not add
        // up. A failed or closed recv queues an empty chunk as the end mark.
        m_pipes.emplace_back([from, to, q] {
            char buf[64 * 1024];
            for (;;) {
                const ssize_t n = ::recv(from, buf, sizeof buf, 0);
                std::lock_guard lock(q->m);
                q->items.emplace_back(std::chrono::steady_clock::now() + std::chrono::microseconds(1500),
                    n > 0 ? std::string(buf, size_t(n)) : std::string());
                q->cv.notify_one();
                if (n <= 0)
                    return;
            }
        });
        // The writer takes chunks in order and sleeps until each is due. Stamps rise along the
        // queue, so sending the front first keeps the byte order. Unlocking before the sleep lets
        // the reader queue more during the wait.
        m_pipes.emplace_back([to, q] {
            for (;;) {
                std::unique_lock lock(q->m);
                q->cv.wait(lock, [&] { return !q->items.empty(); });
                auto [due, chunk] = std::move(q->items.front());
                q->items.pop_front();
                lock.unlock();
                std::this_thread::sleep_until(due);
                // The end mark half-closes the far side, passing the end of the stream on while
                // the other direction keeps flowing.
                if (chunk.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                // send() may take only part of a chunk; the loop sends the rest.
                for (size_t off = 0; off < chunk.size();) {
                    const ssize_t n = ::send(to, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    off += size_t(n);
                }
            }
        });
    }

    quint16 m_target;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_pipes;
};

// Runs the main thread's events until done() holds or ms (two minutes by default) pass. Each wait
// for events is capped at 50 ms, so the deadline is still checked when nothing arrives. Returns
// done() as it stands at the end.
bool wait(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// Lists every header, parsing each as the program does; milliseconds.
double listOnce(quint16 port, int depth)
{
    Pop3Client pop;
    // Depth 256 lets many TOP commands be in flight at once. Depth 1 waits for each answer before
    // the next, costing one round trip per message.
    pop.setPipelineDepth(depth);
    bool in = false, done = false, failed = false;
    int parsed = 0;
    QObject::connect(&pop, &Pop3Client::loggedIn, [&] { in = true; });
    QObject::connect(&pop, &MailConnection::failed, [&](const QString &m) {
        std::fprintf(stderr, "%s\n", qPrintable(m));
        failed = true;
    });
    // Only headers that parse and carry a subject count. Each has "Subject: Message n", so a full
    // listing reaches kMessages.
    QObject::connect(&pop, &Pop3Client::headerReceived, [&](int, const QByteArray &h) {
        const Result<MimeMessage> m = MimeMessage::fromBytes(h);
        parsed += m && !m->subject.isEmpty() ? 1 : 0;
    });
    QObject::connect(&pop, &Pop3Client::headersDone, [&] { done = true; });
    // The stand-in server speaks plain text and offers no STLS.
    pop.connectAndLogin(
        { QStringLiteral("127.0.0.1"), port, QStringLiteral("u"), QStringLiteral("p"), false, false });
    // -1 marks a run whose login failed or timed out; the stats line shows it as -1 ms.
    if (!wait([&] { return in || failed; }))
        return -1;
    // Timing starts after login, so only the listing is measured.
    QElapsedTimer t;
    t.start();
    pop.listHeaders(kMessages);
    // A listing that stalls, fails or loses a header also returns -1.
    if (!wait([&] { return done || failed; }) || parsed != kMessages)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    BenchCommandLine line(
        QStringLiteral("The header listing of 1000 messages through a relay that holds every chunk 1.5 ms "
                       "each way, as the program lists them (TOP pipelined, each header parsed) and one TOP "
                       "at a time, in the same run; then the memory above idle while a 20 MB message is "
                       "fetched to a file, parsed and its attachment saved. No options."),
        QStringLiteral("0 after the figures are printed; a listing that failed shows as -1 ms and says why "
                       "on standard error."));
    line.parse(argc, argv);
    QCoreApplication app(argc, argv);
    // The server is made and set listening on this thread, and its port is read for the relay.
    // Then it moves to serverThread, so it can answer while this thread blocks in wait().
    QThread serverThread;
    Server *server = new Server;
    server->listen(QHostAddress::LocalHost);
    Relay relay(server->serverPort());
    const quint16 direct = server->serverPort(), delayed = relay.port();
    server->moveToThread(&serverThread);
    serverThread.start();

    const int runs = 5;
    QList<double> pipelined, single;
    for (int i = 0; i < runs; ++i) {
        // Pipelined and single runs alternate, so both meet the same state of the machine.
        pipelined << listOnce(delayed, 256);
        single << listOnce(delayed, 1);
    }
    // One TOP at a time costs about one round trip per message, so the single median divided by
    // 1000 estimates it. For example, 3500 ms / 1000 = 3.5 ms.
    std::printf("bench_pop3_listing: %d headers through a relay holding each chunk %.1f ms each way "
                "(measured round trip "
                "%.1f ms), %d runs each\n",
        kMessages, kOneWayDelayMs, median(single) / kMessages, runs);
    std::printf("  program (pipelined, parsed):  %s\n", qPrintable(stats(pipelined, 0, " ms")));
    std::printf("  one TOP at a time (parsed):   %s\n", qPrintable(stats(single, 0, " ms")));

    // The 20 MB message: streamed to a file, parsed from it, its attachment saved.
    QTemporaryDir dir;
    // The big message goes to the server's own port, not through the relay, so the relay's delay
    // plays no part in the fetch.
    Pop3Client pop;
    bool in = false, got = false;
    QObject::connect(&pop, &Pop3Client::loggedIn, [&] { in = true; });
    QObject::connect(&pop, &Pop3Client::retrieved, [&] { got = true; });
    pop.connectAndLogin(
        { QStringLiteral("127.0.0.1"), direct, QStringLiteral("u"), QStringLiteral("p"), false, false });
    wait([&] { return in; });
    // Idle is read after login, so the peak figures count just the fetch and the parse with save.
    const qint64 idle = memoryKiB("VmRSS");
    resetPeakMemory();
    QElapsedTimer t;
    t.start();
    pop.retrieve(kMessages, dir.filePath(QStringLiteral("big.eml")));
    wait([&] { return got; });
    const double fetchMs = t.nsecsElapsed() / 1e6;
    // VmHWM is not reset between the two phases, so peakAll is the highest resident size over
    // fetch, parse and save together.
    const qint64 peakFetch = memoryKiB("VmHWM");
    t.restart();
    {
        // The block ends the parsed message before the clock is read, so freeing it counts in the
        // parse time.
        if (const Result<MimeMessage> m = MimeMessage::fromFile(dir.filePath(QStringLiteral("big.eml"))))
            m->saveAttachment(QStringLiteral("big.bin"), dir.path());
    }
    const double parseMs = t.nsecsElapsed() / 1e6;
    const qint64 peakAll = memoryKiB("VmHWM");
    // The decoded attachment's size; the whole part gives 20971520 bytes.
    const qint64 saved = QFile(dir.filePath(QStringLiteral("big.bin"))).size();
    std::printf(
        "  RETR of a %lld MB message: fetch %.0f ms, parse and save %.0f ms (attachment %lld bytes)\n",
        static_cast<long long>(kBigAttachment >> 20), fetchMs, parseMs, static_cast<long long>(saved));
    std::printf(
        "  memory above idle (%lld MB): %.1f MB while fetching, %.1f MB with parse and save (server in the "
        "same process, streaming)\n",
        static_cast<long long>(idle >> 10), (peakFetch - idle) / 1024.0, (peakAll - idle) / 1024.0);
    pop.abortConnection();
    // The server lives on serverThread, so it is deleted there. The blocking call waits until the
    // deletion is done before the thread is stopped.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
