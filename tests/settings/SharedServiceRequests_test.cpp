/*
 * Files a service request through the application into a store on a real PostgreSQL server, edits
 * the stored document with SQL, and checks how My Service Requests shows it and how a later start
 * announces it. Each startCopy acts like a relaunch: a fresh store connection, settings reread
 * from disk, and a StatusManager whose after-sign-in checks run until its first change.
 * Announcements go to the notification server on the mixin's bus, whose recorded calls the test
 * counts. The list is rebuilt on every check, so it reflects the database as it is at that moment.
 */
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/DesktopNotificationTestFixture.h"
#include "tests/support/PostgresTestServer.h"

#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/settings/RequestStatusStyle.h"
#include "WexloBar/settings/ServiceRequestList.h"
#include "WexloBar/settings/ServiceRequestSubmitter.h"

#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A copy filing its requests in a store on a real PostgreSQL server, which the maker edits
// with SQL; announcements go to a notification server on a bus of the test's own.
class SharedServiceRequestsTest : public SettingsTest, protected NotificationBusMixin
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The bus and the centre are running before any database exists, so the first start can
        // already post.
        ASSERT_TRUE(startNotificationBus());
        DesktopNotificationCenter::setCurrent(center.get());
        database = postgres.createDatabase();
    }
    void TearDown() override
    {
        // Pending events are handled and the fixture's own store is made current again before the
        // PostgreSQL store is destroyed; the 20 ms spin lets queued work finish first.
        QCoreApplication::processEvents();
        HostedServices::setDocumentStore(store.get());
        spinEventLoop(20ms);
        shared.reset();
        DesktopNotificationCenter::setCurrent(nullptr);
        stopNotificationBus();
        SettingsTest::TearDown();
        relaunched.reset();
    }

    // A start of the copy: a new connection to the shared store, fresh settings read from disk,
    // and the engine's checks after sign-in run to their end.
    void startCopy()
    {
        // The fixture's store becomes current before the old PostgreSQL store is replaced and
        // destroyed, so the current store is never one that has already been destroyed.
        HostedServices::setDocumentStore(store.get());
        shared = std::make_unique<PostgresDocumentStore>(postgres.appUriWithPassword(database));
        HostedServices::setDocumentStore(shared.get());
        // The same pattern for settings: the standard defaults are cleared before the previous
        // reopened copy is freed.
        UserDefaults::setStandard(nullptr);
        relaunched = reopenDefaults();
        UserDefaults::setStandard(relaunched.get());
        // Started without its tasks; the first changed signal marks the end of the after-sign-in
        // checks.
        StatusManager manager(StatusManager::StartMode::noTasks);
        QSignalSpy finished(&manager, &StatusManager::changed);
        manager.startAfterAuth();
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 10s));
        spinEventLoop(100ms); // a notification sent would have arrived by now
    }

    struct Badge {
        QString text;
        QString tone;
        bool operator==(const Badge &) const = default;
    };
    // The rows of My Service Requests, as their badges read.
    QList<std::pair<QString, Badge>> listed()
    {
        // A new list on each call, loaded from the current store, so SQL edits made since the last
        // call show.
        ServiceRequestList list;
        list.load();
        EXPECT_TRUE(waitUntil([&] { return !list.loading(); }, 10s));
        QList<std::pair<QString, Badge>> rows;
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex index = list.index(row);
            const QString status = list.data(index, ServiceRequestList::StatusRole).toString();
            // Each row pairs the service name with the status's display text and tone, such as
            // pending shown as Pending in orange.
            rows.append({list.data(index, ServiceRequestList::ServiceNameRole).toString(),
                         {RequestStatusStyle::displayText(status), RequestStatusStyle::tone(status)}});
        }
        return rows;
    }

    PostgresTestServer &postgres = PostgresTestServer::instance();
    QString database;
    std::unique_ptr<PostgresDocumentStore> shared;
    std::unique_ptr<UserDefaults> relaunched;
};

} // namespace

TEST_F(SharedServiceRequestsTest, ARequestMarkedAddedInSqlShowsAsAddedAndIsAnnouncedOnceAtTheNextStart)
{
    startCopy();
    ServiceRequestSubmitter submitter;
    EXPECT_NO_THROW(runTask(submitter.submit(QStringLiteral("Foo Status"), QStringLiteral("https://status.foo.test"))));
    // Another user's request, which this copy neither lists nor announces.
    postgres.sql(database, QStringLiteral(
        "INSERT INTO documents VALUES ('user_requests', 'other', "
        "'{\"serviceName\": \"Bar\", \"statusPageURL\": \"\", \"deviceID\": \"device-2\", \"status\": \"added\"}');"));

    const QString id = postgres.sql(database, QStringLiteral(
        "SELECT id FROM documents WHERE collection = 'user_requests' AND data->>'deviceID' = 'device-1';"));
    ASSERT_FALSE(id.isEmpty());
    // The SQL result puts one row on each line, so no newline means exactly one request was filed
    // for device-1.
    ASSERT_FALSE(id.contains(QLatin1Char('\n'))) << "one request filed";
    EXPECT_EQ(postgres.sql(database, QStringLiteral("SELECT data->>'status' FROM documents WHERE id = '%1';").arg(id)),
              QStringLiteral("pending"));
    using Rows = QList<std::pair<QString, Badge>>;
    EXPECT_EQ(listed(), (Rows{{QStringLiteral("Foo Status"), {QStringLiteral("Pending"), QStringLiteral("orange")}}}));

    // The maker accepts it outside the application.
    postgres.sql(database, QStringLiteral(
        "UPDATE documents SET data = jsonb_set(data, '{status}', '\"added\"') "
        "WHERE collection = 'user_requests' AND id = '%1';").arg(id));
    EXPECT_EQ(listed(), (Rows{{QStringLiteral("Foo Status"), {QStringLiteral("Added"), QStringLiteral("green")}}}));
    // Reading the list after the change posts no notification.
    EXPECT_TRUE(server->calls().isEmpty()) << "announced only at a start";

    startCopy();
    // After the first call arrives, a further 100 ms gives any second call time to show up.
    ASSERT_TRUE(waitUntil([&] { return !server->calls().isEmpty(); }, 5s));
    spinEventLoop(100ms);
    ASSERT_EQ(server->calls().size(), 1);
    EXPECT_EQ(server->calls().first().summary, QStringLiteral("Service Added"));
    EXPECT_EQ(server->calls().first().body, QStringLiteral("Foo Status has been added to WexloBar."));
    // The request's id is recorded as announced; this is why the third start posts nothing.
    EXPECT_EQ(UserDefaults::standard().stringListValue(SettingsKeys::notifiedAddedRequests), QStringList{id});

    startCopy();
    EXPECT_EQ(server->calls().size(), 1) << "a second start announces nothing";
}
