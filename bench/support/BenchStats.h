#pragma once

#include <QList>
#include <QString>

// The middle of the runs: for an even count, halfway between the two middle ones.
double median(QList<double> values);

// "min … median … max …" of a benchmark's runs.
QString stats(QList<double> values, int precision, const char *unit = "");

// One line of figures: the label as given (with its own colon and padding), the runs' stats, and the
// target the median is held to when there is one ("median <= 0.15 s").
void printFigure(const char *label, const QList<double> &values, int precision, const char *unit = "",
    const char *target = nullptr);
