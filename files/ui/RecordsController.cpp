/*
 * Connects the ThumbNails, Favorites and History pages to Records. Each page gets its list model
 * from the records. Delete All and Save from every page go to one handler each, while double
 * clicks and key presses go to a per-page action on the records. Every handler is connected
 * through connectGuarded with the prompter. Only references are held, so the records, shell,
 * prompter and thumbnails page must outlive this object.
 */
#include "files/ui/RecordsController.h"

#include "common/Shell.h"
#include "common/ui/ConnectGuarded.h"
#include "files/Records.h"
#include "files/ui/ListTabPages.h"

RecordsController::RecordsController(Records &records, Shell &shell, Prompter &prompter,
    ThumbnailsPage &thumbnails, FavoritesPage &favorites, HistoryPage &history, QObject *parent)
    : QObject(parent)
    , m_records(records)
    , m_shell(shell)
    , m_prompter(prompter)
    , m_thumbnails(thumbnails)
{
    favorites.setModel(&records.favoritesList);
    history.setModel(&records.historyList);
    thumbnails.setModel(&records.thumbnails);
    // All three pages share the same Delete All and Save handlers. deleteAll picks its tab through
    // the shell, so which page emitted does not matter.
    for (ListTabPage *page : std::initializer_list<ListTabPage *> { &thumbnails, &favorites, &history })
        connectPage(*page);
    connectGuarded(&thumbnails, &ListTabPage::rowOpened, this, prompter,
        [&records](int row) { records.showThumbnail(row); });
    connectGuarded(&favorites, &ListTabPage::rowOpened, this, prompter,
        [&records](int row) { records.openFavorite(row); });
    connectGuarded(&history, &ListTabPage::rowOpened, this, prompter,
        [&records](int row) { records.openHistoryEntry(row); });
    // The selected row is read when the key arrives, and the records decide from the key whether
    // anything is deleted.
    connectGuarded(&favorites, &ListTabPage::listKeyPressed, this, prompter,
        [&records, &favorites](int key) { records.deleteTickedFavorites(key, favorites.selectedRow()); });
    connectGuarded(&history, &ListTabPage::listKeyPressed, this, prompter,
        [&records, &history](int key) { records.deleteTickedHistory(key, history.selectedRow()); });
}

void RecordsController::connectPage(ListTabPage &page)
{
    connectGuarded(&page, &ListTabPage::deleteAllRequested, this, m_prompter, &RecordsController::deleteAll);
    connectGuarded(&page, &ListTabPage::saveRequested, this, m_prompter, &RecordsController::saveThumbnail);
}

void RecordsController::fillFavorites()
{
    m_records.fillFavoritesList();
}

void RecordsController::fillHistory()
{
    m_records.fillHistoryList();
}

void RecordsController::deleteAll()
{
    // The active tab is read at click time.
    m_records.deleteAllOnTab(m_shell.activeTab());
}

void RecordsController::saveThumbnail()
{
    // The thumbnails page's selection is used whichever page asked, and a missing selection is
    // passed on as -1.
    m_records.saveThumbnail(m_thumbnails.selectedRow());
}

void RecordsController::tabChanged(int index)
{
    // Leaving the ThumbNails tab disables its Save, and returning enables it.
    m_thumbnails.setSaveEnabled(index == Shell::ThumbNailsTab);
}
