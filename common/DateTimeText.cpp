#include "common/DateTimeText.h"

#include <QRegularExpression>

namespace {

// The long time format of many locales carries the zone ("t"); drop it and the
// separator that came with it.
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

} // namespace

QString dateTimeText(const QDateTime &when, const QLocale &locale)
{
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QString time = locale.toString(when.time(), longTimeFormatWithoutZone(locale));
    return date + QLatin1Char(' ') + time;
}
