#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusManagerTypes.h"
#include "WexloBar/platform/store/DocumentStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

// The seven-day stack-health score computed from the shared incident log.
namespace StackHealthCalculator {

inline constexpr int periodDays = 7;
inline constexpr qint64 windowSeconds = 604800;   // 7 days
inline constexpr int queryLimit = 300;            // only the newest documents of the window are read
inline constexpr int minutesPerServicePeriod = 10080;

struct ParsedIncident {
    QString serviceName;
    ServiceStatus status = ServiceStatus::unknown;
    QDateTime date;
};

// The log query: "timestamp" within the last 7 days before `now`, newest first, at most 300
// documents of all services.
Query windowQuery(const QDateTime &now);

// The documents of stack services with a text "serviceName", a text "status" (unknown when it
// is no raw status) and a timestamp "timestamp", in the given order; others are skipped.
QList<ParsedIncident> parse(const QList<DocumentSnapshot> &documents, const QSet<QString> &stack);

// Downtime per service: each degraded or outage incident counts from its date to the first
// later operational incident of that service, or to `now` when there is none. Successive down
// incidents before one recovery therefore overlap and add up. Whole minutes of the total over
// stackSize × 10 080 minutes give the score, kept within 0–100; the worst service has strictly
// the most downtime (the first of equals, in order of first appearance in `incidents`).
StackHealthScore compute(const QList<ParsedIncident> &incidents, qsizetype stackSize, const QDateTime &now);

} // namespace StackHealthCalculator
