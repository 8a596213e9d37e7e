#pragma once

#include "WexloBar/engine/StatusMonitor.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The base of every view controller that follows the one StatusManager: the `monitor`
// property and the rebinding when it is replaced. A subclass connects the signals it follows
// in observe() and re-reads everything it derives in monitorReplaced().
class MonitorObserver : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(StatusManager *monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)

public:
    StatusManager *monitor() const { return m_monitor; }
    void setMonitor(StatusManager *monitor);

signals:
    void monitorChanged();

protected:
    explicit MonitorObserver(QObject *parent = nullptr);

    // Connects what this object follows of `monitor`; the previous monitor's connections to
    // this object are gone by then.
    virtual void observe(StatusManager &monitor) = 0;
    // Runs after every replacement (also by none): re-derive and announce what depends on it.
    virtual void monitorReplaced() = 0;

private:
    QPointer<StatusManager> m_monitor;
};
