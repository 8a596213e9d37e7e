#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/engine/VersionChecker.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The least update machinery the application needs: started at launch, a check the user asks
// for (the application's own version check; an available or required update is shown in the
// popover, anything else is told through checkFinished), and a callback just before an update
// is shown, which raises the application.
class UpdaterController : public QObject
{
    Q_OBJECT
public:
    using MonitorSource = std::function<StatusManager *()>;
    using Callback = std::function<void()>;

    // `willShowUpdate` runs first, queued on the GUI thread; then `showUpdate` opens the popover.
    UpdaterController(MonitorSource monitor, Callback willShowUpdate, Callback showUpdate, QObject *parent = nullptr);

    void startUpdater() { m_started = true; }
    bool isStarted() const { return m_started; }
    bool isChecking() const { return m_checking; }

    // A user-initiated check; a second request while one runs is dropped.
    void checkForUpdates();

signals:
    void checkFinished(const VersionCheckResult &result);

private:
    QCoro::Task<> runCheck();

    MonitorSource m_monitor;
    Callback m_willShowUpdate;
    Callback m_showUpdate;
    bool m_started = false;
    bool m_checking = false;
};
