/*
 * Rebinds to a new StatusManager, cutting every connection from the old one before the subclass
 * connects to the new one.
 */
#include "WexloBar/ui/MonitorObserver.h"

MonitorObserver::MonitorObserver(QObject *parent)
    : QObject(parent)
{
}

void MonitorObserver::setMonitor(StatusManager *monitor)
{
    if (monitor == m_monitor)
        return;
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = monitor;
    if (m_monitor)
        observe(*m_monitor);
    monitorReplaced();
    emit monitorChanged();
}
