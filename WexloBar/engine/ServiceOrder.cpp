#include "WexloBar/engine/ServiceOrder.h"

#include <QHash>
#include <QSet>

namespace ServiceOrder {

QList<ProxyService> arrange(const QList<ProxyService> &services, const QStringList &savedOrder)
{
    if (savedOrder.isEmpty())
        return services;

    QHash<QString, qsizetype> firstIndex;
    firstIndex.reserve(services.size());
    for (qsizetype i = 0; i < services.size(); ++i)
        if (!firstIndex.contains(services.at(i).name))
            firstIndex.insert(services.at(i).name, i);

    QList<ProxyService> ordered;
    ordered.reserve(services.size() + savedOrder.size());
    QSet<QString> placed;
    // A name repeated in the saved order places its service once: a service listed twice
    // would be examined twice by the change detection.
    for (const QString &name : savedOrder) {
        const auto found = firstIndex.constFind(name);
        if (found == firstIndex.constEnd() || placed.contains(name))
            continue;
        ordered.append(services.at(found.value()));
        placed.insert(name);
    }
    for (const ProxyService &service : services) {
        if (!placed.contains(service.name))
            ordered.append(service);
    }
    return ordered;
}

} // namespace ServiceOrder
