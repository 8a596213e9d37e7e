/*
 * Maps each service status to the name of a Theme colour.
 */
#include "WexloBar/ui/StatusTone.h"

namespace StatusTone {

QString of(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational:
        return QStringLiteral("green");
    case ServiceStatus::degraded:
    case ServiceStatus::partialOutage:
        return QStringLiteral("orange");
    case ServiceStatus::majorOutage:
        return QStringLiteral("red");
    // Unknown, and any value outside the listed cases, falls through to gray.
    case ServiceStatus::unknown:
        break;
    }
    return QStringLiteral("gray");
}

} // namespace StatusTone
