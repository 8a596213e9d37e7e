#pragma once

#include <QDateTime>
#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <vector>

// The time source of the engine. The system clock reads the wall clock and sleeps on the
// boot-time clock, so a suspended machine does not stretch a wait; tests install a TestClock
// whose time only moves when they say.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Suspends the calling coroutine until `duration` has passed on this clock.
    virtual QCoro::Task<> sleepFor(std::chrono::milliseconds duration) = 0;

    static Clock &current();
    // Installs `clock` for the whole process (nullptr restores the system clock).
    static void setCurrent(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override;
};

class TestClock final : public Clock
{
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(12, 0)));

    QDateTime now() const override { return m_now; }
    QCoro::Task<> sleepFor(std::chrono::milliseconds duration) override;

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward, resuming every sleeper whose deadline is reached, earliest first.
    // A resumed sleeper sees now() at its own deadline.
    void advance(std::chrono::milliseconds duration);
    std::size_t sleeperCount() const { return m_sleepers.size(); }

private:
    struct Sleeper {
        QDateTime deadline;
        std::coroutine_handle<> handle;
    };
    struct Awaiter {
        TestClock *clock;
        QDateTime deadline;
        bool await_ready() const noexcept { return deadline <= clock->m_now; }
        void await_suspend(std::coroutine_handle<> handle) { clock->m_sleepers.push_back({deadline, handle}); }
        void await_resume() const noexcept {}
    };

    QDateTime m_now;
    std::vector<Sleeper> m_sleepers;
};
