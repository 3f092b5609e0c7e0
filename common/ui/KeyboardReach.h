#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Every control of a window within reach of the keyboard, whatever its kind
// and whenever it was added: Tab and Shift+Tab go from control to control in
// the order they stand on screen, from the top left to the bottom right, and
// leave text boxes and lists as they leave any other control. Ctrl+Tab types
// a tab character in an editable text box. A box that needs Tab for itself
// (a code editor) says so with the property kKeepsTabKey set to true.
namespace KeyboardReach {

inline constexpr char kKeepsTabKey[] = "keepsTabKey";

// Called once by each window of the program, in its constructor. Also puts up
// the names and roles the program gives assistive technology (AccessibleText.h).
void manage(QWidget *window);

// The controls Tab stops at in window, in the order it goes through them:
// visible, enabled, taking focus from the keyboard, in this window and not in
// one of its dialogs or pop-ups.
QList<QWidget *> tabStops(const QWidget *window);

// The place of control in window's coordinates.
QRect placeIn(const QWidget *window, const QWidget *control);

// Puts controls in reading order by their places in window: rows from the
// top, each row from the left. A control joins the row begun by the highest
// control not yet in a row when their tops are less than half a height apart:
// half its own or half that of the lowest control in the row, whichever is less.
void sortInReadingOrder(QList<QWidget *> &controls, const QWidget *window);

} // namespace KeyboardReach
