#include "WexloBar/engine/StatusMonitor.h"

void StatusManager::recordIncidents(const QList<IncidentEvent> &)
{
}

QCoro::Task<> StatusManager::computeStackHealth(QSet<QString>)
{
    co_return;
}
