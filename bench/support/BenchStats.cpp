/*
 * Reduces a benchmark's run times to figures. median() sorts its own copy, stats() formats min,
 * median and max with one precision and unit, and printFigure() prints that line with an optional
 * target.
 */
#include "BenchStats.h"

#include <algorithm>
#include <cstdio>

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype half = values.size() / 2;
    // For 4, 1, 3, 2: sorted 1 2 3 4, half is 2, so the median is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

QString stats(QList<double> values, int precision, const char *unit)
{
    if (values.isEmpty())
        return QStringLiteral("no runs");
    std::sort(values.begin(), values.end());
    return QStringLiteral("min %1%4  median %2%4  max %3%4")
        .arg(values.first(), 0, 'f', precision)
        .arg(median(values), 0, 'f', precision)
        .arg(values.last(), 0, 'f', precision)
        .arg(QLatin1String(unit));
}

void printFigure(
    const char *label, const QList<double> &values, int precision, const char *unit, const char *target)
{
    if (target)
        std::printf("%s %s   (target: %s)\n", label, qPrintable(stats(values, precision, unit)), target);
    else
        std::printf("%s %s\n", label, qPrintable(stats(values, precision, unit)));
}
