/*
 * Builds the id and the contents of the shared incident-log document for one status change.
 * serviceId normalises the name, documentId joins it with the raw status and a local date and
 * hour, and fields gives the values to store for the event.
 */
#include "WexloBar/engine/IncidentLogDocument.h"

namespace IncidentLogDocument {

DateParts DateParts::of(const QDateTime &localTime)
{
    // The time is converted to local time first, so a UTC input lands in this machine's local
    // hour.
    const QDateTime local = localTime.toLocalTime();
    return {local.date().year(), local.date().month(), local.date().day(), local.time().hour()};
}

QString serviceId(const QString &serviceName)
{
    QString id = serviceName.toLower();
    // Only spaces are replaced: "Acme Cloud" becomes "acme_cloud", while a tab or "-" stays as it
    // is.
    id.replace(QLatin1Char(' '), QLatin1Char('_'));
    return id;
}

std::optional<QString> documentId(const QString &serviceName, ServiceStatus status, const DateParts &parts)
{
    if (serviceName.contains(QLatin1Char('/')) || serviceName == QLatin1String(".") || serviceName == QLatin1String(".."))
        return std::nullopt;
    // Plain concatenation: a chain of arg() calls would read a "%3" inside the name as a place
    // for the year, and two names would share one document.
    const QLatin1Char sep('_');
    // The numbers are not padded: hour 9 is written as "9", not "09", so ids for one service vary
    // in length.
    return serviceId(serviceName) + sep + ServiceStatuses::rawValue(status) + sep + QString::number(parts.year) + sep
        + QString::number(parts.month) + sep + QString::number(parts.day) + sep + QString::number(parts.hour);
}

FieldMap fields(const IncidentEvent &event)
{
    return {
        {QStringLiteral("serviceId"), FieldValue::text(serviceId(event.serviceName))},
        {QStringLiteral("serviceName"), FieldValue::text(event.serviceName)},
        {QStringLiteral("fromStatus"), FieldValue::text(ServiceStatuses::rawValue(event.from))},
        {QStringLiteral("status"), FieldValue::text(ServiceStatuses::rawValue(event.to))},
        {QStringLiteral("timestamp"), FieldValue::serverTimestamp()},
        {QStringLiteral("resolved"), FieldValue::boolean(event.to == ServiceStatus::operational)},
    };
}

} // namespace IncidentLogDocument
