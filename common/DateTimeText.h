#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale's short date, a blank, and its long time without a time-zone name
// ("5/6/2024 9:10:11 AM" in a United States locale). Stored rows and the
// status bar clock use this form.
QString dateTimeText(const QDateTime &when, const QLocale &locale = QLocale::system());
