#include "WexloBar/engine/StatusMonitor.h"

QCoro::Task<> StatusManager::deliverWebhook(IncidentEvent, ProxyService, QString, QSet<QString>)
{
    co_return;
}
