#pragma once

#include <QString>

struct AppState;

// The working folders, created when missing: "Bmps" and "EMailAttm" in the program folder and the default
// received-files folder (filesPath). Throws FileError when one cannot be made.
void createWorkingFolders(const AppState &state);
// Makes Tovalen.ini in the program folder (when missing) and readable by its owner only.
void makeSettingsFilePrivate(const AppState &state);

// Fixes the identity shown to peers from the drawn number n (0..149): the
// identity text, the profile text "Tovalen 1:" + identity, and localUser
// when none is stored. Returns the window caption.
QString fixIdentity(AppState &state, int n);

inline const QString kProfilePrefix = QStringLiteral("Tovalen 1:");

// The user name inside a peer's profile text: "Tovalen 1:Ann Lee 42" gives
// "Ann Lee", "Tovalen 1:42" gives "42".
QString userFromProfileText(const QString &profileText);
