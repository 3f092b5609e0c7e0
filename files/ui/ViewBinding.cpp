/*
 * Connects the files core's list models to the pages' views and keeps the chat page's picture box
 * showing the share panel's current picture. selectedRow reads a view's selection for callers.
 */
#include "files/ui/ViewBinding.h"

#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/ThumbnailDelegate.h"
#include "pictures/ui/PictureBox.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

int selectedRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    // A current index left behind after the selection was cleared counts as no row.
    if (!current.isValid() || !view->selectionModel() || !view->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void bindFilesViews(FilesCore &files, ChatSharePage *chat, ThumbnailsPage *thumbs, FavoritesPage *favorites,
    HistoryPage *history)
{
    chat->pictureList->setModel(&files.share.pictureList);
    chat->fileList->setModel(&files.share.fileList);
    chat->statusList->setModel(&files.share.statusList);
    favorites->list->setModel(&files.records.favoritesList);
    history->list->setModel(&files.records.historyList);
    thumbs->list->setModel(&files.records.thumbnails);
    // Parented to the list, so it is deleted with it.
    thumbs->list->setItemDelegate(new ThumbnailDelegate(thumbs->list));
    SharePanel *share = &files.share;
    QObject::connect(share, &SharePanel::pictureChanged, chat->pictureBox,
        [share, box = chat->pictureBox] { box->setPicture(share->picture()); });
    // The signal fires only on later changes, so the current picture is set once here.
    chat->pictureBox->setPicture(share->picture());
}
