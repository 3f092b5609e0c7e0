#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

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

// The text colour (ARGB) this style gives the mail list; nothing for an index outside 0..29.
std::optional<quint32> gridTextColor(int index);
// That colour where it reads on the list's background (a contrast of at least 4.5:1); where it does not,
// and for an index outside 0..29, nothing: the list keeps the style's own text colour.
std::optional<QColor> readableGridTextColor(int index);
// The contrast ratio of two opaque colours (1 to 21), as WCAG measures it.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace Styles
