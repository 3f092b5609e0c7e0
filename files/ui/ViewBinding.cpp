#include "files/ui/ViewBinding.h"

#include "files/FilesCore.h"
#include "files/ui/ChatSharePage.h"
#include "files/ui/ListTabPages.h"
#include "files/ui/PictureBox.h"
#include "files/ui/ThumbnailDelegate.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

int selectedRow(const QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->selectionModel() || !view->selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

void bindFilesViews(FilesCore &files, ChatSharePage *chat, ThumbNailsPage *thumbs, FavoritesPage *favorites,
    HistoryPage *history)
{
    chat->ListBox1->setModel(&files.share.pictureList);
    chat->ListBox2->setModel(&files.share.fileList);
    chat->ListBox3->setModel(&files.share.statusList);
    favorites->ListBox5()->setModel(&files.records.favoritesList);
    history->ListBox6()->setModel(&files.records.historyList);
    thumbs->ListBox4()->setModel(&files.records.thumbnails);
    thumbs->ListBox4()->setItemDelegate(new ThumbnailDelegate(thumbs->ListBox4()));
    SharePanel *share = &files.share;
    QObject::connect(share, &SharePanel::pictureChanged, chat->Image1,
        [share, box = chat->Image1] { box->setPicture(share->picture()); });
    chat->Image1->setPicture(share->picture());
}
