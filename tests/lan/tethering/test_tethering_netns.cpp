// tovalen-peer processes on two hosts of their own (network namespaces joined by a veth pair): they find
// each other by broadcast, pair, and a 100 MiB file crosses intact; two copies on one host are both found;
// a query from outside the subnet of the interface it arrived on is not answered.

#include "testbed/NetnsPair.h"
#include "tests/support/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList linesOf(QProcess &p)
{
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QString kPeer = QStringLiteral(TOVALEN_PEER);

// A tovalen-peer in one of the namespaces, its output gathered as it comes; stopped when it goes.
struct Peer
{
    Peer(NetnsPair &net, bool inA, const QString &dir, const QString &text, const QStringList &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tovalen.lan.info=true"));
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
            [this] { out += QString::fromUtf8(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
            [this] { err += QString::fromUtf8(process.readAllStandardError()); });
        net.start(process, inA, kPeer,
            QStringList { QStringLiteral("--dir"), dir, QStringLiteral("--text"), text,
                QStringLiteral("--password"), QStringLiteral("2468"), QStringLiteral("--timeout"),
                QStringLiteral("120") }
                + more);
    }
    ~Peer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    bool lists(const QString &text) const { return out.contains(QStringLiteral("LISTED %1\n").arg(text)); }
    QString log() const { return out + err; }

    QProcess process;
    QString out, err;
};

} // namespace

class TestNetns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hundredMegabytesAcrossTwoHosts()
    {
        NetnsPair net;
        QString why;
        if (!net.create(&why))
            QSKIP(qPrintable(why));

        QTemporaryDir dir;
        const QString bigPath = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(bigPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray chunk(1024 * 1024, Qt::Uninitialized);
            for (int i = 0; i < 100; ++i) {
                QRandomGenerator::global()->fillRange(
                    reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
                QCOMPARE(f.write(chunk), qint64(chunk.size()));
            }
        }

        const QStringList common = { QStringLiteral("--password"), QStringLiteral("2468"),
            QStringLiteral("--timeout"), QStringLiteral("90") };
        QProcess receiver;
        net.start(receiver, true, QStringLiteral(TOVALEN_PEER),
            common
                + QStringList { QStringLiteral("--dir"), dir.filePath(QStringLiteral("a")),
                    QStringLiteral("--text"), QStringLiteral("Tovalen 1:Ann 1"), QStringLiteral("--receive"),
                    dir.filePath(QStringLiteral("a/out")), QStringLiteral("--exit-after-receive"),
                    QStringLiteral("1") });
        QVERIFY(receiver.waitForReadyRead(10000));
        QProcess sender;
        net.start(sender, false, QStringLiteral(TOVALEN_PEER),
            common
                + QStringList { QStringLiteral("--dir"), dir.filePath(QStringLiteral("b")),
                    QStringLiteral("--text"), QStringLiteral("Tovalen 1:Bob 2"), QStringLiteral("--send-to"),
                    QStringLiteral("Tovalen 1:Ann"), QStringLiteral("--file"), bigPath,
                    QStringLiteral("--description"), QStringLiteral("Filebig.bin - Bob"),
                    QStringLiteral("--exit-after-send") });

        QVERIFY(sender.waitForFinished(100000));
        QVERIFY(receiver.waitForFinished(10000));
        const QStringList sent = linesOf(sender);
        const QStringList got = linesOf(receiver);
        const QString diagnostics = (sent + got).join(QLatin1Char('\n')) + QLatin1Char('\n')
            + QString::fromUtf8(sender.readAllStandardError() + receiver.readAllStandardError());
        QVERIFY2(sent.contains(QStringLiteral("LISTED Tovalen 1:Ann 1")), qPrintable(diagnostics));
        QVERIFY2(sent.contains(QStringLiteral("SENT 1 ok")), qPrintable(diagnostics));
        QVERIFY2(got.contains(QStringLiteral("LISTED Tovalen 1:Bob 2")), qPrintable(diagnostics));

        const QStringList received = got.filter(QRegularExpression(QStringLiteral("^RECEIVED ")));
        QCOMPARE(received.size(), 1);
        const QStringList fields = received.first().mid(9).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], QStringLiteral("Filebig.bin - Bob"));
        QCOMPARE(fields[2], QStringLiteral("104857600"));
        QCOMPARE(sha256Of(fields[1]), sha256Of(bigPath));
        QCOMPARE(sender.exitCode(), 0);
        QCOMPARE(receiver.exitCode(), 0);
    }

    // The program and the command-line receiver (or two users) on one computer answer from one address;
    // a copy elsewhere finds both. They never query here, so only its own round can find them.
    void twoCopiesOnOneAddressAreBothFound()
    {
        NetnsPair net;
        QString why;
        if (!net.create(&why))
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString ann = QStringLiteral("Tovalen 1:Ann 1"), amy = QStringLiteral("Tovalen 1:Amy 2");
        Peer first(net, true, dir.filePath(QStringLiteral("a1")), ann, { QStringLiteral("--no-discover") });
        Peer second(net, true, dir.filePath(QStringLiteral("a2")), amy, { QStringLiteral("--no-discover") });
        QTRY_VERIFY_WITH_TIMEOUT(first.out.contains(QLatin1String("READY ")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(second.out.contains(QLatin1String("READY ")), 20000);
        Peer finder(net, false, dir.filePath(QStringLiteral("b")), QStringLiteral("Tovalen 1:Bob 3"));
        // Well before the 30 s re-query, which could find the second one by a round of its own.
        QTRY_VERIFY2_WITH_TIMEOUT(finder.lists(ann) && finder.lists(amy), qPrintable(finder.log()), 25000);
    }

    // Answers go only to neighbours on the subnet of the interface a query arrived on. The answering host
    // also holds an address on the asker's subnet (on another interface), so a check against every
    // interface would answer; and it has a route there, so an answer would arrive and the asker would pair.
    void queryFromOutsideTheArrivalSubnetIsNotAnswered()
    {
        NetnsPair net;
        QString why;
        if (!net.create(&why))
            QSKIP(qPrintable(why));
        const QString a = net.nsA, b = net.nsB;
        const QList<QStringList> steps = {
            { QStringLiteral("-n"), a, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("side0"),
                QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                QStringLiteral("name"), QStringLiteral("side1") },
            { QStringLiteral("-n"), a, QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("10.99.0.1/24"), QStringLiteral("dev"), QStringLiteral("side0"),
                QStringLiteral("noprefixroute") },
            { QStringLiteral("-n"), a, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("side0"),
                QStringLiteral("up") },
            { QStringLiteral("-n"), a, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("side1"),
                QStringLiteral("up") },
            { QStringLiteral("-n"), a, QStringLiteral("route"), QStringLiteral("add"),
                QStringLiteral("10.99.0.0/24"), QStringLiteral("dev"), net.interfaceA(),
                QStringLiteral("src"), QStringLiteral("10.77.0.1") },
            { QStringLiteral("-n"), b, QStringLiteral("addr"), QStringLiteral("del"),
                QStringLiteral("10.77.0.2/24"), QStringLiteral("dev"), net.interfaceB() },
            { QStringLiteral("-n"), b, QStringLiteral("addr"), QStringLiteral("add"),
                QStringLiteral("10.99.0.2/24"), QStringLiteral("brd"), QStringLiteral("+"),
                QStringLiteral("dev"), net.interfaceB() },
            { QStringLiteral("-n"), b, QStringLiteral("route"), QStringLiteral("add"),
                QStringLiteral("10.77.0.0/24"), QStringLiteral("dev"), net.interfaceB() },
        };
        for (const QStringList &step : steps)
            QVERIFY2(net.run(step, &why), qPrintable(why));

        QTemporaryDir dir;
        Peer answerer(net, true, dir.filePath(QStringLiteral("a")), QStringLiteral("Tovalen 1:Ann 1"),
            { QStringLiteral("--no-discover") });
        QTRY_VERIFY_WITH_TIMEOUT(answerer.out.contains(QLatin1String("READY ")), 20000);
        // Its queries go at 0, 0.1, 0.5 and 2 s; an answer to any of them would be paired long before 10 s.
        Peer asker(net, false, dir.filePath(QStringLiteral("b")), QStringLiteral("Tovalen 1:Bob 2"),
            { QStringLiteral("--timeout"), QStringLiteral("10") });
        QTRY_VERIFY2_WITH_TIMEOUT(
            answerer.err.contains(QLatin1String("not answering a query from outside the local subnets")),
            qPrintable(answerer.log()), 20000);
        QVERIFY(asker.process.waitForFinished(30000));
        QVERIFY2(asker.out.contains(QLatin1String("TIMEOUT")), qPrintable(asker.log()));
        QVERIFY2(!asker.out.contains(QLatin1String("LISTED ")), qPrintable(asker.log() + answerer.log()));
        QVERIFY2(!answerer.out.contains(QLatin1String("LISTED ")), qPrintable(answerer.log()));
    }
};

QTEST_GUILESS_MAIN(TestNetns)
#include "test_tethering_netns.moc"
