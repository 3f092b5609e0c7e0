// The known managers (pinned certificates) as the user sees them: listed with their names, forgotten one
// by one or all at once, pinned only when the application says so, and a full list that says so.

#include "ScriptedPeer.h"

#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tethering;

namespace {
const QString kPassword = QStringLiteral("2468");
} // namespace

class TestPins : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TetheringManager> m_manager;
    std::unique_ptr<TetheringAppProfile> m_profile;
    int m_host = 10;

    QString pinFile() const { return m_dir->filePath(QStringLiteral("identity/known-peers.json")); }

    // A manager on this test's identity folder (a second call is a restart).
    void startManager(int maxPins = 0)
    {
        m_profile.reset();
        m_manager = std::make_unique<TetheringManager>();
        if (maxPins > 0)
            m_manager->setMaxKnownManagers(maxPins);
        m_manager->setText(QStringLiteral("MediaReceiverManager1"));
        m_manager->setPassword(kPassword);
        m_manager->setIdentityFolder(m_dir->filePath(QStringLiteral("identity")));
        m_manager->setIncomingFolder(m_dir->filePath(QStringLiteral("incoming")));
        m_manager->setListenAddress(QHostAddress::LocalHost);
        m_manager->setDiscoveryPort(quint16(30000 + QRandomGenerator::global()->bounded(20000)));
        m_manager->setIncludeLoopback(true);
        m_manager->setDiscoveryInterfaces({ QStringLiteral("lo") });
        m_manager->setKeepAlive(200, 4000);
        m_profile = std::make_unique<TetheringAppProfile>();
        m_profile->setManager(m_manager.get());
        m_profile->setGroup(QStringLiteral("a"));
        m_profile->setText(QStringLiteral("Tovalen 1:Ann 12"));
        m_profile->setEnabled(true);
        m_manager->setEnabled(true);
        QVERIFY(m_manager->isEnabled());
    }

    // Each from an address of its own: refused newcomers hold back their address for a while.
    bool pairs(ScriptedPeer &peer)
    {
        peer.connectTo(m_manager->linkPort(), true, QHostAddress(QStringLiteral("127.0.0.%1").arg(++m_host)));
        return peer.pair(kPassword);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        startManager();
    }
    void cleanup()
    {
        m_profile.reset();
        m_manager.reset();
    }

    // Names came later: a list written before them still loads, and names written now survive a restart.
    void knownManagersCarryTheirNames()
    {
        const qint64 seen = QDateTime::currentSecsSinceEpoch() - 3600;
        {
            QFile f(pinFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("{\"old\":{\"fp\":\"%1\",\"seen\":%2},\"older\":\"%3\"}")
                        .arg(QString(64, QLatin1Char('a')))
                        .arg(seen)
                        .arg(QString(64, QLatin1Char('b')))
                        .toLatin1());
        }
        startManager();
        QCOMPARE(m_manager->knownManagers().size(), 2);
        QVERIFY(!m_manager->knownManagersUnreadable());

        ScriptedPeer peer;
        peer.name = QStringLiteral("desk\x1b[2J-7");
        QVERIFY(pairs(peer));
        const QByteArray fingerprint = m_manager->managerFingerprint(peer.managerId());
        QCOMPARE(fingerprint, Identity::fingerprintOf(peer.socket.sslConfiguration().localCertificate()));
        m_manager->nameKnownManager(peer.managerId(), QStringLiteral("Script"));
        startManager();
        QHash<QString, KnownManager> byId;
        for (const KnownManager &k : m_manager->knownManagers())
            byId.insert(k.managerIdentifier, k);
        QCOMPARE(byId.size(), 3);
        QCOMPARE(byId.value(QStringLiteral("old")).lastSeen.toSecsSinceEpoch(), seen);
        QVERIFY(byId.value(QStringLiteral("old")).userName.isEmpty());
        const KnownManager mine = byId.value(peer.managerId());
        QCOMPARE(mine.managerName, QStringLiteral("desk[2J-7")); // no control characters for a terminal
        QCOMPARE(mine.userName, QStringLiteral("Script"));
        QCOMPARE(mine.fingerprint, fingerprint);

        QVERIFY(m_manager->forgetManager(QStringLiteral("old")));
        startManager();
        QCOMPARE(m_manager->knownManagers().size(), 2);
    }

    // A full list refuses newcomers and says so once; forgetting makes room, Forget All empties it, and
    // an unreadable list is set aside by it.
    void aFullListIsNoticedAndForgettingMakesRoom()
    {
        startManager(2);
        QSignalSpy full(m_manager.get(), &TetheringManager::knownManagersFull);
        ScriptedPeer first, second;
        QVERIFY(pairs(first));
        QVERIFY(pairs(second));
        for (int i = 0; i < 2; ++i) {
            ScriptedPeer newcomer;
            QVERIFY(!pairs(newcomer));
        }
        QTRY_COMPARE_WITH_TIMEOUT(full.size(), 1, 10000);
        QVERIFY(!m_manager->knownManagersUnreadable());

        QVERIFY(m_manager->forgetManager(first.managerId()));
        ScriptedPeer third;
        QVERIFY(pairs(third));
        QVERIFY(m_manager->forgetAllManagers());
        QVERIFY(m_manager->knownManagers().isEmpty());
        startManager(2);
        QVERIFY(m_manager->knownManagers().isEmpty());

        {
            QFile f(pinFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"broken\": ");
        }
        startManager(2);
        QVERIFY(m_manager->knownManagersUnreadable());
        QVERIFY(!m_manager->forgetManager(QStringLiteral("broken")));
        QVERIFY(m_manager->forgetAllManagers());
        QVERIFY(!m_manager->knownManagersUnreadable());
        ScriptedPeer afterReset;
        QVERIFY(pairs(afterReset));
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("identity")))
                     .entryList({ QStringLiteral("known-peers.json.unreadable-*") })
                     .size(),
            1);
    }

    // Pins wait for the application: copies pair and go unpinned, the one it talks to is pinned, and a
    // pinned one is still held to its certificate.
    void pinningWaitsForTheApplication()
    {
        startManager(1);
        m_manager->setPinOnPairing(false);
        ScriptedPeer a, b;
        QVERIFY(pairs(a));
        QVERIFY(pairs(b)); // more than the list holds: nothing is pinned yet
        QVERIFY(m_manager->knownManagers().isEmpty());
        QVERIFY(m_manager->pinManager(b.managerId()));
        QCOMPARE(m_manager->knownManagers().size(), 1);
        QCOMPARE(m_manager->knownManagers().first().managerIdentifier, b.managerId());
        QVERIFY(!m_manager->pinManager(a.managerId())); // no room among recent pins
        QVERIFY(!m_manager->lastError().isEmpty());
        QVERIFY(!m_manager->pinManager(QStringLiteral("not-paired")));

        // Someone else under b's identifier is refused although pins wait for the application.
        QTemporaryDir forged;
        {
            QFile id(forged.filePath(QStringLiteral("manager-id")));
            QVERIFY(id.open(QIODevice::WriteOnly));
            id.write(b.managerId().toUtf8());
        }
        ScriptedPeer impostor(forged.path());
        QCOMPARE(impostor.managerId(), b.managerId());
        QVERIFY(!pairs(impostor));
    }
};

QTEST_GUILESS_MAIN(TestPins)
#include "test_tethering_pins.moc"
