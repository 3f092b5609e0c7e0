#pragma once

#include <QChar>
#include <QString>

// The message box's font sizes the program takes.
inline constexpr int kSmallestFontSize = 8;
inline constexpr int kLargestFontSize = 72;

// The program's settings and working fields, under their own names. The main
// window owns the one instance; controllers and windows get it by reference.
struct AppState
{
    // Paths and conventions
    QString ROOTPATH;
    QString FILE_DELIM;
    QChar FILE_DELIM2;
    QString FILES_PATH;
    QString SENDFILE_PATH;
    QString AUDFILE_PATH;

    // LAN identity and link
    QString LOCAL_USER;
    QString REMOTE_USER;
    QString WKREMOTE_USER;
    bool WKConnected = false;
    QString WKFILENAME;
    QString WKFILENAME2;
    QString WKFILENAME3;

    // Settings held in memory
    int STYLE_INDEX = 0;
    QString FONT_NAME = QStringLiteral("Arial");
    int FONT_SIZE = 25;
    quint32 FONT_COLOR = 0xFF00FFFF;
    bool FONTBOLD_FLG = false;
    bool FONTITALIC_FLG = false;
    bool BYPASSLIST_FLG = true;
    bool USETOEMAIL_FLG = false;
    int NUMEMAIL_READ = 10;

    // File-type catalogue
    bool IMAGEFILE_FLG = false;
    bool MEDIAFILE_FLG = false;
    bool TEXTFILE_FLG = false;

    // Window bookkeeping
    bool HELPWIN_FLG = false;
    bool FRMOPTIONS_FLG = false;
    bool FIRSTTIME_FLG = false;

    // E-mail
    QString FROM_EMAIL;
    QString EMAIL_MODE = QStringLiteral("R");
    QString REPLYFORWRD_FLG;
    QString SELECT_EMAILADDR;
    QString CURRENT_PATH;
    bool EMSETUP_FLG = false;
    bool EMAILADDR_FLG = false;
    bool USEGMAIL_FLG = false;
    int FMsgCount = 0;
    qint64 FMailBoxSize = 0;

    // Cloud
    int WKRDBTN = 2;
    bool Authenticated = false;
    bool IsUploading = false;
    QString WKFILTER;

    // The identity fixed at first showing: the random number and the text peers see.
    int identityNumber = -1;
    QString identityText;
    QString profileText;

    // Resets every field to its start-up default and fixes the folders under root.
    void setDefaults(const QString &root);
};
