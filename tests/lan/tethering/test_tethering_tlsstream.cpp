// The TLS stream under the links: content both ways at once arrives whole and in order however slowly it is
// read, what was sent before a hang-up is still read, failures are reported from the event loop only, and a
// client gets TLS 1.3 with a cheap key exchange or nothing.

#include "lan/tethering/Identity.h"
#include "lan/tethering/TlsStream.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tethering;

namespace {

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7919 + seed) & 0xff);
    return bytes;
}

struct Server : QTcpServer
{
    std::function<void(qintptr)> onIncoming;
    void incomingConnection(qintptr fd) override { onIncoming(fd); }
};

// One side of a pair: writes its content in pieces while the stream has little queued, reads what arrives
// with a pause between small reads, and notes its signals.
struct Side
{
    std::unique_ptr<TlsStream> stream = std::make_unique<TlsStream>();
    QByteArray toSend;
    qint64 sent = 0;
    QByteArray received;
    bool encrypted = false;
    bool disconnected = false;
    QList<QAbstractSocket::SocketError> errors;
    bool hangUpWhenSent = false;
    bool peerMayHangUp = false; // a write the stream refuses once the peer is gone ends the sending
    qint64 readSlice = 1 << 30;

    void attach()
    {
        QObject::connect(stream.get(), &TlsStream::encrypted, stream.get(), [this] {
            encrypted = true;
            pump();
        });
        QObject::connect(stream.get(), &TlsStream::bytesWritten, stream.get(), [this] { pump(); });
        QObject::connect(stream.get(), &TlsStream::readyRead, stream.get(), [this] { readSome(); });
        QObject::connect(
            stream.get(), &TlsStream::disconnected, stream.get(), [this] { disconnected = true; });
        QObject::connect(stream.get(), &TlsStream::errorOccurred, stream.get(),
            [this](QAbstractSocket::SocketError e) { errors << e; });
    }

    void pump()
    {
        while (sent < toSend.size() && stream->bytesToWrite() < 256 * 1024) {
            const qint64 n = qMin<qint64>(100 * 1024 + 17, toSend.size() - sent);
            const qint64 written = stream->write(toSend.constData() + sent, n);
            if (written < 0 && peerMayHangUp)
                return;
            QCOMPARE(written, n);
            sent += n;
        }
        if (hangUpWhenSent && sent == toSend.size()) {
            hangUpWhenSent = false;
            stream->disconnectFromHost();
        }
    }

    // A slow reader: a slice now, the rest later, so the stream must hold back and come back on its own.
    void readSome()
    {
        received += stream->read(readSlice);
        if (stream->bytesAvailable() > 0)
            QTimer::singleShot(1, stream.get(), [this] { readSome(); });
    }
};

// Carries bytes between a packet socket, where each send() of the stream stays one packet whose size is
// noted, and a TCP connection to the other stream. Runs until both sides have closed.
class PacketRelay
{
public:
    PacketRelay(int packetFd, int streamFd)
        : m_fds { packetFd, streamFd }
        , m_thread([this, packetFd, streamFd] { run(packetFd, streamFd); })
    { }
    ~PacketRelay()
    {
        m_thread.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    QList<qint64> packets()
    {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }

private:
    void run(int packetFd, int streamFd)
    {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        pollfd fds[2] = { { packetFd, POLLIN, 0 }, { streamFd, POLLIN, 0 } };
        int open = 2;
        while (open > 0 && ::poll(fds, 2, 60000) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // Towards the packet socket in small packets: its reader must never meet one larger than
                // it asked for.
                const ssize_t n = ::recv(fds[i].fd, buffer.data(), i == 0 ? buffer.size() : 4096, 0);
                const int to = i == 0 ? streamFd : packetFd;
                if (n <= 0) {
                    ::shutdown(to, SHUT_WR);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                if (i == 0) {
                    std::lock_guard lock(m_mutex);
                    m_packets << n;
                }
                for (ssize_t at = 0; at < n;) {
                    const ssize_t w = ::send(to, buffer.constData() + at, size_t(n - at), MSG_NOSIGNAL);
                    if (w <= 0)
                        return;
                    at += w;
                }
            }
        }
    }

    int m_fds[2];
    std::mutex m_mutex;
    QList<qint64> m_packets;
    std::thread m_thread;
};

} // namespace

class TestTlsStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Identity m_serverId, m_clientId;
    Server m_server;
    std::unique_ptr<Side> m_accepted;

    void serve(Side &side)
    {
        m_server.onIncoming = [this, &side](qintptr fd) {
            side.stream->setContext(m_serverId.tlsContext());
            side.attach();
            QVERIFY(side.stream->setSocketDescriptor(fd));
            side.stream->startServerEncryption();
        };
    }

    void pair(Side &client)
    {
        m_accepted = std::make_unique<Side>();
        serve(*m_accepted);
        client.stream->setContext(m_clientId.tlsContext());
        client.attach();
        client.stream->connectToHostEncrypted(QHostAddress::LocalHost, m_server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(client.encrypted && m_accepted->encrypted, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_serverId.load(m_dir.filePath(QStringLiteral("server")), &error), qPrintable(error));
        QVERIFY2(m_clientId.load(m_dir.filePath(QStringLiteral("client")), &error), qPrintable(error));
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    void eachSideSeesTheOthersCertificate()
    {
        Side client;
        pair(client);
        QCOMPARE(Identity::fingerprintOf(client.stream->peerCertificate()), m_serverId.fingerprint());
        QCOMPARE(Identity::fingerprintOf(m_accepted->stream->peerCertificate()), m_clientId.fingerprint());
        QCOMPARE(client.stream->peerCertificateCount(), 1);
        QCOMPARE(m_accepted->stream->peerCertificateCount(), 1);
        QCOMPARE(client.stream->peerAddress(), QHostAddress(QHostAddress::LocalHost));
    }

    void bothWaysAtOnceWithSlowReaders_data()
    {
        QTest::addColumn<qint64>("readCap");
        QTest::addColumn<qint64>("readSlice");
        QTest::newRow("small buffer, small reads") << qint64(8 * 1024) << qint64(3000);
        QTest::newRow("large buffer, whole reads") << qint64(256 * 1024) << qint64(1 << 30);
    }

    void bothWaysAtOnceWithSlowReaders()
    {
        QFETCH(qint64, readCap);
        QFETCH(qint64, readSlice);
        Side client;
        client.toSend = pattern(12 * 1024 * 1024 + 5, 1);
        client.readSlice = readSlice;
        client.stream->setReadBufferSize(readCap);
        pair(client);
        m_accepted->toSend = pattern(9 * 1024 * 1024 + 3, 2);
        m_accepted->readSlice = readSlice;
        m_accepted->stream->setReadBufferSize(readCap);
        m_accepted->pump();
        QTRY_COMPARE_WITH_TIMEOUT(m_accepted->received.size(), client.toSend.size(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(client.received.size(), m_accepted->toSend.size(), 60000);
        QVERIFY(m_accepted->received == client.toSend);
        QVERIFY(client.received == m_accepted->toSend);
        QVERIFY(client.errors.isEmpty() && m_accepted->errors.isEmpty());
    }

    // The sender hangs up right after its last write: the receiver gets every byte, then the close.
    void contentBeforeHangUpIsRead()
    {
        Side client;
        client.toSend = pattern(3 * 1024 * 1024 + 11, 3);
        client.hangUpWhenSent = true;
        pair(client);
        QTRY_VERIFY_WITH_TIMEOUT(m_accepted->disconnected, 30000);
        QTRY_COMPARE(m_accepted->received.size(), client.toSend.size());
        QVERIFY(m_accepted->received == client.toSend);
        QCOMPARE(m_accepted->errors,
            QList<QAbstractSocket::SocketError> { QAbstractSocket::RemoteHostClosedError });
        QTRY_VERIFY(client.disconnected);
        QVERIFY(client.errors.isEmpty());
    }

    // Content goes to the socket in sends of 64 KiB, each holding four records, not one send per record.
    void recordsAreSentInBatches()
    {
        int packet[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, packet) == 0);
        std::unique_ptr<PacketRelay> relay; // outlives both streams: it ends once both have closed
        // The sender serves TLS on the packet socket; the receiver dials and reaches it through the relay.
        Side sender;
        sender.stream->setIdentity(m_serverId.certificate(), m_serverId.privateKey());
        sender.attach();
        QVERIFY(sender.stream->setSocketDescriptor(packet[0]));
        m_server.onIncoming = [&](qintptr fd) { relay = std::make_unique<PacketRelay>(packet[1], int(fd)); };
        Side receiver;
        receiver.stream->setIdentity(m_clientId.certificate(), m_clientId.privateKey());
        receiver.attach();
        receiver.stream->connectToHostEncrypted(QHostAddress::LocalHost, m_server.serverPort());
        sender.stream->startServerEncryption();
        QTRY_VERIFY_WITH_TIMEOUT(sender.encrypted && receiver.encrypted, 10000);
        const qsizetype handshakePackets = relay->packets().size();
        sender.toSend = pattern(2 * 1024 * 1024, 5);
        sender.hangUpWhenSent = true;
        sender.pump();
        QTRY_COMPARE_WITH_TIMEOUT(receiver.received.size(), sender.toSend.size(), 30000);
        QVERIFY(receiver.received == sender.toSend);
        const QList<qint64> content = relay->packets().mid(handshakePackets);
        // 2 MiB of content with its record overhead: 33 sends of 64 KiB and a part one at the end.
        QVERIFY2(content.size() <= 36, qPrintable(QString::number(content.size())));
        QVERIFY(content.count(64 * 1024) >= 32);
    }

    // The same with bytes of the peer's still unread by the side that hangs up: its socket stays open until
    // the peer closes, since closing it then would reset the connection and lose what the kernel has not
    // sent.
    void hangUpWithPeerBytesUnreadLosesNothing()
    {
        Side client;
        client.toSend = pattern(3 * 1024 * 1024 + 11, 6);
        client.hangUpWhenSent = true;
        client.readSlice = 0; // reads nothing: what the server sends stays in the kernel
        client.stream->setReadBufferSize(1024);
        pair(client);
        m_accepted->toSend = pattern(512 * 1024, 7);
        m_accepted->peerMayHangUp = true; // the client hangs up while this is still unread
        m_accepted->pump();
        QTRY_VERIFY_WITH_TIMEOUT(m_accepted->disconnected, 30000);
        QTRY_COMPARE(m_accepted->received.size(), client.toSend.size());
        QVERIFY(m_accepted->received == client.toSend);
        QTRY_VERIFY(client.disconnected);
    }

    // A failure is told from the event loop, never from inside the call that met it: a handler may then drop
    // the stream without pulling it from under its caller.
    void failuresComeFromTheEventLoop()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        Side refused;
        refused.attach();
        refused.stream->setContext(m_clientId.tlsContext());
        refused.stream->connectToHostEncrypted(QHostAddress::LocalHost, port);
        QVERIFY(refused.errors.isEmpty());
        QTRY_COMPARE(
            refused.errors, QList<QAbstractSocket::SocketError> { QAbstractSocket::ConnectionRefusedError });
        QVERIFY(!refused.disconnected); // it never was connected

        Side client;
        pair(client);
        m_accepted->stream->abort();
        const QByteArray big = pattern(8 * 1024 * 1024, 4);
        for (int i = 0; i < 200 && client.errors.isEmpty(); ++i) {
            client.stream->write(big.constData(), 256 * 1024);
            QVERIFY(client.errors.isEmpty()); // nothing inside write()
            QCoreApplication::processEvents(); // a turn of the event loop between writes
        }
        QTRY_VERIFY(!client.errors.isEmpty());
        QTRY_VERIFY(client.disconnected);
        QCOMPARE(client.stream->state(), QAbstractSocket::UnconnectedState);
    }

    // Not TLS at all: the handshake fails and says so; nothing else happens.
    void handshakeFailures()
    {
        Side server;
        serve(server);
        QTcpSocket garbage;
        garbage.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        QVERIFY(garbage.waitForConnected(5000));
        garbage.write(QByteArray(600, 'G'));
        QTRY_COMPARE(server.errors.size(), 1);
        QCOMPARE(server.errors.first(), QAbstractSocket::SslHandshakeFailedError);
        QVERIFY(!server.encrypted);
        QVERIFY(!server.stream->errorString().isEmpty());
    }

    // What a client may ask for: TLS 1.3 with X25519 or P-256 (what our copies use). An older protocol or a
    // costly key exchange (8192-bit finite-field DH costs the server some 100 ms of CPU) fails the handshake
    // at once, before any of that work, and neither side is encrypted.
    void clientOffers_data()
    {
        QTest::addColumn<QSsl::SslProtocol>("protocol");
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("why");
        QTest::newRow("TLS 1.3, X25519") << QSsl::TlsV1_3OrLater << QByteArray("X25519") << true << QString();
        QTest::newRow("TLS 1.3, P-256") << QSsl::TlsV1_3OrLater << QByteArray("P-256") << true << QString();
        QTest::newRow("TLS 1.3, only ffdhe8192")
            << QSsl::TlsV1_3OrLater << QByteArray("ffdhe8192") << false << QStringLiteral("key share");
        QTest::newRow("TLS 1.3, only ffdhe2048 and P-521")
            << QSsl::TlsV1_3OrLater << QByteArray("ffdhe2048:P-521") << false << QStringLiteral("key share");
        QTest::newRow("TLS 1.2 with a certificate")
            << QSsl::TlsV1_2 << QByteArray() << false << QStringLiteral("unsupported protocol");
    }

    void clientOffers()
    {
        QFETCH(QSsl::SslProtocol, protocol);
        QFETCH(QByteArray, groups);
        QFETCH(bool, accepted);
        QFETCH(QString, why);
        Side server;
        serve(server);
        QSslSocket client;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(protocol);
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        config.setLocalCertificate(m_clientId.certificate());
        config.setPrivateKey(m_clientId.privateKey());
        if (!groups.isEmpty())
            config.setBackendConfigurationOption("Groups", groups);
        client.setSslConfiguration(config);
        bool clientEncrypted = false;
        bool clientEnded = false;
        connect(&client, &QSslSocket::encrypted, this, [&] { clientEncrypted = true; });
        connect(&client, &QSslSocket::errorOccurred, this, [&] { clientEnded = true; });
        connect(&client, &QSslSocket::disconnected, this, [&] { clientEnded = true; });
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server.serverPort());
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(clientEncrypted && server.encrypted, 10000);
            QVERIFY(server.errors.isEmpty());
            QCOMPARE(
                Identity::fingerprintOfDer(server.stream->peerCertificateDer()), m_clientId.fingerprint());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!server.errors.isEmpty() && clientEnded, 10000);
        QCOMPARE(
            server.errors, QList<QAbstractSocket::SocketError> { QAbstractSocket::SslHandshakeFailedError });
        QVERIFY2(server.stream->errorString().contains(why), qPrintable(server.stream->errorString()));
        QVERIFY(!server.encrypted);
        QVERIFY(!clientEncrypted);
        QVERIFY(!client.isEncrypted());
    }
};

QTEST_GUILESS_MAIN(TestTlsStream)
#include "test_tethering_tlsstream.moc"
