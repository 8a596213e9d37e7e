/*
 * Bridges a StatusManager to QML. observe wires the manager's signals to resyncs of the service
 * list, the refreshing flag, the last-refreshed text and the stack, and monitorReplaced pushes all
 * of them at once when the watched manager changes. Rows come from `m_services`, whose setup hook
 * gives each new row a copy action and a watch on its state, so the controller keeps at most one
 * confirming row and one pulse row. A one-second ticker keeps the relative time text current while
 * the view is active and a refresh time exists.
 */
#include "WexloBar/services/MonitorController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/services/RelativeTimeText.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

MonitorController::MonitorController(QObject *parent) : MonitorObserver(parent)
{
    // Each row `m_services` creates passes through setUpRow before use.
    m_services.setRowSetup([this](ServiceRowState *row) { setUpRow(row); });
    // The relative time counts up by itself while it is shown.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &MonitorController::updateLastRefreshedText);
}

void MonitorController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::activeServicesChanged, this, &MonitorController::syncServices);
    connect(&monitor, &StatusManager::isRefreshingChanged, this, [this] {
        emit isRefreshingChanged();
        updateShowsList();
    });
    connect(&monitor, &StatusManager::lastRefreshedChanged, this, &MonitorController::syncLastRefreshed);
    connect(&monitor, &StatusManager::myStackChanged, this, &MonitorController::myStackChanged);
}

void MonitorController::monitorReplaced()
{
    syncServices();
    syncLastRefreshed();
    emit isRefreshingChanged();
    emit myStackChanged();
}

void MonitorController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Back on screen: the time it shows is right at once, not at the next tick.
    if (m_active)
        updateLastRefreshedText();
    updateTicker();
    emit activeChanged();
}

bool MonitorController::isRefreshing() const
{
    return monitor() && monitor()->isRefreshing();
}

bool MonitorController::showsList() const
{
    return m_showsList;
}

bool MonitorController::hasLastRefreshed() const
{
    return monitor() && monitor()->lastRefreshed().has_value();
}

QStringList MonitorController::myStack() const
{
    if (!monitor())
        return {};
    // Copied out of the manager's container and sorted, so {"b", "a"} is shown as ["a", "b"].
    QStringList names(monitor()->myStack().begin(), monitor()->myStack().end());
    std::sort(names.begin(), names.end());
    return names;
}

ServiceRowState *MonitorController::confirmingRow() const
{
    // The remembered row is returned only while it is set and still shows its confirmation;
    // otherwise null.
    return m_confirmingRow && m_confirmingRow->showConfirm() ? m_confirmingRow.data() : nullptr;
}

ServiceRowState *MonitorController::pulseRow() const
{
    return m_pulseRow && m_pulseRow->showPulse() ? m_pulseRow.data() : nullptr;
}

void MonitorController::refreshNow()
{
    AnalyticsTracker::track(AnalyticsEvent::manualRefresh);
    if (!monitor())
        return;
    // Held through a QPointer so the task checks that the manager still exists before calling it.
    QPointer<StatusManager> manager = monitor();
    startTask(this, [manager]() -> QCoro::Task<> {
        if (manager)
            co_await manager->manualRefresh();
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
    // Every state change of a row goes through watchPresentation, which enforces the one-at-a-time
    // rule.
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
        // The new row is stored before the old one is cancelled, so if cancelling re-enters this
        // method for the old row, that row is no longer the current one.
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
    // Also emitted when the current row's flag turns off, so confirmingRow() now reads null.
    if (row == m_confirmingRow)
        emit confirmingRowChanged();
    if (row == m_pulseRow)
        emit pulseRowChanged();
}

void MonitorController::syncServices()
{
    // Without a manager the list is emptied.
    m_services.setServices(monitor() ? monitor()->activeServices() : QList<ProxyService>());
    updateShowsList();
}

void MonitorController::syncLastRefreshed()
{
    updateTicker();
    updateLastRefreshedText();
    emit lastRefreshedChanged();
}

void MonitorController::updateTicker()
{
    // The isActive check avoids calling start on a running timer, which would restart its
    // interval.
    if (m_active && hasLastRefreshed()) {
        if (!m_ticker.isActive())
            m_ticker.start();
    } else {
        m_ticker.stop();
    }
}

void MonitorController::updateLastRefreshedText()
{
    // The text stays empty when there is no manager or no refresh yet; ticks that produce the same
    // string emit nothing.
    QString text;
    if (monitor() && monitor()->lastRefreshed())
        text = RelativeTimeText::format(*monitor()->lastRefreshed(), Clock::current().now());
    if (text == m_lastRefreshedText)
        return;
    m_lastRefreshedText = text;
    emit lastRefreshedTextChanged();
}

void MonitorController::updateShowsList()
{
    // The list stays shown during a refresh even when there are no services yet.
    const bool shows = m_services.count() > 0 || isRefreshing();
    if (shows == m_showsList)
        return;
    m_showsList = shows;
    emit showsListChanged();
}
