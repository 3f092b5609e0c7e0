// Tests that start a real manager run confined (see tovalen_add_test PRIVATE_NETWORK). This one checks the
// confinement itself: a manager that announces everywhere sends nothing out of any non-loopback interface.

#include "lan/tethering/TetheringAppProfile.h"
#include "lan/tethering/TetheringManager.h"
#include "tests/support/Waiting.h"

#include <QFile>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QtTest>

using namespace tethering;

namespace {

// Packets sent so far per interface, from /proc/net/dev.
QHash<QString, qint64> sentPackets()
{
    QHash<QString, qint64> out;
    QFile f(QStringLiteral("/proc/net/dev"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        if (fields.size() >= 10)
            out.insert(QString::fromLatin1(line.left(colon).trimmed()), fields[9].toLongLong());
    }
    return out;
}

} // namespace

class TestConfined : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void managerSendsNothingBeyondLoopback()
    {
        QStringList outside;
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
            if ((iface.flags() & QNetworkInterface::IsUp) && !(iface.flags() & QNetworkInterface::IsLoopBack))
                outside << iface.name();
        // Checked before any manager starts: unconfined, it would announce on the machine's own network.
        QVERIFY2(outside.isEmpty(), qPrintable(QStringLiteral("not confined; up: ") + outside.join(u' ')));

        const QHash<QString, qint64> before = sentPackets();
        QTemporaryDir dir;
        TetheringManager manager;
        manager.setIdentityFolder(dir.filePath(QStringLiteral("identity")));
        manager.setIncomingFolder(dir.filePath(QStringLiteral("incoming")));
        manager.setIncludeLoopback(true); // and every other interface it can find
        TetheringAppProfile profile;
        profile.setManager(&manager);
        profile.setEnabled(true);
        manager.setEnabled(true);
        QVERIFY(manager.isEnabled());
        manager.discoverManagers();
        const auto sentOutside = [&] {
            const QHash<QString, qint64> now = sentPackets();
            for (auto it = now.begin(); it != now.end(); ++it)
                if (it.key() != QLatin1String("lo") && it.value() != before.value(it.key()))
                    return true;
            return false;
        };
        QVERIFY(nothingHappensWithin(2500, sentOutside)); // the whole first burst
        const QHash<QString, qint64> after = sentPackets();
        QVERIFY(after.value(QStringLiteral("lo")) > before.value(QStringLiteral("lo"))); // it did announce
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key() != QLatin1String("lo"))
                QVERIFY2(it.value() == before.value(it.key()), qPrintable(it.key()));
    }
};

QTEST_GUILESS_MAIN(TestConfined)
#include "test_tethering_confined.moc"
