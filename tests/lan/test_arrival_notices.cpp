// What the desktop is told about an arrival: only while the window is not active, with the sender and
// the tab that shows it, never a peer's text as markup; and the unread count the tray shows.

#include "common/Shell.h"
#include "lan/ArrivalNotices.h"
#include "lan/MessageCatalogue.h"

#include <QtTest>

class TestArrivalNotices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notice_data();
    void notice();
    void unreadCountsUntilTheWindowIsActive();
};

// Each row gives an arrival's kind and payload with the summary, body and tab its notice must
// carry; every row uses the same sender, so only the kind changes the summary's first word.
void TestArrivalNotices::notice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("tab");

    QTest::newRow("message") << int(Catalogue::Kind::Text) << "see you at 5"
                             << "Message from Ann"
                             << "see you at 5" << int(Shell::ChatShareTab);
    // A picture points at the thumbnails tab, while a file, like text, points at the chat tab.
    QTest::newRow("picture") << int(Catalogue::Kind::Photo) << "cat.png"
                             << "Picture from Ann"
                             << "cat.png" << int(Shell::ThumbNailsTab);
    QTest::newRow("file") << int(Catalogue::Kind::File) << "report.pdf"
                          << "File from Ann"
                          << "report.pdf" << int(Shell::ChatShareTab);
    // Every markup character in the peer's text comes back as an entity, the ampersand included,
    // so the desktop shows the tags as plain characters and never follows the link.
    QTest::newRow("markup is shown as text")
        << int(Catalogue::Kind::Text) << "<a href=\"x\">click</a> & <b>me</b>"
        << "Message from Ann"
        << "&lt;a href=&quot;x&quot;&gt;click&lt;/a&gt; &amp; &lt;b&gt;me&lt;/b&gt;"
        << int(Shell::ChatShareTab);
    // Five hundred characters come back as kBodyChars - 1 of them plus one ellipsis character, so
    // the body is exactly kBodyChars long whatever that limit is set to.
    QTest::newRow("a long message is cut")
        << int(Catalogue::Kind::Text) << QString(500, QLatin1Char('x')) << "Message from Ann"
        << QString(ArrivalNotices::kBodyChars - 1, QLatin1Char('x')) + QChar(0x2026)
        << int(Shell::ChatShareTab);
}

void TestArrivalNotices::notice()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(int, tab);

    ArrivalNotices notices;
    // The fourth argument false means the window is not active and the fifth true means notices
    // are on, so a notice is expected.
    const auto n = notices.onArrival(kind, QStringLiteral("Ann"), what, false, true);
    QVERIFY(n.has_value());
    QCOMPARE(n->summary, summary);
    QCOMPARE(n->body, body);
    QCOMPARE(n->tab, tab);
}

void TestArrivalNotices::unreadCountsUntilTheWindowIsActive()
{
    ArrivalNotices notices;
    const int text = int(Catalogue::Kind::Text);
    // With the window active no notice is made and nothing counts as unread.
    QVERIFY(!notices.onArrival(text, QStringLiteral("Ann"), QStringLiteral("hi"), true, true));
    QCOMPARE(notices.unread(), 0);
    // A count of zero gives the bare tool tip with no count after it.
    QCOMPARE(ArrivalNotices::trayToolTip(0), QStringLiteral("Tovalen"));
    // Notices off: nothing for the desktop, but the tray still counts.
    QVERIFY(!notices.onArrival(text, QStringLiteral("Ann"), QStringLiteral("hi"), false, false));
    QVERIFY(notices.onArrival(text, QStringLiteral("Ann"), QStringLiteral("hi"), false, true));
    // Both arrivals while the window was inactive count, including the one made while notices were
    // off.
    QCOMPARE(notices.unread(), 2);
    QCOMPARE(ArrivalNotices::trayToolTip(2), QStringLiteral("Tovalen: 2 unread arrivals"));
    // Activating the window clears the count back to zero.
    notices.windowActivated();
    QCOMPARE(notices.unread(), 0);
}

QTEST_GUILESS_MAIN(TestArrivalNotices)
#include "test_arrival_notices.moc"
