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
    QStringList files; // files to offer for sending (absolute)
};

// tovalen [FOLDER] [FILE...] [--send FILE...] [--version] [--help]. With no folder the program works in
// defaultProgramFolder(). A name that is an existing file is a file to send; any other is the folder. With
// --send (the desktop entry's way) every name is a file to send, so a folder chosen in the file manager
// never becomes the program folder.
StartRequest parseStartRequest(const QStringList &arguments);
