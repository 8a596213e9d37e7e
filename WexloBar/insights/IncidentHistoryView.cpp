/*
 * Builds the History tab's store query and turns its answer into records. historyQuery asks for
 * the range's window as of now. records drops documents that do not parse and passes the rest to
 * computeDurations, which works per service from the latest change back. groupByDay and dayTitle
 * then feed the list model's sections.
 */
#include "WexloBar/insights/IncidentHistoryView.h"

#include "WexloBar/engine/IncidentLogDocument.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace IncidentHistoryView {

Query historyQuery(HistoryRange range, const QDateTime &now)
{
    Query query(QString::fromLatin1(IncidentLogDocument::collection));
    // The bound is strict, so a record stamped exactly at now minus the window is left out.
    // Because the order is descending before the limit, the 300 newest are kept when more match.
    query.whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(now.addSecs(-HistoryRanges::windowSeconds(range))))
        .orderBy(QStringLiteral("timestamp"), Query::Direction::descending)
        .limit(queryLimit);
    return query;
}

QList<IncidentRecord> records(const QList<DocumentSnapshot> &documents)
{
    QList<IncidentRecord> list;
    list.reserve(documents.size());
    for (const DocumentSnapshot &document : documents) {
        if (std::optional<IncidentRecord> record = IncidentRecord::fromDocument(document))
            list.append(std::move(*record));
    }
    return computeDurations(std::move(list));
}

QList<IncidentRecord> computeDurations(QList<IncidentRecord> records)
{
    // Positions per service, in list order; a stable sort keeps equal times in that order.
    QHash<QString, QList<qsizetype>> groups;
    // Each service's list holds record positions, not copies, so durations are written back into
    // the list in its original order.
    for (qsizetype i = 0; i < records.size(); ++i)
        groups[records.at(i).serviceId].append(i);

    // Every duration is cleared first, so a value carried in by the input never survives. A change
    // with no later recovery ends with none.
    for (auto &record : records)
        record.duration.reset();
    for (QList<qsizetype> &group : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [&records](qsizetype a, qsizetype b) { return records.at(a).timestamp < records.at(b).timestamp; });
        // From the newest back, so each change knows the next later recovery.
        std::optional<QDateTime> nextRecovery;
        // For example, one service has a major outage at 10:00, degraded at 10:20 and operational
        // at 10:50. Walking back, 10:50 sets the recovery, then 10:20 gets 1800 s and 10:00 gets
        // 3000 s. The operational change itself gets no duration.
        for (qsizetype k = group.size() - 1; k >= 0; --k) {
            IncidentRecord &record = records[group.at(k)];
            if (record.toStatus == ServiceStatus::operational) {
                nextRecovery = record.timestamp;
                continue;
            }
            if (nextRecovery)
                record.duration = double(record.timestamp.msecsTo(*nextRecovery)) / 1000.0;
        }
    }
    return records;
}

QMap<QDateTime, QList<IncidentRecord>> groupByDay(const QList<IncidentRecord> &records)
{
    QMap<QDateTime, QList<IncidentRecord>> days;
    for (const IncidentRecord &record : records)
        days[record.timestamp.toLocalTime().date().startOfDay()].append(record);
    return days;
}

QString dayTitle(const QDateTime &dayStart, const QDateTime &now)
{
    const QDate day = dayStart.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Older days use the default QLocale, so the month name follows the user's locale.
    return QLocale().toString(day, QStringLiteral("MMM d"));
}

} // namespace IncidentHistoryView
