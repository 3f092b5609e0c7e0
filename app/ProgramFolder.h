#pragma once

#include <QString>
#include <QStringList>

// What the program's command line asks for, and where its program folder is.
struct StartRequest
{
    enum Kind { Run, ShowVersion, ShowHelp, Error };
    Kind kind = Run;
    QString folder; // the program folder to work in (absolute)
    QString message; // the text for ShowVersion, ShowHelp and Error
};

// tovalen [FOLDER] [--version] [--help]. With no folder the program keeps its
// things in the user's data folder ($XDG_DATA_HOME/Tovalen, by default
// ~/.local/share/Tovalen), so a start from the desktop menu always finds them.
StartRequest parseStartRequest(const QStringList &arguments);

// The folder used when none is named on the command line.
QString defaultProgramFolder();

// Makes the folder when it is missing and makes it the current directory.
// False, with the reason, when either fails.
bool enterProgramFolder(const QString &folder, QString *why);
