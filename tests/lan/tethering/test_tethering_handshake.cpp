// The manager against a scripted peer over real TLS on loopback: what a stranger or a misbehaving paired
// peer can and cannot get through.

#include "LogCapture.h"
#include "ScriptedPeer.h"

#include "lan/tethering/Link.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"

#include <QDateTime>
#include <QDir>
#include <QStorageInfo>
#include <QtTest>

using namespace tethering;
using wire::FrameType;

using Script = std::function<QByteArray(const QString &to)>; // frames to send, given the manager's profile
// Registers the std::function alias with the meta-type system so that QTest::addColumn<Script> and
// QFETCH can carry it through the data rows of pairedPeerFrames.
Q_DECLARE_METATYPE(Script)

namespace {

const QString kPassword = QStringLiteral("2468");
// Any value other than kPassword serves here; wrongPasswordIsRefusedAndSlowedDown also checks that
// neither string ever appears in the captured log.
const QString kWrongPassword = QStringLiteral("1357");

// Builds one whole StreamBegin frame from the peer's "scripted-profile" to the profile `to`,
// announcing `size` bytes. The default description is the one pairedPeerFrames expects to see on
// the delivered resource.
QByteArray streamBegin(quint64 stream, const QString &to, qint64 size,
    const QString &description = QStringLiteral("Text Script"))
{
    return wire::frame(FrameType::StreamBegin,
        wire::encodeStreamBegin({ stream, QStringLiteral("scripted-profile"), to, size, description }));
}

// Wraps all of bytes in a single StreamData frame, whatever its length. Tests that send more than
// wire::kMaxData split the content themselves before calling this.
QByteArray data(const QByteArray &bytes)
{
    return wire::frame(FrameType::StreamData, bytes);
}
// Closes the given stream. The receiver compares the bytes it got against the size announced in
// streamBegin.
QByteArray end(quint64 stream)
{
    return wire::frame(FrameType::StreamEnd, wire::encodeStreamId(stream));
}

} // namespace

// Each test gets a fresh temporary folder and a manager with one local profile, started in init.
// The members collect what the manager and profile report, so that a test can check what did or
// did not get through.
class TestHandshake : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TetheringManager> m_manager;
    // The only local profile, in group "a". It is the one a paired peer sees in theirProfiles and
    // addresses its streams to.
    std::unique_ptr<TetheringAppProfile> m_profile;
    // Copies of delivered resources with their receipt cleared, so that the receipt handled in the
    // slot is not kept alive here.
    QList<RemoteResource> m_received;
    QList<QByteArray> m_receivedContent;
    // Counts profilesDiscovered. Stranger tests require it to stay 0, and
    // runningStreamsCountAgainstTheReserve uses a rise in it to tell that an earlier frame was
    // handled.
    int m_profileEvents = 0;
    // Manager identifiers reported as shut down. A dropped link must show up here exactly once.
    QStringList m_shutdowns;
    QStringList m_pairingFailures;

    QString incoming() const { return m_dir->filePath(QStringLiteral("incoming")); }
    // Files left in the incoming folder and its staging subfolder, hidden ones included. Empty
    // means no partial content stayed behind and delivered content was cleaned up.
    QStringList leftovers() const
    {
        return QDir(incoming()).entryList(QDir::Files | QDir::Hidden)
            + QDir(incoming() + QStringLiteral("/.tethering-staging")).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    // Installed once for the whole run; init clears what was captured, so logContains only sees
    // lines from the current test.
    void initTestCase() { installLogCapture(); }

    void init()
    {
        clearCapturedLog();
        m_received.clear();
        m_receivedContent.clear();
        m_profileEvents = 0;
        m_shutdowns.clear();
        m_pairingFailures.clear();
        // Made before startManager, which derives the identity and incoming folders from m_dir.
        m_dir = std::make_unique<QTemporaryDir>();
        startManager();
    }

    // A manager on the identity folder of this test (a second call is a restart).
    void startManager(int maxPins = 0)
    {
        // The profile was handed the manager's raw pointer, so it is destroyed first; cleanup
        // keeps the same order.
        m_profile.reset();
        m_manager.reset();
        // A new manager on the same identity folder loads the pins its predecessor wrote.
        // pinsAreBoundedAndKeptAcrossRestarts and pinFileProblems depend on this.
        m_manager = std::make_unique<TetheringManager>();
        // Zero keeps the manager's own limit on known managers.
        if (maxPins > 0)
            m_manager->setMaxKnownManagers(maxPins);
        m_manager->setText(QStringLiteral("MediaReceiverManager1"));
        m_manager->setPassword(kPassword);
        m_manager->setIdentityFolder(m_dir->filePath(QStringLiteral("identity")));
        m_manager->setIncomingFolder(incoming());
        m_manager->setListenAddress(QHostAddress::LocalHost);
        // A random port from 30000 to 49999, so that runs on one machine do not answer each
        // other's discovery.
        m_manager->setDiscoveryPort(quint16(30000 + QRandomGenerator::global()->bounded(20000)));
        m_manager->setIncludeLoopback(true);
        m_manager->setDiscoveryInterfaces({ QStringLiteral("lo") });
        // The "says nothing" row waits for this deadline to pass, well inside its 15 s limit.
        m_manager->setHandshakeDeadline(3000);
        // Short keep-alive times, so that silentPeerIsDropped sees the drop within its 20 s wait.
        m_manager->setKeepAlive(200, 4000);
        m_profile = std::make_unique<TetheringAppProfile>();
        m_profile->setManager(m_manager.get());
        m_profile->setGroup(QStringLiteral("a"));
        m_profile->setText(QStringLiteral("Tovalen 1:Ann 12"));
        m_profile->setEnabled(true);
        connect(
            m_profile.get(), &TetheringAppProfile::resourceReceived, this, [this](const RemoteResource &r) {
                // The file is read inside the slot, before accept. The test expects delivered
                // content to be removed once handlers are done, so it may be gone afterwards.
                QFile f(r.filePath);
                QVERIFY(f.open(QIODevice::ReadOnly));
                RemoteResource kept = r;
                kept.receipt.reset();
                m_received << kept;
                m_receivedContent << f.readAll();
                r.receipt->accept();
            });
        connect(m_manager.get(), &TetheringManager::profilesDiscovered, this, [this] { ++m_profileEvents; });
        connect(m_manager.get(), &TetheringManager::remoteManagerShutdown, this,
            [this](const QString &id) { m_shutdowns << id; });
        connect(m_manager.get(), &TetheringManager::pairingFailed, this,
            [this](const QString &id, const QString &) { m_pairingFailures << id; });
        // Enabled only after every signal is connected.
        m_manager->setEnabled(true);
        QVERIFY(m_manager->isEnabled());
    }

    void cleanup()
    {
        m_profile.reset();
        m_manager.reset();
        m_dir.reset();
    }

    // Nothing a connection sends before it has proven the password gets anywhere.
    void strangerIsRefused_data()
    {
        // withCertificate sets whether the peer presents a client certificate. helloFirst sets
        // whether a hello goes out before the script. logged is the log text the refusal must
        // leave.
        QTest::addColumn<bool>("withCertificate");
        QTest::addColumn<bool>("helloFirst");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("logged");

        QTest::newRow("stream before pairing")
            << true << true << streamBegin(1, QStringLiteral("x"), 3) + data("abc") + end(1)
            << QStringLiteral("not accepted before pairing");
        QTest::newRow("data before pairing")
            << true << true << data("abc") << QStringLiteral("not accepted before pairing");
        QTest::newRow("profiles before pairing") << true << true << wire::frame(FrameType::Profiles, "x")
                                                 << QStringLiteral("not accepted before pairing");
        // A proof with no hello before it is out of order, even over a link with a certificate.
        QTest::newRow("proof before hello")
            << true << false << wire::frame(FrameType::Proof, QByteArray(32, 'p'))
            << QStringLiteral("proof out of order");
        // The script is empty. The test body sends one extra hello for this tag, and helloFirst
        // adds another, so two hellos arrive.
        QTest::newRow("second hello") << true << true << QByteArray() << QStringLiteral("second hello");
        // Only a header claiming a 60000-byte hello body is sent, so the refusal must come from
        // the header alone.
        QTest::newRow("oversized identity")
            << true << false << wire::header(FrameType::Hello, 60000) << QStringLiteral("exceeds the cap");
        // Sent after TLS is up, so the first frame header the manager reads is plain text.
        QTest::newRow("not our protocol") << true << false << QByteArray("GET / HTTP/1.1\r\n\r\n")
                                          << QStringLiteral("unsupported frame version");
        // Nothing is sent, so only the handshake deadline (3000 ms) ends the connection.
        QTest::newRow("says nothing")
            << true << false << QByteArray() << QStringLiteral("handshake deadline passed");
        QTest::newRow("no certificate") << false << false << QByteArray() << QStringLiteral("no certificate");
    }

    void strangerIsRefused()
    {
        QFETCH(bool, withCertificate);
        QFETCH(bool, helloFirst);
        QFETCH(QByteArray, script);
        QFETCH(QString, logged);

        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort(), withCertificate);
        // Either outcome is waited for, because the connection without a certificate may be closed
        // during TLS and never become encrypted.
        QTRY_VERIFY(peer.socket.isEncrypted() || peer.closed);
        if (QByteArray(QTest::currentDataTag()) == "second hello")
            peer.sendHello();
        if (helloFirst)
            peer.sendHello();
        if (!script.isEmpty())
            peer.send(script);
        // 15 s leaves room for the 3000 ms handshake deadline in the silent rows.
        QTRY_VERIFY_WITH_TIMEOUT(peer.closed, 15000);
        QVERIFY2(logContains(logged), qPrintable(logged));
        // Whatever the refusal reason, nothing may reach pairing, the profile list, the
        // application or the disk.
        QVERIFY(m_manager->pairedManagers().isEmpty());
        QVERIFY(m_manager->remoteProfiles().isEmpty());
        QCOMPARE(m_profileEvents, 0);
        QVERIFY(m_received.isEmpty());
        QVERIFY(leftovers().isEmpty());
    }

    // Connections that break TLS itself (an old protocol, a mangled hello, plain garbage) end without harm,
    // and the manager still pairs and receives afterwards.
    void brokenTlsLeavesManagerWorking_data()
    {
        QTest::addColumn<QByteArray>("raw");
        // An empty raw value selects the TLS 1.2 client branch below instead of a plain socket.
        QTest::newRow("TLS 1.2 only") << QByteArray();
        // A handshake record whose ClientHello claims more bytes than it holds.
        QTest::newRow("malformed ClientHello") << QByteArray::fromHex("16030100310100002d0303")
                + QByteArray(32, '\x11') + QByteArray::fromHex("ff00ff00ff");
        QTest::newRow("garbage") << QByteArray("\x16\x03\x03\xff\xffjunkjunkjunk") + QByteArray(3000, '\xee');
    }

    void brokenTlsLeavesManagerWorking()
    {
        QFETCH(QByteArray, raw);
        QTemporaryDir oldPeerFolder;
        // A real identity supplies the old client's certificate, so the protocol version is the
        // only thing that can fail it.
        Identity oldPeer;
        QString error;
        QVERIFY2(oldPeer.load(oldPeerFolder.path(), &error), qPrintable(error));
        // Each broken connection is repeated three times, to show that repeats do not wear the
        // manager down either.
        for (int round = 0; round < 3; ++round) {
            if (raw.isEmpty()) {
                // A client that would pass in every other way: it presents a certificate.
                QSslSocket old;
                QSslConfiguration config = QSslConfiguration::defaultConfiguration();
                // Restricted to TLS 1.2; the test expects the manager to fail this handshake.
                config.setProtocol(QSsl::TlsV1_2);
                // The client does not check the manager's certificate, so any failure comes from
                // the manager's side.
                config.setPeerVerifyMode(QSslSocket::VerifyNone);
                config.setLocalCertificate(oldPeer.certificate());
                config.setPrivateKey(oldPeer.privateKey());
                old.setSslConfiguration(config);
                bool ended = false;
                bool encrypted = false;
                connect(&old, &QSslSocket::encrypted, this, [&] { encrypted = true; });
                // ended is set by a disconnect or an error, whichever comes first.
                connect(&old, &QSslSocket::disconnected, this, [&] { ended = true; });
                connect(&old, &QSslSocket::errorOccurred, this, [&] { ended = true; });
                old.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_manager->linkPort());
                QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
                QVERIFY(!encrypted);
                // The manager's side failed the handshake itself (it did not merely drop a link later).
                QTRY_VERIFY(logContains(QStringLiteral("unsupported protocol")));
            } else {
                // The bytes go over plain TCP, and the test waits for the manager to close the
                // connection.
                QTcpSocket plain;
                plain.connectToHost(QHostAddress::LocalHost, m_manager->linkPort());
                QVERIFY(plain.waitForConnected(5000));
                plain.write(raw);
                QTRY_VERIFY_WITH_TIMEOUT(plain.state() == QAbstractSocket::UnconnectedState, 10000);
            }
        }
        // Whatever the manager queued for those sockets runs now.
        QCoreApplication::processEvents();
        // Objects the manager scheduled with deleteLater are destroyed now, before the pairing
        // that shows it still works.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        // 307200 bytes, sent as two data frames of 200000 and 107200 bytes, must arrive byte for
        // byte.
        const QByteArray content(300 * 1024, 'w');
        peer.send(streamBegin(1, peer.theirProfiles.first().profileIdentifier, content.size())
            + data(content.left(200000)) + data(content.mid(200000)) + end(1));
        QTRY_COMPARE(m_received.size(), 1);
        QVERIFY(m_receivedContent.first() == content);
    }

    // Each address may start only so many handshakes: past that, its connections are closed before TLS, while
    // another address still pairs.
    void handshakeBurstIsRefusedPerAddress()
    {
        // Three handshakes per address in ten minutes.
        m_manager->setHandshakeRate(3, 10 * 60 * 1000);
        const QHostAddress busy(QStringLiteral("127.0.0.2"));
        // Each peer is destroyed at the end of its iteration, so the limit counts handshakes
        // started, not connections still open.
        for (int i = 0; i < 3; ++i) {
            ScriptedPeer peer;
            peer.connectTo(m_manager->linkPort(), true, busy);
            QTRY_VERIFY_WITH_TIMEOUT(peer.socket.isEncrypted(), 10000);
        }
        // The encrypted signal is watched separately, so that a TLS session that opens and then
        // closes would still fail the check.
        ScriptedPeer over;
        bool overEncrypted = false;
        connect(&over.socket, &QSslSocket::encrypted, this, [&] { overEncrypted = true; });
        over.connectTo(m_manager->linkPort(), true, busy);
        QTRY_VERIFY_WITH_TIMEOUT(over.closed, 10000);
        QVERIFY(!overEncrypted);
        QVERIFY(logContains(QStringLiteral("refusing 127.0.0.2 : too many handshakes")));

        // A different loopback address has its own count and pairs normally.
        ScriptedPeer other;
        other.connectTo(m_manager->linkPort(), true, QHostAddress(QStringLiteral("127.0.0.3")));
        QVERIFY(other.pair(kPassword));
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);
    }

    void wrongPasswordIsRefusedAndSlowedDown()
    {
        // Each wrong guess gets AuthFailed and a close, and counts once in m_pairingFailures.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ScriptedPeer peer;
            peer.connectTo(m_manager->linkPort());
            QVERIFY(!peer.pair(kWrongPassword));
            QVERIFY(peer.waitFor(FrameType::AuthFailed));
            QTRY_VERIFY(peer.closed);
        }
        QVERIFY(logContains(QStringLiteral("wrong manager password")));
        QCOMPARE(m_pairingFailures.size(), 2);
        QVERIFY(m_manager->pairedManagers().isEmpty());
        QCOMPARE(m_profileEvents, 0);

        // Repeated failures from one address: the next attempt is turned away before TLS.
        ScriptedPeer third;
        third.connectTo(m_manager->linkPort());
        QTRY_VERIFY(third.closed);
        QVERIFY(!third.socket.isEncrypted());
        QVERIFY(logContains(QStringLiteral("refusing 127.0.0.1")));

        // ...for a while only: the right password pairs once the pause is over.
        QTest::qWait(1100);
        ScriptedPeer later;
        later.connectTo(m_manager->linkPort());
        QVERIFY(later.pair(kPassword));
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);

        // Neither the right nor the wrong password may appear in any captured log line.
        for (const QString &line : capturedLog())
            QVERIFY2(!line.contains(kPassword) && !line.contains(kWrongPassword), qPrintable(line));
    }

    void oldPairingProofIsRefused()
    {
        ScriptedPeer old;
        old.connectTo(m_manager->linkPort());
        QTRY_VERIFY(old.socket.isEncrypted());
        // The hello announces protocol 1; the manager answers AuthFailed and names the protocol in
        // its log.
        old.sendHello(1);
        QVERIFY(old.waitFor(FrameType::AuthFailed));
        QTRY_VERIFY(old.closed);
        QVERIFY(logContains(QStringLiteral("it speaks the old pairing proof (protocol 1)")));
        QVERIFY(m_manager->pairedManagers().isEmpty());
    }

    // Failed guesses from anywhere spend one budget; then strangers are refused even with the right
    // password, while managers already known still pair.
    void failedPairingsSpendOneBudget()
    {
        // A budget of three failures for the whole network.
        m_manager->setPairingBudget(3, 60000, 60000);
        // The known peer pairs first. Its identity folder is kept so that a later peer can come
        // back as the same manager.
        QTemporaryDir friendFolder;
        {
            ScriptedPeer known(friendFolder.path());
            known.connectTo(m_manager->linkPort());
            QVERIFY(known.pair(kPassword));
        }
        QStringList suspended;
        connect(m_manager.get(), &TetheringManager::pairingSuspended, this,
            [&](const QString &message) { suspended << message; });
        // Hosts 2, 3 and 4 each guess wrong once: 3 failures in total spend the budget of 3 and
        // cause exactly one suspension.
        for (int host = 2; host <= 4; ++host) {
            ScriptedPeer guesser;
            guesser.connectTo(
                m_manager->linkPort(), true, QHostAddress(QStringLiteral("127.0.0.%1").arg(host)));
            QVERIFY(!guesser.pair(kWrongPassword));
        }
        QCOMPARE(suspended.size(), 1);
        // The 60000 ms pause shows up in the message as one minute.
        QVERIFY(suspended.first().contains(QStringLiteral("refused for 1 minute.")));

        // A new address with the right password is still refused while pairing is suspended.
        ScriptedPeer stranger;
        stranger.connectTo(m_manager->linkPort(), true, QHostAddress(QStringLiteral("127.0.0.5")));
        QVERIFY(!stranger.pair(kPassword));
        QVERIFY(logContains(QStringLiteral("pairing is suspended")));

        // The known identity pairs from an address never seen before, so the exception follows the
        // identity, not the address.
        ScriptedPeer again(friendFolder.path());
        again.connectTo(m_manager->linkPort(), true, QHostAddress(QStringLiteral("127.0.0.6")));
        QVERIFY(again.pair(kPassword));
    }

    // Pins are bounded by the oldest ones, never by recent ones, and survive a restart intact.
    void pinsAreBoundedAndKeptAcrossRestarts()
    {
        // Restarts with room for three pins.
        startManager(3);
        QTemporaryDir ids;
        // Each index names its own identity folder; the same index later brings back the same
        // peer.
        const auto folder = [&](int i) { return ids.filePath(QString::number(i)); };
        for (int i = 0; i < 3; ++i) {
            ScriptedPeer peer(folder(i));
            peer.connectTo(m_manager->linkPort());
            QVERIFY(peer.pair(kPassword));
        }
        {
            // The table is full and all three pins are recent, so none is evicted and the newcomer
            // is refused.
            ScriptedPeer fourth(folder(3));
            fourth.connectTo(m_manager->linkPort());
            QVERIFY(!fourth.pair(kPassword));
            QVERIFY(logContains(QStringLiteral("no room for another known manager")));
        }
        // After the restart, the three pins loaded from disk let each original peer pair again.
        startManager(3);
        for (int i = 0; i < 3; ++i) {
            ScriptedPeer again(folder(i));
            again.connectTo(m_manager->linkPort());
            QVERIFY2(again.pair(kPassword), qPrintable(QString::number(i)));
        }
        // Someone else under a pinned identifier is still told apart.
        QTemporaryDir forged;
        // Only the identifier file is copied, so the impostor presents that identifier under a
        // certificate of its own.
        QVERIFY(QFile::copy(
            folder(0) + QStringLiteral("/manager-id"), forged.filePath(QStringLiteral("manager-id"))));
        ScriptedPeer impostor(forged.path());
        impostor.connectTo(m_manager->linkPort());
        QVERIFY(!impostor.pair(kPassword));
        QVERIFY(logContains(QStringLiteral("came back with another certificate")));
    }

    // A pin file that is not read whole fails closed: kept as it is, strangers refused until it is reset.
    void pinFileProblems_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("newcomerPairs");
        QTest::addColumn<QString>("logged");
        // Forty days before now, in seconds.
        const qint64 longAgo = QDateTime::currentSecsSinceEpoch() - 40LL * 24 * 3600;
        QByteArray old = "{";
        // Three pins, old-0 to old-2, with distinct fingerprints and seen times longAgo + i, so
        // old-0 is the oldest.
        for (int i = 0; i < 3; ++i)
            old += QStringLiteral("%1\"old-%2\":{\"fp\":\"%3\",\"seen\":%4}")
                       .arg(i ? "," : "")
                       .arg(i)
                       .arg(QString(64, QLatin1Char('a' + i)))
                       .arg(longAgo + i)
                       .toLatin1();
        old += "}";
        // With a limit of 3 and every pin stale, the newcomer pairs and the oldest pin, old-0, is
        // dropped.
        QTest::newRow("old pins make room") << old << true << QStringLiteral("forgetting manager old-0");
        QTest::newRow("not JSON") << QByteArray("{\"x\": ") << false << QStringLiteral("cannot be read");
        // Valid JSON, but the entry is a string instead of an object with fp and seen.
        QTest::newRow("bad entry") << QByteArray("{\"x\":\"abcd\"}") << false
                                   << QStringLiteral("cannot be read");
        // Valid JSON only after 2 MiB of whitespace; the test expects it refused for its size.
        QTest::newRow("larger than any list")
            << QByteArray(2 * 1024 * 1024, ' ') + "{}" << false << QStringLiteral("cannot be read");
    }

    void pinFileProblems()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, newcomerPairs);
        QFETCH(QString, logged);
        const QString pins = m_dir->filePath(QStringLiteral("identity/known-peers.json"));
        {
            // Written before startManager(3), so the restarted manager loads this content.
            QFile f(pins);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        startManager(3);
        {
            ScriptedPeer newcomer;
            newcomer.connectTo(m_manager->linkPort());
            QCOMPARE(newcomer.pair(kPassword), newcomerPairs);
        }
        QVERIFY2(logContains(logged), qPrintable(logged));
        // The readable row stops here; the rest checks that the unreadable file failed closed.
        if (newcomerPairs)
            return;
        QFile f(pins);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must be byte-for-byte unchanged: the manager neither rewrote nor cleared it.
        QVERIFY(f.readAll() == content);
        // Only an explicit reset lets a stranger pair again.
        QVERIFY(m_manager->resetKnownManagers());
        ScriptedPeer afterReset;
        afterReset.connectTo(m_manager->linkPort());
        QVERIFY(afterReset.pair(kPassword));
    }

    void pairedPeerFrames_data()
    {
        // A Script takes the manager's profile identifier, which is only known after pairing.
        // hangUp aborts the socket after sending, delivered expects one resource, and linkSurvives
        // expects the link to stay up.
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("linkSurvives");

        // Carriage returns and line feeds are compared exactly after delivery.
        const QByteArray content = QByteArray("hi\r\nthere\r\n");
        QTest::newRow("complete stream") << Script([=](const QString &to) {
            return streamBegin(1, to, content.size()) + data(content) + end(1);
        }) << false << true << true;
        // Only the header is sent, claiming a body one byte over kMaxStreamBegin.
        QTest::newRow("description over the cap") << Script([](const QString &) {
            return wire::header(FrameType::StreamBegin, wire::kMaxStreamBegin + 1);
        }) << false << false << false;
        QTest::newRow("data outside a stream")
            << Script([](const QString &) { return data("abc"); }) << false << false << false;
        // Announces 2 bytes and sends 3.
        QTest::newRow("longer than announced")
            << Script([](const QString &to) { return streamBegin(1, to, 2) + data("abc"); }) << false << false
            << false;
        // Ends after 500 of the 1000 announced bytes.
        QTest::newRow("ended short") << Script([](const QString &to) {
            return streamBegin(1, to, 1000) + data(QByteArray(500, 'x')) + end(1);
        }) << false << false << false;
        QTest::newRow("cut off mid-stream")
            << Script([](const QString &to) { return streamBegin(1, to, 1000) + data(QByteArray(500, 'x')); })
            << true << false << false;
        // The encoded data frame is cut after 300 bytes, so the manager holds a partial frame when
        // the socket is aborted.
        QTest::newRow("truncated frame") << Script([](const QString &to) {
            return streamBegin(1, to, 1000) + data(QByteArray(1000, 'x')).left(300);
        }) << true << false << false;
        // An abort from the sender drops the stream but keeps the link.
        QTest::newRow("aborted by the sender") << Script([](const QString &to) {
            return streamBegin(1, to, 1000) + data(QByteArray(500, 'x'))
                + wire::frame(
                    FrameType::StreamAbort, wire::encodeStreamResult({ 1, false, QStringLiteral("gone") }));
        }) << false << false << true;
        // A stream addressed to a profile the manager does not have is refused, and the link stays
        // up.
        QTest::newRow("unknown target profile") << Script([](const QString &) {
            return streamBegin(1, QStringLiteral("nobody"), 3) + data("abc") + end(1);
        }) << false << false << true;
        QTest::newRow("stream inside a stream")
            << Script([](const QString &to) { return streamBegin(1, to, 10) + streamBegin(2, to, 10); })
            << false << false << false;
    }

    void pairedPeerFrames()
    {
        QFETCH(Script, script);
        QFETCH(bool, hangUp);
        QFETCH(bool, delivered);
        QFETCH(bool, linkSurvives);

        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        // The peer is fully paired only once the manager lists its profile and the peer holds
        // ours.
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);
        QCOMPARE(peer.theirProfiles.size(), 1);
        peer.send(script(peer.theirProfiles.first().profileIdentifier));
        if (hangUp) {
            // Everything sent is on the wire before the hang-up.
            QTRY_VERIFY(peer.socket.bytesToWrite() == 0 && peer.socket.encryptedBytesToWrite() == 0);
            peer.socket.abort();
            // Set by hand so that later checks treat the peer as gone.
            peer.closed = true;
        }
        if (linkSurvives) {
            // The link is still usable: a well-formed stream after the script gets through.
            const QByteArray follow("after");
            // Stream 9 with its own description tells the follow-up apart from anything the script
            // delivered.
            peer.send(streamBegin(9, peer.theirProfiles.first().profileIdentifier, follow.size(),
                          QStringLiteral("Text Follow"))
                + data(follow) + end(9));
            QTRY_VERIFY(
                !m_received.isEmpty() && m_received.last().description == QStringLiteral("Text Follow"));
            QCOMPARE(m_receivedContent.last(), follow);
            // The follow-up is removed, so the count below covers the script's delivery only.
            m_received.removeLast();
            m_receivedContent.removeLast();
            QVERIFY(!peer.closed);
            QVERIFY(m_shutdowns.isEmpty());
        } else {
            QTRY_VERIFY(m_manager->pairedManagers().isEmpty());
            // A dropped link must report exactly one shutdown, for this peer.
            QTRY_COMPARE(m_shutdowns, QStringList { peer.managerId() });
        }
        QCOMPARE(m_received.size(), delivered ? 1 : 0);
        if (delivered) {
            QCOMPARE(m_received.first().description, QStringLiteral("Text Script"));
            QCOMPARE(m_receivedContent.first(), QByteArray("hi\r\nthere\r\n"));
            QCOMPARE(m_received.first().from.profileText, QStringLiteral("Tovalen 1:Script 7"));
        }
        // Partial content never stays behind, and delivered content is removed once handlers are done.
        QTRY_VERIFY(leftovers().isEmpty());
    }

    // Content that is all on the wire when the peer hangs up is still received whole: the close is read only
    // after everything before it.
    void wholeStreamBeforeHangUpIsKept()
    {
        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);
        // Three full frames and a 12345-byte tail. The position-dependent pattern makes lost or
        // reordered bytes visible.
        QByteArray content(3 * wire::kMaxData + 12345, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 + i / 4099);
        QByteArray script = streamBegin(1, peer.theirProfiles.first().profileIdentifier, content.size());
        for (qsizetype at = 0; at < content.size(); at += wire::kMaxData)
            script += data(content.mid(at, wire::kMaxData));
        peer.send(script + end(1));
        // The hang-up follows the send directly; every byte before it must still be read.
        QVERIFY(peer.hangUp());
        QTRY_COMPARE(m_received.size(), 1);
        QVERIFY(m_receivedContent.first() == content);
        QTRY_VERIFY(m_manager->pairedManagers().isEmpty());
    }

    // A receiver that refuses a stream half-way gets whole frames and then an abort, never a cut frame.
    void refusalMidStreamEndsAtFrameBoundary()
    {
        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);
        const RemoteProfile target = m_manager->remoteProfiles().first();
        // Connecting the local profile to the peer's profile is what lets sendStream reach it.
        QVERIFY(m_profile->connectProfile(target));
        QList<bool> outcomes;
        QString error;
        connect(m_profile.get(), &TetheringAppProfile::sendFinished, this,
            [&](quint64, bool ok, const QString &e) {
                outcomes << ok;
                error = e;
            });
        // 64 MiB, so that the refusal arrives while data is still flowing.
        const qint64 size = 64 * 1024 * 1024;
        QVERIFY(m_profile->sendStream(target, QStringLiteral("Filebig - Ann"), QByteArray(size, 'q')) != 0);
        QByteArray beginBody;
        QVERIFY(peer.waitFor(FrameType::StreamBegin, &beginBody));
        wire::StreamBegin begin;
        QString decodeError;
        QVERIFY(wire::decodeStreamBegin(beginBody, &begin, &decodeError));
        // The refusal is sent only after some data has arrived, so it lands in the middle of the
        // stream.
        QTRY_VERIFY(peer.dataBytes > 0);
        peer.sendFrame(FrameType::StreamResult,
            wire::encodeStreamResult({ begin.stream, false, QStringLiteral("no room") }));
        QVERIFY(peer.waitFor(FrameType::StreamAbort, nullptr, 10000));
        QVERIFY2(peer.readerError.isEmpty(), qPrintable(peer.readerError));
        QVERIFY(peer.dataBytes < size);
        // A count that is a multiple of kMaxData shows every data frame before the abort was
        // whole.
        QCOMPARE(peer.dataBytes % wire::kMaxData, 0); // the abort came at a frame boundary
        QTRY_COMPARE(outcomes, QList<bool> { false });
        QVERIFY(error.contains(QStringLiteral("no room")));
        // Refusing one stream does not close the link.
        QVERIFY(!peer.closed);
    }

    // Space promised to a stream still arriving is spoken for: a second stream that fits only if the first
    // were not running is refused, with the reason the sender can act on.
    void runningStreamsCountAgainstTheReserve()
    {
        const qint64 available = QStorageInfo(m_dir->path()).bytesAvailable();
        QVERIFY(available > 0);
        // The reserve is available/8 bytes. The first stream promises A/2 of A, leaving A/2, which
        // is at least A/8. A second promise of A/2 leaves 0, below A/8.
        m_manager->setDiskReserve(0, available / 8);
        ScriptedPeer first;
        first.connectTo(m_manager->linkPort());
        QVERIFY(first.pair(kPassword));
        QTRY_COMPARE(m_manager->remoteProfiles().size(), 1);
        const QString to = first.theirProfiles.first().profileIdentifier;
        // A list of profiles behind the stream's start: once it is heard, the start was handled.
        const int events = m_profileEvents;
        first.send(streamBegin(1, to, available / 2, QStringLiteral("Filebig - Script")) + data("abc")
            + wire::frame(FrameType::Profiles,
                wire::encodeProfiles(
                    { { QStringLiteral("scripted-profile"), QStringLiteral("Tovalen 1:Script 7"),
                        QStringLiteral("a"), QStringLiteral("Mirror"), 1, QString() } })));
        QTRY_VERIFY(m_profileEvents > events);
        // No StreamResult within 200 ms means the first stream was taken and is still running.
        QVERIFY(!first.waitFor(FrameType::StreamResult, nullptr, 200)); // taken: no answer until its end

        ScriptedPeer second;
        second.connectTo(m_manager->linkPort());
        QVERIFY(second.pair(kPassword));
        second.send(streamBegin(1, to, available / 2, QStringLiteral("Filealso - Script")));
        QByteArray body;
        QVERIFY(second.waitFor(FrameType::StreamResult, &body));
        wire::StreamResult result;
        QString error;
        QVERIFY(wire::decodeStreamResult(body, &result, &error));
        QVERIFY(!result.ok);
        // The exact wording is checked, because the sender relays this text.
        QCOMPARE(
            result.error, QStringLiteral("The receiving computer does not have enough free disk space."));
        QVERIFY(!first.waitFor(FrameType::StreamResult, nullptr, 500)); // the first one still runs
    }

    // Below the reserve, small content the application keeps in memory (a text) still arrives; files and
    // anything over the exemption's cap do not.
    void textsPassADiskBelowItsReserve_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("text") << QStringLiteral("TextScript") << qint64(100) << true;
        // A text of exactly kMaxReserveExemptBytes is still exempt; one byte more is not.
        QTest::newRow("largest text") << QStringLiteral("TextScript") << kMaxReserveExemptBytes << true;
        QTest::newRow("text over the cap")
            << QStringLiteral("TextScript") << kMaxReserveExemptBytes + 1 << false;
        // The exemption below matches the description prefix "Text", so "Filex" does not qualify.
        QTest::newRow("file") << QStringLiteral("Filex - Script") << qint64(100) << false;
    }

    void textsPassADiskBelowItsReserve()
    {
        QFETCH(QString, description);
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        // 2^60 bytes is more than any disk holds, so every stream lands below the reserve unless
        // it is exempt.
        m_manager->setDiskReserve(0.05, qint64(1) << 60); // more than any disk holds
        m_profile->setReserveExemption(
            [](const QString &d, qint64) { return d.startsWith(QLatin1String("Text")); });
        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        const QByteArray content(size, 't');
        QByteArray script = streamBegin(1, peer.theirProfiles.first().profileIdentifier, size, description);
        // Split into kMaxData frames. A 100-byte text is a single frame.
        for (qsizetype at = 0; at < content.size(); at += wire::kMaxData)
            script += data(content.mid(at, wire::kMaxData));
        peer.send(script + end(1));
        QByteArray body;
        QVERIFY(peer.waitFor(FrameType::StreamResult, &body, 10000));
        wire::StreamResult result;
        QString error;
        QVERIFY(wire::decodeStreamResult(body, &result, &error));
        QCOMPARE(result.ok, taken);
        QCOMPARE(m_received.size(), taken ? 1 : 0);
        QTRY_VERIFY(leftovers().isEmpty());
    }

    // A paired peer that floods us with streams to refuse and never reads the refusals: the link holds no
    // more than the cap to send, stops reading that peer meanwhile, drops it past the deadline and logs a few
    // lines.
    void peerThatDoesNotReadIsHeldThenDropped()
    {
        constexpr qint64 kCap = 32 * 1024;
        // The link may hold at most 32 KiB to send, with a 2000 ms deadline.
        m_manager->setSendBacklog(kCap, 2000);
        ScriptedPeer peer;
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        QTRY_COMPARE(m_manager->pairedManagers().size(), 1);
        // The single Link child is watched through a QPointer, so the sampler stops once it is
        // deleted.
        const QList<Link *> links = m_manager->findChildren<Link *>();
        QCOMPARE(links.size(), 1);
        const QPointer<Link> link = links.first();
        // The peer stops reading, so the manager's refusals pile up on its side.
        peer.stopReading();

        qint64 mostHeld = 0;
        bool readingHeld = false;
        // Every millisecond, records the most the link held and whether its reading was ever
        // paused.
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!link)
                return;
            mostHeld = qMax(mostHeld, link->heldToSend());
            readingHeld = readingHeld || link->isReadingHeld();
        });
        sampler.start(1);
        // Streams to no profile here: each costs a refusal. Far more than the socket buffers on both sides
        // take.
        QByteArray refused;
        // 1000 begin/end pairs to a missing profile, written 100 times: 100000 refusals owed.
        for (int i = 0; i < 1000; ++i)
            refused += streamBegin(1, QStringLiteral("nobody"), 0) + end(1);
        for (int i = 0; i < 100; ++i)
            peer.socket.write(refused);
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->pairedManagers().isEmpty(), 60000);
        QVERIFY(readingHeld);
        // The cap may be passed by less than one small control frame.
        QVERIFY2(mostHeld < kCap + wire::kMaxSmallControl, qPrintable(QString::number(mostHeld)));
        QVERIFY(logContains(QStringLiteral("has not taken what we send")));
        int refusalLines = 0;
        for (const QString &line : capturedLog())
            refusalLines += line.contains(QStringLiteral("refusing a stream")) ? 1 : 0;
        // 100000 refusals may produce at most 20 "refusing a stream" lines.
        QVERIFY2(refusalLines <= 20, qPrintable(QString::number(refusalLines)));
    }

    void silentPeerIsDropped()
    {
        ScriptedPeer peer;
        // With the peer's keep-alive off, only the manager's keep-alive can notice it.
        peer.keepAlive = false; // the keep-alive must notice it is gone
        peer.connectTo(m_manager->linkPort());
        QVERIFY(peer.pair(kPassword));
        QTRY_COMPARE(m_manager->pairedManagers().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_shutdowns, QStringList { peer.managerId() }, 20000);
        // The peer's profiles go with the shutdown.
        QVERIFY(m_manager->remoteProfiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHandshake)
#include "test_tethering_handshake.moc"
