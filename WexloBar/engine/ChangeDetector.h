#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusManagerTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Compares one refresh's services with the statuses seen last and turns the differences
// into status-change events and alerts. Pure: no clock, no settings, no I/O.
namespace ChangeDetector {

struct Input
{
    const QList<ProxyService> &services;      // in display order
    const QSet<QString> &disabledNames;        // switched off: skipped entirely
    QHash<QString, ServiceStatus> previousStatuses;
    bool degradedBefore = false;               // the previous refresh left the proxy unreachable or stale
    bool notificationsEnabled = true;
    QDateTime now;                             // the date of every event
};

struct Result
{
    QList<IncidentEvent> events;   // in list order
    QList<AlertPayload> alerts;    // in list order
    QHash<QString, ServiceStatus> previousStatuses; // the statuses to compare with next time
};

// True when a change from `previous` to `current` should alert the user (alerts switched on):
// into a major outage from anything but an outage, or into a partial outage straight from
// operational.
bool isAlert(ServiceStatus previous, ServiceStatus current);

// One pass over the list; look-ups are hash look-ups.
Result detect(Input input);

} // namespace ChangeDetector
