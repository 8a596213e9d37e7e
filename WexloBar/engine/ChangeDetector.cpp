#include "WexloBar/engine/ChangeDetector.h"

#include <QUuid>

namespace ChangeDetector {

bool isAlert(ServiceStatus previous, ServiceStatus current)
{
    if (ServiceStatuses::isOutage(previous))
        return false; // a worsening or easing outage was alerted when it began
    return current == ServiceStatus::majorOutage
        || (current == ServiceStatus::partialOutage && previous == ServiceStatus::operational);
}

Result detect(Input input)
{
    Result result;
    result.previousStatuses = std::move(input.previousStatuses);
    for (const ProxyService &service : input.services) {
        if (input.disabledNames.contains(service.name))
            continue; // its remembered status stays as it was when it was switched off

        const ServiceStatus current = service.serviceStatus();
        auto remembered = result.previousStatuses.find(service.name);
        const ServiceStatus previous =
            remembered == result.previousStatuses.end() ? ServiceStatus::unknown : remembered.value();

        // After an unreachable or stale refresh the statuses are only remembered: what changed
        // while the data could not be trusted is not reported as news.
        if (!input.degradedBefore) {
            if (previous != ServiceStatus::unknown && previous != current)
                result.events.append(IncidentEvent{QUuid::createUuid(), service.name, previous, current, input.now});
            if (input.notificationsEnabled && isAlert(previous, current))
                result.alerts.append(AlertPayload{service, previous, current});
        }

        if (remembered == result.previousStatuses.end())
            result.previousStatuses.insert(service.name, current);
        else
            remembered.value() = current;
    }
    return result;
}

} // namespace ChangeDetector
