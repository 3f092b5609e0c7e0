#pragma once

#include <QString>

struct AppState;
class FileTypeCatalogue;
class FileViews;
class Prompter;
class SharePanel;
class Shell;

// Opens a classified file in its viewer on the "Chat / Share" tab: a picture
// in the share panel, a media file in the player, a text file in the message box.
class FileOpener
{
public:
    // Text files are shown up to this many bytes.
    static constexpr qint64 TextLimit = 2 * 1024 * 1024;

    FileOpener(AppState &state, FileTypeCatalogue &catalogue, SharePanel &share, FileViews &views,
        Shell &shell, Prompter &prompter);

    // Opens path as the kind the catalogue gave it last.
    void openByKind(const QString &path);
    // Opens the file a picture-list line names, from the working folder or the
    // received-files folder.
    void openListedPicture(const QString &entry);

    // The file name that a picture-list line begins with ("a.jpg - bob - ..." gives "a.jpg").
    static QString listedPictureName(const QString &entry, QChar delimiter);

private:
    AppState &m_state;
    FileTypeCatalogue &m_catalogue;
    SharePanel &m_share;
    FileViews &m_views;
    Shell &m_shell;
    Prompter &m_prompter;
};
