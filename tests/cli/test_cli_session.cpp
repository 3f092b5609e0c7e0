// Whom tovalen-cli sends to and which copies it trusts: the choice --to makes among the copies that
// answer, the pins a run leaves behind, and the known and forget commands.

#include "cli/CliSession.h"
#include "cli/KnownCopies.h"
#include "cli/PeerChoice.h"
#include "tests/support/FakeLan.h"

#include <QtTest>

#include <cstdio>

namespace {

QByteArray identity(char c)
{
    return QByteArray(32, c);
}

tethering::KnownManager known(const QString &id, const QString &user, char key, int daysAgo = 1)
{
    return { id, QStringLiteral("host-") + id, user, identity(key),
        QDateTime::currentDateTimeUtc().addDays(-daysAgo) };
}

tethering::RemoteManager manager(const QString &id)
{
    tethering::RemoteManager m;
    m.managerIdentifier = id;
    m.managerText = QStringLiteral("MediaReceiverManager1");
    m.connectionString = QStringLiteral("10.0.0.%1:4000").arg(id.mid(1));
    return m;
}

using Candidates = QList<QPair<QString, char>>; // name, identity
using Known = QList<tethering::KnownManager>;

} // namespace

Q_DECLARE_METATYPE(Candidates)
Q_DECLARE_METATYPE(Known)

class TestCliSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choosingTheRecipient_data();
    void choosingTheRecipient();
    void aSendPinsOnlyItsRecipient();
    void aClaimedNameIsRefusedWithTheIdentities();
    void peersShowIdentities();
    void knownAndForget();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();

private:
    struct Run
    {
        FakeLan lan;
        QStringList out, err;
        std::unique_ptr<CliSession> session;
        int status = -1;
    };
    std::unique_ptr<Run> start(const QStringList &args, const QList<QPair<QString, QString>> &copies);
};

void TestCliSession::choosingTheRecipient_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<Candidates>("candidates");
    QTest::addColumn<Known>("known");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<char>("chosen");

    const QString ann = QStringLiteral("Ann");
    const QString prefixOfB = QString::fromLatin1(identity('B').toHex().left(6));
    QTest::newRow("a name nobody had before")
        << ann << Candidates { { "Ann", 'A' }, { "Bob", 'B' } } << Known {} << int(PeerChoice::Chosen) << 'A';
    QTest::newRow("the name with the identity it had")
        << ann << Candidates { { "Ann", 'A' } } << Known { known("m1", "Ann", 'A') }
        << int(PeerChoice::Chosen) << 'A';
    QTest::newRow("nobody by that name")
        << ann << Candidates { { "Bob", 'B' } } << Known {} << int(PeerChoice::NoMatch) << ' ';
    QTest::newRow("two copies claim it") << ann << Candidates { { "Ann", 'A' }, { "Ann", 'B' } } << Known {}
                                         << int(PeerChoice::Several) << ' ';
    QTest::newRow("one copy with two profiles is one")
        << ann << Candidates { { "Ann", 'A' }, { "Ann", 'A' } } << Known {} << int(PeerChoice::Chosen) << 'A';
    QTest::newRow("the name on another identity")
        << ann << Candidates { { "Ann", 'B' } } << Known { known("m1", "Ann", 'A') }
        << int(PeerChoice::NewIdentity) << ' ';
    QTest::newRow("an identity sent to under that name before")
        << ann << Candidates { { "Ann", 'B' } }
        << Known { known("m1", "Ann", 'A', 1), known("m2", "Ann", 'B', 9) } << int(PeerChoice::Chosen) << 'B';
    QTest::newRow("an identity names a copy whatever it is called")
        << prefixOfB << Candidates { { "Ann", 'A' }, { "Ann", 'B' } } << Known { known("m1", "Ann", 'A') }
        << int(PeerChoice::Chosen) << 'B';
    QTest::newRow("a prefix too short names nobody")
        << prefixOfB.left(4) << Candidates { { "Ann", 'B' } } << Known {} << int(PeerChoice::NoMatch) << ' ';
}

void TestCliSession::choosingTheRecipient()
{
    QFETCH(QString, to);
    QFETCH(Candidates, candidates);
    QFETCH(Known, known);
    QFETCH(int, outcome);
    QFETCH(char, chosen);

    QList<PeerCandidate> list;
    for (const auto &[name, key] : candidates)
        list.append({ FakeLan::profile(QStringLiteral("Tovalen 1:") + name + QStringLiteral(" 1")), name,
            identity(key) });
    const PeerChoice choice = choosePeer(to, list, known);
    QCOMPARE(int(choice.outcome), outcome);
    if (outcome == PeerChoice::Chosen)
        QCOMPARE(choice.chosen.identity, identity(chosen));
    if (outcome == PeerChoice::Several || outcome == PeerChoice::NewIdentity)
        QVERIFY(!choice.matches.isEmpty());
}

// A session on a fake layer that "finds" the copies (name and identity letter) and has their profiles.
std::unique_ptr<TestCliSession::Run> TestCliSession::start(
    const QStringList &args, const QList<QPair<QString, QString>> &copies)
{
    auto run = std::make_unique<Run>();
    const CliCommand command
        = parseCliCommand(QStringList { QStringLiteral("tovalen-cli") } + args, QDir::tempPath());
    run->session = std::make_unique<CliSession>(
        command, run->lan, QStringLiteral("Cli"), 7, QStringList(),
        [r = run.get()](const QString &l) { r->out << l; },
        [r = run.get()](const QString &l) { r->err << l; }, false);
    connect(run->session.get(), &CliSession::finished, this, [r = run.get()](int s) { r->status = s; });
    run->session->start();
    QList<tethering::RemoteManager> found;
    for (int i = 0; i < copies.size(); ++i) {
        const QString id = QStringLiteral("m%1").arg(i + 1);
        found << manager(id);
        run->lan.identities.insert(id, identity(copies[i].second.at(0).toLatin1()));
        run->lan.profiles << FakeLan::profile(
            QStringLiteral("Tovalen 1:%1 %2").arg(copies[i].first).arg(i), id);
    }
    Q_EMIT run->lan.endManagersDiscovery(found);
    Q_EMIT run->lan.endProfilesDiscovery();
    return run;
}

void TestCliSession::aSendPinsOnlyItsRecipient()
{
    auto run = start({ "send", "--to", "Ann", "hello" }, { { "Bob", "B" }, { "Ann", "A" }, { "Cy", "C" } });
    QVERIFY(!run->lan.pinOnPairing);
    QCOMPARE(run->lan.paired.size(), 3); // everyone pairs to say who they are
    QCOMPARE(run->lan.pins, QStringList { QStringLiteral("m2") });
    QCOMPARE(run->lan.sent.size(), 1);
    QCOMPARE(run->lan.sent.first().to.managerIdentifier, QStringLiteral("m2"));
    run->lan.finishAll();
    QCOMPARE(run->status, int(CliCommand::Ok));
    QCOMPARE(run->out, QStringList { QStringLiteral("Sent the message to Ann") });
}

void TestCliSession::aClaimedNameIsRefusedWithTheIdentities()
{
    auto run = start({ "send", "--to", "Ann", "hello" }, { { "Ann", "A" }, { "Ann", "B" } });
    QCOMPARE(run->status, int(CliCommand::NotTrusted));
    QVERIFY(run->lan.sent.isEmpty());
    QVERIFY(run->lan.pins.isEmpty());
    const QString said = run->err.join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QStringLiteral("several copies answer to Ann")), qPrintable(said));
    for (const char key : { 'A', 'B' })
        QVERIFY2(said.contains(identityText(identity(key))), qPrintable(said));

    // The identity from that list chooses one.
    run = start({ "send", "--to", identityText(identity('B')), "hello" }, { { "Ann", "A" }, { "Ann", "B" } });
    QCOMPARE(run->lan.pins, QStringList { QStringLiteral("m2") });
    QCOMPARE(run->lan.sent.size(), 1);
}

void TestCliSession::peersShowIdentities()
{
    auto run = start({ "--wait", "1", "peers" }, { { "Ann", "A" } });
    QTRY_COMPARE_WITH_TIMEOUT(run->status, int(CliCommand::Ok), 30000);
    QCOMPARE(run->out, QStringList { QStringLiteral("Ann\t10.0.0.1:4000\t") + identityText(identity('A')) });
    QVERIFY(run->lan.pins.isEmpty());
}

void TestCliSession::knownAndForget()
{
    FakeLan lan;
    lan.known = { known("m1", "Ann", 'A', 5), known("m2", "Bob", 'B', 1), known("m3", "Cy", 'C', 3) };
    QStringList out, err;
    const auto toOut = [&](const QString &l) { out << l; };
    const auto toErr = [&](const QString &l) { err << l; };
    QCOMPARE(KnownCopies::list(lan, toOut, toErr), int(CliCommand::Ok));
    QCOMPARE(out.size(), 3);
    QVERIFY(
        out.at(0).startsWith(QStringLiteral("Bob\thost-m2\t") + identityText(identity('B')))); // latest first

    const auto forget = [&](const QStringList &args) {
        return KnownCopies::forget(lan,
            parseCliCommand(QStringList { "tovalen-cli", "forget" } + args, QDir::tempPath()), toOut, toErr);
    };
    QCOMPARE(forget({ "Ann", QString::fromLatin1(identity('C').toHex().left(8)) }), int(CliCommand::Ok));
    QCOMPARE(lan.known.size(), 1);
    QCOMPARE(lan.known.first().userName, QStringLiteral("Bob"));
    QCOMPARE(forget({ "Nobody" }), int(CliCommand::PeerNotFound));
    QCOMPARE(lan.known.size(), 1);
    QCOMPARE(forget({ "--all" }), int(CliCommand::Ok));
    QVERIFY(lan.known.isEmpty());
}

void TestCliSession::passwordFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password"); // null: refused
    const QByteArray longest(kLongestCliPassword, 'x');
    QTest::newRow("a line") << QByteArray("s3cret pass\r\n") << QStringLiteral("s3cret pass");
    QTest::newRow("the longest") << longest + "\n" << QString::fromLatin1(longest);
    QTest::newRow("the longest without a line end") << longest << QString::fromLatin1(longest);
    QTest::newRow("a byte more") << longest + "x\n" << QString();
    QTest::newRow("far more, no line end") << QByteArray(1000, 'x') << QString();
    QTest::newRow("a wide character over the limit") << QByteArray(kLongestCliPassword - 1, 'x')
            + "\xc3\xa9\n" << QString();
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestCliSession::passwordFromStandardInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(input);
    file.flush();
    std::FILE *in = std::fopen(QFile::encodeName(file.fileName()).constData(), "r");
    QVERIFY(in);
    const Result<QString> read = readPasswordLine(in);
    std::fclose(in);
    QCOMPARE(read.ok(), !password.isNull());
    if (read)
        QCOMPARE(read.value(), password);
    else
        QVERIFY(!read.error().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliSession)
#include "test_cli_session.moc"
