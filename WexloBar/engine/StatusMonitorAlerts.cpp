#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/platform/NotificationCenter.h"

void StatusManager::triggerAlert(const AlertPayload &alert)
{
    const QString &name = alert.svc.name;
    setAlertServiceName(name);
    setShowAlert(true);
    // Synchronous: the shell's alert popover is up before this returns, whatever becomes of the
    // desktop notification.
    NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), name}});
    NotificationService::shared().notifyStatusChange(name, alert.svc.incidentURL, alert.from, alert.to);
}
