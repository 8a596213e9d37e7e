/*
 * Tests how StatusManager and StackHealthCalculator turn the global_incidents log into a stack
 * health score. The fixture installs a test clock at kNow and a StatusManager started without
 * tasks. addLogEntry writes log documents into the sqlite-backed store, and computeFor sets the
 * stack, runs computeStackHealth to completion and reads healthScore. Each down entry is paired
 * with a later recovery of the same service, or with now, and durations are summed in whole
 * minutes. The score is 100 × (1 − minutes / (stack size × 10080)), clamped to 0–100. Further
 * tests cover the query's shape, failures, empty stacks and late results.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/StackHealthCalculator.h"
#include "WexloBar/engine/StatusMonitor.h"

#include <QSignalSpy>

namespace {

const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC);

using Kind = ServiceStatus;

class StackHealthTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        // With the clock at kNow, an entry written minutesAgo before kNow is exactly that old, and
        // the seven-day window is exact.
        clock = &useTestClock(kNow);
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    }
    void TearDown() override
    {
        monitor.reset();
        HostedServicesTest::TearDown();
    }
    // One log document `minutesAgo` before now.
    void addLogEntry(const char *service, const char *status, int minutesAgo)
    {
        // The document id joins service, status and age, so entries never overwrite one another.
        runTask(sqliteStore->setData(
            {QStringLiteral("global_incidents"), QStringLiteral("%1_%2_%3").arg(QLatin1String(service), QLatin1String(status)).arg(minutesAgo)},
            {{QStringLiteral("serviceName"), FieldValue::text(QLatin1String(service))},
             {QStringLiteral("status"), FieldValue::text(QLatin1String(status))},
             {QStringLiteral("timestamp"), FieldValue::timestamp(kNow.addSecs(-60 * minutesAgo))}}));
    }
    std::optional<StackHealthScore> computeFor(const QSet<QString> &stack)
    {
        monitor->setMyStack(stack);
        runTask(monitor->computeStackHealth(stack));
        return monitor->healthScore();
    }

    TestClock *clock = nullptr;
    std::unique_ptr<StatusManager> monitor;
};

} // namespace

TEST_F(StackHealthTest, DegradedThenMajorThenRecoveredCountsBothStretches)
{
    // Degraded at 210 pairs with the recovery at 120, giving 90 minutes. Major at 180 pairs with
    // the same recovery, giving 60. The total is 150, and 100 × (1 − 150/10080) gives 98.5119.
    addLogEntry("A", "degraded", 210);
    addLogEntry("A", "major_outage", 180);
    addLogEntry("A", "operational", 120);
    addLogEntry("B", "major_outage", 100); // not in the stack
    const auto score = computeFor({QStringLiteral("A")});
    ASSERT_TRUE(score);
    EXPECT_EQ(score->totalMinutesDown, 150);
    EXPECT_NEAR(score->score, 98.5119, 0.0001);
    EXPECT_EQ(score->worstService, QStringLiteral("A"));
    EXPECT_EQ(score->worstMinutes, 150);
    EXPECT_EQ(score->periodDays, 7);
}

TEST_F(StackHealthTest, AnOutageWithoutRecoveryCountsToNowAndGrows)
{
    addLogEntry("A", "major_outage", 120);
    // The outage has no recovery, so it runs to now, 120 minutes. Spread over five services, 100 ×
    // (1 − 120/50400) gives 99.7619.
    const QSet<QString> stack{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")};
    auto score = computeFor(stack);
    ASSERT_TRUE(score);
    EXPECT_EQ(score->totalMinutesDown, 120);
    EXPECT_NEAR(score->score, 99.7619, 0.0001);
    EXPECT_EQ(score->worstService, QStringLiteral("A"));

    // Moving the clock on lengthens the open outage by the same 60 minutes.
    clock->advance(std::chrono::minutes(60));
    score = computeFor(stack);
    EXPECT_EQ(score->totalMinutesDown, 180);
}

TEST_F(StackHealthTest, AStackWithoutDocumentsScoresAHundred)
{
    // Entries for services outside the stack are ignored, so the score is 100 with no worst
    // service.
    addLogEntry("Other", "major_outage", 30);
    const auto score = computeFor({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(score);
    EXPECT_EQ(score->score, 100.0);
    EXPECT_EQ(score->totalMinutesDown, 0);
    EXPECT_FALSE(score->worstService);
    EXPECT_EQ(score->worstMinutes, 0);
}

TEST_F(StackHealthTest, AnEmptyStackClearsTheScoreWithoutAQuery)
{
    addLogEntry("A", "major_outage", 30);
    ASSERT_TRUE(computeFor({QStringLiteral("A")}));
    // Clearing the recorded queries lets the next check prove that the empty stack issues none.
    // The score is still cleared, with one change signal.
    store->queries.clear();
    QSignalSpy changed(monitor.get(), &StatusManager::healthScoreChanged);

    EXPECT_FALSE(computeFor({}));
    EXPECT_TRUE(store->queries.isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(StackHealthTest, TheQueryReadsTheNewest300OfTheLastSevenDays)
{
    computeFor({QStringLiteral("A")});
    ASSERT_EQ(store->queries.size(), 1);
    const Query &query = store->queries[0];
    EXPECT_EQ(query.collection(), QStringLiteral("global_incidents"));
    ASSERT_EQ(query.filters().size(), 1);
    EXPECT_EQ(query.filters()[0].field, QStringLiteral("timestamp"));
    EXPECT_EQ(query.filters()[0].op, Query::Op::greaterThan);
    // 604800 seconds is seven days before now.
    EXPECT_EQ(query.filters()[0].value, FieldValue::timestamp(kNow.addSecs(-604800)));
    EXPECT_EQ(query.orderField(), QStringLiteral("timestamp"));
    EXPECT_EQ(query.direction(), Query::Direction::descending);
    EXPECT_EQ(query.limitCount(), 300);
}

TEST_F(StackHealthTest, OnlyTheNewest300DocumentsOfAllServicesCount)
{
    // Kept as designed: a busy log pushes an older stack outage out of the 300 documents read.
    addLogEntry("A", "major_outage", 400);
    // The 300 entries for Other, 300 to 1 minutes old, are all newer than A's 400-minute entry, so
    // the 300-document limit leaves A's entry unread.
    for (int i = 0; i < 300; ++i)
        addLogEntry("Other", i % 2 ? "operational" : "degraded", 300 - i);
    auto score = computeFor({QStringLiteral("A")});
    ASSERT_TRUE(score);
    EXPECT_EQ(score->score, 100.0);
    EXPECT_FALSE(score->worstService);

    // The new entry is among the newest 300 and pushes out the oldest Other entry. A's 400-minute
    // start stays unread, so only 1 minute counts.
    addLogEntry("A", "major_outage", 1); // now among the newest
    score = computeFor({QStringLiteral("A")});
    EXPECT_EQ(score->worstService, QStringLiteral("A"));
    EXPECT_EQ(score->totalMinutesDown, 1); // the older start still lies outside what was read
}

TEST_F(StackHealthTest, AFailedQueryKeepsTheEarlierScore)
{
    addLogEntry("A", "major_outage", 60);
    const auto first = computeFor({QStringLiteral("A")});
    ASSERT_TRUE(first);
    // With queries failing, the earlier score is kept unchanged.
    store->failQueries = true;
    EXPECT_EQ(computeFor({QStringLiteral("A")}), first);

    // And with no earlier score there is still none.
    StatusManager fresh(StatusManager::StartMode::noTasks);
    fresh.setMyStack({QStringLiteral("A")});
    runTask(fresh.computeStackHealth({QStringLiteral("A")}));
    EXPECT_FALSE(fresh.healthScore());
}

TEST_F(StackHealthTest, ALateResultForAnEarlierStackIsDropped)
{
    addLogEntry("A", "major_outage", 60);
    monitor->setMyStack({QStringLiteral("A")});
    // Holding queries keeps the query for A pending, so the first computation stays suspended.
    store->holdQueries = true;
    bool firstDone = false;
    // A named closure: the coroutine reads its captures after the wait.
    auto firstBody = [&]() -> QCoro::Task<> {
        auto task = monitor->computeStackHealth({QStringLiteral("A")});
        co_await task;
        firstDone = true;
    };
    auto first = firstBody();

    // The stack changes to B before A's result arrives. B's query runs at once.
    monitor->setMyStack({QStringLiteral("B")});
    store->holdQueries = false;
    runTask(monitor->computeStackHealth({QStringLiteral("B")}));
    const auto forB = monitor->healthScore();
    ASSERT_TRUE(forB);
    EXPECT_FALSE(forB->worstService);

    // A's result now arrives for a stack that is no longer current and is dropped, leaving B's
    // score in place.
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(monitor->healthScore(), forB);
}

namespace {

// Builds a parsed incident the given number of minutes before kNow.
StackHealthCalculator::ParsedIncident incident(const char *name, Kind status, int minutesAgo)
{
    return {QLatin1String(name), status, kNow.addSecs(-60 * minutesAgo)};
}

} // namespace

TEST(StackHealthCalculatorTest, PairingRulesAndTheirQuirks)
{
    using StackHealthCalculator::compute;
    struct Case {
        const char *name;
        QList<StackHealthCalculator::ParsedIncident> incidents; // as the query returns them, newest first
        int stackSize;
        int minutes;
        std::optional<QString> worst;
    };
    // Incidents are listed newest first, as the query returns them. Worst is the service with
    // strictly the most minutes, and a tie keeps the first seen, so B beats A at 30 minutes each.
    const QList<Case> cases{
        {"two hours in a one-service stack", {incident("A", Kind::operational, 0), incident("A", Kind::majorOutage, 120)}, 1, 120, QStringLiteral("A")},
        // Each down document counts up to the same recovery, so the durations overlap.
        {"overlapping", {incident("A", Kind::operational, 10), incident("A", Kind::partialOutage, 190), incident("A", Kind::degraded, 200)}, 1, 190 + 180, QStringLiteral("A")},
        {"recovery alone", {incident("A", Kind::operational, 50)}, 1, 0, QStringLiteral("A")},
        {"unknown adds nothing and ends nothing", {incident("A", Kind::unknown, 30), incident("A", Kind::degraded, 60)}, 1, 60, QStringLiteral("A")},
        {"worst is strictly most", {incident("B", Kind::majorOutage, 30), incident("A", Kind::majorOutage, 30), incident("C", Kind::majorOutage, 40)}, 3, 100, QStringLiteral("C")},
        {"first of equals", {incident("B", Kind::majorOutage, 30), incident("A", Kind::majorOutage, 30)}, 2, 60, QStringLiteral("B")},
        {"nothing", {}, 4, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const StackHealthScore score = compute(c.incidents, c.stackSize, kNow);
        EXPECT_EQ(score.totalMinutesDown, c.minutes) << c.name;
        EXPECT_EQ(score.worstService, c.worst) << c.name;
        // 10080 is the number of minutes in seven days, and the period is multiplied by the stack
        // size.
        EXPECT_NEAR(score.score, std::clamp((1.0 - c.minutes / (c.stackSize * 10080.0)) * 100.0, 0.0, 100.0), 1e-9) << c.name;
    }
    // 120 minutes in a one-service stack gives 100 × (1 − 120/10080), which is 98.8095.
    EXPECT_NEAR(compute(cases[0].incidents, 1, kNow).score, 98.8095, 0.0001);
}

TEST(StackHealthCalculatorTest, DowntimeBeyondThePeriodScoresZero)
{
    QList<StackHealthCalculator::ParsedIncident> incidents;
    // Six degraded entries open 1 to 6 days ago sum to 21 days. That exceeds the seven-day period
    // of a one-service stack, so the score clamps to 0.
    for (int day = 1; day <= 6; ++day)
        incidents.append(incident("A", Kind::degraded, day * 24 * 60)); // each open until now
    const StackHealthScore score = StackHealthCalculator::compute(incidents, 1, kNow);
    EXPECT_EQ(score.totalMinutesDown, 21 * 24 * 60);
    EXPECT_EQ(score.score, 0.0);
    EXPECT_EQ(score.worstMinutes, 21 * 24 * 60);
}

TEST(StackHealthCalculatorTest, WholeMinutesAreTakenOfTheTotal)
{
    const QList<StackHealthCalculator::ParsedIncident> incidents{
        {QStringLiteral("A"), Kind::degraded, kNow.addSecs(-90)},
        {QStringLiteral("B"), Kind::degraded, kNow.addSecs(-90)},
    };
    const StackHealthScore score = StackHealthCalculator::compute(incidents, 2, kNow);
    // Durations are summed in seconds before flooring, so 90 + 90 s gives 3 minutes. Each service
    // alone floors to 1.
    EXPECT_EQ(score.totalMinutesDown, 3); // 180 s, not 1 + 1
    EXPECT_EQ(score.worstMinutes, 1);
}

TEST(StackHealthCalculatorTest, MalformedDocumentsAreSkippedOneByOne)
{
    const FieldValue when = FieldValue::timestamp(kNow.addSecs(-600));
    auto document = [](FieldMap fields) { return DocumentSnapshot{QStringLiteral("d"), true, std::move(fields)}; };
    // Only the first document is sound. The others lack a name, have a numeric status, have a text
    // timestamp, name the service in another letter case, or spell the status in another case.
    const QList<DocumentSnapshot> documents{
        document({{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("A"))}, {QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))}, {QStringLiteral("timestamp"), when}}),
        document({{QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))}, {QStringLiteral("timestamp"), when}}),
        document({{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("A"))}, {QStringLiteral("status"), FieldValue::integer(2)}, {QStringLiteral("timestamp"), when}}),
        document({{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("A"))}, {QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))}, {QStringLiteral("timestamp"), FieldValue::text(QStringLiteral("2025-03-07"))}}),
        document({{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("a"))}, {QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))}, {QStringLiteral("timestamp"), when}}),
        document({{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("A"))}, {QStringLiteral("status"), FieldValue::text(QStringLiteral("Degraded"))}, {QStringLiteral("timestamp"), when}}),
    };
    // Malformed documents and names outside the stack are dropped one by one. Service names match
    // case-sensitively, so the lowercase name is dropped, while a differently cased status
    // survives as unknown.
    const auto parsed = StackHealthCalculator::parse(documents, {QStringLiteral("A")});
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0].status, Kind::degraded);
    EXPECT_EQ(parsed[1].status, Kind::unknown); // another letter case is no raw status
}
