/*
 * Checks StatusReporter against the hosted test services. Each report adds a new document to the
 * "reports" collection. After a report succeeds, the service name is added to the
 * "reportedServices" string list in defaults. A failed store write comes back as the task's error
 * and leaves that list as it was. markReported adds names to the same list directly and keeps each
 * name once.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/StatusReporter.h"
#include "WexloBar/platform/BuildSettings.h"

namespace {

class StatusReporterTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        // A fixed test clock lets the expected reportedAt timestamp equal the stored one exactly.
        clock = &useTestClock(QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::UTC));
        service.name = QStringLiteral("Acme Cloud");
        service.status = QStringLiteral("unknown");
        service.message = QStringLiteral("Status page unreadable");
        service.incidentURL = QStringLiteral("https://status.acme.example/incidents/1");
    }
    // Returns an empty optional while the key has never been written, which the store-failure test
    // relies on with EXPECT_FALSE.
    std::optional<QStringList> reported() { return defaults->stringListValue(QStringLiteral("reportedServices")); }

    TestClock *clock = nullptr;
    ProxyService service;
    StatusReporter reporter;
};

} // namespace

TEST_F(StatusReporterTest, TwoReportsWriteTwoDocumentsAndMarkTheServiceOnce)
{
    signIn(QStringLiteral("user-1"));
    runTask(reporter.report(service));
    runTask(reporter.report(service));

    const QList<DocumentSnapshot> reports = storedCollection(QStringLiteral("reports"));
    ASSERT_EQ(reports.size(), 2);
    // Distinct ids show that a second report adds a document rather than overwriting the first.
    EXPECT_NE(reports[0].documentId, reports[1].documentId);
    // Both documents must match this one map, since the test clock does not move between the two
    // reports.
    const FieldMap expected{
        {QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Acme Cloud"))},
        {QStringLiteral("url"), FieldValue::text(service.incidentURL)},
        {QStringLiteral("message"), FieldValue::text(service.message)},
        {QStringLiteral("reportedAt"), FieldValue::timestamp(clock->now())},
        {QStringLiteral("appVersion"), FieldValue::text(BuildSettings::appVersion())},
        {QStringLiteral("deviceID"), FieldValue::text(QStringLiteral("user-1"))},
    };
    EXPECT_EQ(reports[0].data, expected);
    EXPECT_EQ(reports[1].data, expected);
    EXPECT_EQ(reported(), QStringList{QStringLiteral("Acme Cloud")});
    // Reading through freshly reopened defaults shows that the mark was persisted, not only held
    // in memory.
    EXPECT_EQ(reopenDefaults()->stringListValue(QStringLiteral("reportedServices")), QStringList{QStringLiteral("Acme Cloud")});
}

TEST_F(StatusReporterTest, WithoutAUserTheReportSaysUnknown)
{
    runTask(reporter.report(service));
    const QList<DocumentSnapshot> reports = storedCollection(QStringLiteral("reports"));
    ASSERT_EQ(reports.size(), 1);
    // With no signIn call, deviceID falls back to the text "unknown" instead of a user id.
    EXPECT_EQ(reports[0].data.value(QStringLiteral("deviceID")), FieldValue::text(QStringLiteral("unknown")));
}

TEST_F(StatusReporterTest, StoreErrorIsThrownAndNothingIsMarked)
{
    store->failWrites = true;
    const auto error = taskError(reporter.report(service));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("simulated write failure"));
    EXPECT_FALSE(reported());

    // A name marked before a failing report must survive it, and the failing report must not add
    // its own service.
    reporter.markReported(QStringLiteral("Other"));
    EXPECT_TRUE(taskError(reporter.report(service)));
    EXPECT_EQ(reported(), QStringList{QStringLiteral("Other")});
    EXPECT_TRUE(storedCollection(QStringLiteral("reports")).isEmpty());
}

TEST_F(StatusReporterTest, MarkingKeepsEveryNameOnce)
{
    reporter.markReported(QStringLiteral("A"));
    reporter.markReported(QStringLiteral("B"));
    reporter.markReported(QStringLiteral("A"));
    // The test does not assert order, so the names are sorted before comparing, and value_or turns
    // a missing list into an empty one.
    QStringList names = reported().value_or(QStringList());
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}
