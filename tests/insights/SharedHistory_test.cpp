#include "tests/insights/HistoryTestSupport.h"
#include "tests/support/PostgresTestServer.h"

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/insights/IncidentHistoryModel.h"
#include "WexloBar/insights/IncidentRow.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <memory>

using namespace std::chrono_literals;

namespace {

// The History tab of a copy that shares its log with another on a real PostgreSQL server.
class SharedHistoryTest : public HistoryTest
{
protected:
    void TearDown() override
    {
        HostedServices::setDocumentStore(historyStore.get());
        spinEventLoop(20ms);
        HistoryTest::TearDown();
    }

    PostgresTestServer &server = PostgresTestServer::instance();
};

} // namespace

TEST_F(SharedHistoryTest, ACopyStartedLaterShowsTheOutageAnotherRecorded)
{
    const QString database = server.createDatabase();
    const auto stampOf = [](PostgresDocumentStore &store, const QString &id) {
        const auto read = taskValue(store.getDocument({QStringLiteral("global_incidents"), id}));
        return read && read->exists ? read->data.value(QStringLiteral("timestamp")).timestampValue().value_or(QDateTime()) : QDateTime();
    };
    // The copies' clocks name the hour of a document (noon here); the server stamps its time.
    const QString down = QStringLiteral("acme_cloud_major_outage_2025_1_6_12");
    const QString back = QStringLiteral("acme_cloud_operational_2025_1_6_12");
    QDateTime wentDown;
    QDateTime cameBack;
    {
        // The first copy watches Acme Cloud go down and come back, then quits.
        PostgresDocumentStore earlier(server.appUriWithPassword(database));
        HostedServices::setDocumentStore(&earlier);
        StatusManager copy(StatusManager::StartMode::noTasks);
        const auto record = [&](ServiceStatus from, ServiceStatus to) {
            copy.recordIncidents({{QUuid::createUuid(), QStringLiteral("Acme Cloud"), from, to, clock->now()}});
            spinEventLoop(20ms); // the write starts at the next turn
        };
        record(ServiceStatus::operational, ServiceStatus::majorOutage);
        record(ServiceStatus::majorOutage, ServiceStatus::operational);
        // Its calls are answered in order: these reads end after both writes.
        wentDown = stampOf(earlier, down);
        cameBack = stampOf(earlier, back);
        HostedServices::setDocumentStore(historyStore.get());
    }
    ASSERT_TRUE(wentDown.isValid() && cameBack.isValid());
    ASSERT_LT(wentDown, cameBack);

    // A copy installed an hour later, which saw nothing itself.
    clock->setNow(cameBack.addSecs(3600));
    PostgresDocumentStore later(server.appUriWithPassword(database));
    HostedServices::setDocumentStore(&later);
    IncidentHistoryController controller;
    controller.loadHistory();
    ASSERT_TRUE(waitUntil([&] { return !controller.loading(); }, 5s));
    EXPECT_EQ(controller.phase(), QStringLiteral("list")) << controller.errorText().toStdString();
    const QList<IncidentHistoryRow> &shown = controller.incidents()->rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].recordId, back);
    EXPECT_EQ(shown[0].serviceName, QStringLiteral("Acme Cloud"));
    EXPECT_EQ(shown[0].fromLabel, QStringLiteral("Major"));
    EXPECT_EQ(shown[0].toLabel, QStringLiteral("OK"));
    EXPECT_EQ(shown[0].timeText, IncidentRow::timeText(cameBack));
    EXPECT_EQ(shown[1].recordId, down);
    EXPECT_EQ(shown[1].serviceName, QStringLiteral("Acme Cloud"));
    EXPECT_EQ(shown[1].fromLabel, QStringLiteral("OK"));
    EXPECT_EQ(shown[1].toLabel, QStringLiteral("Major"));
    EXPECT_EQ(shown[1].timeText, IncidentRow::timeText(wentDown));
}
