#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/services/ServiceListModel.h"
#include "WexloBar/services/ServiceRowState.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// What the Monitor tab shows of the status manager: the watched services as a list that
// changes row by row, the refresh state and the live time since the last refresh, and the
// one report confirmation or Incident Pulse sheet a row has asked for (hosted by the tab, above
// the list, so that scrolling does not take them away).
class MonitorController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    // False while nobody sees the tab (its window is hidden): the relative time stops counting
    // and catches up when it is set true again.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(ServiceListModel *services READ services CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool showsList READ showsList NOTIFY showsListChanged)
    Q_PROPERTY(bool hasLastRefreshed READ hasLastRefreshed NOTIFY lastRefreshedChanged)
    Q_PROPERTY(QString lastRefreshedText READ lastRefreshedText NOTIFY lastRefreshedTextChanged)
    Q_PROPERTY(QStringList myStack READ myStack NOTIFY myStackChanged)
    Q_PROPERTY(ServiceRowState *confirmingRow READ confirmingRow NOTIFY confirmingRowChanged)
    Q_PROPERTY(ServiceRowState *pulseRow READ pulseRow NOTIFY pulseRowChanged)

public:
    explicit MonitorController(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    ServiceListModel *services() { return &m_services; }
    bool isRefreshing() const;
    // The list shows while there are services or a refresh runs; otherwise the notice.
    bool showsList() const;
    bool hasLastRefreshed() const;
    QString lastRefreshedText() const { return m_lastRefreshedText; }
    QStringList myStack() const;
    ServiceRowState *confirmingRow() const;
    ServiceRowState *pulseRow() const;

    // The refresh button: counts the use and starts a manual refresh, not waited for.
    Q_INVOKABLE void refreshNow();
    // The copy action of every row: the service's incident link as plain text, untested.
    static void copyIncidentURL(const ProxyService &service);

signals:
    void activeChanged();
    void isRefreshingChanged();
    void showsListChanged();
    void lastRefreshedChanged();
    void lastRefreshedTextChanged();
    void myStackChanged();
    void confirmingRowChanged();
    void pulseRowChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void setUpRow(ServiceRowState *row);
    void syncServices();
    void syncLastRefreshed();
    void updateTicker();
    void updateLastRefreshedText();
    void updateShowsList();
    void watchPresentation(ServiceRowState *row);

    ServiceListModel m_services;
    bool m_active = true;
    QTimer m_ticker;
    QString m_lastRefreshedText;
    bool m_showsList = false;
    QPointer<ServiceRowState> m_confirmingRow;
    QPointer<ServiceRowState> m_pulseRow;
};
