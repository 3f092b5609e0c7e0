#pragma once

#include <QObject>

class FavoritesPage;
class HistoryPage;
class ListTabPage;
class Prompter;
class Records;
class Shell;
class ThumbnailsPage;

// The ThumbNails, Favorites and History tabs: it puts the records' lists
// behind them and hands what the user asks for to the records.
class RecordsController : public QObject
{
    Q_OBJECT
public:
    RecordsController(Records &records, Shell &shell, Prompter &prompter, ThumbnailsPage &thumbnails,
        FavoritesPage &favorites, HistoryPage &history, QObject *parent = nullptr);

    void fillFavorites();
    void fillHistory();
    // "Delete All" of any tab: the records of the tab that is active.
    void deleteAll();
    // "Save" of any tab: the selected thumbnail.
    void saveThumbnail();
    // Only the ThumbNails tab's "Save" works, while it is shown.
    void tabChanged(int index);

private:
    void connectPage(ListTabPage &page);

    Records &m_records;
    Shell &m_shell;
    Prompter &m_prompter;
    ThumbnailsPage &m_thumbnails;
};
