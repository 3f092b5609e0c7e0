#pragma once

#include "cloud/CloudItem.h"
#include "oauth/Callback.h"

#include <QList>
#include <QString>

// One page of a drive's listing and the token that asks for the next (empty on the last page).
struct ListingPage
{
    QList<CloudItem> items;
    QString nextToken;
};

// How the listing runs out of bounds, in the words the user sees.
struct ListingLimits
{
    QString service; // "Google Drive"
    QString drive; // "The Google drive": the start of the message when it holds too many items
    int maxItems = 500000;
    int maxPages = 10000;
    int listedBefore = 0; // items of the same drive listed before, counted against maxItems
};

// Reads a listing page by page: fetchPage(token, done) asks for the page that
// token names (empty: the first) and reports it once. Ends on the last page,
// on the first failure, and with a failure when the items pass maxItems, the
// pages pass maxPages, or the service names a page it has already sent (a
// listing that would go round for ever).
using PageFetch = std::function<void(const QString &token, Callback<ListingPage> done)>;
void listPages(PageFetch fetchPage, const ListingLimits &limits, Callback<QList<CloudItem>> done);
