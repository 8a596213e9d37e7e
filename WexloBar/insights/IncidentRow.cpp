/*
 * Formats the fields of one History row: status labels, the colour tones by status, the outage
 * duration and the local time of day.
 */
#include "WexloBar/insights/IncidentRow.h"

#include "WexloBar/ui/StatusTone.h"

#include <QLocale>

namespace IncidentRow {

QString formatDuration(double seconds)
{
    // Seconds are truncated to whole minutes. For example, 59.9 s gives empty text, 7200 s gives
    // "2h", and 11100 s gives 185 minutes, "3h 5m".
    const qint64 minutes = qint64(seconds / 60.0);
    if (minutes < 1)
        return {};
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

QString durationText(ServiceStatus toStatus, const std::optional<double> &duration)
{
    // A change back to operational never shows a duration, even if one is set.
    if (toStatus == ServiceStatus::operational || !duration)
        return {};
    return formatDuration(*duration);
}

QString statusLabel(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational:
        return QStringLiteral("OK");
    case ServiceStatus::degraded:
        return QStringLiteral("Degraded");
    case ServiceStatus::partialOutage:
        return QStringLiteral("Partial");
    case ServiceStatus::majorOutage:
        return QStringLiteral("Major");
    case ServiceStatus::unknown:
        break;
    }
    // Unknown, and any value outside the listed cases, reads as a dash.
    return QStringLiteral("—");
}

// Unknown takes the secondary and tertiary text styles; every other status its own colour.
QString labelTone(ServiceStatus status)
{
    return status == ServiceStatus::unknown ? QStringLiteral("secondary") : StatusTone::of(status);
}

QString dotTone(ServiceStatus status)
{
    return status == ServiceStatus::unknown ? QStringLiteral("tertiary") : StatusTone::of(status);
}

// The time is shown in local time in the default locale, e.g. "3:05 PM".
QString timeText(const QDateTime &timestamp)
{
    // "Ap" is Qt's upper-case marker; "a" would give "pm" in en_US.
    return QLocale().toString(timestamp.toLocalTime(), QStringLiteral("h:mm Ap"));
}

} // namespace IncidentRow
