#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/VersionChecker.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <algorithm>
#include <chrono>

namespace {

// The version check runs about every six hours of polling.
constexpr qint64 versionCheckSpanSeconds = 21600;

} // namespace

void StatusManager::startPolling()
{
    // One loop at a time: the old one ends at its next check, and the fetch or version check
    // it is waiting for is aborted.
    const quint64 generation = ++m_pollGeneration;
    if (m_pollCancellation) {
        m_pollCancellation->cancel();
        m_pollCancellation->deleteLater();
    }
    m_pollCancellation = new HttpCancellation(this);
    pollLoop(generation); // runs on by itself up to its first sleep; nobody awaits it
}

QCoro::Task<> StatusManager::pollLoop(quint64 generation)
{
    // The loop holds the manager only weakly: after every wait it checks that the manager
    // still exists and that no newer loop replaced it.
    QPointer<StatusManager> self(this);
    const QPointer<HttpCancellation> cancellation = m_pollCancellation;
    auto cancelled = [&self, generation, &cancellation] {
        return !self || self->m_pollGeneration != generation || !cancellation || cancellation->isCancelled();
    };

    if (cancelled())
        co_return;
    const std::chrono::seconds period = RefreshIntervals::period(m_refreshInterval);
    const qint64 versionCheckEvery = std::max<qint64>(1, versionCheckSpanSeconds / period.count());
    qint64 polls = 0;

    for (;;) {
        // The clock sleeps on the boot-time clock: a machine that slept through the deadline
        // polls as soon as it wakes, once.
        co_await Clock::current().sleepFor(period);
        if (cancelled())
            co_return;

        co_await self->performRefresh(cancellation);
        if (cancelled())
            co_return;

        ++polls;
        if (polls % versionCheckEvery == 0) {
            const UpdateState state = co_await self->m_versionChecker->check(cancellation);
            // A check aborted because the loop was replaced says nothing about the version.
            if (cancelled())
                co_return;
            self->setUpdateState(state);
        }
        if (cancelled())
            co_return;
    }
}

QCoro::Task<> StatusManager::manualRefresh()
{
    const QDateTime now = Clock::current().now();
    if (m_lastManualRefresh.isValid()) {
        const double elapsedSeconds = double(m_lastManualRefresh.msecsTo(now)) / 1000.0;
        if (elapsedSeconds < m_refreshCooldown)
            co_return; // lastManualRefresh keeps its value
    }
    m_lastManualRefresh = now;

    QPointer<StatusManager> self(this);
    // Both start at once and run side by side; a refresh already in flight makes the first
    // return at once, so only the version check runs.
    QCoro::Task<> refreshing = refresh();
    QCoro::Task<UpdateState> checking = m_versionChecker->check();
    co_await refreshing;
    const UpdateState state = co_await checking;
    if (self)
        self->setUpdateState(state);
}
