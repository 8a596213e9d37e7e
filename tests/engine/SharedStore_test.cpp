#include "tests/support/PostgresTestServer.h"
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// 14:05 local time on 7 March 2025.
const QDateTime kLocalNow(QDate(2025, 3, 7), QTime(14, 5));

IncidentEvent change(const char *name, ServiceStatus from, ServiceStatus to)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), from, to, kLocalNow};
}

// Several running copies sharing one database of the real server: each copy is a store of its
// own (its own connection and worker), installed as the process's store while that copy acts.
class SharedStoreTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        database = server.createDatabase();
    }
    void TearDown() override
    {
        HostedServices::setDocumentStore(store.get());
        spinEventLoop(20ms);
        copies.clear();
        HostedServicesTest::TearDown();
    }

    PostgresDocumentStore &addCopy()
    {
        copies.push_back(std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database)));
        return *copies.back();
    }
    void act(PostgresDocumentStore &copy) { HostedServices::setDocumentStore(&copy); }
    // Each copy's calls run one after another in the order they were made, so a read through
    // every copy returns once all that copy's earlier writes have been answered.
    void waitForWritesOf(const DocumentPath &path)
    {
        spinEventLoop(20ms); // the incident log's writes start at the next turn
        for (const auto &copy : copies)
            taskValue(copy->getDocument(path));
    }
    QString sql(const QString &statement) { return server.sql(database, statement); }

    PostgresTestServer &server = PostgresTestServer::instance();
    QString database;
    std::vector<std::unique_ptr<PostgresDocumentStore>> copies;
};

} // namespace

TEST_F(SharedStoreTest, TwoCopiesRecordingOneChangeInOneHourLeaveOneDocument)
{
    // The copies' clocks name the hour; the shared store's server stamps the time.
    TestClock &clock = useTestClock(kLocalNow);
    PostgresDocumentStore &first = addCopy();
    PostgresDocumentStore &second = addCopy();
    StatusManager firstCopy(StatusManager::StartMode::noTasks);
    StatusManager secondCopy(StatusManager::StartMode::noTasks);
    const QString id = QStringLiteral("acme_cloud_major_outage_2025_3_7_14");
    const DocumentPath path{QStringLiteral("global_incidents"), id};
    const auto stampedAt = [&](const FieldMap &data) {
        return data.value(QStringLiteral("timestamp")).timestampValue().value_or(QDateTime());
    };

    // Both saw the same change; their writes are in flight together.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    act(first);
    firstCopy.recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::majorOutage)});
    act(second);
    secondCopy.recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::majorOutage)});
    waitForWritesOf(path);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(sql(QStringLiteral("SELECT id FROM documents WHERE collection = 'global_incidents';")), id);
    const FieldMap expected{
        {QStringLiteral("serviceId"), FieldValue::text(QStringLiteral("acme_cloud"))},
        {QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Acme Cloud"))},
        {QStringLiteral("fromStatus"), FieldValue::text(QStringLiteral("operational"))},
        {QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))},
        {QStringLiteral("resolved"), FieldValue::boolean(false)},
    };
    QDateTime firstStamp;
    for (const auto &copy : copies) {
        const auto read = taskValue(copy->getDocument(path));
        ASSERT_TRUE(read && read->exists);
        FieldMap data = read->data;
        firstStamp = stampedAt(data);
        // The server runs on this machine: its time lies within the writes' stretch.
        EXPECT_GE(firstStamp, before.addMSecs(-1000));
        EXPECT_LE(firstStamp, after.addMSecs(1000));
        data.remove(QStringLiteral("timestamp"));
        EXPECT_EQ(data, expected);
    }

    // Later in the hour the second copy sees the service fall into the outage from "degraded":
    // the one document takes its fields, and a field only a third party wrote stays.
    sql(QStringLiteral("UPDATE documents SET data = jsonb_set(data, '{note}', '\"kept\"') WHERE id = '%1';").arg(id));
    clock.advance(40min);
    spinEventLoop(10ms);
    secondCopy.recordIncidents({change("Acme Cloud", ServiceStatus::degraded, ServiceStatus::majorOutage)});
    waitForWritesOf(path);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM documents WHERE collection = 'global_incidents';")), QStringLiteral("1"));
    const auto merged = taskValue(first.getDocument(path));
    ASSERT_TRUE(merged && merged->exists);
    FieldMap later = merged->data;
    EXPECT_GT(stampedAt(later), firstStamp);
    later.remove(QStringLiteral("timestamp"));
    FieldMap expectedLater = expected;
    expectedLater.insert(QStringLiteral("fromStatus"), FieldValue::text(QStringLiteral("degraded")));
    expectedLater.insert(QStringLiteral("note"), FieldValue::text(QStringLiteral("kept")));
    EXPECT_EQ(later, expectedLater);
}

TEST_F(SharedStoreTest, ManyCopiesCountingAtOnceLoseNoIncrementAndNoDevice)
{
    constexpr int copyCount = 8;
    constexpr int tapsEach = 50;
    for (int i = 0; i < copyCount; ++i)
        addCopy();
    // Round by round, so that every copy has writes queued while the others write.
    for (int tap = 0; tap < tapsEach; ++tap) {
        for (int i = 0; i < copyCount; ++i) {
            act(*copies[i]);
            signIn(QStringLiteral("device-%1").arg(i));
            AnalyticsTracker::track(AnalyticsEvent::manualRefresh);
        }
    }
    const DocumentPath path{QStringLiteral("feature_analytics"), QStringLiteral("manual_refresh")};
    waitForWritesOf(path);

    EXPECT_EQ(sql(QStringLiteral("SELECT data->'totalTaps' FROM documents WHERE collection = 'feature_analytics';")),
              QStringLiteral("%1").arg(copyCount * tapsEach));
    const auto counted = taskValue(copies.front()->getDocument(path));
    ASSERT_TRUE(counted && counted->exists);
    EXPECT_EQ(counted->data.value(QStringLiteral("totalTaps")), FieldValue::integer(copyCount * tapsEach));
    const std::optional<FieldArray> devices = counted->data.value(QStringLiteral("deviceIds")).arrayValue();
    ASSERT_TRUE(devices);
    QStringList ids;
    for (const FieldValue &device : *devices)
        ids.append(device.textValue().value_or(QStringLiteral("<not text>")));
    ids.sort();
    QStringList expected;
    for (int i = 0; i < copyCount; ++i)
        expected.append(QStringLiteral("device-%1").arg(i));
    EXPECT_EQ(ids, expected); // each once
    EXPECT_TRUE(counted->data.value(QStringLiteral("lastTappedAt")).timestampValue().has_value());
}

TEST_F(SharedStoreTest, ACopyStartedLaterScoresAnOutageAnotherRecorded)
{
    const DocumentPath outage{QStringLiteral("global_incidents"), QStringLiteral("acme_cloud_major_outage_2025_3_7_14")};
    TestClock &clock = useTestClock(kLocalNow);
    QDateTime wentDown;
    {
        PostgresDocumentStore &earlier = addCopy();
        act(earlier);
        StatusManager earlierCopy(StatusManager::StartMode::noTasks);
        earlierCopy.recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::majorOutage)});
        earlierCopy.recordIncidents({change("Beta", ServiceStatus::degraded, ServiceStatus::operational)});
        waitForWritesOf(outage);
        const auto stored = taskValue(earlier.getDocument(outage));
        ASSERT_TRUE(stored && stored->exists);
        wentDown = stored->data.value(QStringLiteral("timestamp")).timestampValue().value_or(QDateTime());
        ASSERT_TRUE(wentDown.isValid());
    }
    HostedServices::setDocumentStore(store.get());
    copies.clear(); // that copy has quit

    // Another copy starts two hours after the server stamped the outage, which still lasts.
    clock.setNow(wentDown.addSecs(2 * 3600));
    PostgresDocumentStore &later = addCopy();
    act(later);
    StatusManager laterCopy(StatusManager::StartMode::noTasks);
    const QSet<QString> stack{QStringLiteral("Acme Cloud"), QStringLiteral("Beta")};
    laterCopy.setMyStack(stack);
    runTask(laterCopy.computeStackHealth(stack));
    const auto score = laterCopy.healthScore();
    ASSERT_TRUE(score);
    EXPECT_EQ(score->totalMinutesDown, 120);
    EXPECT_EQ(score->worstService, QStringLiteral("Acme Cloud"));
    EXPECT_EQ(score->worstMinutes, 120);
    EXPECT_NEAR(score->score, 100.0 * (1.0 - 120.0 / (2 * 7 * 24 * 60)), 0.0001);
}
