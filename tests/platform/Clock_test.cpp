/*
 * Checks that the test clock wakes coroutine sleepers only when it is advanced past their
 * deadlines, earliest deadline first, each seeing the clock at its own deadline, and that the
 * system clock really waits.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

TEST(TestClockTest, SleepersWakeInDeadlineOrderAtTheirOwnTime)
{
    TestClock clock(QDateTime(QDate(2025, 1, 6), QTime(12, 0)));
    QStringList woke;
    auto sleeper = [&](QString name, std::chrono::milliseconds d) -> QCoro::Task<> {
        co_await clock.sleepFor(d);
        woke << name + QLatin1Char('@') + clock.now().time().toString(QStringLiteral("HH:mm:ss"));
    };
    auto a = sleeper(QStringLiteral("a"), 300s);
    auto b = sleeper(QStringLiteral("b"), 60s);
    EXPECT_EQ(clock.sleeperCount(), 2u);
    clock.advance(59s);
    EXPECT_TRUE(woke.isEmpty());
    // From 12:00:59, one advance of 600s passes b's deadline at 12:01:00 and a's at 12:05:00; each
    // wakes with the clock at its own deadline, and only afterwards does the clock stand at
    // 12:10:59.
    clock.advance(600s);
    EXPECT_EQ(woke, (QStringList{QStringLiteral("b@12:01:00"), QStringLiteral("a@12:05:00")}));
    EXPECT_EQ(clock.now().time(), QTime(12, 10, 59));
}

TEST(TestClockTest, SleeperThatSleepsAgainWithinOneAdvance)
{
    TestClock clock;
    int polls = 0;
    auto loop = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 5; ++i) {
            co_await clock.sleepFor(300s);
            ++polls;
        }
    };
    auto task = loop();
    // 910 seconds pass deadlines at 300, 600 and 900 seconds, because each new sleep is measured
    // from the moment of waking, so three polls run and the fourth sleep is still pending.
    clock.advance(std::chrono::seconds(300 * 3 + 10));
    EXPECT_EQ(polls, 3);
}

TEST(SystemClockTest, SleepsAboutAsLongAsAsked)
{
    SystemClock clock;
    QElapsedTimer timer;
    timer.start();
    runTask(clock.sleepFor(50ms));
    EXPECT_GE(timer.elapsed(), 45);
}
