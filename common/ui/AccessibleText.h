#pragma once

#include <QString>

class QLabel;

// What assistive technology reads of the program's controls.
namespace AccessibleText {

// The program's accessibility interfaces, put up once per run (KeyboardReach::manage calls it):
// - a combo box is named by its accessible name or its label whatever it shows, its current text
//   being its value (Qt on Linux names a combo box after the text it shows);
// - a plain widget shown as a window of its own (Help, Contacts, Photo) is exposed as a window
//   with its title, not as a nameless filler.
void install();

// Shows text on label and says it to assistive technology: the label's accessible name becomes
// "caption: text" (caption alone while text holds no letter or digit) and a name change is sent.
// announce: the text is news the user should hear at once (the status line), sent as an alert too.
void showText(QLabel *label, const QString &caption, const QString &text, bool announce = false);

// The accessible name showText() gives for caption and text.
QString spokenName(const QString &caption, const QString &text);

} // namespace AccessibleText
