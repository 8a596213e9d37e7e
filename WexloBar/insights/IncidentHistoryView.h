#pragma once

#include "WexloBar/insights/HistoryRange.h"
#include "WexloBar/insights/IncidentRecord.h"
#include "WexloBar/platform/store/DocumentStore.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// The rules behind the History tab: what one load asks of the incident log, how its documents
// become records with outage durations, and how the records fall into days.
namespace IncidentHistoryView {

inline constexpr int queryLimit = 300;

// "global_incidents" with "timestamp" strictly after now minus the range's window, newest
// first, at most 300 documents.
Query historyQuery(HistoryRange range, const QDateTime &now);

// The documents that read as records, in the order given, with their durations.
QList<IncidentRecord> records(const QList<DocumentSnapshot> &documents);

// The same records in the same order; each change to anything but operational gets the time
// to the first later change of its service (by serviceId) back to operational, or none.
// Outages in a row before one recovery each count to that recovery, so they overlap.
QList<IncidentRecord> computeDurations(QList<IncidentRecord> records);

// The start of each record's local calendar day (QDate::startOfDay(): a day whose midnight
// daylight saving skips starts at its first valid time) to that day's records in list order.
QMap<QDateTime, QList<IncidentRecord>> groupByDay(const QList<IncidentRecord> &records);

// "Today", "Yesterday" (both as of `now`, local time), else the date as "MMM d" in the
// current locale ("Dec 12").
QString dayTitle(const QDateTime &dayStart, const QDateTime &now);

} // namespace IncidentHistoryView
