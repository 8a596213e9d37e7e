#include "WexloBar/services/MonitorController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/services/RelativeTimeText.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

MonitorController::MonitorController(QObject *parent) : QObject(parent)
{
    m_services.setRowSetup([this](ServiceRowState *row) { setUpRow(row); });
    // The relative time counts up by itself while it is shown.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &MonitorController::updateLastRefreshedText);
}

QObject *MonitorController::monitorObject() const
{
    return m_monitor.data();
}

void MonitorController::setMonitorObject(QObject *object)
{
    auto *monitor = qobject_cast<StatusManager *>(object);
    if (monitor == m_monitor)
        return;
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = monitor;
    if (m_monitor) {
        connect(m_monitor, &StatusManager::activeServicesChanged, this, &MonitorController::syncServices);
        connect(m_monitor, &StatusManager::isRefreshingChanged, this, [this] {
            emit isRefreshingChanged();
            updateShowsList();
        });
        connect(m_monitor, &StatusManager::lastRefreshedChanged, this, &MonitorController::syncLastRefreshed);
        connect(m_monitor, &StatusManager::myStackChanged, this, &MonitorController::myStackChanged);
    }
    syncServices();
    syncLastRefreshed();
    emit monitorChanged();
    emit isRefreshingChanged();
    emit myStackChanged();
}

bool MonitorController::isRefreshing() const
{
    return m_monitor && m_monitor->isRefreshing();
}

bool MonitorController::showsList() const
{
    return m_showsList;
}

bool MonitorController::hasLastRefreshed() const
{
    return m_monitor && m_monitor->lastRefreshed().has_value();
}

QStringList MonitorController::myStack() const
{
    if (!m_monitor)
        return {};
    QStringList names(m_monitor->myStack().begin(), m_monitor->myStack().end());
    std::sort(names.begin(), names.end());
    return names;
}

ServiceRowState *MonitorController::confirmingRow() const
{
    return m_confirmingRow && m_confirmingRow->showConfirm() ? m_confirmingRow.data() : nullptr;
}

ServiceRowState *MonitorController::pulseRow() const
{
    return m_pulseRow && m_pulseRow->showPulse() ? m_pulseRow.data() : nullptr;
}

void MonitorController::refreshNow()
{
    AnalyticsTracker::track(AnalyticsEvent::manualRefresh);
    if (!m_monitor)
        return;
    QPointer<StatusManager> monitor = m_monitor;
    startTask(this, [monitor]() -> QCoro::Task<> {
        if (monitor)
            co_await monitor->manualRefresh();
    });
}

void MonitorController::copyIncidentURL(const ProxyService &service)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(service.incidentURL);
}

void MonitorController::setUpRow(ServiceRowState *row)
{
    row->setCopyAction(&MonitorController::copyIncidentURL);
    connect(row, &ServiceRowState::stateChanged, this, [this, row] { watchPresentation(row); });
    connect(row, &QObject::destroyed, this, [this] {
        // A row that left the list takes its confirmation or sheet with it.
        emit confirmingRowChanged();
        emit pulseRowChanged();
    });
}

void MonitorController::watchPresentation(ServiceRowState *row)
{
    // One confirmation and one sheet at a time: a new request replaces the one shown.
    if (row->showConfirm() && m_confirmingRow != row) {
        ServiceRowState *previous = m_confirmingRow;
        m_confirmingRow = row;
        if (previous)
            previous->cancelReport();
    }
    if (row->showPulse() && m_pulseRow != row) {
        ServiceRowState *previous = m_pulseRow;
        m_pulseRow = row;
        if (previous)
            previous->closePulse();
    }
    if (row == m_confirmingRow)
        emit confirmingRowChanged();
    if (row == m_pulseRow)
        emit pulseRowChanged();
}

void MonitorController::syncServices()
{
    m_services.setServices(m_monitor ? m_monitor->activeServices() : QList<ProxyService>());
    updateShowsList();
}

void MonitorController::syncLastRefreshed()
{
    if (hasLastRefreshed())
        m_ticker.start();
    else
        m_ticker.stop();
    updateLastRefreshedText();
    emit lastRefreshedChanged();
}

void MonitorController::updateLastRefreshedText()
{
    QString text;
    if (m_monitor && m_monitor->lastRefreshed())
        text = RelativeTimeText::format(*m_monitor->lastRefreshed(), Clock::current().now());
    if (text == m_lastRefreshedText)
        return;
    m_lastRefreshedText = text;
    emit lastRefreshedTextChanged();
}

void MonitorController::updateShowsList()
{
    const bool shows = m_services.count() > 0 || isRefreshing();
    if (shows == m_showsList)
        return;
    m_showsList = shows;
    emit showsListChanged();
}
