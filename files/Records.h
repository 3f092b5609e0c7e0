#pragma once

#include "common/CheckListModel.h"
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

    CheckListModel favoritesList; // shown by the Favorites tab
    CheckListModel historyList; // shown by the History tab
    ThumbnailModel thumbnails; // shown by the ThumbNails tab

    // kind "S" (sent) or "R" (received or saved); files transferFile and transferPeer.
    // kind "R" files the entry under the received-files folder, unless writtenPath names where the file
    // really is (a picture saved under a name and folder of the user's choice).
    void addHistory(const QString &kind, const QString &writtenPath = QString());
    // Files favoriteCandidatePath; returns the new record's ID.
    qint64 addFavorite();
    void fillFavoritesList();
    void fillHistoryList();
    // Adds the share panel picture, unless it is empty; small is its list copy when made already.
    void addThumbnail(const QString &caption, const QImage &small = QImage());

    // selected is the list's selected row, or -1.
    void addTickedToFavorites(int selected);
    // Only the Delete key deletes; ticked entries count as chosen even when none is selected.
    void deleteTickedFavorites(int key, int selected);
    void deleteTickedHistory(int key, int selected);
    void openFavorite(int selected);
    void openHistoryEntry(int selected);
    void showThumbnail(int selected);
    // "Delete All" on the tab that is active.
    void deleteAllOnTab(int activeTab);
    // "Save" of the selected thumbnail.
    void saveThumbnail(int selected);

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
