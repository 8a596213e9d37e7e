#include "WexloBar/insights/IncidentRow.h"

#include <QLocale>

namespace IncidentRow {

QString formatDuration(double seconds)
{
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
    return QStringLiteral("—");
}

namespace {
// The colour every known status shares between its label and its dot.
QString knownTone(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational:
        return QStringLiteral("green");
    case ServiceStatus::degraded:
    case ServiceStatus::partialOutage:
        return QStringLiteral("orange");
    case ServiceStatus::majorOutage:
        return QStringLiteral("red");
    case ServiceStatus::unknown:
        break;
    }
    return {};
}
} // namespace

QString labelTone(ServiceStatus status)
{
    return status == ServiceStatus::unknown ? QStringLiteral("secondary") : knownTone(status);
}

QString dotTone(ServiceStatus status)
{
    return status == ServiceStatus::unknown ? QStringLiteral("tertiary") : knownTone(status);
}

QString timeText(const QDateTime &timestamp)
{
    // "Ap" is Qt's upper-case marker; "a" would give "pm" in en_US.
    return QLocale().toString(timestamp.toLocalTime(), QStringLiteral("h:mm Ap"));
}

} // namespace IncidentRow
