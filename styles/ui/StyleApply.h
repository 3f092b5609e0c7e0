#pragma once

#include <QWidget>
#include <functional>

// Dresses one window, with everything on it, in style `index`; an index
// outside 0..29 gives the default look back.
void applyStyle(QWidget *window, int index);

// The style index the window wears, or -1 for the default look.
int appliedStyle(const QWidget *window);

// From now on `window` takes the style `current()` gives each time it is shown.
// A window that is already open keeps its style until it is shown again.
void followStyle(QWidget *window, std::function<int()> current);
