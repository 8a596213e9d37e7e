/*
 * Tests what StatusManager::startAfterAuth starts: announcing the signed-in user's requests marked
 * "added", the stack-health query over global_incidents, the remote-config fetch and a diagnostics
 * read. The fixture runs hosted services on SQLite with a notification server on its own bus. It
 * waits until the changed signal fires and the store is read, and reopens the defaults to act as a
 * new launch. The tests check that repeated starts run once, how the tasks wait on one another,
 * and the stored list of announced request ids.
 */
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"

#include "tests/support/DesktopNotificationTestFixture.h"
#include "tests/support/TestHostedServices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Collection holding the request documents that the request check queries by deviceID.
const QString requests = QStringLiteral("user_requests");

// Hosted services on a real SQLite file and a notification server on a bus of the test's own.
class AfterAuthTest : public HostedServicesTest, protected NotificationBusMixin
{
protected:
    // A failed bus start aborts SetUp, so no test runs without the notification server; the center
    // is made current only once the bus is up.
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        ASSERT_TRUE(startNotificationBus());
        DesktopNotificationCenter::setCurrent(center.get());
    }

    void TearDown() override
    {
        // Pending events are processed before the center is unset and the bus stopped, so queued
        // notification work has its target still in place.
        QCoreApplication::processEvents();
        DesktopNotificationCenter::setCurrent(nullptr);
        stopNotificationBus();
        HostedServicesTest::TearDown();
        relaunched.reset();
    }

    // Writes a request document whose status field takes any FieldValue, letting tests store wrong
    // types; statusPageURL is always empty text.
    void addRequest(const QString &id, const QString &deviceID, const QString &name, FieldValue status)
    {
        runTask(sqliteStore->setData({requests, id},
                                     {{QStringLiteral("serviceName"), FieldValue::text(name)},
                                      {QStringLiteral("statusPageURL"), FieldValue::text(QString())},
                                      {QStringLiteral("requestedAt"), FieldValue::timestamp(QDateTime::currentDateTimeUtc())},
                                      {QStringLiteral("deviceID"), FieldValue::text(deviceID)},
                                      {QStringLiteral("status"), std::move(status)}}));
    }

    // Starts `manager` after sign-in `calls` times and waits for both tasks and the fetch.
    void runAfterAuth(StatusManager &manager, int calls = 1)
    {
        // The read count is taken first, so the wait below needs a new store read and not one left
        // from an earlier launch.
        readsBefore = store->readCalls;
        finished = std::make_unique<QSignalSpy>(&manager, &StatusManager::changed);
        for (int i = 0; i < calls; ++i)
            manager.startAfterAuth();
        // Both the changed signal and a new read must appear within 5 s; a timeout fails the test
        // without stopping it.
        EXPECT_TRUE(waitUntil([&] { return finished->count() > 0 && store->readCalls > readsBefore; }, 5s));
        spinEventLoop(50ms); // anything started twice would show now
    }

    std::unique_ptr<StatusManager> startedManager(int calls = 1)
    {
        auto manager = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
        runAfterAuth(*manager, calls);
        return manager;
    }

    // Counts the queries the store recorded for one collection, whether they succeeded or not.
    int queriesOf(const QString &collection) const
    {
        return int(std::count_if(store->queries.cbegin(), store->queries.cend(),
                                 [&](const Query &q) { return q.collection() == collection; }));
    }

    QStringList announced() const
    {
        // "<absent>" stands for a missing key, so a test can tell no stored list from an empty
        // one.
        return UserDefaults::standard().stringListValue(SettingsKeys::notifiedAddedRequests).value_or(QStringList{QStringLiteral("<absent>")});
    }

    // The standard defaults are cleared before the file is reopened and installed, so only what
    // reached the file carries over to the next launch.
    void relaunch()
    {
        UserDefaults::setStandard(nullptr);
        relaunched = reopenDefaults();
        UserDefaults::setStandard(relaunched.get());
    }

    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<UserDefaults> relaunched;
    int readsBefore = 0;
};

// Of seven requests only r1 and r2 are announced. r3 is pending, r4's "Added" differs in case, r5
// belongs to user-2, r6's status is a Bool and r7's name is a number.
TEST_F(AfterAuthTest, AnnouncesEachAddedRequestOfTheUserOnceAcrossLaunches)
{
    signIn(QStringLiteral("user-1"));
    addRequest(QStringLiteral("r1"), QStringLiteral("user-1"), QStringLiteral("Foo"), FieldValue::text(QStringLiteral("added")));
    addRequest(QStringLiteral("r2"), QStringLiteral("user-1"), QStringLiteral("Bar"), FieldValue::text(QStringLiteral("added")));
    addRequest(QStringLiteral("r3"), QStringLiteral("user-1"), QStringLiteral("Baz"), FieldValue::text(QStringLiteral("pending")));
    addRequest(QStringLiteral("r4"), QStringLiteral("user-1"), QStringLiteral("Qux"), FieldValue::text(QStringLiteral("Added")));
    addRequest(QStringLiteral("r5"), QStringLiteral("user-2"), QStringLiteral("Other"), FieldValue::text(QStringLiteral("added")));
    addRequest(QStringLiteral("r6"), QStringLiteral("user-1"), QStringLiteral("Odd"), FieldValue::boolean(true));
    runTask(sqliteStore->setData({requests, QStringLiteral("r7")},
                                 {{QStringLiteral("serviceName"), FieldValue::integer(7)},
                                  {QStringLiteral("deviceID"), FieldValue::text(QStringLiteral("user-1"))},
                                  {QStringLiteral("status"), FieldValue::text(QStringLiteral("added"))}}));

    // Two starts must do the work once: one request query filtered on deviceID, one fetch, one
    // read and one changed signal.
    auto manager = startedManager(2);
    EXPECT_TRUE(manager->didStartAfterAuth());
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() >= 2; }, 5s));
    spinEventLoop(50ms);
    ASSERT_EQ(server->calls().size(), 2);
    QStringList bodies;
    for (const auto &call : server->calls()) {
        EXPECT_EQ(call.summary, QStringLiteral("Service Added"));
        bodies.append(call.body);
    }
    const QStringList stored = announced();
    // Stored in the order announced.
    const QStringList expectedOrder = bodies.first().startsWith(QStringLiteral("Foo")) ? QStringList{QStringLiteral("r1"), QStringLiteral("r2")}
                                                                                       : QStringList{QStringLiteral("r2"), QStringLiteral("r1")};
    EXPECT_EQ(stored, expectedOrder);
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("Bar has been added to WexloBar."), QStringLiteral("Foo has been added to WexloBar.")}));
    // Each announcement is posted under the id "serviceAdded-<name>", and the server has given
    // each one an id.
    EXPECT_TRUE(center->serverId(QStringLiteral("serviceAdded-Foo")).has_value());
    EXPECT_TRUE(center->serverId(QStringLiteral("serviceAdded-Bar")).has_value());

    // Started twice, run once: one query, one fetch, one diagnostics check.
    EXPECT_EQ(queriesOf(requests), 1);
    ASSERT_EQ(store->queries.first().filters().size(), 1);
    EXPECT_EQ(store->queries.first().filters().first().field, QStringLiteral("deviceID"));
    EXPECT_EQ(store->queries.first().filters().first().value, FieldValue::text(QStringLiteral("user-1")));
    EXPECT_EQ(remoteConfig->fetchCalls, 1);
    EXPECT_EQ(store->readCalls, 1);
    EXPECT_EQ(finished->count(), 1);
    EXPECT_FALSE(manager->healthScore().has_value()); // empty stack: no score
    manager.reset();

    // The next launch announces nothing again; a request added since is appended.
    relaunch();
    // The second launch finds r1 and r2 already stored, so no new call is made and the stored list
    // is unchanged.
    auto second = startedManager();
    EXPECT_EQ(server->calls().size(), 2);
    EXPECT_EQ(announced(), expectedOrder);

    // r8, added while the second manager lives, is announced on the third launch and appended
    // after the earlier ids.
    addRequest(QStringLiteral("r8"), QStringLiteral("user-1"), QStringLiteral("New One"), FieldValue::text(QStringLiteral("added")));
    second.reset();
    relaunch();
    auto third = startedManager();
    ASSERT_TRUE(waitUntil([&] { return server->calls().size() >= 3; }, 5s));
    EXPECT_EQ(server->calls().last().body, QStringLiteral("New One has been added to WexloBar."));
    EXPECT_EQ(announced(), expectedOrder + QStringList{QStringLiteral("r8")});
}

// An empty user id skips the request query and leaves the stored list as "earlier". The
// stack-health query, fetch and diagnostics read still run, and with "Foo" in the stack a health
// score is produced.
TEST_F(AfterAuthTest, SignedOutAsksNothingButTheRestStillRuns)
{
    addRequest(QStringLiteral("r1"), QStringLiteral("user-1"), QStringLiteral("Foo"), FieldValue::text(QStringLiteral("added")));
    auth.userId = QString(); // an empty id counts as nobody
    defaults->setStringList(SettingsKeys::notifiedAddedRequests, {QStringLiteral("earlier")});
    auto manager = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    manager->setMyStack({QStringLiteral("Foo")});
    runAfterAuth(*manager);

    EXPECT_EQ(queriesOf(requests), 0);
    EXPECT_EQ(queriesOf(QStringLiteral("global_incidents")), 1); // the stack-health window
    EXPECT_EQ(remoteConfig->fetchCalls, 1);
    EXPECT_EQ(store->readCalls, 1); // the diagnostics allow-list
    EXPECT_TRUE(server->calls().isEmpty());
    EXPECT_EQ(announced(), QStringList{QStringLiteral("earlier")});
    EXPECT_TRUE(manager->healthScore().has_value());

    // With no user id at all, calling checkAddedRequests directly also queries nothing and does
    // not throw.
    auth.userId.reset();
    EXPECT_NO_THROW(runTask(manager->checkAddedRequests()));
    EXPECT_EQ(queriesOf(requests), 0);
}

// While queries are held, only the request query has been made; the diagnostics read still
// completes. The fetch and the changed signal wait until the request check ends.
TEST_F(AfterAuthTest, TheStackHealthAndFetchWaitForTheRequestCheckWhileDiagnosticsGoAhead)
{
    signIn(QStringLiteral("user-1"));
    addRequest(QStringLiteral("r1"), QStringLiteral("user-1"), QStringLiteral("Foo"), FieldValue::text(QStringLiteral("added")));
    store->holdQueries = true;
    auto manager = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    manager->setMyStack({QStringLiteral("Foo")});
    QSignalSpy finishedSpy(manager.get(), &StatusManager::changed);
    manager->startAfterAuth();

    ASSERT_TRUE(waitUntil([&] { return store->readCalls == 1; }, 5s)); // the second task ran
    EXPECT_EQ(store->queries.size(), 1);
    EXPECT_EQ(store->queries.first().collection(), requests);
    EXPECT_EQ(remoteConfig->fetchCalls, 0);
    EXPECT_EQ(finishedSpy.count(), 0);

    // A failing query ends the check silently; the rest goes on.
    store->failQueries = true;
    // The held request query is released as a failure. The stack-health query follows and is then
    // released as a success, after which the fetch and the changed signal arrive with nothing
    // announced and no list stored.
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return store->queries.size() == 2; }, 5s));
    EXPECT_EQ(store->queries.last().collection(), QStringLiteral("global_incidents"));
    store->failQueries = false;
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return finishedSpy.count() == 1; }, 5s));
    EXPECT_EQ(remoteConfig->fetchCalls, 1);
    spinEventLoop(50ms);
    EXPECT_TRUE(server->calls().isEmpty());
    EXPECT_EQ(announced(), QStringList{QStringLiteral("<absent>")});
}

// The same steps run with a working and a failing fetch. Each run fetches once, but
// remoteConfigActivated fires only when the fetch succeeds.
TEST_F(AfterAuthTest, OnlyASuccessfulFetchAnnouncesTheActivatedConfiguration)
{
    for (const bool fetchFails : {false, true}) {
        remoteConfig->failFetch = fetchFails;
        const int fetchesBefore = remoteConfig->fetchCalls;
        StatusManager manager(StatusManager::StartMode::noTasks);
        QSignalSpy activated(&manager, &StatusManager::remoteConfigActivated);
        runAfterAuth(manager);
        EXPECT_EQ(remoteConfig->fetchCalls, fetchesBefore + 1);
        EXPECT_EQ(activated.count(), fetchFails ? 0 : 1) << (fetchFails ? "failed fetch" : "successful fetch");
    }
}

} // namespace
