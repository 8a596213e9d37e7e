// The incident log of a refresh's changes, end to end: a real status proxy on 127.0.0.1, a real
// StatusManager and the log in a real SQLite store file.

#include "tests/engine/StatusServerFixture.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class StatusChangeLogTest : public StatusServerTest
{
protected:
    void SetUp() override
    {
        StatusServerTest::SetUp();
        store = std::make_unique<SqliteDocumentStore>(dataDir() + QStringLiteral("/documents.sqlite"));
        HostedServices::setDocumentStore(store.get());
        makeMonitor();
        monitor->setNotificationsEnabled(false); // no desktop notifications needed here
    }
    void TearDown() override
    {
        spinEventLoop(20ms); // writes already started reach the store
        StatusServerTest::TearDown();
        HostedServices::setDocumentStore(nullptr);
        store.reset();
    }

    QStringList logged()
    {
        QStringList ids;
        for (const DocumentSnapshot &doc : runTask(store->getDocuments(Query(QStringLiteral("global_incidents")))))
            ids.append(doc.documentId.section(QLatin1Char('_'), 0, -5)); // without the date and hour
        ids.sort();
        return ids;
    }

    std::unique_ptr<SqliteDocumentStore> store;
};

TEST_F(StatusChangeLogTest, AFirstSightingLogsNothingTheNextChangesOneDocumentEach)
{
    serve({{"GitHub", "major_outage"}, {"Slack", "partial_outage"}, {"Stripe", "operational"}});
    refresh();
    spinEventLoop(100ms);
    EXPECT_TRUE(logged().isEmpty());

    serve({{"GitHub", "operational"}, {"Slack", "major_outage"}, {"Stripe", "partial_outage"}});
    refresh();
    ASSERT_TRUE(waitUntil([&] { return logged().size() == 3; }));
    EXPECT_EQ(logged(), (QStringList{"github_operational", "slack_major_outage", "stripe_partial_outage"}));
}

TEST_F(StatusChangeLogTest, AChangeIntoUnknownIsNotLogged)
{
    skipFirstRun();
    serve({{"A", "operational"}, {"B", "operational"}, {"C", "operational"}});
    refresh();
    serve({{"A", "degraded"}, {"B", "maintenance"}, {"C", "major_outage"}});
    refresh();
    ASSERT_TRUE(waitUntil([&] { return logged().size() == 2; }));
    spinEventLoop(100ms);
    EXPECT_EQ(logged(), (QStringList{"a_degraded", "c_major_outage"}));
}

} // namespace
