#include "tests/insights/HistoryTestSupport.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/insights/IncidentHistoryModel.h"
#include "WexloBar/insights/IncidentRow.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QQuickItem>
#include <QScopeGuard>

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

// An outage seen while the server is stopped is kept; some seconds later the server is back and
// the write arrives. The History, opened then, shows the outage at the time it was seen, not at
// the server's return.
TEST_F(SharedHistoryTest, AnOutageSeenWhileTheServerWasStoppedShowsAtTheTimeItWasSeen)
{
    const QString database = server.createDatabase();
    PostgresDocumentStore shared(server.appUriWithPassword(database), PostgresConnection::Timeouts{2s, 3s, 100ms, 400ms},
                                 dataDir() + QStringLiteral("/kept-writes.jsonl"));
    HostedServices::setDocumentStore(&shared);
    auto backToTheFixturesStore = qScopeGuard([this] { HostedServices::setDocumentStore(historyStore.get()); });
    // The copy has reached the server before, and knows its clock.
    ASSERT_TRUE(taskValue(shared.getDocument({QStringLiteral("global_incidents"), QStringLiteral("none")})).has_value());
    // The document's id and the History's range go by the test clock, the stamp by the real one.
    clock->setNow(QDateTime::currentDateTime());
    // A zone five hours and some seconds west of UTC, so that the outage is seen 57 s into a
    // minute of the clock the History shows: the server's return shows as the next minute.
    const int zoneSeconds = (QDateTime::currentDateTimeUtc().time().second() + 60 - 57) % 60;
    const QByteArray zoneName = QStringLiteral("WXB5:00:%1").arg(zoneSeconds, 2, 10, QLatin1Char('0')).toLatin1();
    zone.reset();
    zone = std::make_unique<FixedZoneAndLocale>(zoneName.constData());

    server.stop();
    auto startAgain = qScopeGuard([this] { server.start(); });
    StatusManager copy(StatusManager::StartMode::noTasks);
    const QDateTime seenAt = QDateTime::currentDateTimeUtc();
    copy.recordIncidents({{QUuid::createUuid(), QStringLiteral("Acme Cloud"), ServiceStatus::operational, ServiceStatus::majorOutage,
                           clock->now()}});
    spinEventLoop(6s);
    startAgain.dismiss();
    server.start();
    const QDateTime returnedAt = QDateTime::currentDateTimeUtc();
    ASSERT_NE(IncidentRow::timeText(seenAt), IncidentRow::timeText(returnedAt)) << "the zone puts the return in another minute";
    const QString logged = QStringLiteral("SELECT count(*) FROM documents WHERE collection = 'global_incidents';");
    ASSERT_TRUE(waitUntil([&] { return server.sql(database, logged) == QLatin1String("1"); }, 10s)) << "the kept write never arrived";

    // Opened once the write has arrived: the harness fails on any warning, the store's lines of
    // the outage too.
    QmlTestHarness harness;
    ASSERT_NE(harness.loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("IncidentHistoryView"), harness.withMonitor(),
                               QSize(310, 480)),
              nullptr);
    auto *controller = qobject_cast<IncidentHistoryController *>(harness.rootObject()->property("controller").value<QObject *>());
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == QLatin1String("list"); }, 5s)) << controller->errorText().toStdString();
    ASSERT_EQ(controller->records().size(), 1);
    const IncidentRecord &record = controller->records().front();
    EXPECT_LE(std::abs(record.timestamp.msecsTo(seenAt)), 1000)
        << "seen at " << seenAt.toString(Qt::ISODateWithMs).toStdString() << ", shown at "
        << record.timestamp.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_LT(record.timestamp, returnedAt) << "not the time the server was back";
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = harness.findItem(QStringLiteral("incidentRow:") + record.id)) != nullptr; }, 5s));
    harness.settle();
    QQuickItem *time = itemNamed(row, QStringLiteral("time"));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->property("text").toString().toStdString(), IncidentRow::timeText(seenAt).toStdString());
    EXPECT_EQ(itemNamed(row, QStringLiteral("toLabel"))->property("text").toString().toStdString(), "Major");
}
