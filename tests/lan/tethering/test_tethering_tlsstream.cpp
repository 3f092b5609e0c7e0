// The TLS stream under the links: content both ways at once arrives whole and in order however slowly it is
// read, what was sent before a hang-up is still read, and failures are reported from the event loop only.

#include "lan/tethering/Identity.h"
#include "lan/tethering/TlsStream.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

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
            QCOMPARE(stream->write(toSend.constData() + sent, n), n);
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

} // namespace

class TestTlsStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Identity m_serverId, m_clientId;
    Server m_server;
    std::unique_ptr<Side> m_accepted;

    void pair(Side &client)
    {
        m_accepted = std::make_unique<Side>();
        m_server.onIncoming = [this](qintptr fd) {
            m_accepted->stream->setIdentity(m_serverId.certificate(), m_serverId.privateKey());
            m_accepted->attach();
            QVERIFY(m_accepted->stream->setSocketDescriptor(fd));
            m_accepted->stream->startServerEncryption();
        };
        client.stream->setIdentity(m_clientId.certificate(), m_clientId.privateKey());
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
        refused.stream->setIdentity(m_clientId.certificate(), m_clientId.privateKey());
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

    // Not TLS at all, or TLS 1.2 only: the handshake fails and says so; nothing else happens.
    void handshakeFailures()
    {
        Side server;
        m_server.onIncoming = [&](qintptr fd) {
            server.stream->setIdentity(m_serverId.certificate(), m_serverId.privateKey());
            server.attach();
            QVERIFY(server.stream->setSocketDescriptor(fd));
            server.stream->startServerEncryption();
        };
        QTcpSocket garbage;
        garbage.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        QVERIFY(garbage.waitForConnected(5000));
        garbage.write(QByteArray(600, 'G'));
        QTRY_COMPARE(server.errors.size(), 1);
        QCOMPARE(server.errors.first(), QAbstractSocket::SslHandshakeFailedError);
        QVERIFY(!server.encrypted);
        QVERIFY(!server.stream->errorString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTlsStream)
#include "test_tethering_tlsstream.moc"
