#pragma once

#include <QRect>

class QWidget;

// Where a window of the program opens beside the main window: to its right,
// else to its left, at the same height, on the screen the main window is on.
// Where neither side has room the window goes to the side with more room,
// kept inside the screen. An empty anchor leaves the window where it is.
void placeBeside(QWidget *window, const QRect &anchorFrame);

// The top-left corner placeBeside() chooses for a window frame of size
// inside the screen area available.
QPoint besidePosition(const QSize &size, const QRect &anchorFrame, const QRect &available);
