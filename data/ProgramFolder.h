#pragma once

#include <QString>

// Where the program and tovalen-cli keep their things when no folder is named:
// the user's data folder ($XDG_DATA_HOME/Tovalen, by default ~/.local/share/Tovalen),
// so a start from the desktop menu always finds them.
QString defaultProgramFolder();

// Makes the folder when it is missing, readable by its owner only (an existing one is tightened), and
// makes it the current directory.
// False, with the reason, when either fails.
bool enterProgramFolder(const QString &folder, QString *why);
