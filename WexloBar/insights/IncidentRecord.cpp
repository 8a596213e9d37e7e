/*
 * Reads one incident-log document into a record, or gives nothing when a required field is missing
 * or of the wrong kind.
 */
#include "WexloBar/insights/IncidentRecord.h"

std::optional<IncidentRecord> IncidentRecord::fromDocument(const DocumentSnapshot &document)
{
    const FieldMap &fields = document.data;
    const std::optional<QString> name = fields.value(QStringLiteral("serviceName")).textValue();
    const std::optional<QString> status = fields.value(QStringLiteral("status")).textValue();
    const std::optional<QDateTime> timestamp = fields.value(QStringLiteral("timestamp")).timestampValue();
    if (!name || !status || !timestamp)
        return std::nullopt;

    IncidentRecord record;
    record.id = document.documentId;
    record.serviceName = *name;
    // When serviceId is missing, the lower-cased name is used, so "My API" groups as "my api". A
    // missing fromStatus is parsed from an empty text.
    record.serviceId = fields.value(QStringLiteral("serviceId")).textValue().value_or(name->toLower());
    record.fromStatus = ServiceStatuses::parse(fields.value(QStringLiteral("fromStatus")).textValue().value_or(QString()));
    record.toStatus = ServiceStatuses::parse(*status);
    record.timestamp = *timestamp;
    return record;
}
