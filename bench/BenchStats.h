/*
 * Sorts a copy of the runs and formats their minimum, median and maximum, each with the same unit.
 */
#pragma once

#include <QList>
#include <QString>
#include <algorithm>

// "min … median … max …" of a benchmark's runs.
inline QString stats(QList<double> v, int precision, const char *unit = "")
{
    std::sort(v.begin(), v.end());
    // An even count averages the middle two: {1, 3, 5, 7} gives (3 + 5) / 2 = 4.
    const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return QStringLiteral("min %1%4  median %2%4  max %3%4")
        .arg(v.first(), 0, 'f', precision)
        .arg(median, 0, 'f', precision)
        .arg(v.last(), 0, 'f', precision)
        .arg(QLatin1String(unit));
}
