// Two tovalen-peer processes on two hosts of their own (network namespaces joined by a veth pair): they find
// each other by broadcast, pair, and a 100 MiB file crosses intact.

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
};

QTEST_GUILESS_MAIN(TestNetns)
#include "test_tethering_netns.moc"
