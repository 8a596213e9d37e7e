/*
 * Computes the seven-day stack-health score from the shared incident log in three steps the caller
 * chains. windowQuery fetches recent log documents, and parse keeps the well-formed ones for
 * services in the stack. compute then groups them by service, measures each service's downtime and
 * turns the total into a clamped percentage. compute holds pointers into the incidents list it is
 * given, and only for the duration of the call.
 */
#include "WexloBar/engine/StackHealthCalculator.h"

#include <QHash>

#include <algorithm>

namespace StackHealthCalculator {

Query windowQuery(const QDateTime &now)
{
    Query query(QStringLiteral("global_incidents"));
    // The window starts strictly after now minus 604800 s. Combined with the descending order and
    // the limit, a busy week keeps only its newest 300 entries, so older incidents in the window
    // can drop out of the score.
    query.whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(now.addSecs(-windowSeconds)))
        .orderBy(QStringLiteral("timestamp"), Query::Direction::descending)
        .limit(queryLimit);
    return query;
}

QList<ParsedIncident> parse(const QList<DocumentSnapshot> &documents, const QSet<QString> &stack)
{
    QList<ParsedIncident> incidents;
    incidents.reserve(documents.size());
    for (const DocumentSnapshot &document : documents) {
        // Documents whose serviceName is not text, or names a service outside the stack, are
        // dropped before the other fields are read.
        const auto name = document.data.value(QStringLiteral("serviceName")).textValue();
        if (!name || !stack.contains(*name))
            continue;
        const auto status = document.data.value(QStringLiteral("status")).textValue();
        const auto date = document.data.value(QStringLiteral("timestamp")).timestampValue();
        if (!status || !date)
            continue;
        // An unrecognised status text is kept as unknown, which compute counts neither as down nor
        // as a recovery.
        incidents.append({*name, ServiceStatuses::parse(*status), *date});
    }
    return incidents;
}

namespace {

// Degraded counts as down alongside both outage kinds, unlike ServiceStatuses::isOutage.
bool isDown(ServiceStatus status)
{
    return status == ServiceStatus::degraded || status == ServiceStatus::partialOutage || status == ServiceStatus::majorOutage;
}

// Seconds of downtime of one service's incidents, sorted oldest first.
double downtimeSeconds(const QList<const ParsedIncident *> &sorted, const QDateTime &now)
{
    // Walk from the newest so that each down incident knows the next later recovery.
    double seconds = 0;
    // Points at a date inside the caller's incidents; an unknown incident leaves it unchanged, so
    // a down incident looks past it to the next operational one.
    const QDateTime *nextRecovery = nullptr;
    for (qsizetype i = sorted.size() - 1; i >= 0; --i) {
        const ParsedIncident &incident = *sorted[i];
        if (isDown(incident.status)) {
            const QDateTime &end = nextRecovery ? *nextRecovery : now;
            // For example, degraded at 10:00, major_outage at 10:30 and operational at 11:00 give
            // 3600 + 1800 = 5400 s, with the overlapping half hour counted twice.
            seconds += double(incident.date.msecsTo(end)) / 1000.0;
        } else if (incident.status == ServiceStatus::operational) {
            nextRecovery = &incident.date;
        }
    }
    return seconds;
}

} // namespace

StackHealthScore compute(const QList<ParsedIncident> &incidents, qsizetype stackSize, const QDateTime &now)
{
    // Services in order of first appearance, each with its incidents.
    QList<QString> order;
    // Pointers into incidents avoid copying each record, and they stay valid for this call because
    // the list is a const reference held by the caller.
    QHash<QString, QList<const ParsedIncident *>> groups;
    for (const ParsedIncident &incident : incidents) {
        auto it = groups.find(incident.serviceName);
        if (it == groups.end()) {
            order.append(incident.serviceName);
            it = groups.insert(incident.serviceName, {});
        }
        it->append(&incident);
    }

    double totalSeconds = 0;
    std::optional<QString> worstService;
    double worstSeconds = 0;
    for (const QString &name : order) {
        QList<const ParsedIncident *> &group = groups[name];
        // A stable sort keeps incidents with equal timestamps in their input order, which decides
        // the walk when a recovery and a failure share a date.
        std::stable_sort(group.begin(), group.end(),
                         [](const ParsedIncident *a, const ParsedIncident *b) { return a->date < b->date; });
        const double seconds = downtimeSeconds(group, now);
        totalSeconds += seconds;
        // Only a strictly larger downtime replaces the current worst, so the first service to
        // appear wins a tie.
        if (!worstService || seconds > worstSeconds) {
            worstService = name;
            worstSeconds = seconds;
        }
    }

    StackHealthScore result;
    // The total is truncated to whole minutes before scoring, so 119.9 s counts as 1 minute.
    result.totalMinutesDown = int(totalSeconds / 60.0);
    // For example, a stack of 3 with 5400 s down gives 90 minutes over 30240, so the score is
    // about 99.70.
    const double period = double(stackSize) * minutesPerServicePeriod;
    const double score = (1.0 - double(result.totalMinutesDown) / period) * 100.0;
    // Clamped because overlapping incidents can add up to more downtime than the period holds,
    // which would make the score negative.
    result.score = std::max(0.0, std::min(100.0, score));
    result.periodDays = periodDays;
    result.worstService = worstService;
    // Also truncated to whole minutes, and 0 when no incident matched.
    result.worstMinutes = worstService ? int(worstSeconds / 60.0) : 0;
    return result;
}

} // namespace StackHealthCalculator
