/*
 * Runs the user's update check as a task on the status manager's version checker, using m_checking
 * against overlap and guarded pointers against the controller or manager disappearing while it
 * waits.
 */
#include "WexloBar/shell/UpdaterController.h"

#include "WexloBar/platform/Tasks.h"

#include <QTimer>

UpdaterController::UpdaterController(MonitorSource monitor, Callback willShowUpdate, Callback showUpdate, QObject *parent)
    : QObject(parent)
    , m_monitor(std::move(monitor))
    , m_willShowUpdate(std::move(willShowUpdate))
    , m_showUpdate(std::move(showUpdate))
{
}

void UpdaterController::checkForUpdates()
{
    // Until startUpdater is called, requests are ignored.
    if (!m_started || m_checking)
        return;
    m_checking = true;
    QPointer<UpdaterController> self(this);
    startTaskNow([self]() -> QCoro::Task<> {
        if (self)
            co_await self->runCheck();
    });
}

QCoro::Task<> UpdaterController::runCheck()
{
    QPointer<UpdaterController> self(this);
    QPointer<StatusManager> monitor(m_monitor ? m_monitor() : nullptr);
    // No manager: the flag is cleared at once so a later request can run.
    if (!monitor) {
        m_checking = false;
        co_return;
    }
    const VersionCheckResult result = co_await monitor->versionChecker().checkReportingFailure();
    if (!self)
        co_return;
    m_checking = false;
    const UpdateState &state = result.state;
    // A failed check learnt nothing: an update known from before stays shown.
    if (monitor && !result.failed)
        monitor->setUpdateState(state);
    if (state.kind != UpdateState::Kind::upToDate) {
        // Zero-delay timers run the callbacks after directly connected checkFinished receivers,
        // and not at all if the controller is destroyed first.
        if (m_willShowUpdate)
            QTimer::singleShot(0, this, m_willShowUpdate);
        if (m_showUpdate)
            QTimer::singleShot(0, this, m_showUpdate);
    }
    emit checkFinished(result);
}
