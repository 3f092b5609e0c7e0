// Two managers in one process over loopback, used the way the application uses them.

#include "lan/tethering/Discovery.h"
#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "tests/support/Waiting.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>
#include <QtTest>

using namespace tethering;

namespace {

// The manager text every Node sets. The auto-pair handler pairs only with managers that report
// this same text, and the forged discovery records below carry it so that they look like peers.
const QString kManagerText = QStringLiteral("MediaReceiverManager1");

// One copy of the program as far as the LAN is concerned: pairs with every manager of its kind that
// discovery reports and records every event.
struct Node
{
    // Only configures the manager and the profile; nothing runs until start(). The default
    // password is shared by every Node that does not pass one, so two default Nodes can pair. dir
    // is declared before manager and profile, so it is built first and destroyed last.
    Node(quint16 port, const QString &text, const QString &password = QStringLiteral("2468"),
        const QString &identityFolder = {})
    {
        manager.setText(kManagerText);
        manager.setPassword(password);
        // An empty identityFolder falls back to a folder inside this Node's temporary directory,
        // so each Node gets a fresh identity unless a test hands in a prepared folder, as the
        // impostor test does.
        manager.setIdentityFolder(
            identityFolder.isEmpty() ? dir.filePath(QStringLiteral("identity")) : identityFolder);
        manager.setIncomingFolder(dir.filePath(QStringLiteral("incoming")));
        // Listening on loopback and discovering only over "lo", with loopback included, keeps all
        // traffic on this host. The shared discovery port is what lets two Nodes of one test hear
        // each other.
        manager.setListenAddress(QHostAddress::LocalHost);
        manager.setDiscoveryPort(port);
        manager.setIncludeLoopback(true);
        manager.setDiscoveryInterfaces({ QStringLiteral("lo") });
        // The profile joins group "a". discoverPairAndList relies on this to show that a profile
        // in another group is not listed by peers.
        profile.setManager(&manager);
        profile.setGroup(QStringLiteral("a"));
        profile.setText(text);
        // Every handler uses the manager or the profile as its context, so Qt drops the connection
        // when that object is destroyed and the lambda never runs against a Node that is being
        // torn down.
        QObject::connect(&manager, &TetheringManager::managersDiscovered, &manager,
            [this](const QList<RemoteManager> &found) {
                // Each emission is stored as one round, even when it is empty, so tests can count
                // rounds and tell a round with nobody from a round with answers.
                discoveries << found;
                // Pairing happens straight from the discovery signal, which is how a newcomer in
                // pairUp ends up linked without a test calling pairManager.
                for (const RemoteManager &m : found)
                    if (autoPair && m.managerText == kManagerText)
                        manager.pairManager(m);
            });
        QObject::connect(&manager, &TetheringManager::profilesDiscovered, &manager,
            [this](const QList<RemoteProfile> &list) { profileEvents << list; });
        QObject::connect(&manager, &TetheringManager::remoteManagerShutdown, &manager,
            [this](const QString &id) { shutdowns << id; });
        QObject::connect(&manager, &TetheringManager::pairingFailed, &manager,
            [this](const QString &id, const QString &) { pairingFailures << id; });
        QObject::connect(&manager, &TetheringManager::passwordMismatch, &manager,
            [this](const QString &id, const QString &) { passwordMismatches << id; });
        QObject::connect(
            &profile, &TetheringAppProfile::resourceReceived, &profile, [this](const RemoteResource &r) {
                // Keep it the way the application does: move it out of the incoming folder.
                const QString kept = dir.filePath(QStringLiteral("kept-%1").arg(received.size()));
                // The file is moved before the receipt is answered, because the receipt test shows
                // the staged file is gone once the receipt is answered and released. A failed
                // QVERIFY returns from the lambda, so accept is then skipped.
                QVERIFY(QFile::rename(r.filePath, kept));
                QFile f(kept);
                QVERIFY(f.open(QIODevice::ReadOnly));
                received << r;
                receivedContent << f.readAll();
                // Accepting last means the sender's sendFinished only comes after the content has
                // been read and recorded here.
                r.receipt->accept();
            });
        QObject::connect(&profile, &TetheringAppProfile::sendFinished, &profile,
            [this](quint64 id, bool ok, const QString &error) {
                // Kept in emission order; sendsArriveInOrderAndIntact matches entry i against the
                // i-th send id.
                finished << Finished { id, ok, error };
            });
        QObject::connect(&profile, &TetheringAppProfile::sendProgress, &profile,
            [this](quint64 id, qint64 sent, qint64 total) {
                // Overwritten on each report, so only the latest sent/total pair per send id
                // survives, e.g. the final pair of a finished send.
                lastProgress[id] = { sent, total };
            });
        QObject::connect(&profile, &TetheringAppProfile::receiveProgress, &profile,
            [this](const RemoteProfile &from, const QString &description, qint64 got, qint64 total) {
                // Every report is kept, unlike lastProgress, so a test can check each one that was
                // received.
                receiving << Receiving { from.profileText, description, got, total };
            });
    }

    // discover=false starts a Node that waits to be found, as the already running copy does in
    // pairUp. Then only the other side's discovery starts the pairing.
    void start(bool discover = true)
    {
        // The profile is enabled before the manager is.
        profile.setEnabled(true);
        manager.setEnabled(true);
        QVERIFY(manager.isEnabled());
        if (discover)
            manager.discoverManagers();
    }

    // Returns a default RemoteProfile, with an empty profileIdentifier, when nothing with that
    // text is listed. The tests poll on that emptiness to wait for pairing.
    RemoteProfile remote(const QString &text) const
    {
        for (const RemoteProfile &p : manager.remoteProfiles())
            if (p.profileText == text)
                return p;
        return {};
    }

    // Whatever is left in the incoming folder or its staging folder.
    QStringList leftovers() const
    {
        // Hidden is needed because staging files start with a dot, as
        // stagingFollowsTheIncomingFolder shows with ".tethering-…part". QDir::Files leaves the
        // staging folder itself out. A folder that does not exist contributes an empty list.
        const QDir incoming(dir.filePath(QStringLiteral("incoming")));
        return incoming.entryList(QDir::Files | QDir::Hidden)
            + QDir(incoming.filePath(QStringLiteral(".tethering-staging")))
                  .entryList(QDir::Files | QDir::Hidden);
    }

    // One sendFinished report: the send id, whether it succeeded, and the sender-side error text.
    struct Finished
    {
        quint64 id;
        bool ok;
        QString error;
    };

    QTemporaryDir dir;
    TetheringManager manager;
    TetheringAppProfile profile;
    // When false, the Node only records discoveries and does not pair.
    bool autoPair = true;
    QList<QList<RemoteManager>> discoveries;
    QList<QList<RemoteProfile>> profileEvents;
    QStringList shutdowns;
    QStringList pairingFailures;
    QStringList passwordMismatches; // the failures that were the password's
    QList<RemoteResource> received;
    QList<QByteArray> receivedContent;
    QList<Finished> finished;
    QHash<quint64, QPair<qint64, qint64>> lastProgress;
    // One receiveProgress report, keeping only the sender's profile text from the RemoteProfile.
    struct Receiving
    {
        QString from;
        QString description;
        qint64 received;
        qint64 total;
    };
    QList<Receiving> receiving;
};

// Gives a port in [30000, 49999], since bounded(20000) yields 0 to 19999. init() draws a fresh one
// for every test, so a test's discovery traffic is unlikely to reach the sockets of a later test.
quint16 randomPort()
{
    return quint16(30000 + QRandomGenerator::global()->bounded(20000));
}

// Profile texts for the two Nodes; tests look peers up in remote listings by these exact strings.
const QString kAnn = QStringLiteral("Tovalen 1:Ann 12");
const QString kBob = QStringLiteral("Tovalen 1:Bob 99");

} // namespace

// Each slot builds its own Nodes on the stack or in a unique_ptr, so managers, sockets and
// temporary folders are gone before the next slot runs.
class TestManagers : public QObject
{
    Q_OBJECT

    quint16 m_port = 0;

    // A is running; B starts and discovers. Both end up listing each other.
    static void pairUp(Node &a, Node &b)
    {
        // Only b discovers. a listing Bob's profile then proves that pairing reached a without a
        // ever sending a query.
        a.start(false);
        b.start();
        QTRY_VERIFY(!a.remote(kBob).profileIdentifier.isEmpty());
        QTRY_VERIFY(!b.remote(kAnn).profileIdentifier.isEmpty());
    }

private Q_SLOTS:
    // QtTest calls init before every test function and before every data row, so each row also
    // gets its own port.
    void init() { m_port = randomPort(); }

    // Checks that the identity is a UUID, that it survives a new manager, and that its files are
    // private.
    void identityIsStableAndPrivate()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("identity"));
        QString id;
        {
            // The scope destroys the first manager before the folder is inspected, so the checks
            // see what stays on disk.
            TetheringManager first;
            first.setIdentityFolder(folder);
            id = first.identifier();
            QVERIFY(!QUuid::fromString(id).isNull());
        }
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("key.pem")));
        QVERIFY(files.contains(QStringLiteral("cert.pem")));
        for (const QString &name : files)
            QCOMPARE(QFile::permissions(QDir(folder).filePath(name)) & QFile::Permissions(0x7077),
                QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions() & QFile::Permissions(0x7077),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A second manager pointed at the same folder must report the same identifier rather than
        // make a new one.
        TetheringManager again;
        again.setIdentityFolder(folder);
        QCOMPARE(again.identifier(), id);
    }

    void discoverPairAndList()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        // A second profile on Bob's manager in group "b"; Ann's listing of exactly one profile
        // shows that other groups are filtered out.
        TetheringAppProfile otherGroup;
        otherGroup.setManager(&b.manager);
        otherGroup.setGroup(QStringLiteral("b"));
        otherGroup.setText(QStringLiteral("Tovalen 1:Elsewhere 3"));
        otherGroup.setEnabled(true);

        a.start(false);
        b.start();
        // b's first round must hold exactly one manager, a, with the shared manager text.
        QTRY_VERIFY(!b.discoveries.isEmpty());
        QCOMPARE(b.discoveries.first().size(), 1);
        const RemoteManager found = b.discoveries.first().first();
        QCOMPARE(found.managerIdentifier, a.manager.identifier());
        QCOMPARE(found.managerText, kManagerText);
        QVERIFY(found.connectionString.startsWith(QStringLiteral("127.0.0.1:")));

        // Mutual: the copy that was already running lists the newcomer without discovering anything itself.
        QTRY_VERIFY(!a.profileEvents.isEmpty());
        QTRY_VERIFY(!b.profileEvents.isEmpty());
        QCOMPARE(a.manager.remoteProfiles().size(), 1); // the other group is not listed
        QCOMPARE(a.manager.remoteProfiles().first().profileText, kBob);
        QCOMPARE(a.manager.remoteProfiles().first().managerIdentifier, b.manager.identifier());
        QCOMPARE(b.manager.remoteProfiles().size(), 1);
        QCOMPARE(b.manager.remoteProfiles().first().profileText, kAnn);
        // Each side lists exactly the other as paired.
        QCOMPARE(a.manager.pairedManagers().size(), 1);
        QCOMPARE(a.manager.pairedManagers().first().managerIdentifier, b.manager.identifier());
        QCOMPARE(b.manager.pairedManagers().first().managerIdentifier, a.manager.identifier());

        // A profile that changes is seen by its peers.
        b.profile.setText(QStringLiteral("Tovalen 1:Robert 5"));
        // Changing Bob's text reaches Ann as a new event that lists one profile with the new text;
        // QTRY waits because it arrives later.
        QTRY_COMPARE(a.profileEvents.last().size(), 1);
        QTRY_COMPARE(a.profileEvents.last().first().profileText, QStringLiteral("Tovalen 1:Robert 5"));
    }

    // a's first round is reported empty. When b comes up and answers a later query of the same
    // burst, a second round reports b, and the pairing then completes.
    void lateAnswersAreReportedAgain()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        a.start();
        QTRY_COMPARE(a.discoveries.size(), 1);
        QVERIFY(a.discoveries.first().isEmpty()); // nobody there yet
        b.start(false); // answers one of the later queries of the burst
        // The 4000 ms timeout allows for the burst's later queries.
        QTRY_COMPARE_WITH_TIMEOUT(a.discoveries.size(), 2, 4000);
        QCOMPARE(a.discoveries.last().size(), 1);
        QCOMPARE(a.discoveries.last().first().managerIdentifier, b.manager.identifier());
        QTRY_VERIFY(!b.remote(kAnn).profileIdentifier.isEmpty());
    }

    // Forged discovery answers: only answers to our own query count, a few per source and a bounded number
    // per round, and managers that fail are dialled again after a pause, not on every answer.
    void forgedAnswersCannotStartADialStorm()
    {
        Node a(m_port, kAnn);
        a.start(false);
        QTcpServer sink; // where the forged managers "listen": takes each connection and drops it
        int dials = 0;
        // Each accepted connection counts as one dial and is aborted at once, so every pairing
        // attempt with a forged manager fails and would be retried.
        connect(&sink, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *c = sink.nextPendingConnection()) {
                ++dials;
                c->abort();
                c->deleteLater();
            }
        });
        QVERIFY(sink.listen(QHostAddress::LocalHost));
        QUdpSocket ear;
        // ShareAddress and ReuseAddressHint let this socket bind the discovery port alongside a's
        // own, so it sees a's query.
        QVERIFY(
            ear.bind(QHostAddress::AnyIPv4, m_port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        a.manager.discoverManagers();
        QTRY_VERIFY(ear.hasPendingDatagrams());
        const QNetworkDatagram query = ear.receiveDatagram();
        Discovery::Kind kind;
        Discovery::Local asker;
        quint64 q = 0;
        int seq = 0;
        // Decoding the captured query gives its query id q, which a genuine answer has to echo.
        QVERIFY(Discovery::decode(query.data(), &kind, &asker, &q, &seq));

        QUdpSocket forger;
        QVERIFY(forger.bind(QHostAddress::LocalHost, 0));
        // Each call sends n Answer records from one source socket. Every record gets a fresh UUID
        // identifier, the shared manager text and the sink's port, and goes to the address and
        // port the query came from.
        const auto forge = [&](int n, quint64 queryId) {
            for (int i = 0; i < n; ++i) {
                const Discovery::Local fake { QUuid::createUuid().toString(QUuid::WithoutBraces),
                    QStringLiteral("x"), kManagerText, QStringLiteral("Network"), sink.serverPort() };
                forger.writeDatagram(Discovery::encode(Discovery::Kind::Answer, fake, queryId, 0),
                    query.senderAddress(), quint16(query.senderPort()));
            }
        };
        // q ^ 1 flips the lowest bit, so it never equals q. These 50 answers match no query of
        // a's, and 300 ms with no non-empty round shows they are ignored.
        forge(50, q ^ 1);
        QVERIFY(nothingHappensWithin(300, [&] {
            return std::any_of(a.discoveries.cbegin(), a.discoveries.cend(),
                [](const auto &round) { return !round.isEmpty(); });
        }));
        for (const auto &round : std::as_const(a.discoveries))
            QVERIFY(round.isEmpty());
        // 100 answers that do carry q, all from the one forger socket.
        forge(100, q);
        QTRY_VERIFY(!a.discoveries.isEmpty() && !a.discoveries.last().isEmpty());
        // The watch fails early if the last round grows past 16 or the sink sees more than 16 × 5
        // = 80 dials in 3 s.
        QVERIFY(
            nothingHappensWithin(3000, [&] { return a.discoveries.last().size() > 16 || dials > 16 * 5; }));
        QCOMPARE(a.discoveries.last().size(), 16); // the same-host allowance of one source
        // 16 managers, each dialled about four times in 3 s with its retries: far from one dial per answer.
        QVERIFY2(dials >= 16 && dials <= 16 * 5, qPrintable(QString::number(dials)));
    }

    // A flood of queries gets a bounded number of answers (an answer is larger than a query) and a bounded
    // number of log lines.
    void queryFloodIsAnsweredAtABoundedRate()
    {
        // Floods a with 300 queries from one socket and counts both the answers that come back and
        // a's "discovery:" log lines.
        Node a(m_port, kAnn);
        a.start(false);
        QUdpSocket flooder;
        QVERIFY(flooder.bind(QHostAddress::LocalHost, 0));
        int logLines = 0;
        // Installing nullptr restores the default handler and hands back the one in place, which
        // is restored below.
        const QtMessageHandler previous = qInstallMessageHandler(nullptr);
        // The handler must be a captureless lambda to convert to QtMessageHandler, so it reaches
        // the local counter through this static pointer.
        static int *s_lines = nullptr;
        s_lines = &logLines;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            if (message.contains(QLatin1String("discovery:")))
                ++*s_lines;
        });
        const Discovery::Local asker { QUuid::createUuid().toString(QUuid::WithoutBraces),
            QStringLiteral("x"), kManagerText, QStringLiteral("Network"), 1 };
        // Each query has its own id (1 to 300), so none of them repeats an earlier query id.
        for (int i = 0; i < 300; ++i)
            flooder.writeDatagram(Discovery::encode(Discovery::Kind::Query, asker, quint64(i + 1), 0),
                QHostAddress::LocalHost, m_port);
        int answers = 0;
        const bool bounded = nothingHappensWithin(1000, [&] {
            while (flooder.hasPendingDatagrams()) {
                flooder.receiveDatagram();
                ++answers;
            }
            // Stops waiting as soon as either bound is exceeded.
            return answers > 20 || logLines > 11;
        });
        // Restored before any QVERIFY can return, so the capturing handler never outlives
        // logLines, which s_lines points to.
        qInstallMessageHandler(previous);
        QVERIFY(bounded);
        // Drains answers that arrived after the watch ended, so they are counted too.
        while (flooder.hasPendingDatagrams()) {
            flooder.receiveDatagram();
            ++answers;
        }
        // A burst of 10 plus 5 a second for the time the flood took.
        QVERIFY2(answers >= 1 && answers <= 20, qPrintable(QString::number(answers)));
        QVERIFY2(logLines <= 11, qPrintable(QString::number(logLines)));
    }

    // A pairing that fails because the other copy is not up yet heals by itself: the dial is retried.
    void failedPairingIsRetried()
    {
        // Bob gets a fixed link port so that Ann can dial it, through a RemoteManager built by
        // hand, before Bob is running.
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        const quint16 linkPort = randomPort();
        b.manager.setLinkPort(linkPort);
        a.start(false);
        RemoteManager bob;
        bob.managerIdentifier = b.manager.identifier();
        bob.managerText = kManagerText;
        bob.connectionString = QStringLiteral("127.0.0.1:%1").arg(linkPort);
        a.manager.pairManager(bob);
        // The first dial fails because nothing listens on linkPort yet.
        QTRY_COMPARE(a.pairingFailures.size(), 1); // nobody listens there yet
        b.start(false);
        // The 10 s timeout leaves room for the retry pause before the next dial finds Bob up.
        QTRY_VERIFY_WITH_TIMEOUT(!a.remote(kBob).profileIdentifier.isEmpty(), 10000);
        QTRY_VERIFY(!b.remote(kAnn).profileIdentifier.isEmpty());
    }

    void sendsArriveInOrderAndIntact()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));

        // 3 MiB plus 17 bytes of random content.
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
        const QString bigPath = b.dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(bigPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        }
        struct Item
        {
            QString description;
            QByteArray content;
            bool fromFile;
        };
        // Covers CRLF text, empty content, a file read from disk, and a description with non-ASCII
        // characters and 70000 bytes of content.
        const QList<Item> items = {
            { QStringLiteral("TextBob"), QByteArray("hi\r\nthere\r\n"), false },
            { QStringLiteral("EMail"), QByteArray(), false },
            { QStringLiteral("Filebig.bin - Bob"), big, true },
            { QStringLiteral("Photocafé ☕.png - Bob"), QByteArray(70000, '\x89'), false },
        };
        QList<quint64> ids;
        for (const Item &item : items) {
            // A file item takes the path overload and the others the byte overload. An id of 0
            // means the send was rejected, and lastError says why.
            ids << (item.fromFile ? b.profile.sendStream(ann, item.description, bigPath)
                                  : b.profile.sendStream(ann, item.description, item.content));
            QVERIFY2(ids.last() != 0, qPrintable(b.profile.lastError()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(b.finished.size(), items.size(), 20000);
        QTRY_COMPARE(a.received.size(), items.size());
        // Matching by index checks both the order of the finish reports and the order of the
        // arrivals against the order of the sends.
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(b.finished[i].id, ids[i]);
            QVERIFY2(b.finished[i].ok, qPrintable(b.finished[i].error));
            QCOMPARE(a.received[i].description, items[i].description);
            QCOMPARE(a.received[i].size, qint64(items[i].content.size()));
            QVERIFY(a.receivedContent[i] == items[i].content);
            QCOMPARE(a.received[i].from.profileText, kBob);
            QCOMPARE(a.received[i].from.managerIdentifier, b.manager.identifier());
        }
        // The last progress report for the file send (ids[2]) must show every byte sent out of the
        // full total.
        QCOMPARE(b.lastProgress.value(ids[2]), qMakePair(qint64(big.size()), qint64(big.size())));
        // The receiving side saw the big file coming, from whom, and never heard of last bytes that way.
        bool sawBig = false;
        for (const Node::Receiving &r : std::as_const(a.receiving)) {
            QCOMPARE(r.from, kBob);
            QVERIFY(r.received > 0 && r.received < r.total);
            if (r.description == items[2].description) {
                QCOMPARE(r.total, qint64(big.size()));
                sawBig = true;
            }
        }
        QVERIFY(sawBig);
        // The kept files were moved to the Node's root folder, so anything still in incoming or
        // staging would be a leftover.
        QVERIFY(a.leftovers().isEmpty());
    }

    // The sender hears what the receiving application decided, and only once it has; the staging file lives
    // until then and never after.
    void receiptDecidesWhatTheSenderHears_data()
    {
        // Three ways the receiving application can end a receipt: accept it, refuse it with a
        // reason, or drop it without answering. Each row gives the ok flag and error text the
        // sender should see.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("taken") << QStringLiteral("accept") << true << QString();
        QTest::newRow("refused") << QStringLiteral("refuse") << false << QStringLiteral("Name too long.");
        QTest::newRow("released unanswered")
            << QStringLiteral("release") << false << QStringLiteral("The peer did not take the content.");
    }

    void receiptDecidesWhatTheSenderHears()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        // Removes the Node's auto-accepting handler so that the test alone decides the receipt.
        QObject::disconnect(&a.profile, &TetheringAppProfile::resourceReceived, nullptr, nullptr);
        RemoteResource held;
        connect(&a.profile, &TetheringAppProfile::resourceReceived, this,
            [&](const RemoteResource &r) { held = r; });
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("kept or not")));
        // QTRY waits until the held resource carries a receipt.
        QTRY_VERIFY(held.receipt);
        // The receiver holds it: the sender hears nothing meanwhile.
        QVERIFY(nothingHappensWithin(200, [&] { return !b.finished.isEmpty(); }));
        QVERIFY(b.finished.isEmpty());
        QVERIFY(QFile::exists(held.filePath));
        const QString path = held.filePath;
        // "release" matches neither branch, so that receipt is never answered.
        if (answer == QLatin1String("accept"))
            held.receipt->accept();
        else if (answer == QLatin1String("refuse"))
            held.receipt->refuse(error);
        // Clearing held drops this test's copy of the resource; in all three rows the staged file
        // must be gone right after.
        held = {};
        QVERIFY(!QFile::exists(path));
        QTRY_COMPARE(b.finished.size(), 1);
        QCOMPARE(b.finished.first().ok, ok);
        QCOMPARE(b.finished.first().error, error);
        QVERIFY(a.leftovers().isEmpty());
    }

    // A stream that would eat into the disk's reserve is refused before anything is stored; the sender
    // hears why.
    void diskReserveIsKept()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        // 1 << 60 bytes is 1 EiB.
        a.manager.setDiskReserve(0.05, qint64(1) << 60); // more than any disk holds
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("Filex - Bob"), QByteArray(1000, 'x')));
        QTRY_COMPARE(b.finished.size(), 1);
        QVERIFY(!b.finished.first().ok);
        QVERIFY2(b.finished.first().error.contains(
                     QStringLiteral("The receiving computer does not have enough free disk space.")),
            qPrintable(b.finished.first().error));
        QVERIFY(a.received.isEmpty());
        QVERIFY(a.leftovers().isEmpty());
    }

    // A filter refuses a stream at its start: nothing is stored, nothing delivered, the sender hears why.
    void filteredStreamIsRefusedAtOnce()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        QList<qint64> asked;
        // The filter returns a non-empty reason to refuse and an empty string to let a stream
        // through. Here it refuses Bob's text streams over 10 bytes.
        a.profile.setStreamFilter([&](const RemoteProfile &from, const QString &description, qint64 size) {
            asked << size;
            return from.profileText == kBob && description.startsWith(QLatin1String("Text")) && size > 10
                ? QStringLiteral("Text too long.")
                : QString();
        });
        pairUp(a, b);
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));
        // 4 MiB of text is refused; the 5-byte send after it passes.
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray(4 * 1024 * 1024, 't')));
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("short")));
        QTRY_COMPARE(b.finished.size(), 2);
        QVERIFY(!b.finished[0].ok);
        // The sender sees the filter's reason after the prefix "refused by the receiver: ".
        QCOMPARE(b.finished[0].error, QStringLiteral("refused by the receiver: Text too long."));
        QVERIFY(b.finished[1].ok);
        // The filter is asked once per stream, with the declared size of each.
        QCOMPARE(asked, (QList<qint64> { 4 * 1024 * 1024, 5 }));
        QCOMPARE(a.receivedContent, QList<QByteArray> { QByteArray("short") });
        QVERIFY(a.leftovers().isEmpty());
    }

    // A handler that spins a nested event loop while the sender goes away: nothing it touches afterwards is
    // freed, and its late answer goes nowhere.
    void handlerWithNestedLoopOutlivesTheLink()
    {
        Node a(m_port, kAnn);
        // A unique_ptr so that Bob's Node can be destroyed in the middle of the test.
        auto b = std::make_unique<Node>(m_port, kBob);
        pairUp(a, *b);
        QObject::disconnect(&a.profile, &TetheringAppProfile::resourceReceived, nullptr, nullptr);
        QList<QByteArray> contents;
        connect(&a.profile, &TetheringAppProfile::resourceReceived, this, [&](const RemoteResource &r) {
            QEventLoop nested; // what a modal box would do
            // Bob's Node is destroyed from inside the nested loop while this handler is still on
            // the stack.
            QTimer::singleShot(0, &nested, [&] { b.reset(); });
            // The nested loop quits after 500 ms; the handler then goes on using r after its
            // sender is gone.
            QTimer::singleShot(500, &nested, &QEventLoop::quit);
            nested.exec();
            QFile f(r.filePath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            contents << f.readAll();
            // This answer comes after the link is gone.
            r.receipt->accept();
        });
        const RemoteProfile ann = b->remote(kAnn);
        QVERIFY(b->profile.connectProfile(ann));
        const QString bobId = b->manager.identifier();
        QVERIFY(b->profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("first")));
        QVERIFY(b->profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("second")));
        // By this point the nested loop has reset b.
        QTRY_VERIFY(!b);
        QTRY_COMPARE(a.shutdowns, QStringList { bobId });
        // The first stream must arrive. The loop below accepts the second too, but does not
        // require it.
        QTRY_VERIFY(contents.contains("first"));
        for (const QByteArray &c : std::as_const(contents))
            QVERIFY(c == "first" || c == "second");
        // Bob's shutdown also removes him from the paired list.
        QVERIFY(a.manager.pairedManagers().isEmpty());
        QTRY_VERIFY(a.leftovers().isEmpty());
    }

    // The received-files folder can change while running: staging follows it, in a private folder that is
    // swept of what an earlier run left behind.
    void stagingFollowsTheIncomingFolder()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        // A staging folder with a leftover part file is made before anything runs; pairUp starts
        // the manager, and the file must be swept by then.
        const QString staging = a.dir.filePath(QStringLiteral("incoming/.tethering-staging"));
        QVERIFY(QDir().mkpath(staging));
        QFile left(staging + QStringLiteral("/.tethering-AbC123.part"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        pairUp(a, b);
        QVERIFY(!left.exists());
        // The mask 0x7777 also keeps Qt's current-user bits. Since the test user owns the folder,
        // the expected value is owner rwx with the matching user bits.
        QCOMPARE(QFileInfo(staging).permissions() & QFile::Permissions(0x7777),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser);

        const QString moved = a.dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(moved));
        // The incoming folder changes while running, and the old one is deleted entirely, so a
        // staging folder left there cannot be used.
        a.manager.setIncomingFolder(moved);
        QVERIFY(QDir(a.dir.filePath(QStringLiteral("incoming"))).removeRecursively());
        QString stagedAt;
        QObject::disconnect(&a.profile, &TetheringAppProfile::resourceReceived, nullptr, nullptr);
        connect(&a.profile, &TetheringAppProfile::resourceReceived, this, [&](const RemoteResource &r) {
            // Records the folder the delivered file was staged in.
            stagedAt = QFileInfo(r.filePath).absolutePath();
            r.receipt->accept();
        });
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("moved")));
        QTRY_COMPARE(b.finished.size(), 1);
        QVERIFY2(b.finished.first().ok, qPrintable(b.finished.first().error));
        // Staging must sit in ".tethering-staging" under the new folder.
        QCOMPARE(stagedAt, QDir(moved).filePath(QStringLiteral(".tethering-staging")));
    }

    void refusedStreamIsAbortedCleanly()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        const RemoteProfile ann = b.remote(kAnn);
        QVERIFY(b.profile.connectProfile(ann));
        // Big enough that the refusal reaches the sender in the middle of its data frames.
        const quint64 id = b.profile.sendStream(
            ann, QStringLiteral("Filebig.bin - Bob"), QByteArray(8 * 1024 * 1024, 'z'));
        QVERIFY(id != 0);
        // With Ann's profile disabled, the stream arriving for it is refused part way through.
        a.profile.setEnabled(false); // the stream now has nowhere to go
        // The 10 s timeout allows for the refusal reaching the sender mid-transfer.
        QTRY_COMPARE_WITH_TIMEOUT(b.finished.size(), 1, 10000);
        QCOMPARE(b.finished.first().id, id);
        QVERIFY(!b.finished.first().ok);
        QVERIFY2(b.finished.first().error.contains(QStringLiteral("refused")),
            qPrintable(b.finished.first().error));
        QVERIFY(a.received.isEmpty());
        // QTRY because the partial staging file may be removed after the refusal reaches the
        // sender.
        QTRY_VERIFY(a.leftovers().isEmpty());

        // The link survived the aborted stream.
        a.profile.setEnabled(true);
        // Bob lists Ann's profile again once it is re-enabled.
        QTRY_VERIFY(b.manager.remoteProfiles().size() == 1);
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("still here")) != 0);
        QTRY_COMPARE(a.received.size(), 1);
        QCOMPARE(a.receivedContent.first(), QByteArray("still here"));
        // No shutdown on either side: aborting one stream did not end the link.
        QVERIFY(a.shutdowns.isEmpty() && b.shutdowns.isEmpty());
    }

    // A send returns 0 when rejected: before connectProfile, for a missing file, and after
    // disconnectProfile. connectProfile is refused for a manager that is not paired.
    void sendNeedsConnect()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        const RemoteProfile ann = b.remote(kAnn);
        QCOMPARE(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("x")), quint64(0));
        QVERIFY(!b.profile.lastError().isEmpty());
        QVERIFY(b.profile.connectProfile(ann));
        // A missing file is rejected at once with id 0 rather than reported later through
        // sendFinished.
        QCOMPARE(b.profile.sendStream(
                     ann, QStringLiteral("File - Bob"), b.dir.filePath(QStringLiteral("missing"))),
            quint64(0));
        QVERIFY(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("x")) != 0);
        b.profile.disconnectProfile(ann);
        QCOMPARE(b.profile.sendStream(ann, QStringLiteral("TextBob"), QByteArray("x")), quint64(0));
        // A copy of Ann's profile with an unknown manager identifier.
        RemoteProfile stranger = ann;
        stranger.managerIdentifier = QStringLiteral("not-paired");
        QVERIFY(!b.profile.connectProfile(stranger));
    }

    // Bob goes away either by disabling his manager or by destroying his whole Node.
    void shutdownIsReportedAtOnce_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("disabled") << false;
        QTest::newRow("destroyed") << true;
    }

    void shutdownIsReportedAtOnce()
    {
        QFETCH(bool, destroy);
        Node a(m_port, kAnn);
        auto b = std::make_unique<Node>(m_port, kBob);
        pairUp(a, *b);
        const QString bobId = b->manager.identifier();
        if (destroy)
            b.reset();
        else
            b->manager.setEnabled(false);
        // Either way Ann reports Bob's identifier exactly once, then drops his profiles and his
        // pairing.
        QTRY_COMPARE(a.shutdowns, QStringList { bobId });
        QVERIFY(a.manager.remoteProfiles().isEmpty());
        QVERIFY(a.manager.pairedManagers().isEmpty());
    }

    // The sender's program ends in the middle of a file: the receiver hears that the arrival was abandoned,
    // from whom and why, and nothing of it is delivered or left on disk.
    void anArrivalCutOffByTheSendersEndIsReported()
    {
        Node a(m_port, kAnn);
        auto b = std::make_unique<Node>(m_port, kBob);
        pairUp(a, *b);
        struct Abandoned
        {
            RemoteProfile from;
            QString description;
            QString reason;
        };
        QList<Abandoned> abandoned;
        connect(&a.profile, &TetheringAppProfile::receiveAbandoned, this,
            [&](const RemoteProfile &from, const QString &description, const QString &reason) {
                abandoned << Abandoned { from, description, reason };
            });
        // The sender goes from the event loop once the first part has arrived: far from the end of the file.
        connect(
            &a.profile, &TetheringAppProfile::receiveProgress, this,
            [&] { QTimer::singleShot(0, this, [&] { b.reset(); }); }, Qt::SingleShotConnection);
        const QString bobId = b->manager.identifier();
        const QString path = b->dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(path);
            // resize() sets the file to 64 MiB; the two calls are chained with &&, so resize only
            // runs if open succeeded.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(64) << 20)); // sparse: no disk used
        }
        const RemoteProfile ann = b->remote(kAnn);
        QVERIFY(b->profile.connectProfile(ann));
        QVERIFY(b->profile.sendStream(ann, QStringLiteral("Filebig.bin - Bob"), path) != 0);
        // The 20 s timeout allows for the cut-off to be detected and reported.
        QTRY_COMPARE_WITH_TIMEOUT(abandoned.size(), 1, 20000);
        QVERIFY(!b);
        QCOMPARE(abandoned.first().from.managerIdentifier, bobId);
        QCOMPARE(abandoned.first().description, QStringLiteral("Filebig.bin - Bob"));
        // The reason must read as a sentence ending in a period.
        QVERIFY2(abandoned.first().reason.endsWith(QLatin1Char('.')), qPrintable(abandoned.first().reason));
        QVERIFY(a.received.isEmpty());
        QVERIFY(a.leftovers().isEmpty());
        // The abandoned arrival is reported once, not again later.
        QVERIFY(nothingHappensWithin(300, [&] { return abandoned.size() > 1; }));
    }

    // Bob unpairs. Ann hears it as one new profile event listing nothing, with no shutdown, since
    // Bob's manager keeps running.
    void unpairIsMutual()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        pairUp(a, b);
        const int before = a.profileEvents.size();
        b.manager.unpairManager(b.manager.pairedManagers().first());
        QTRY_COMPARE(a.profileEvents.size(), before + 1);
        QVERIFY(a.profileEvents.last().isEmpty());
        QVERIFY(a.manager.pairedManagers().isEmpty());
        QVERIFY(b.manager.pairedManagers().isEmpty());
        QVERIFY(a.shutdowns.isEmpty());
    }

    void wrongPasswordPairsNothing()
    {
        Node a(m_port, kAnn);
        // Bob's password differs from Ann's default.
        Node b(m_port, kBob, QStringLiteral("1111"));
        a.start(false);
        b.start();
        // Each side reports exactly one failure, naming the other side's identifier.
        QTRY_COMPARE(b.pairingFailures, QStringList { a.manager.identifier() });
        QTRY_COMPARE(a.pairingFailures, QStringList { b.manager.identifier() });
        // Both sides tell it was the password: the one that checked the proof and the one refused.
        QCOMPARE(b.passwordMismatches, b.pairingFailures);
        QCOMPARE(a.passwordMismatches, a.pairingFailures);
        QVERIFY(a.manager.remoteProfiles().isEmpty());
        QVERIFY(b.manager.remoteProfiles().isEmpty());
        QVERIFY(a.profileEvents.isEmpty());
    }

    // Bob starts with a password that does not match. passwordRequested gives Ann's identifier and
    // a QString pointer; the handler writes the right password there, and pairUp then succeeds.
    void answeredPasswordRequestIsUsed()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob, QStringLiteral("wrong"));
        QStringList asked;
        connect(&b.manager, &TetheringManager::passwordRequested, this,
            [&](const QString &id, QString *password) {
                asked << id;
                *password = QStringLiteral("2468");
            });
        pairUp(a, b);
        // Bob's manager asks once, and only about Ann.
        QCOMPARE(asked, QStringList { a.manager.identifier() });
    }

    void knownIdentifierWithNewCertificateIsRefused()
    {
        Node a(m_port, kAnn);
        QString bobId;
        QTemporaryDir forged;
        {
            Node b(m_port, kBob);
            pairUp(a, b);
            bobId = b.manager.identifier();
        }
        QTRY_COMPARE(a.shutdowns, QStringList { bobId });
        // Same manager identifier, freshly made key: what an impostor (or a reinstalled copy) looks like.
        {
            // A folder holding only a manager-id file with Bob's identifier. Its key and
            // certificate are new, as the identity test shows a manager creating them.
            QFile id(forged.filePath(QStringLiteral("manager-id")));
            QVERIFY(id.open(QIODevice::WriteOnly));
            id.write(bobId.toUtf8());
        }
        // Ann is expected to log this warning; QtTest suppresses it and fails the test if it never
        // comes.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("came back with another certificate")));
        // The impostor reads Bob's identifier from the prepared folder, as the next line checks.
        Node impostor(m_port, kBob, QStringLiteral("2468"), forged.path());
        QCOMPARE(impostor.manager.identifier(), bobId);
        impostor.start();
        // Both sides fail once, each naming the other's identifier.
        QTRY_COMPARE(impostor.pairingFailures, QStringList { a.manager.identifier() });
        QTRY_COMPARE(a.pairingFailures, QStringList { bobId });
        QVERIFY(impostor.passwordMismatches.isEmpty()); // a failure, but not the password's
        QVERIFY(a.passwordMismatches.isEmpty());
        QVERIFY(a.manager.remoteProfiles().isEmpty());
        QVERIFY(impostor.manager.remoteProfiles().isEmpty());
    }

    // Both Nodes discover, so both may dial at once; the pairing still ends with exactly one
    // paired manager on each side.
    void simultaneousPairingKeepsOneLink()
    {
        Node a(m_port, kAnn);
        Node b(m_port, kBob);
        a.start(false);
        b.start(false);
        a.manager.discoverManagers();
        b.manager.discoverManagers();
        QTRY_VERIFY(!a.remote(kBob).profileIdentifier.isEmpty());
        QTRY_VERIFY(!b.remote(kAnn).profileIdentifier.isEmpty());
        // Any duplicate link settles without a shutdown or a failed pairing.
        QVERIFY(nothingHappensWithin(300, [&] {
            return !a.shutdowns.isEmpty() || !b.shutdowns.isEmpty() || !a.pairingFailures.isEmpty()
                || !b.pairingFailures.isEmpty();
        }));
        QCOMPARE(a.manager.pairedManagers().size(), 1);
        QCOMPARE(b.manager.pairedManagers().size(), 1);
        QVERIFY(a.pairingFailures.isEmpty());
        QVERIFY(b.pairingFailures.isEmpty());
        QVERIFY(a.shutdowns.isEmpty());
        const RemoteProfile bob = a.remote(kBob);
        // Ann sends to Bob, the reverse of the other tests, showing that the surviving link
        // carries a stream both ways.
        QVERIFY(a.profile.connectProfile(bob));
        QVERIFY(a.profile.sendStream(bob, QStringLiteral("TextAnn"), QByteArray("both ways")));
        QTRY_COMPARE(b.received.size(), 1);
        QCOMPARE(b.receivedContent.first(), QByteArray("both ways"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestManagers)
#include "test_tethering_managers.moc"
