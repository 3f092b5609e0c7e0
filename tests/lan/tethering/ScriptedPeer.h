#pragma once

// A peer driven by the test frame by frame over real TLS, to show what the manager does with bytes that
// no well-behaved copy would send.

#include "lan/tethering/Identity.h"
#include "lan/tethering/Pake.h"
#include "lan/tethering/WireFormat.h"

#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/socket.h>

class ScriptedPeer : public QObject
{
public:
    struct Frame
    {
        tethering::wire::FrameType type;
        QByteArray body;
    };

    explicit ScriptedPeer(const QString &identityFolder = {})
    {
        QString error;
        const QString folder = identityFolder.isEmpty() ? m_dir.path() : identityFolder;
        if (!m_identity.load(folder, &error))
            qFatal("scripted peer identity: %s", qPrintable(error));
        connect(&socket, &QSslSocket::readyRead, this, [this] { readFrames(); });
        // Pings like a real copy once paired, so a busy machine never makes it look silent.
        m_ping.setInterval(200);
        connect(&m_ping, &QTimer::timeout, this, [this] {
            if (keepAlive && !closed)
                sendFrame(tethering::wire::FrameType::Ping, {});
        });
        connect(&socket, &QSslSocket::disconnected, this, [this] { closed = true; });
        connect(&socket, &QSslSocket::errorOccurred, this, [this] { closed = true; });
        nonce.resize(tethering::wire::kNonceSize);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonce.size() / 4);
    }

    QString managerId() const { return m_identity.managerId(); }

    // from: a loopback address of its own, to look like another host.
    void connectTo(quint16 port, bool withCertificate = true, const QHostAddress &from = {})
    {
        if (!from.isNull())
            socket.bind(from, 0);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setProtocol(QSsl::TlsV1_3OrLater);
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        if (withCertificate) {
            config.setLocalCertificate(m_identity.certificate());
            config.setPrivateKey(m_identity.privateKey());
        }
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    // Hangs up as soon as all it wrote is in the kernel, without waiting for the manager to read it. Only the
    // sending half is closed: closing the socket while a ping of the manager's lies unread in it would make
    // the kernel reset the connection and throw away whatever of ours it had not sent yet.
    bool hangUp()
    {
        const bool flushed = QTest::qWaitFor(
            [this] { return closed || socket.bytesToWrite() + socket.encryptedBytesToWrite() == 0; }, 30000);
        return flushed && !closed && ::shutdown(int(socket.socketDescriptor()), SHUT_WR) == 0;
    }

    // Takes nothing more of what the manager sends, like a peer that never reads its socket.
    void stopReading()
    {
        m_readingStopped = true;
        socket.setReadBufferSize(4096);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void sendFrame(tethering::wire::FrameType type, const QByteArray &body)
    {
        send(tethering::wire::frame(type, body));
    }

    void sendHello(int version = tethering::wire::kProtocolVersion)
    {
        tethering::wire::Hello h;
        h.version = version;
        h.managerId = m_identity.managerId();
        h.instanceId = QStringLiteral("scripted-1");
        h.name = name;
        h.text = QStringLiteral("MediaReceiverManager1");
        h.nonce = nonce;
        sendFrame(tethering::wire::FrameType::Hello, tethering::wire::encodeHello(h));
        helloSent = true;
    }

    // Waits for the next frame of this type; everything before it is kept in `frames`.
    bool waitFor(tethering::wire::FrameType type, QByteArray *body = nullptr, int ms = 5000)
    {
        const auto next = [&] {
            for (qsizetype i = m_seen; i < frames.size(); ++i) {
                if (frames[i].type == type) {
                    m_seen = i + 1;
                    if (body)
                        *body = frames[i].body;
                    return true;
                }
            }
            return false;
        };
        bool found = false;
        const auto foundOrClosed = [&] {
            found = next();
            return found || closed;
        };
        return QTest::qWaitFor(foundOrClosed, ms) && found;
    }

    // Full handshake as the side that dialled (going on after a hello sent already); returns false when the
    // manager refused.
    bool pair(const QString &password)
    {
        if (!QTest::qWaitFor([this] { return socket.isEncrypted() || closed; }, 5000) || closed)
            return false;
        if (!helloSent)
            sendHello();
        QByteArray helloBody;
        if (!waitFor(tethering::wire::FrameType::Hello, &helloBody))
            return false;
        QString error;
        tethering::wire::Hello theirs;
        if (!tethering::wire::decodeHello(helloBody, &theirs, &error))
            return false;
        const QByteArray theirFp = tethering::Identity::fingerprintOf(socket.peerCertificate());
        tethering::CPace pake(password.toUtf8(), tethering::CPace::Role::Initiator, nonce + theirs.nonce,
            m_identity.fingerprint() + theirFp);
        sendFrame(tethering::wire::FrameType::Share, pake.share());
        QByteArray share;
        if (!waitFor(tethering::wire::FrameType::Share, &share) || !pake.setPeerShare(share))
            return false;
        sendFrame(tethering::wire::FrameType::Proof, pake.confirmation(tethering::CPace::Role::Initiator));
        QByteArray proof;
        if (!waitFor(tethering::wire::FrameType::Proof, &proof))
            return false;
        if (!pake.checkConfirmation(tethering::CPace::Role::Responder, proof))
            return false;
        QByteArray profilesBody;
        if (!waitFor(tethering::wire::FrameType::Profiles, &profilesBody))
            return false;
        tethering::wire::decodeProfiles(profilesBody, theirs.managerId, &theirProfiles, &error);
        sendFrame(tethering::wire::FrameType::Profiles,
            tethering::wire::encodeProfiles(
                { { QStringLiteral("scripted-profile"), QStringLiteral("Tovalen 1:Script 7"),
                    QStringLiteral("a"), QStringLiteral("Mirror"), 1, QString() } }));
        m_ping.start();
        return true;
    }

    QSslSocket socket;
    QList<Frame> frames;
    QList<tethering::RemoteProfile> theirProfiles;
    QByteArray nonce;
    QString name; // the computer's name its hello announces
    bool closed = false;
    bool keepAlive = true;
    bool helloSent = false;
    qint64 dataBytes = 0;
    QString readerError;

private:
    void readFrames()
    {
        while (!m_readingStopped) {
            const auto r = m_reader.read(&socket);
            if (r == tethering::wire::FrameReader::Result::Error)
                readerError = m_reader.error();
            if (r == tethering::wire::FrameReader::Result::NeedMore
                || r == tethering::wire::FrameReader::Result::Error)
                return;
            if (r == tethering::wire::FrameReader::Result::Data) {
                dataBytes += m_reader.data().size();
                continue;
            }
            frames.append({ m_reader.type(), m_reader.body() });
            if (m_reader.type() == tethering::wire::FrameType::Proof)
                m_reader.setPaired(true);
        }
    }

    QTemporaryDir m_dir;
    tethering::Identity m_identity;
    tethering::wire::FrameReader m_reader;
    qsizetype m_seen = 0;
    QTimer m_ping;
    bool m_readingStopped = false;
};
