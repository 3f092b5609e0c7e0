#pragma once

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <memory>

struct AppState;
class FileOpener;
class FileTypeCatalogue;
class FileViews;
class Prompter;
class Records;
class SharePanel;

// The share panel's buttons and lists: picking and saving the picture,
// listing, opening, deleting and copying files, and the media buttons.
class SharePanelController
{
public:
    SharePanelController(AppState &state, FileTypeCatalogue &catalogue, FileOpener &opener, SharePanel &share,
        Records &records, FileViews &views, Prompter &prompter);

    void openPicture();
    // Saves the panel's picture, files it in Favorites and, as received, in History.
    void savePanelPicture();
    // The panel's picture in the Photo window.
    void showPhoto();
    // selected is the list's selected row, or -1.
    void openListedPicture(int selected);
    void chooseFiles();
    // Files dropped on the file list join it as "Open" adds them.
    void addFiles(const QStringList &paths);
    void openFile(int selected);
    void tickAllFiles(bool checked);
    void deleteTickedFiles();
    // Copies off the window's thread; failures are shown together once all are done, which is when the
    // future finishes.
    QFuture<void> copyTickedFiles();
    void resumeMedia();
    void stopMedia();

private:
    AppState &m_state;
    FileTypeCatalogue &m_catalogue;
    FileOpener &m_opener;
    SharePanel &m_share;
    Records &m_records;
    FileViews &m_views;
    Prompter &m_prompter;
    // Work that ends after this controller is gone reports to nobody.
    std::unique_ptr<QObject> m_alive = std::make_unique<QObject>();
};
