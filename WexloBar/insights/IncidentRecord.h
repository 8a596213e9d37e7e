#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/platform/store/DocumentStore.h"

#include <QDateTime>
#include <QString>

#include <optional>

// One logged status change read back from the shared incident log.
struct IncidentRecord
{
    QString id; // the document's id in "global_incidents"
    QString serviceId; // the grouping key of the durations
    QString serviceName;
    ServiceStatus fromStatus = ServiceStatus::unknown;
    ServiceStatus toStatus = ServiceStatus::unknown;
    QDateTime timestamp;
    // How long the outage this change opened lasted; set only by the duration computation.
    std::optional<double> duration;

    // No record when "serviceName" or "status" is missing or not a text, or "timestamp" is
    // missing or not a timestamp. "serviceId" defaults to the name in lower case (its spaces
    // kept), "fromStatus" to unknown; a status that is no raw status is unknown.
    static std::optional<IncidentRecord> fromDocument(const DocumentSnapshot &document);

    bool operator==(const IncidentRecord &) const = default;
};
