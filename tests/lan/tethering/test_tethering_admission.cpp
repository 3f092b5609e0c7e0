// Who gets to try pairing: strangers from one address or many cannot lock out the others, known copies keep
// their way in, and one identifier is never paired under two certificates. Scripted peers over real TLS,
// each from a loopback address of its own to stand for another host.

#include "LogCapture.h"
#include "ScriptedPeer.h"

#include "lan/tethering/TetheringManager.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tethering;
using wire::FrameType;

namespace {

const QString kPassword = QStringLiteral("2468");
const QString kWrongPassword = QStringLiteral("1357");

QHostAddress host(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

} // namespace

class TestAdmission : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TetheringManager> m_manager;
    QStringList m_suspensions;

    // A manager on this test's identity folder (a second call is a restart).
    void startManager(int maxPins = 0, int handshakeDeadlineMs = 3000, const AdmissionLimits &limits = {})
    {
        m_manager.reset();
        m_manager = std::make_unique<TetheringManager>();
        if (maxPins > 0)
            m_manager->setMaxKnownManagers(maxPins);
        m_manager->setPassword(kPassword);
        m_manager->setIdentityFolder(m_dir->filePath(QStringLiteral("identity")));
        m_manager->setIncomingFolder(m_dir->filePath(QStringLiteral("incoming")));
        m_manager->setListenAddress(QHostAddress::LocalHost);
        m_manager->setDiscoveryPort(quint16(30000 + QRandomGenerator::global()->bounded(20000)));
        m_manager->setIncludeLoopback(true);
        m_manager->setDiscoveryInterfaces({ QStringLiteral("lo") });
        m_manager->setHandshakeDeadline(handshakeDeadlineMs);
        m_manager->setKeepAlive(200, 4000);
        m_manager->setAdmissionLimits(limits);
        connect(m_manager.get(), &TetheringManager::pairingSuspended, this,
            [this](const QString &message) { m_suspensions << message; });
        m_manager->setEnabled(true);
        QVERIFY(m_manager->isEnabled());
    }

    // Pairs a copy whose identity lives in folder, from that address; the link stays up while the peer does.
    bool pairFrom(ScriptedPeer &peer, const QHostAddress &from, const QString &password = kPassword)
    {
        peer.connectTo(m_manager->linkPort(), true, from);
        return peer.pair(password);
    }

private Q_SLOTS:
    void initTestCase() { installLogCapture(); }

    void init()
    {
        clearCapturedLog();
        m_suspensions.clear();
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        m_manager.reset();
        m_dir.reset();
    }

    // Failed guesses pause the source they come from; only failures from many sources pause pairing for
    // the whole network. Known copies pair throughout, even from the guessing address.
    void failedGuessesPauseTheirSource_data()
    {
        QTest::addColumn<int>("sources");
        QTest::addColumn<int>("failuresEach");
        QTest::addColumn<bool>("networkPaused");
        QTest::addColumn<bool>("sourcePaused");

        // Budget 5 for the network, 3 per source, each source counting for 2 of the network's.
        QTest::newRow("one host keeps guessing") << 1 << 6 << false << true;
        QTest::newRow("one host under its budget") << 1 << 2 << false << false;
        QTest::newRow("two hosts past their budget") << 2 << 3 << false << true;
        QTest::newRow("three hosts at their share") << 3 << 2 << true << false;
        QTest::newRow("many hosts once each") << 5 << 1 << true << false;
    }

    void failedGuessesPauseTheirSource()
    {
        QFETCH(int, sources);
        QFETCH(int, failuresEach);
        QFETCH(bool, networkPaused);
        QFETCH(bool, sourcePaused);

        AdmissionLimits limits;
        limits.sourceFailures = 3;
        limits.sourceShareOfBudget = 2;
        limits.firstStrikePauseMs = 0; // every attempt reaches the password check
        startManager(0, 3000, limits);
        m_manager->setPairingBudget(5, 60000, 60000);
        QTemporaryDir knownFolder;
        {
            ScriptedPeer known(knownFolder.path());
            QVERIFY(pairFrom(known, host(2)));
        }
        for (int source = 0; source < sources; ++source) {
            for (int attempt = 0; attempt < failuresEach; ++attempt) {
                ScriptedPeer guesser;
                QVERIFY(!pairFrom(guesser, host(2 + source), kWrongPassword));
            }
        }
        QCOMPARE(m_suspensions.size(), networkPaused ? 1 : 0);

        ScriptedPeer fromGuesser;
        QCOMPARE(pairFrom(fromGuesser, host(2)), !networkPaused && !sourcePaused);
        ScriptedPeer elsewhere;
        QCOMPARE(pairFrom(elsewhere, host(20)), !networkPaused);
        ScriptedPeer knownAgain(knownFolder.path());
        QVERIFY(pairFrom(knownAgain, host(2)));
    }

    // A connection has a few seconds to bring its hello (TLS included), however slowly it trickles.
    void helloMustArriveInTime_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("raw");
        QTest::newRow("silent connection") << false << QByteArray();
        QTest::newRow("ClientHello cut short") << false << QByteArray::fromHex("1603010200010001fc0303");
        QTest::newRow("TLS without hello") << true << QByteArray();
    }

    void helloMustArriveInTime()
    {
        QFETCH(bool, tls);
        QFETCH(QByteArray, raw);

        AdmissionLimits limits;
        limits.helloDeadlineMs = 3000; // as long as the other tests give a whole handshake
        startManager(0, 120000, limits); // the handshake deadline would hold the slot for minutes
        ScriptedPeer peer;
        if (tls) {
            peer.connectTo(m_manager->linkPort());
            QTRY_VERIFY(peer.socket.isEncrypted() || peer.closed);
        } else {
            peer.socket.connectToHost(QHostAddress::LocalHost, m_manager->linkPort());
            QTRY_VERIFY(peer.socket.state() == QAbstractSocket::ConnectedState);
            peer.send(raw);
        }
        QTRY_VERIFY_WITH_TIMEOUT(peer.closed, 60000);
        QVERIFY(logContains(QStringLiteral("no hello within 3000 ms")));

        // A hello in time still pairs.
        ScriptedPeer prompt;
        QVERIFY(pairFrom(prompt, host(3)));
    }

    // Strangers holding unpaired connections fill their share of the slots only: the address where a known
    // copy was last seen (kept across a restart) still gets in.
    void knownCopiesKeepSlots()
    {
        AdmissionLimits limits;
        limits.maxUnpaired = 5;
        limits.maxUnpairedPerSource = 2;
        limits.reservedForKnown = 2; // one known copy not linked now: one slot is kept for it
        limits.helloDeadlineMs = 0; // the holders keep their slots for the whole test
        startManager(0, 120000, limits);
        QTemporaryDir knownFolder;
        {
            ScriptedPeer known(knownFolder.path());
            QVERIFY(pairFrom(known, host(9)));
        }
        startManager(0, 120000, limits);

        std::vector<std::unique_ptr<ScriptedPeer>> holders;
        for (int source : { 2, 2, 3, 3 }) {
            holders.push_back(std::make_unique<ScriptedPeer>());
            holders.back()->connectTo(m_manager->linkPort(), true, host(source));
            QTRY_VERIFY(holders.back()->socket.isEncrypted()); // holds a slot: no hello
        }
        for (int source : { 2, 4 }) {
            ScriptedPeer refused;
            refused.connectTo(m_manager->linkPort(), true, host(source));
            QTRY_VERIFY(refused.closed);
            QVERIFY2(!refused.socket.isEncrypted(), qPrintable(QString::number(source)));
        }
        ScriptedPeer knownAgain(knownFolder.path());
        QVERIFY(pairFrom(knownAgain, host(9)));
        for (const auto &h : holders)
            QVERIFY(!h->closed);

        // The address is a field of the pin record (records without it load: see the handshake tests).
        QFile pins(m_dir->filePath(QStringLiteral("identity/known-peers.json")));
        QVERIFY(pins.open(QIODevice::ReadOnly));
        const QJsonObject record
            = QJsonDocument::fromJson(pins.readAll()).object().value(knownAgain.managerId()).toObject();
        QCOMPARE(record.value(QStringLiteral("addr")).toString(), QStringLiteral("127.0.0.9"));
    }

    // A new copy refused because the pin table is full did nothing wrong: neither its guess nor its address
    // is held against anyone, and a copy known at the same address pairs at once.
    void fullPinTableRefusesWithoutStrikes()
    {
        startManager(1);
        m_manager->setPairingBudget(1, 60000, 60000);
        QTemporaryDir knownFolder;
        {
            ScriptedPeer known(knownFolder.path());
            QVERIFY(pairFrom(known, host(7)));
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            ScriptedPeer newcomer;
            QVERIFY(!pairFrom(newcomer, host(7)));
        }
        QVERIFY(logContains(QStringLiteral("no room for another known manager")));
        ScriptedPeer knownAgain(knownFolder.path());
        QVERIFY(pairFrom(knownAgain, host(7)));
        QVERIFY(!logContains(QStringLiteral("failed pairings from 127.0.0.7")));
        QVERIFY(m_suspensions.isEmpty());
    }

    // Two strangers claim one new identifier with different certificates and both get past the hello before
    // either is pinned: the first to pair is pinned, the second is refused and does not replace it.
    void oneIdentifierPairsUnderOneCertificate()
    {
        startManager(0, 20000); // both handshakes stay open while the first completes
        QTemporaryDir first;
        QTemporaryDir second;
        {
            ScriptedPeer makeIdentity(first.path());
        }
        QVERIFY(QFile::copy(
            first.filePath(QStringLiteral("manager-id")), second.filePath(QStringLiteral("manager-id"))));
        ScriptedPeer a(first.path());
        ScriptedPeer b(second.path());
        QCOMPARE(a.managerId(), b.managerId());
        for (ScriptedPeer *peer : { &a, &b }) {
            peer->connectTo(m_manager->linkPort());
            QTRY_VERIFY(peer->socket.isEncrypted());
            peer->sendHello();
            QTRY_VERIFY(peer->frames.size() >= 2 || peer->closed); // our hello, then its share: admitted
            QVERIFY(!peer->closed);
        }
        QVERIFY(a.pair(kPassword));
        QVERIFY(!b.pair(kPassword));
        QTRY_VERIFY(b.closed);
        QVERIFY(logContains(QStringLiteral("cannot pin its certificate")));
        QCOMPARE(m_manager->pairedManagers().size(), 1);
        QVERIFY(!a.closed);
    }
};

QTEST_GUILESS_MAIN(TestAdmission)
#include "test_tethering_admission.moc"
