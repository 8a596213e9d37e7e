#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/WebhookSender.h"

// Takes copies of everything it needs and touches no state of the manager, so it may outlive it.
QCoro::Task<> StatusManager::deliverWebhook(IncidentEvent event, ProxyService service, QString url, QSet<QString> filter)
{
    co_await WebhookSender::shared().deliver(std::move(event), std::move(service), std::move(url), std::move(filter));
}
