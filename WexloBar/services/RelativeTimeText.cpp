/*
 * Writes a number of seconds as its two largest units, dropping the smaller unit when it is zero.
 */
#include "WexloBar/services/RelativeTimeText.h"

#include <algorithm>

namespace RelativeTimeText {

namespace {

QString unit(qint64 value, const char *singular, const char *plural)
{
    // Only exactly 1 takes the singular word; 0 takes the plural.
    return QString::number(value) + QLatin1Char(' ') + QLatin1String(value == 1 ? singular : plural);
}

QString pair(const QString &major, qint64 minorValue, const char *singular, const char *plural)
{
    if (minorValue == 0)
        return major;
    return major + QLatin1String(", ") + unit(minorValue, singular, plural);
}

} // namespace

QString formatSeconds(qint64 seconds)
{
    // A negative span, from a moment in the future, reads as "0 sec".
    seconds = std::max<qint64>(0, seconds);
    constexpr qint64 minute = 60, hour = 3600, day = 86400;
    if (seconds < minute)
        return unit(seconds, "sec", "sec");
    if (seconds < hour)
        return pair(unit(seconds / minute, "min", "min"), seconds % minute, "sec", "sec");
    if (seconds < day)
        return pair(unit(seconds / hour, "hr", "hr"), (seconds % hour) / minute, "min", "min");
    // 93784 seconds is 1 day with 7384 left, which gives 2 hr, so the result is "1 day, 2 hr" and
    // the leftover minutes are dropped.
    return pair(unit(seconds / day, "day", "days"), (seconds % day) / hour, "hr", "hr");
}

QString format(const QDateTime &moment, const QDateTime &now)
{
    // secsTo is positive when the moment lies before now.
    return formatSeconds(moment.secsTo(now));
}

} // namespace RelativeTimeText
