#pragma once

class QAbstractItemView;
class ChatSharePage;
class ThumbnailsPage;
class FavoritesPage;
class HistoryPage;
class FilesCore;

// The selected row of a list (its current entry, when that is selected), or -1.
int selectedRow(const QAbstractItemView *view);

// Puts the models of the share panel, the records and the thumbnails behind
// their lists, and keeps the share panel picture on screen.
void bindFilesViews(FilesCore &files, ChatSharePage *chat, ThumbnailsPage *thumbs, FavoritesPage *favorites,
    HistoryPage *history);
