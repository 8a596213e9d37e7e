/*
 * Static helpers that call the status manager's private setters directly, plus builders for
 * services, so a test can set state without refreshes. setServices also recomputes the active
 * services, and setLastSuccessfulRefresh stamps the last refresh with the same time.
 */
#pragma once

#include "WexloBar/engine/StatusMonitor.h"

// Reaches the manager's private state so tests can put it in a chosen state directly.
class StatusManagerTestAccess
{
public:
    static void setServices(StatusManager &m, QList<ProxyService> services)
    {
        m.setServices(std::move(services));
        m.updateActiveServices();
    }
    static void setDisabledNames(StatusManager &m, QSet<QString> names) { m.setDisabledNames(std::move(names)); }
    static void setProxyStatus(StatusManager &m, ProxyStatus s) { m.setProxyStatus(s); }
    static void setLastSuccessfulRefresh(StatusManager &m, const QDateTime &d)
    {
        m.setLastRefreshed(d);
        m.setLastSuccessfulRefresh(d);
    }
    static void setIncidentHistory(StatusManager &m, QList<IncidentEvent> h) { m.setIncidentHistory(std::move(h)); }
    static void setIsRefreshing(StatusManager &m, bool v) { m.setIsRefreshing(v); }
    // Returned by reference, so a test can read or seed the previous statuses in place.
    static QHash<QString, ServiceStatus> &previousStatuses(StatusManager &m) { return m.m_previousStatuses; }
};

// A service with the given name and raw status.
inline ProxyService makeService(const QString &name, const QString &status = QStringLiteral("operational"),
                                ServiceCategory category = ServiceCategory::cloudHosting)
{
    ProxyService s;
    s.name = name;
    s.status = status;
    s.message = QString();
    // Each service gets a distinct incident address that ends in its name.
    s.incidentURL = QStringLiteral("https://status.example.com/") + name;
    s.category = category;
    return s;
}

inline QList<ProxyService> makeServices(int count, const QString &prefix = QStringLiteral("S"))
{
    QList<ProxyService> list;
    // Names are the prefix plus an index: makeServices(3) gives S0, S1 and S2, all operational and
    // in the default category.
    for (int i = 0; i < count; ++i)
        list.append(makeService(prefix + QString::number(i)));
    return list;
}
