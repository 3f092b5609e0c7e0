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

// tovalen [FOLDER] [--version] [--help]. With no folder the program works in
// defaultProgramFolder().
StartRequest parseStartRequest(const QStringList &arguments);
