#include "WexloBar/services/ServiceStatusStyle.h"

ServiceStatusStyle::ServiceStatusStyle(QObject *parent) : QObject(parent) {}

ServiceStatusStyle *ServiceStatusStyle::create(QQmlEngine *, QJSEngine *)
{
    return new ServiceStatusStyle();
}

QString ServiceStatusStyle::tone(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational:
        return QStringLiteral("green");
    case ServiceStatus::degraded:
    case ServiceStatus::partialOutage:
        return QStringLiteral("orange");
    case ServiceStatus::majorOutage:
        return QStringLiteral("red");
    case ServiceStatus::unknown:
        break;
    }
    return QStringLiteral("gray");
}
