#pragma once

#include "files/CheckListModel.h"
#include "files/ThumbnailModel.h"

#include <QString>

struct AppState;
class Clock;
class FileOpener;
class FileTypeCatalogue;
class FileViews;
class Prompter;
class SharePanel;
class Table;

// The Favorites and History records with their lists, and the thumbnails of
// the pictures received during the run.
class Records
{
public:
    Records(AppState &state, Table &favorites, Table &history, Clock &clock, Prompter &prompter,
        FileTypeCatalogue &catalogue, FileOpener &opener, SharePanel &share, FileViews &views);

    CheckListModel favoritesList; // ListBox5
    CheckListModel historyList; // ListBox6
    ThumbnailModel thumbnails; // ListBox4

    // kind "S" (sent) or "R" (received or saved); reads receivedPictureName and receivedFrom.
    void AddHistory(const QString &kind);
    // Files favoriteCandidatePath; returns the new record's ID.
    qint64 AddFavorite();
    void FillFavoritesList();
    void FillHistoryList();
    // Adds the share panel picture, unless it is empty.
    void AddThumbnail(const QString &caption);

    // Event handlers; selected is the list's selected row, or -1.
    void FavoriteBtnClick(int selected);
    void ListBox5KeyDown(int key, int selected);
    void ListBox6KeyDown(int key, int selected);
    void ListBox5DblClick(int selected);
    void ListBox6DblClick(int selected);
    void ListBox4DblClick(int selected);
    // "Delete All" on the tab that is active.
    void Button14Click(int activeTab);
    // "Save" of the selected thumbnail.
    void Button13Click(int selected);

    // The list entry of the current record of each table.
    QString favoriteEntry() const;
    QString historyEntry() const;

private:
    void deleteChecked(CheckListModel &list, Table &table, int key, int selected);
    void deleteAllRecords(Table &table, CheckListModel &list);
    void openListed(const CheckListModel &list, int selected);

    AppState &m_state;
    Table &m_favorites;
    Table &m_history;
    Clock &m_clock;
    Prompter &m_prompter;
    FileTypeCatalogue &m_catalogue;
    FileOpener &m_opener;
    SharePanel &m_share;
    FileViews &m_views;
};
