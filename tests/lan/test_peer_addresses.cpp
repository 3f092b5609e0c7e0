// Addresses typed into "Add by address": what is kept, in which form, and what is refused.

#include "lan/PeerAddresses.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPeerAddresses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalize_data();
    void normalize();
    void keptOnceInTovalenIni();
};

void TestPeerAddresses::normalize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept"); // empty: refused

    // Surrounding blanks are trimmed.
    QTest::newRow("IPv4") << " 192.168.2.7 "
                          << "192.168.2.7";
    QTest::newRow("IPv4 with port") << "192.168.2.7:21761"
                                    << "192.168.2.7:21761";
    // Host names are lowered, so the same host typed in two cases is kept in one form.
    QTest::newRow("host name, letter case") << "Office-PC.lan"
                                            << "office-pc.lan";
    QTest::newRow("host name with port") << "nas:4000"
                                         << "nas:4000";
    // A bare IPv6 address is kept as an address rather than read as host and port; a port after an
    // IPv6 address needs the brackets.
    QTest::newRow("bare IPv6") << "fe80::1"
                               << "fe80::1";
    QTest::newRow("IPv6 with port") << "[fe80::1]:21760"
                                    << "[fe80::1]:21760";
    // A port must lie in 1..65535 and must not be empty after the colon.
    QTest::newRow("port 0") << "nas:0"
                            << "";
    QTest::newRow("port too large") << "nas:70000"
                                    << "";
    QTest::newRow("empty port") << "nas:"
                                << "";
    // Blanks, shell characters and an unclosed bracket all make the address refused.
    QTest::newRow("blank inside") << "my host"
                                  << "";
    QTest::newRow("shell characters") << "nas;rm -rf"
                                      << "";
    QTest::newRow("unclosed bracket") << "[fe80::1:21760"
                                      << "";
}

void TestPeerAddresses::normalize()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QString why;
    QCOMPARE(PeerAddresses::normalize(typed, &why), kept);
    // The reason is filled exactly when the address is refused.
    QCOMPARE(why.isEmpty(), !kept.isEmpty());
}

void TestPeerAddresses::keptOnceInTovalenIni()
{
    QTemporaryDir root;
    QVERIFY(PeerAddresses::add(root.path(), QStringLiteral("10.0.0.5")));
    QVERIFY(PeerAddresses::add(root.path(), QStringLiteral("nas:4000")));
    // Adding the same address again still returns true but stores no second copy, so load lists
    // each once in the order first added.
    QVERIFY(PeerAddresses::add(root.path(), QStringLiteral("10.0.0.5")));
    QCOMPARE(PeerAddresses::load(root.path()), QStringList({ "10.0.0.5", "nas:4000" }));
    QVERIFY(PeerAddresses::remove(root.path(), QStringLiteral("10.0.0.5")));
    QCOMPARE(PeerAddresses::load(root.path()), QStringList { QStringLiteral("nas:4000") });

    QString host;
    // port starts at 1 so that the second split shows a missing port is written as 0, not left as
    // it was.
    quint16 port = 1;
    // The brackets are stripped from the host and the port is read after them.
    PeerAddresses::split(QStringLiteral("[fe80::1]:21760"), &host, &port);
    QCOMPARE(host, QStringLiteral("fe80::1"));
    QCOMPARE(port, quint16(21760));
    PeerAddresses::split(QStringLiteral("fe80::1"), &host, &port);
    QCOMPARE(host, QStringLiteral("fe80::1"));
    QCOMPARE(port, quint16(0));
}

QTEST_GUILESS_MAIN(TestPeerAddresses)
#include "test_peer_addresses.moc"
