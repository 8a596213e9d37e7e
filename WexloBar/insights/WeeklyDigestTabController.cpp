/*
 * Exposes the current monitor's My Stack as a sorted list, empty without a monitor. It signals a
 * change when the stack changes or when the monitor is replaced.
 */
#include "WexloBar/insights/WeeklyDigestTabController.h"

#include "WexloBar/insights/MakerApiRequest.h"

WeeklyDigestTabController::WeeklyDigestTabController(QObject *parent) : MonitorObserver(parent) {}

QStringList WeeklyDigestTabController::myStack() const
{
    return monitor() ? MakerApiRequest::sortedStack(monitor()->myStack()) : QStringList();
}

void WeeklyDigestTabController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::myStackChanged, this, &WeeklyDigestTabController::myStackChanged);
}

void WeeklyDigestTabController::monitorReplaced()
{
    emit myStackChanged();
}
