#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/platform/store/FieldValue.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The shared incident log's document for one status change: one document per service, new
// status and local hour in "global_incidents", so that every running copy folds the same
// change into the same document.
namespace IncidentLogDocument {

inline constexpr const char *collection = "global_incidents";

// The local date and hour of a batch of changes, taken once per batch.
struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    static DateParts of(const QDateTime &localTime);
};

// The name in lower case with every space turned into "_"; nothing else changes.
QString serviceId(const QString &serviceName);

// <serviceId>_<raw status>_<year>_<month>_<day>_<hour>, unpadded. No value when the name
// would make the id a path ("/" in it, or the name "." or ".."): such a change is not written.
std::optional<QString> documentId(const QString &serviceName, ServiceStatus status, const DateParts &parts);

// "serviceId", "serviceName", "fromStatus", "status", "timestamp" (the store's time) and
// "resolved" (true for a change to operational).
FieldMap fields(const IncidentEvent &event);

} // namespace IncidentLogDocument
