// The program itself on one host and a headless copy on another (two network
// namespaces joined by a veth pair): the headless copy finds the program by
// broadcast, pairs with it and sends a text, a picture, a 100 MiB file and a
// mail account. What the program kept is read from its folder afterwards.

#include "data/Table.h"
#include "testbed/NetnsPair.h"
#include "tests/support/FileDigest.h"

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestTwoCopies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aHeadlessCopySendsEverythingToTheProgram();
};

// Skips when namespaces cannot be made; otherwise starts the program, sends with one peer process
// per item, then reads the program's History and mail-account tables from disk to check what it
// kept.
void TestTwoCopies::aHeadlessCopySendsEverythingToTheProgram()
{
    NetnsPair net;
    QString why;
    if (!net.create(&why))
        QSKIP(qPrintable(why));

    QTemporaryDir work;
    const QString programFolder = work.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(programFolder));
    // 100 chunks of 1 MiB of random data, 104,857,600 bytes; fillRange fills chunk.size()/4 =
    // 262,144 32-bit words per chunk.
    const QString big = work.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < 100; ++i) {
            QRandomGenerator::global()->fillRange(
                reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            QCOMPARE(f.write(chunk), qint64(chunk.size()));
        }
    }
    const QString picture = work.filePath(QStringLiteral("cat.png"));
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(picture));

    QProcess program;
    program.setWorkingDirectory(programFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    net.start(program, true, QStringLiteral(TOVALEN_BIN), { programFolder });
    QVERIFY(program.waitForStarted(10000));
    // The program is up once its LAN identity exists in its folder.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(programFolder + QStringLiteral("/LanIdentity/cert.pem")), 15000);

    QString log;
    // Each call starts a new peer process with the same --dir, so the peer keeps one identity
    // across sends. log collects its merged output; true only if it finished within 90 s with
    // status 0. The description starts with the kind (Text, Photo, File, EMail).
    auto send = [&](const QString &description, const QStringList &what) {
        QProcess peer;
        peer.setProcessChannelMode(QProcess::MergedChannels);
        net.start(peer, false, QStringLiteral(TOVALEN_PEER),
            QStringList { QStringLiteral("--dir"), work.filePath(QStringLiteral("peer")),
                QStringLiteral("--text"), QStringLiteral("Tovalen 1:Peer 5"), QStringLiteral("--password"),
                QStringLiteral("2736"), QStringLiteral("--send-to"), QStringLiteral("Tovalen 1:"),
                QStringLiteral("--description"), description, QStringLiteral("--exit-after-send"),
                QStringLiteral("--timeout"), QStringLiteral("60") }
                + what);
        const bool finished = peer.waitForFinished(90000);
        log += QString::fromUtf8(peer.readAll());
        return finished && peer.exitCode() == 0;
    };
    QVERIFY2(
        send(QStringLiteral("TextPeer"), { QStringLiteral("--message"), QStringLiteral("hello there\r\n") }),
        qPrintable(log));
    QVERIFY2(
        send(QStringLiteral("Photocat.png - Peer"), { QStringLiteral("--file"), picture }), qPrintable(log));
    QVERIFY2(send(QStringLiteral("Filebig.bin - Peer"), { QStringLiteral("--file"), big }), qPrintable(log));
    // CRLF-separated fields, in the order the checks below read: account name, POP server and
    // port, user, password, address, SMTP server and port, login method, user, password.
    const QString account
        = QStringLiteral("|##|\r\nHome\r\npop.example.org\r\n995\r\nann\r\nXyZ\r\nann@example.org\r\n"
                         "smtp.example.org\r\n465\r\nSimple Login\r\nann\r\nXyZ\r\n");
    QVERIFY2(send(QStringLiteral("EMail"), { QStringLiteral("--message"), account }), qPrintable(log));

    const QString received = programFolder + QStringLiteral("/Files/big.bin");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(received), 10000);
    QCOMPARE(sha256Of(received), sha256Of(big));

    Table history(Layouts::history());
    // The table is reopened on every poll, so a record the program writes after the first look is
    // still seen; locate makes the match the current record for the reads below.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            history.open(programFolder + QStringLiteral("/History.cds"));
            return history.locate(QStringLiteral("FileName"), QStringLiteral("big.bin"));
        }(),
        10000);
    QCOMPARE(history.text(QStringLiteral("FilePath")), received);
    QCOMPARE(history.text(QStringLiteral("SentRecvd")), QStringLiteral("R"));
    // RemoteUser comes from the "- Peer" ending of the description.
    QCOMPARE(history.text(QStringLiteral("RemoteUser")), QStringLiteral("Peer"));

    Table accounts(Layouts::mailAccounts());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            accounts.open(programFolder + QStringLiteral("/EMailCfg.cds"));
            return accounts.locate(QStringLiteral("AccountName"), QStringLiteral("Home"));
        }(),
        10000);
    QCOMPARE(accounts.field(QStringLiteral("POPPort")).toInt(), 995);
    QCOMPARE(accounts.text(QStringLiteral("SMTPServer")), QStringLiteral("smtp.example.org"));

    // What the program does not keep is a failure on the sender's side, with the program's reason.
    log.clear();
    // The name asked for begins with a dot; the program refuses it and the peer fails with the
    // program's reason.
    QVERIFY(!send(QStringLiteral("File.profile - Peer"), { QStringLiteral("--file"), picture }));
    QVERIFY2(log.contains(QStringLiteral("may not begin with")), qPrintable(log));
    log.clear();
    // Only the SMTP port changes, to 70000, above the highest TCP port, 65535.
    const QString badPort
        = QString(account).replace(QStringLiteral("\r\n465\r\n"), QStringLiteral("\r\n70000\r\n"));
    QVERIFY(!send(QStringLiteral("EMail"), { QStringLiteral("--message"), badPort }));
    QVERIFY2(log.contains(QStringLiteral("The peer could not store the mail account.")), qPrintable(log));
    QVERIFY(!QFileInfo::exists(programFolder + QStringLiteral("/Files/.profile")));

    program.terminate();
    program.waitForFinished(10000);
    const QString programLog = QString::fromUtf8(program.readAll());
    // The two refusals above must not make the program log anything containing "error", in any
    // case.
    QVERIFY2(!programLog.contains(QStringLiteral("error"), Qt::CaseInsensitive), qPrintable(programLog));
}

QTEST_GUILESS_MAIN(TestTwoCopies)
#include "test_two_copies.moc"
