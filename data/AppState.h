#pragma once

#include <QChar>
#include <QString>

// The message box's font sizes the program takes.
inline constexpr int kSmallestFontSize = 8;
inline constexpr int kLargestFontSize = 72;

// What the file-type catalogue makes of a file by its extension.
enum class FileKind { Other, Picture, Media, Text };

// The program's settings and working fields, under their own names. The main
// window owns the one instance; controllers and windows get it by reference.
struct AppState
{
    // Paths and conventions
    QString rootPath;
    QString pathDelimiter;
    QChar pathDelimiterChar;
    // The default received-files folder (see defaultReceivedFolder), with a trailing separator, and the one
    // in use: filesPath unless one was chosen in Options.
    QString filesPath;
    QString sendFilePath;
    QString soundFilePath;

    // LAN identity; the remote user is the chosen peer's, stored as the start-up one
    QString localUser;
    QString remoteUser;
    QString transferPeer; // the peer of the latest picture or file sent, received or saved
    QString transferFile; // that picture or file, as History files it
    QString favoriteCandidatePath;

    // Settings held in memory
    int styleIndex = 0;
    QString fontName = QStringLiteral("Arial");
    int fontSize = 25;
    quint32 fontColor = 0xFF00FFFF;
    bool fontBold = false;
    bool fontItalic = false;
    bool bypassBlockList = true;
    bool useDefaultRecipients = false;
    int gmailReadCount = 10;

    // The kind of the file the catalogue classified last.
    FileKind fileKind = FileKind::Other;

    // The users table was new or empty at start: the Options window opens on its Users tab.
    bool firstRun = false;

    // The identity fixed at first showing: the random number and the text peers see.
    int identityNumber = -1;
    QString identityText;
    QString profileText;

    // Resets every field to its start-up default and fixes the folders under root.
    void setDefaults(const QString &root);
};
