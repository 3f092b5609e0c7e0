// The paged listing under the drive listings: where it stops and what it hands back.
#include "cloud/PagedListing.h"

#include <QtTest>

class TestPagedListing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fetched column is the expected number of fetch calls. With 100 as a limit, that limit is
    // never reached.
    void stops_data()
    {
        // pages: the next token each page names, in order ("" ends, "!" fails); every page holds two items.
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("maxItems");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("fetched");
        QTest::addColumn<int>("items"); // -1: a failure
        QTest::addColumn<QString>("error");
        // Three pages of two items each give 6 items; the third page names "" and ends the
        // listing.
        QTest::newRow("to the last page")
            << QStringList { "a", "b", "" } << 100 << 100 << 3 << 6 << QString();
        // The third page names "a" again, so listing stops after three fetches with the repeat
        // error.
        QTest::newRow("a token seen before") << QStringList { "a", "b", "a", "c" } << 100 << 100 << 3 << -1
                                             << "Stand-in sent a page of its listing twice.";
        QTest::newRow("the same token again") << QStringList { "a", "a", "b" } << 100 << 100 << 2 << -1
                                              << "Stand-in sent a page of its listing twice.";
        // With maxPages 3, the third page still names a next token, so a fourth would exceed the
        // limit.
        QTest::newRow("too many pages") << QStringList { "a", "b", "c", "d", "" } << 100 << 3 << 3 << -1
                                        << "Stand-in sent more than 3 pages of its listing.";
        // After two pages there are 4 items, within 5. The third page brings 6, over the limit of
        // 5, and the listing fails.
        QTest::newRow("too many items") << QStringList { "a", "b", "" } << 5 << 100 << 3 << -1
                                        << "The stand-in drive holds more than 5 items.";
        // The second fetch fails, and its error text comes back unchanged with no further fetch.
        QTest::newRow("a page fails")
            << QStringList { "a", "!", "" } << 100 << 100 << 2 << -1 << "page 2 failed";
    }
    void stops()
    {
        QFETCH(QStringList, pages);
        QFETCH(int, maxItems);
        QFETCH(int, maxPages);
        QFETCH(int, fetched);
        QFETCH(int, items);
        QFETCH(QString, error);
        QStringList asked;
        // n records which call this is, before the token is appended, and indexes pages for the
        // answer. pages and done are copied into the timer lambda, so they live until it runs.
        auto fetch = [&](const QString &token, Callback<ListingPage> done) {
            const int n = int(asked.size());
            asked << token;
            // Answers come from the event loop, as the network's do.
            QTimer::singleShot(0, this, [n, token, pages, done] {
                if (pages.at(n) == QLatin1String("!")) {
                    done(Failure { QStringLiteral("page %1 failed").arg(n + 1) });
                    return;
                }
                ListingPage page;
                for (int i = 0; i < 2; ++i) {
                    CloudItem item;
                    // Item ids are "token-index". In the successful row the last page is asked for
                    // with "b", so the last item id is "b-1".
                    item.id = QStringLiteral("%1-%2").arg(token).arg(i);
                    page.items.append(item);
                }
                page.nextToken = pages.at(n);
                done(page);
            });
        };
        std::optional<Result<QList<CloudItem>>> listed;
        listPages(fetch,
            { QStringLiteral("Stand-in"), QStringLiteral("The stand-in drive"), maxItems, maxPages },
            [&listed](Result<QList<CloudItem>> r) { listed = std::move(r); });
        QTRY_VERIFY(listed.has_value());
        QCOMPARE(asked.size(), fetched);
        // Each page is asked for with the token the one before it named.
        for (int i = 1; i < asked.size(); ++i)
            QCOMPARE(asked.at(i), pages.at(i - 1));
        // The first page is always asked for with an empty token.
        QCOMPARE(asked.value(0), QString());
        if (items < 0) {
            QVERIFY(!listed->ok());
            QCOMPARE(listed->error(), error);
        } else {
            QVERIFY2(listed->ok(), qPrintable(listed->error()));
            QCOMPARE(listed->value().size(), items);
            QCOMPARE(listed->value().last().id, QStringLiteral("b-1"));
        }
    }
};

QTEST_GUILESS_MAIN(TestPagedListing)
#include "test_paged_listing.moc"
