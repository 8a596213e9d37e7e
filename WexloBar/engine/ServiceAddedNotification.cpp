#include "WexloBar/engine/ServiceAddedNotification.h"

NotificationRequest serviceAddedRequest(const QString &serviceName)
{
    NotificationRequest request;
    request.identifier = QStringLiteral("serviceAdded-") + serviceName;
    request.title = QStringLiteral("Service Added");
    request.body = serviceName + QStringLiteral(" has been added to WexloBar.");
    request.sound = true;
    return request;
}

void notifyServiceAdded(const QString &serviceName)
{
    // No authorisation check: without a notification server the post is simply dropped.
    DesktopNotificationCenter::current().add(serviceAddedRequest(serviceName));
}
