/*
 * Reads a drive's listing one page after another. listPages packs the fetch function, the limits
 * and the final callback into one shared Listing, and nextPage asks for each page by its token.
 * Each answer either calls done and stops, or merges the page's items and asks for one more page.
 * So the listing ends on the first failure, on the last page, or on a limit.
 */
#include "cloud/PagedListing.h"

#include <QSet>
#include <memory>

namespace {

struct Listing
{
    PageFetch fetchPage;
    ListingLimits limits;
    Callback<QList<CloudItem>> done;
    QList<CloudItem> items;
    // Tokens already asked for, so that a repeated one ends the listing.
    QSet<QString> tokens;
    QSet<QString> ids;
    int pages = 0;
};

void nextPage(std::shared_ptr<Listing> listing, const QString &token)
{
    // The listing is held by the callback alone: it goes with the last page.
    listing->fetchPage(token, [listing](Result<ListingPage> page) {
        if (!page) {
            listing->done(Failure { page.error() });
            return;
        }
        const ListingLimits &limits = listing->limits;
        // Counts the whole page as sent, duplicates included, plus items of the same drive listed
        // earlier. With listedBefore 100 and maxItems 500000, a page that would bring the sum to
        // 500001 fails the listing.
        if (limits.listedBefore + listing->items.size() + page->items.size() > limits.maxItems) {
            listing->done(Failure {
                QStringLiteral("%1 holds more than %2 items.").arg(limits.drive).arg(limits.maxItems) });
            return;
        }
        // An item a page lists again (a service that starts over under a new token) is not listed twice.
        for (const CloudItem &item : std::as_const(page->items)) {
            // Items without an id are always kept, since there is nothing to compare them by.
            if (item.id.isEmpty() || !listing->ids.contains(item.id)) {
                listing->ids.insert(item.id);
                listing->items.append(item);
            }
        }
        const QString next = page->nextToken;
        if (next.isEmpty()) {
            listing->done(std::move(listing->items));
            return;
        }
        // pages counts the pages that named a next one. With maxPages 10000, the 10000th such page
        // fails, so at most 10000 pages are read.
        if (++listing->pages >= limits.maxPages) {
            listing->done(Failure { QStringLiteral("%1 sent more than %2 pages of its listing.")
                                        .arg(limits.service)
                                        .arg(limits.maxPages) });
            return;
        }
        if (listing->tokens.contains(next)) {
            listing->done(
                Failure { QStringLiteral("%1 sent a page of its listing twice.").arg(limits.service) });
            return;
        }
        listing->tokens.insert(next);
        nextPage(listing, next);
    });
}

} // namespace

void listPages(PageFetch fetchPage, const ListingLimits &limits, Callback<QList<CloudItem>> done)
{
    auto listing = std::make_shared<Listing>();
    listing->fetchPage = std::move(fetchPage);
    listing->limits = limits;
    listing->done = std::move(done);
    // The empty token asks for the first page.
    nextPage(listing, QString());
}
