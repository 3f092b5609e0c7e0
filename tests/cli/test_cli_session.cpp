// Whom tovalen-cli sends to and which copies it trusts: the choice --to makes among the copies that
// answer, the pins a run leaves behind, the known and forget commands; how a batch of files goes, and
// what a run says and ends with when the copies refuse the password.

#include "cli/CliSession.h"
#include "cli/KnownCopies.h"
#include "cli/PeerChoice.h"
#include "tests/cli/StandardInput.h"
#include "tests/support/FakeLan.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

QByteArray identity(char c)
{
    // Equal letters give equal 32-byte identities and different letters give different ones, so a
    // letter stands for a whole identity in the rows.
    return QByteArray(32, c);
}

tethering::KnownManager known(const QString &id, const QString &user, char key, int daysAgo = 1)
{
    // The fields are identifier, host name "host-" + id, user name, identity and last seen time.
    // Last seen is daysAgo days back, which orders the entries in the "sent to before" row and in
    // the known list.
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

// Both lists are registered as metatypes so they can be data columns read back with QFETCH.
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
    void peersAsJson();
    void aBatchOfFilesGoesAFewAtATime_data();
    void aBatchOfFilesGoesAFewAtATime();
    void aRefusedPasswordHasItsOwnStatus_data();
    void aRefusedPasswordHasItsOwnStatus();
    void knownAndForget();
    void passwordFromStandardInput_data();
    void passwordFromStandardInput();

private:
    // A Run is kept on the heap because the output and finished lambdas hold its raw pointer. That
    // pointer must stay valid after the unique_ptr is returned. status stays -1 until finished is
    // emitted.
    struct Run
    {
        FakeLan lan;
        QStringList out, err;
        std::unique_ptr<CliSession> session;
        int status = -1;
    };
    // refusing: managers found that then refuse the password (no profiles).
    std::unique_ptr<Run> start(
        const QStringList &args, const QList<QPair<QString, QString>> &copies, int refusing = 0);
};

void TestCliSession::choosingTheRecipient_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<Candidates>("candidates");
    QTest::addColumn<Known>("known");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<char>("chosen");

    const QString ann = QStringLiteral("Ann");
    // These are the first six hex digits of B's identity, used as a --to value.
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
    // The same identity behind two candidates counts as one copy.
    QTest::newRow("one copy with two profiles is one")
        << ann << Candidates { { "Ann", 'A' }, { "Ann", 'A' } } << Known {} << int(PeerChoice::Chosen) << 'A';
    QTest::newRow("the name on another identity")
        << ann << Candidates { { "Ann", 'B' } } << Known { known("m1", "Ann", 'A') }
        << int(PeerChoice::NewIdentity) << ' ';
    // Ann was known under both identities. The candidate's identity is among them, so B is chosen
    // even though A was seen more recently.
    QTest::newRow("an identity sent to under that name before")
        << ann << Candidates { { "Ann", 'B' } }
        << Known { known("m1", "Ann", 'A', 1), known("m2", "Ann", 'B', 9) } << int(PeerChoice::Chosen) << 'B';
    QTest::newRow("an identity names a copy whatever it is called")
        << prefixOfB << Candidates { { "Ann", 'A' }, { "Ann", 'B' } } << Known { known("m1", "Ann", 'A') }
        << int(PeerChoice::Chosen) << 'B';
    // Four hex digits are too short to name an identity, so the name matches nobody.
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
    // Each candidate gets a profile built from its name. Only the name and the identity letter
    // vary between rows.
    for (const auto &[name, key] : candidates)
        list.append({ FakeLan::profile(QStringLiteral("Tovalen 1:") + name + QStringLiteral(" 1")), name,
            identity(key) });
    const PeerChoice choice = choosePeer(to, list, known);
    QCOMPARE(int(choice.outcome), outcome);
    // The identity is checked only for Chosen. Several and NewIdentity must list the matches the
    // user chooses from.
    if (outcome == PeerChoice::Chosen)
        QCOMPARE(choice.chosen.identity, identity(chosen));
    if (outcome == PeerChoice::Several || outcome == PeerChoice::NewIdentity)
        QVERIFY(!choice.matches.isEmpty());
}

// A session on a fake layer that "finds" the copies (name and identity letter) and has their profiles.
std::unique_ptr<TestCliSession::Run> TestCliSession::start(
    const QStringList &args, const QList<QPair<QString, QString>> &copies, int refusing)
{
    auto run = std::make_unique<Run>();
    // The command is parsed first because its quiet flag goes into the output. QDir::tempPath()
    // serves as the default folder.
    const CliCommand command
        = parseCliCommand(QStringList { QStringLiteral("tovalen-cli") } + args, QDir::tempPath());
    CliOutput output { [r = run.get()](const QString &l) { r->out << l; },
        [r = run.get()](const QString &l) { r->err << l; }, command.quiet, false };
    run->session = std::make_unique<CliSession>(
        command, run->lan, QStringLiteral("Cli"), 7, QStringList(), std::move(output));
    // The status is written only when finished is emitted. A run that ends during the signals
    // below has its status set before start returns.
    connect(run->session.get(), &CliSession::finished, this, [r = run.get()](int s) { r->status = s; });
    run->session->start();
    QList<tethering::RemoteManager> found;
    // Copies get ids m1, m2 and so on in list order. Each takes its identity from the first
    // character of its second string and a profile carrying its name and index.
    for (int i = 0; i < copies.size(); ++i) {
        const QString id = QStringLiteral("m%1").arg(i + 1);
        found << manager(id);
        run->lan.identities.insert(id, identity(copies[i].second.at(0).toLatin1()));
        run->lan.profiles << FakeLan::profile(
            QStringLiteral("Tovalen 1:%1 %2").arg(copies[i].first).arg(i), id);
    }
    // Refusing managers are numbered after the copies and have neither an identity nor a profile.
    // With two copies and two refusing, they are m3 and m4.
    for (int i = 0; i < refusing; ++i)
        found << manager(QStringLiteral("m%1").arg(copies.size() + i + 1));
    // The managers are all reported found at once. Each refusing one then gets passwordMismatch
    // with its address, and only after that does profile discovery end.
    Q_EMIT run->lan.endManagersDiscovery(found);
    for (int i = 0; i < refusing; ++i) {
        const QString id = QStringLiteral("m%1").arg(copies.size() + i + 1);
        Q_EMIT run->lan.passwordMismatch(id, QStringLiteral("10.0.0.%1").arg(copies.size() + i + 1));
    }
    Q_EMIT run->lan.endProfilesDiscovery();
    return run;
}

void TestCliSession::aSendPinsOnlyItsRecipient()
{
    auto run = start(
        { "send", "--to", "Ann", "--text", "hello" }, { { "Bob", "B" }, { "Ann", "A" }, { "Cy", "C" } });
    QVERIFY(!run->lan.pinOnPairing);
    // All three copies pair, but only m2, the second copy, named Ann, is pinned. pinOnPairing
    // stays false, so pairing alone pins nobody.
    QCOMPARE(run->lan.paired.size(), 3); // everyone pairs to say who they are
    QCOMPARE(run->lan.pins, QStringList { QStringLiteral("m2") });
    QCOMPARE(run->lan.sent.size(), 1);
    QCOMPARE(run->lan.sent.first().to.managerIdentifier, QStringLiteral("m2"));
    // The status is set and the success line printed only once the send is finished.
    run->lan.finishAll();
    QCOMPARE(run->status, int(CliCommand::Ok));
    QCOMPARE(run->out, QStringList { QStringLiteral("Sent the message to Ann") });
}

void TestCliSession::aClaimedNameIsRefusedWithTheIdentities()
{
    auto run = start({ "send", "--to", "Ann", "--text", "hello" }, { { "Ann", "A" }, { "Ann", "B" } });
    // The status is read straight after start: two copies claiming Ann end the run with nothing
    // sent or pinned.
    QCOMPARE(run->status, int(CliCommand::NotTrusted));
    QVERIFY(run->lan.sent.isEmpty());
    QVERIFY(run->lan.pins.isEmpty());
    const QString said = run->err.join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QStringLiteral("several copies answer to Ann")), qPrintable(said));
    for (const char key : { 'A', 'B' })
        QVERIFY2(said.contains(identityText(identity(key))), qPrintable(said));

    // The identity from that list chooses one.
    run = start({ "send", "--to", identityText(identity('B')), "--text", "hello" },
        { { "Ann", "A" }, { "Ann", "B" } });
    // Ann B is the second copy, so the identity chooses m2 and pins it alone.
    QCOMPARE(run->lan.pins, QStringList { QStringLiteral("m2") });
    QCOMPARE(run->lan.sent.size(), 1);
}

void TestCliSession::peersShowIdentities()
{
    auto run = start({ "--wait", "1", "peers" }, { { "Ann", "A" } });
    // With --wait 1 the run ends by itself. The QTRY macro polls for up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(run->status, int(CliCommand::Ok), 30000);
    // Each peer line holds the name, address and identity text, separated by tabs.
    QCOMPARE(run->out, QStringList { QStringLiteral("Ann\t10.0.0.1:4000\t") + identityText(identity('A')) });
    QVERIFY(run->lan.pins.isEmpty());
}

void TestCliSession::peersAsJson()
{
    // The quotes in the name check that JSON escaping holds. Each peer is one line holding one
    // object with exactly three keys.
    auto run = start({ "--wait", "1", "peers", "--json" }, { { "Ann \"A\"", "A" }, { "Bob", "B" } });
    QTRY_COMPARE_WITH_TIMEOUT(run->status, int(CliCommand::Ok), 30000);
    QCOMPARE(run->out.size(), 2);
    const QJsonObject ann = QJsonDocument::fromJson(run->out.at(0).toUtf8()).object();
    QCOMPARE(ann.value(QStringLiteral("name")).toString(), QStringLiteral("Ann \"A\""));
    QCOMPARE(ann.value(QStringLiteral("address")).toString(), QStringLiteral("10.0.0.1:4000"));
    QCOMPARE(ann.value(QStringLiteral("identity")).toString(), QString::fromLatin1(identity('A').toHex()));
    QCOMPARE(ann.size(), 3);
    QVERIFY(!run->out.at(1).contains(QLatin1Char('\n')));
}

void TestCliSession::aBatchOfFilesGoesAFewAtATime_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("told") << false;
    QTest::newRow("quiet") << true;
}

void TestCliSession::aBatchOfFilesGoesAFewAtATime()
{
    QFETCH(bool, quiet);
    QTemporaryDir dir;
    QStringList args { "send", "--to", "Ann" };
    if (quiet)
        args.prepend(QStringLiteral("--quiet"));
    // Forty empty files are enough, since only the number and order of sends are checked.
    for (int i = 0; i < 40; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        args << path;
    }
    auto run = start(args, { { "Ann", "A" } });
    // The receiver holds 16 unanswered streams; a few at a time stay well under that.
    QVERIFY(run->lan.sent.size() > 0);
    QVERIFY(run->lan.sent.size() < 16);
    int answered = 0;
    // Each answer lets more sends go out, so sent grows while the loop runs. The loop ends only
    // when every send has been answered.
    while (answered < run->lan.sent.size()) {
        const quint64 id = run->lan.sent.at(answered++).id;
        // One refusal that is not "busy": that file fails, the others still go.
        run->lan.finish(id, answered != 7, answered == 7 ? QStringLiteral("no room") : QString());
    }
    QCOMPARE(run->lan.sent.size(), 40);
    // A single failed file makes the whole run Failed. The other 39 report success unless quiet,
    // and the errors are printed even when quiet.
    QCOMPARE(run->status, int(CliCommand::Failed));
    QCOMPARE(run->out.size(), quiet ? 0 : 39);
    const QString said = run->err.join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QStringLiteral("Could not send f6.bin to Ann: no room")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("1 of 40 files did not arrive.")), qPrintable(said));
}

void TestCliSession::aRefusedPasswordHasItsOwnStatus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("othersAnswer"); // a copy with the same password answers too
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("listed");

    const QStringList send { "--wait", "1", "send", "--to", "Ann", "--text", "hi" };
    const QStringList peers { "--wait", "1", "peers" };
    QTest::newRow("send, nobody else") << send << false << int(CliCommand::WrongPassword) << 0;
    QTest::newRow("send, only others") << send << true << int(CliCommand::WrongPassword) << 0;
    QTest::newRow("peers, nobody else") << peers << false << int(CliCommand::WrongPassword) << 0;
    // A password refusal is not the outcome when peers can still list another copy, so peers ends
    // Ok with one line.
    QTest::newRow("peers, others listed") << peers << true << int(CliCommand::Ok) << 1;
}

void TestCliSession::aRefusedPasswordHasItsOwnStatus()
{
    QFETCH(QStringList, args);
    QFETCH(bool, othersAnswer);
    QFETCH(int, status);
    QFETCH(int, listed);

    using Copies = QList<QPair<QString, QString>>;
    auto run = start(args, othersAnswer ? Copies { { "Bob", "B" } } : Copies {}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(run->status != -1, 30000);
    QCOMPARE(run->status, status);
    QCOMPARE(run->out.size(), listed);
    QVERIFY(run->lan.sent.isEmpty());
    const QString said = run->err.join(QLatin1Char('\n'));
    QVERIFY2(said.contains(QStringLiteral("refused the LAN password")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("10.0.0.%1:4000").arg(othersAnswer ? 3 : 2)), qPrintable(said));
}

void TestCliSession::knownAndForget()
{
    FakeLan lan;
    // Last seen 5, 1 and 3 days ago: the list puts Bob first, seen most recently.
    lan.known = { known("m1", "Ann", 'A', 5), known("m2", "Bob", 'B', 1), known("m3", "Cy", 'C', 3) };
    QStringList out, err;
    const CliOutput output { [&](const QString &l) { out << l; }, [&](const QString &l) { err << l; } };
    QCOMPARE(KnownCopies::list(lan, output), int(CliCommand::Ok));
    QCOMPARE(out.size(), 3);
    QVERIFY(
        out.at(0).startsWith(QStringLiteral("Bob\thost-m2\t") + identityText(identity('B')))); // latest first

    const auto forget = [&](const QStringList &args) {
        return KnownCopies::forget(
            lan, parseCliCommand(QStringList { "tovalen-cli", "forget" } + args, QDir::tempPath()), output);
    };
    // Ann goes by name and Cy by an eight-digit identity prefix in one command, leaving only Bob.
    QCOMPARE(forget({ "Ann", QString::fromLatin1(identity('C').toHex().left(8)) }), int(CliCommand::Ok));
    QCOMPARE(lan.known.size(), 1);
    QCOMPARE(lan.known.first().userName, QStringLiteral("Bob"));
    // An unknown name gives PeerNotFound and forgets nothing.
    QCOMPARE(forget({ "Nobody" }), int(CliCommand::PeerNotFound));
    QCOMPARE(lan.known.size(), 1);
    QCOMPARE(forget({ "--all" }), int(CliCommand::Ok));
    QVERIFY(lan.known.isEmpty());
}

void TestCliSession::passwordFromStandardInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password"); // null: refused
    // This is exactly kLongestCliPassword bytes, the largest length accepted.
    const QByteArray longest(kLongestCliPassword, 'x');
    // The trailing CR LF is removed, while the inner space is kept.
    QTest::newRow("a line") << QByteArray("s3cret pass\r\n") << QStringLiteral("s3cret pass");
    QTest::newRow("the longest") << longest + "\n" << QString::fromLatin1(longest);
    // A final line end is optional.
    QTest::newRow("the longest without a line end") << longest << QString::fromLatin1(longest);
    QTest::newRow("a byte more") << longest + "x\n" << QString();
    QTest::newRow("far more, no line end") << QByteArray(1000, 'x') << QString();
    // That is kLongestCliPassword - 1 bytes of x plus one two-byte character. The count is at the
    // limit in characters but one over in bytes, and it is refused, so the limit is counted in
    // bytes.
    QTest::newRow("a wide character over the limit") << QByteArray(kLongestCliPassword - 1, 'x')
            + "\xc3\xa9\n" << QString();
    // Empty input gives no password and is refused.
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestCliSession::passwordFromStandardInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    const std::optional<Result<QString>> read = readThroughStream(input, readPasswordLine);
    QVERIFY(read);
    QCOMPARE(read->ok(), !password.isNull());
    if (*read)
        QCOMPARE(read->value(), password);
    else
        QVERIFY(!read->error().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliSession)
#include "test_cli_session.moc"
