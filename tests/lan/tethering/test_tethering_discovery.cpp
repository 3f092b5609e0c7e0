// Discovery rounds over loopback, driven by answers written by hand: what a round takes, when the next one
// starts, and how soon the manager reports what it found.

#include "lan/tethering/Discovery.h"
#include "lan/tethering/TetheringManager.h"
#include "tests/support/Waiting.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QUuid>
#include <QtTest>

#include <memory>

using namespace tethering;

namespace {

quint16 randomPort()
{
    return quint16(30000 + QRandomGenerator::global()->bounded(20000));
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Listens on the discovery port beside the manager: sees its queries and answers them as any number of
// managers, from any loopback address (each one a source of its own).
class Answerer
{
public:
    explicit Answerer(quint16 port)
    {
        QVERIFY(
            m_ear.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    }

    // Waits for a query other than `previous`; false when none came.
    bool nextQuery(quint64 previous = 0)
    {
        return QTest::qWaitFor(
            [&] {
                while (m_ear.hasPendingDatagrams()) {
                    const QNetworkDatagram d = m_ear.receiveDatagram();
                    Discovery::Kind kind;
                    Discovery::Local asker;
                    int seq = 0;
                    quint64 q = 0;
                    if (Discovery::decode(d.data(), &kind, &asker, &q, &seq) && kind == Discovery::Kind::Query
                        && q != previous) {
                        query = q;
                        asked = d.senderAddress();
                        askedPort = quint16(d.senderPort());
                        return true;
                    }
                }
                return false;
            },
            20000);
    }

    void answer(const QString &fromAddress, const QString &managerId, quint16 linkPort = 4000)
    {
        QUdpSocket *&socket = m_sources[fromAddress];
        if (!socket) {
            socket = new QUdpSocket;
            m_owned.emplace_back(socket);
            QVERIFY(socket->bind(QHostAddress(fromAddress), 0));
        }
        const Discovery::Local local { managerId, QStringLiteral("x"),
            QStringLiteral("MediaReceiverManager1"), QStringLiteral("Network"), linkPort };
        QVERIFY(socket->writeDatagram(
                    Discovery::encode(Discovery::Kind::Answer, local, query, 0), asked, askedPort)
            > 0);
    }

    quint64 query = 0;
    QHostAddress asked;
    quint16 askedPort = 0;

private:
    QUdpSocket m_ear;
    QHash<QString, QUdpSocket *> m_sources;
    std::vector<std::unique_ptr<QUdpSocket>> m_owned;
};

QString loopback(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n);
}

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

    quint16 m_port = 0;
    std::unique_ptr<Discovery> m_discovery;
    QSet<QString> m_paired;
    QStringList m_found;

    void startDiscovery(int afterFullMs)
    {
        m_discovery = std::make_unique<Discovery>();
        m_discovery->setPort(m_port);
        m_discovery->setIncludeLoopback(true);
        m_discovery->setInterfaces({ QStringLiteral("lo") });
        m_discovery->setLocal({ newId(), QStringLiteral("me"), QStringLiteral("MediaReceiverManager1"),
            QStringLiteral("Network"), 4000 });
        m_discovery->setPairedCheck([this](const QString &id) { return m_paired.contains(id); });
        m_discovery->setRoundIntervals(10 * 60 * 1000, afterFullMs);
        connect(m_discovery.get(), &Discovery::managerFound, this,
            [this](const RemoteManager &m) { m_found << m.managerIdentifier; });
        QString error;
        QVERIFY2(m_discovery->start(&error), qPrintable(error));
    }

    // Fills a round with kMaxPerRound managers from four sources (16 each, the loopback allowance); one more
    // is refused.
    void fillRound(Answerer &answerer, QStringList *taken, QString *refused)
    {
        for (int source = 0; source < 4; ++source)
            for (int i = 0; i < 16; ++i) {
                taken->append(newId());
                answerer.answer(loopback(2 + source), taken->last());
            }
        QTRY_COMPARE_WITH_TIMEOUT(m_found.size(), Discovery::kMaxPerRound, 20000);
        *refused = newId();
        answerer.answer(loopback(9), *refused);
    }

private Q_SLOTS:
    void init()
    {
        m_port = randomPort();
        m_paired.clear();
        m_found.clear();
    }
    void cleanup() { m_discovery.reset(); }

    // The cap counts managers not paired yet, when the answer comes: pairing makes room, and managers we are
    // paired with are always reported (their first answer; another under the same name still counts).
    void roundCountsOnlyManagersNotPairedYet()
    {
        startDiscovery(10 * 60 * 1000);
        Answerer answerer(m_port);
        m_discovery->query();
        QVERIFY(answerer.nextQuery());
        QStringList taken;
        QString refused;
        fillRound(answerer, &taken, &refused);

        const QString pairedElsewhere = newId(); // found by its own round, not this one
        m_paired << pairedElsewhere;
        answerer.answer(loopback(10), pairedElsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(m_found.contains(pairedElsewhere), 20000);
        answerer.answer(loopback(10), pairedElsewhere, 4001); // the same name at another port
        answerer.answer(loopback(9), refused);
        QVERIFY(nothingHappensWithin(500, [&] { return m_found.size() > Discovery::kMaxPerRound + 1; }));

        m_paired << taken.first();
        answerer.answer(loopback(9), refused);
        QTRY_VERIFY_WITH_TIMEOUT(m_found.contains(refused), 20000);
        QCOMPARE(m_found.size(), Discovery::kMaxPerRound + 2);
    }

    // A round that had to refuse answers is followed by a new one, which takes the managers left out.
    void fullRoundIsFollowedByANewOne()
    {
        startDiscovery(300);
        Answerer answerer(m_port);
        m_discovery->query();
        QVERIFY(answerer.nextQuery());
        QStringList taken;
        QString refused;
        fillRound(answerer, &taken, &refused);
        const quint64 first = answerer.query;
        QVERIFY(answerer.nextQuery(first));
        answerer.answer(loopback(9), refused);
        QTRY_VERIFY_WITH_TIMEOUT(m_found.contains(refused), 20000);
    }

    // The first answer reaches the application in the next pass of the event loop, not after a timer: the
    // dial that follows it waits for nothing.
    void firstAnswerIsReportedAtOnce()
    {
        QTemporaryDir dir;
        TetheringManager manager;
        manager.setIdentityFolder(dir.filePath(QStringLiteral("identity")));
        manager.setIncomingFolder(dir.filePath(QStringLiteral("incoming")));
        manager.setListenAddress(QHostAddress::LocalHost);
        manager.setDiscoveryPort(m_port);
        manager.setIncludeLoopback(true);
        manager.setDiscoveryInterfaces({ QStringLiteral("lo") });
        manager.setDiscoveryWindow(60000); // the empty report never comes in between
        manager.setEnabled(true);
        QVERIFY(manager.isEnabled());
        QSignalSpy reports(&manager, &TetheringManager::managersDiscovered);
        Answerer answerer(m_port);
        manager.discoverManagers();
        QVERIFY(answerer.nextQuery());
        const QString id = newId();
        answerer.answer(loopback(2), id);
        // Loopback delivers at once; a few passes read the answer and report it, far quicker than any timer.
        for (int pass = 0; pass < 20 && reports.isEmpty(); ++pass)
            QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);
        const auto found = reports.first().first().value<QList<RemoteManager>>();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().managerIdentifier, id);
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "test_tethering_discovery.moc"
