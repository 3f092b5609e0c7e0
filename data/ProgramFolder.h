#pragma once

#include <QString>

// Where the program and tovalen-cli keep their things when no folder is named:
// the user's data folder ($XDG_DATA_HOME/Tovalen, by default ~/.local/share/Tovalen),
// so a start from the desktop menu always finds them.
QString defaultProgramFolder();

// True when folder is the default program folder (the same folder however it is spelled), that is, not one
// the user named on the command line.
bool isDefaultProgramFolder(const QString &folder);

// Where received files go unless the user chose a folder in Options, without a trailing separator. For the
// default program folder it is "Tovalen" in the desktop's download folder (which follows xdg-user-dirs),
// where people look for what they received; a folder named on the command line keeps its files in its own
// "Files" folder, so everything of that run stays together.
QString defaultReceivedFolder(const QString &programFolder);

// The received-files folder a stored setting (the options table's SaveFileFldr) stands for, with a trailing
// separator. Blank means the default. So does the program folder's "Files" folder for the default program
// folder: earlier versions stored their default there on every Save, and it was never chosen.
QString receivedFolderFromSetting(const QString &stored, const QString &programFolder);

// Makes the folder when it is missing, readable by its owner only (an existing one is tightened), and
// makes it the current directory.
// False, with the reason, when either fails.
bool enterProgramFolder(const QString &folder, QString *why);
