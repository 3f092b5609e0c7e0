#pragma once

#include <QStringList>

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

    void OpnImgBtnClick();
    void SaveImgBtnClick();
    void Image1DblClick();
    void ListBox1DblClick(int selected);
    void OpnFileBtnClick();
    // Files dropped on the file list join it as "Open" adds them.
    void addFiles(const QStringList &paths);
    void ListBox2DblClick(int selected);
    void CHKSELUChange(bool checked);
    void DelFileBtnClick();
    void MovFileBtnClick();
    void PlayBtnClick();
    void StopBtnClick();

private:
    AppState &m_state;
    FileTypeCatalogue &m_catalogue;
    FileOpener &m_opener;
    SharePanel &m_share;
    Records &m_records;
    FileViews &m_views;
    Prompter &m_prompter;
};
