/*
 * Gives QML one shared instance for status styling, and leaves the colour choice to StatusTone.
 */
#include "WexloBar/services/ServiceStatusStyle.h"

#include "WexloBar/ui/StatusTone.h"

ServiceStatusStyle::ServiceStatusStyle(QObject *parent) : QObject(parent) {}

ServiceStatusStyle *ServiceStatusStyle::create(QQmlEngine *, QJSEngine *)
{
    return new ServiceStatusStyle();
}

QString ServiceStatusStyle::tone(ServiceStatus status)
{
    return StatusTone::of(status);
}
