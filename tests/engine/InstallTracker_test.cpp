/*
 * Runs InstallTracker::resolveInstallDate against the test store and defaults to check the
 * per-user "installs" record. With a signed-in user it reads the user's record. It keeps a valid
 * installedAt timestamp, or else writes a fresh four-field record stamped with the current clock
 * time. It refreshes lastSeen and appVersion and caches the date in the defaults under
 * installedAt. When the store fails, or no user is signed in, it answers from that cache, or with
 * the current time when the cache holds no date; store failures go to the crash reporter.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/InstallTracker.h"
#include "WexloBar/platform/BuildSettings.h"

namespace {

class InstallTrackerTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        clock = &useTestClock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
    }
    // Reads back the stored document of user-1.
    DocumentSnapshot record() { return storedDocument(QStringLiteral("installs"), QStringLiteral("user-1")); }
    QDateTime timestampOf(const DocumentSnapshot &snapshot, const char *field)
    {
        // An absent field, or one of another type, gives an invalid QDateTime, which never equals
        // a real time.
        return snapshot.data.value(QLatin1String(field)).timestampValue().value_or(QDateTime());
    }
    void storeRecord(const FieldMap &fields) { runTask(sqliteStore->setData({QStringLiteral("installs"), QStringLiteral("user-1")}, fields)); }

    TestClock *clock = nullptr;
    InstallTracker tracker;
};

} // namespace

TEST_F(InstallTrackerTest, FirstLaunchCreatesTheRecord)
{
    signIn(QStringLiteral("user-1"));
    const QDateTime date = runTask(tracker.resolveInstallDate());

    EXPECT_EQ(date, clock->now());
    EXPECT_EQ(tracker.cachedInstallDate(), date);
    const DocumentSnapshot snapshot = record();
    ASSERT_TRUE(snapshot.exists);
    EXPECT_EQ(timestampOf(snapshot, "installedAt"), date);
    EXPECT_EQ(timestampOf(snapshot, "lastSeen"), date);
    EXPECT_EQ(snapshot.data.value(QStringLiteral("platform")), FieldValue::text(QStringLiteral("Linux")));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("appVersion")), FieldValue::text(BuildSettings::appVersion()));
    // Exactly four fields: installedAt, lastSeen, platform and appVersion.
    EXPECT_EQ(snapshot.data.size(), 4);
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(InstallTrackerTest, LaterLaunchKeepsTheInstallDateAndMovesLastSeen)
{
    const QDateTime installed(QDate(2024, 11, 2), QTime(8, 0), Qt::UTC);
    storeRecord({{QStringLiteral("installedAt"), FieldValue::timestamp(installed)},
                {QStringLiteral("lastSeen"), FieldValue::timestamp(installed)},
                {QStringLiteral("appVersion"), FieldValue::text(QStringLiteral("0.9.0"))},
                {QStringLiteral("platform"), FieldValue::text(QStringLiteral("Linux"))}});
    signIn(QStringLiteral("user-1"));

    // An existing valid installedAt is returned and cached unchanged; only lastSeen and appVersion
    // move to the present.
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), installed);
    EXPECT_EQ(tracker.cachedInstallDate(), installed);
    const DocumentSnapshot snapshot = record();
    EXPECT_EQ(timestampOf(snapshot, "installedAt"), installed);
    EXPECT_EQ(timestampOf(snapshot, "lastSeen"), clock->now());
    EXPECT_EQ(snapshot.data.value(QStringLiteral("appVersion")), FieldValue::text(BuildSettings::appVersion()));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("platform")), FieldValue::text(QStringLiteral("Linux")));
}

TEST_F(InstallTrackerTest, InstalledAtOfTheWrongTypeOrMissingGivesAFreshRecord)
{
    // An integer, an ISO text and a missing installedAt each count as no date.
    const QList<FieldMap> broken{
        {{QStringLiteral("installedAt"), FieldValue::integer(1700000000)}, {QStringLiteral("extra"), FieldValue::boolean(true)}},
        {{QStringLiteral("installedAt"), FieldValue::text(QStringLiteral("2024-11-02T08:00:00Z"))}},
        {{QStringLiteral("lastSeen"), FieldValue::timestamp(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC))}},
    };
    signIn(QStringLiteral("user-1"));
    for (const FieldMap &fields : broken) {
        storeRecord(fields);
        EXPECT_EQ(runTask(tracker.resolveInstallDate()), clock->now());
        const DocumentSnapshot snapshot = record();
        EXPECT_EQ(timestampOf(snapshot, "installedAt"), clock->now());
        EXPECT_EQ(snapshot.data.value(QStringLiteral("platform")), FieldValue::text(QStringLiteral("Linux")));
        // The record is rewritten whole, so unrelated fields such as extra are gone.
        EXPECT_FALSE(snapshot.data.contains(QStringLiteral("extra")));
        // Advancing an hour per case gives each case a distinct expected time, so a record left
        // from the previous case would fail the check.
        clock->advance(std::chrono::hours(1));
    }
}

TEST_F(InstallTrackerTest, StoreDownAnswersFromTheCacheOrNowAndRecordsTheError)
{
    signIn(QStringLiteral("user-1"));
    store->failReads = true;

    // Nothing cached yet: the current time.
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), clock->now());
    // Each failed read is reported once under the DocumentStore domain.
    ASSERT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_EQ(crashReporter.errors[0].domain, QStringLiteral("DocumentStore"));

    const QDateTime cached(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    defaults->setDate(QStringLiteral("installedAt"), cached);
    // With a cached date, the same failure answers from the cache, is still reported, and never
    // writes a record.
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), cached);
    EXPECT_EQ(crashReporter.errors.size(), 2u);
    EXPECT_FALSE(record().exists);
}

TEST_F(InstallTrackerTest, FailedRefreshOfAnExistingRecordStillCachesItsTrueDate)
{
    const QDateTime installed(QDate(2024, 11, 2), QTime(8, 0), Qt::UTC);
    storeRecord({{QStringLiteral("installedAt"), FieldValue::timestamp(installed)}});
    signIn(QStringLiteral("user-1"));
    store->failWrites = true;

    // The read succeeded, so the stored date is returned and cached even though the refresh write
    // failed and was reported.
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), installed);
    EXPECT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_EQ(tracker.cachedInstallDate(), installed);
    EXPECT_EQ(timestampOf(record(), "installedAt"), installed); // nothing stored was lost
}

TEST_F(InstallTrackerTest, WithoutAUserTheStoreIsNotTouched)
{
    ConsoleCapture console;
    // Without a user the current time is returned and a warning is printed.
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), clock->now());
    EXPECT_TRUE(console.contains(QStringLiteral("[InstallTracker] warning: called before auth sign-in")));

    const QDateTime cached(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    defaults->setDate(QStringLiteral("installedAt"), cached);
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), cached);

    // A cached value of another type counts as none.
    defaults->setString(QStringLiteral("installedAt"), QStringLiteral("2024-06-01"));
    EXPECT_FALSE(tracker.cachedInstallDate());
    EXPECT_EQ(runTask(tracker.resolveInstallDate()), clock->now());

    // A missing user causes no store reads, no store writes and no crash reports.
    EXPECT_EQ(store->readCalls, 0);
    EXPECT_EQ(store->writeCalls, 0);
    EXPECT_TRUE(crashReporter.errors.empty());
}
