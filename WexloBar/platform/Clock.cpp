/*
 * Gives the process one clock: the installed one, or else a SystemClock built on first use. The
 * system clock sleeps on a boot-time timer and falls back to a coarse QTimer. The test clock
 * stores each sleeper's deadline and coroutine handle and resumes them only from advance.
 */
#include "WexloBar/platform/Clock.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {
Clock *g_current = nullptr;
}

Clock &Clock::current()
{
    if (g_current)
        return *g_current;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QCoro::Task<> SystemClock::sleepFor(std::chrono::milliseconds duration)
{
    // A zero or negative wait returns at once, with no timer.
    if (duration.count() <= 0)
        co_return;
#ifdef Q_OS_LINUX
    // CLOCK_BOOTTIME keeps counting while the machine sleeps, so after a wake the timer fires
    // as soon as the wait is due instead of one full wait later.
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        itimerspec spec{};
        // Splits the milliseconds into seconds and nanoseconds: 2500 ms gives 2 s and 500 000 000
        // ns. A zero it_value would disarm the timer, which the check above rules out.
        spec.it_value.tv_sec = static_cast<time_t>(duration.count() / 1000);
        spec.it_value.tv_nsec = static_cast<long>((duration.count() % 1000) * 1000000);
        if (::timerfd_settime(fd, 0, &spec, nullptr) == 0) {
            QSocketNotifier notifier(fd, QSocketNotifier::Read);
            // Resumes when the descriptor becomes readable, that is, when the timer expires.
            co_await qCoro(&notifier, &QSocketNotifier::activated);
            ::close(fd);
            co_return;
        }
        ::close(fd);
    }
#endif
    // Reached when timerfd cannot be made or armed, and on systems other than Linux.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    timer.start(duration);
    co_await timer;
}

TestClock::TestClock(QDateTime start) : m_now(std::move(start)) {}

QCoro::Task<> TestClock::sleepFor(std::chrono::milliseconds duration)
{
    co_await Awaiter{this, m_now.addMSecs(duration.count())};
}

void TestClock::advance(std::chrono::milliseconds duration)
{
    const QDateTime target = m_now.addMSecs(duration.count());
    for (;;) {
        // The earliest deadline is looked up afresh on each pass, because a resumed sleeper may
        // add a new deadline that also falls before target.
        auto earliest = std::min_element(m_sleepers.begin(), m_sleepers.end(),
                                         [](const Sleeper &a, const Sleeper &b) { return a.deadline < b.deadline; });
        if (earliest == m_sleepers.end() || earliest->deadline > target)
            break;
        const Sleeper due = *earliest;
        m_sleepers.erase(earliest);
        // Time only moves forward, so a deadline already behind now (after setNow moved back)
        // leaves now where it is.
        if (due.deadline > m_now)
            m_now = due.deadline;
        due.handle.resume();
    }
    // Time ends at target even when no sleeper was due.
    m_now = target;
}
