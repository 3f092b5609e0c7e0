#pragma once

#include "common/Result.h"

#include <QString>

// "Start at login": an XDG autostart entry ($XDG_CONFIG_HOME/autostart/org.tovalen.Tovalen.desktop) that the
// desktop runs when the user logs in. The switch is on exactly when the entry exists.
namespace LoginStart {

// Where the entry lives.
QString entryPath();
bool isOn();
// Writes the entry: it starts program, with programFolder as its argument unless that is the default
// program folder (then no argument, as the desktop menu starts it).
Status turnOn(const QString &program, const QString &programFolder);
// Removes the entry; one that is not there counts as removed.
Status turnOff();

// The entry's text.
QString entryText(const QString &program, const QString &programFolder);
// One argument of a desktop entry's Exec line, as desktops read it: quoted where it holds a reserved
// character, "%" doubled, and the whole escaped as a string value.
QString execArgument(const QString &argument);

} // namespace LoginStart
