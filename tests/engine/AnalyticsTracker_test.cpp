/*
 * Checks that AnalyticsTracker::track keeps one document per event in feature_analytics, named by
 * the event's raw value, holding a totalTaps count, the last use time and the ids of the users
 * involved. The fixture swaps in a test clock so stored timestamps compare exactly, and waits on
 * the fake store's write counter because track() finishes asynchronously.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/AnalyticsTracker.h"

#include <QSet>

namespace {

class AnalyticsTrackerTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        // Taken before any track() so lastTappedAt is stamped by this controllable clock and can
        // equal clock->now().
        clock = &useTestClock();
    }
    // Reads the document whose id is the event's raw name, e.g. copy_link for
    // AnalyticsEvent::copyLink.
    DocumentSnapshot counts(const char *event) { return storedDocument(QStringLiteral("feature_analytics"), QLatin1String(event)); }
    // track() returns before its write lands; wait for the store to have answered.
    void waitForWrites(int count)
    {
        ASSERT_TRUE(waitUntil([&] { return store->writeCalls >= count; }));
        // Reaching the count only shows the write was issued; the short spin lets its result land
        // before the document is read.
        spinEventLoop(std::chrono::milliseconds(30));
    }

    TestClock *clock = nullptr;
};

// Builds the text array expected in deviceIds, in the order given.
FieldValue ids(std::initializer_list<const char *> list)
{
    FieldArray values;
    for (const char *id : list)
        values.append(FieldValue::text(QLatin1String(id)));
    return FieldValue::array(values);
}

} // namespace

// Raw names become document ids, so each must be non-empty, map back to its case and differ from
// the other 36; the mixed-case lookup at the end shows fromRawValue matches case exactly.
TEST(AnalyticsEventTest, ThirtySevenDistinctEventNames)
{
    QSet<QString> names;
    for (AnalyticsEvent event : AnalyticsEvents::allCases()) {
        const QString raw = AnalyticsEvents::rawValue(event);
        EXPECT_FALSE(raw.isEmpty());
        EXPECT_EQ(AnalyticsEvents::fromRawValue(raw), event);
        names.insert(raw);
    }
    EXPECT_EQ(names.size(), 37);
    EXPECT_EQ(AnalyticsEvents::rawValue(AnalyticsEvents::allCases().front()), QStringLiteral("tab_monitor"));
    EXPECT_EQ(AnalyticsEvents::rawValue(AnalyticsEvents::allCases().back()), QStringLiteral("feature_tip_action"));
    EXPECT_EQ(AnalyticsEvents::rawValue(AnalyticsEvent::historyRange24h), QStringLiteral("history_range_24h"));
    EXPECT_EQ(AnalyticsEvents::rawValue(AnalyticsEvent::copyForTeam), QStringLiteral("copy_for_team"));
    EXPECT_EQ(AnalyticsEvents::rawValue(AnalyticsEvent::servicesCategoryExpand), QStringLiteral("services_category_expand"));
    EXPECT_FALSE(AnalyticsEvents::fromRawValue(QStringLiteral("Tab_Monitor")));
}

// Worked case: the first tap gives totalTaps 1; three minutes later the second gives 2 and moves
// lastTappedAt to the new time, while deviceIds still holds user-1 once.
TEST_F(AnalyticsTrackerTest, TwoUsesByOneUserCountTwoWithOneId)
{
    signIn(QStringLiteral("user-1"));
    AnalyticsTracker::track(AnalyticsEvent::copyLink);
    waitForWrites(1);
    const DocumentSnapshot first = counts("copy_link");
    EXPECT_EQ(first.data.value(QStringLiteral("totalTaps")), FieldValue::integer(1));
    EXPECT_EQ(first.data.value(QStringLiteral("lastTappedAt")), FieldValue::timestamp(clock->now()));

    clock->advance(std::chrono::minutes(3));
    AnalyticsTracker::track(AnalyticsEvent::copyLink);
    waitForWrites(2);
    const DocumentSnapshot second = counts("copy_link");
    EXPECT_EQ(second.data.value(QStringLiteral("totalTaps")), FieldValue::integer(2));
    EXPECT_EQ(second.data.value(QStringLiteral("deviceIds")), ids({"user-1"}));
    EXPECT_EQ(second.data.value(QStringLiteral("lastTappedAt")), FieldValue::timestamp(clock->now()));
}

TEST_F(AnalyticsTrackerTest, TwoUsersAddUpAndLeaveBothIds)
{
    // A field the tracker never writes is seeded first, to show updates merge into the document
    // instead of replacing it.
    runTask(sqliteStore->setData({QStringLiteral("feature_analytics"), QStringLiteral("history_chat")},
                                 {{QStringLiteral("note"), FieldValue::text(QStringLiteral("kept"))}}));
    signIn(QStringLiteral("user-1"));
    AnalyticsTracker::track(AnalyticsEvent::historyChat);
    // Switching user between calls makes deviceIds grow to two entries in order of use.
    signIn(QStringLiteral("user-2"));
    AnalyticsTracker::track(AnalyticsEvent::historyChat);
    waitForWrites(2);

    const DocumentSnapshot snapshot = counts("history_chat");
    EXPECT_EQ(snapshot.data.value(QStringLiteral("totalTaps")), FieldValue::integer(2));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("deviceIds")), ids({"user-1", "user-2"}));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("note")), FieldValue::text(QStringLiteral("kept")));
}

TEST_F(AnalyticsTrackerTest, SignedOutUseIsNeitherWrittenNorCountedLater)
{
    AnalyticsTracker::track(AnalyticsEvent::tabServices);
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(store->writeCalls, 0);

    // A count of 1 after signing in shows the signed-out use was dropped, not held back.
    signIn(QStringLiteral("user-1"));
    AnalyticsTracker::track(AnalyticsEvent::tabServices);
    waitForWrites(1);
    EXPECT_EQ(counts("tab_services").data.value(QStringLiteral("totalTaps")), FieldValue::integer(1));
}

TEST_F(AnalyticsTrackerTest, FailedWriteLeavesTheCountsAsTheyWere)
{
    signIn(QStringLiteral("user-1"));
    AnalyticsTracker::track(AnalyticsEvent::manualRefresh);
    waitForWrites(1);
    // From here every store write fails; the count staying at 1 shows the failed update left
    // nothing behind.
    store->failWrites = true;
    AnalyticsTracker::track(AnalyticsEvent::manualRefresh);
    waitForWrites(2);
    EXPECT_EQ(counts("manual_refresh").data.value(QStringLiteral("totalTaps")), FieldValue::integer(1));
}
