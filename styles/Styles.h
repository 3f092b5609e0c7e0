#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

// The thirty looks the program can wear, by index 0 to 29. Each is a complete
// style sheet for every kind of control the windows use, plus the palette that
// the base style draws the rest with (check marks, scroll bars, focus frames).
namespace Styles {

inline constexpr int Count = 30;

bool isValid(int index);

// The names in index order, "Air" to "Black", as the style list shows them.
QStringList names();

// Empty for an index outside 0..29: the default look.
QString styleSheet(int index);
QPalette palette(int index);

} // namespace Styles
