/*
 * Tests StatusManager::triggerAlert, which posts an in-app alert through NotificationCenter and
 * also sends a desktop notification through NotificationService. The fixture connects to
 * NotificationCenter::posted and, inside the slot, reads the manager's showAlert and
 * alertServiceName, so each record shows the manager's state at the moment of posting. Desktop
 * notifications reach the fixture's fake server later, so tests wait for them with waitForCalls or
 * waitUntil, while the posted signal is already recorded when triggerAlert returns. The last two
 * tests remove the server or point the center at a bus that does not exist, and check that the
 * in-app alert still fires and the failure is only logged.
 */
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "tests/support/DesktopNotificationTestFixture.h"

#include <gtest/gtest.h>

namespace {

// Builds a service in major outage with the given incident link; the first test expects the
// notification's action to open the default link.
ProxyService service(const QString &name, const QString &link = QStringLiteral("https://status.example.com/i/1"))
{
    ProxyService s;
    s.name = name;
    s.status = QStringLiteral("major_outage");
    s.incidentURL = link;
    return s;
}

class TriggerAlertTest : public DesktopNotificationTest
{
protected:
    void SetUp() override
    {
        DesktopNotificationTest::SetUp();
        // NotificationService is set up before the manager exists, so the manager's first alert
        // already finds it ready.
        NotificationService::shared().setup();
        manager = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
        // What an observer sees when the alert is posted.
        connection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                      [this](const QString &name, const QVariantMap &info) {
                                          // The lambda reads the manager through this, so the
                                          // manager must be created before any post and the
                                          // connection must be dropped before the manager is.
                                          alerts.append({name, info, manager->showAlert(), manager->alertServiceName()});
                                      });
    }
    void TearDown() override
    {
        // Disconnecting first keeps a post during teardown from reaching the slot after manager is
        // reset to null.
        QObject::disconnect(connection);
        manager.reset();
        DesktopNotificationTest::TearDown();
    }

    // One posted notification, together with the manager's alert state as read inside the slot.
    struct Seen
    {
        QString name;
        QVariantMap info;
        bool showAlert;
        QString alertServiceName;
    };
    std::unique_ptr<StatusManager> manager;
    QMetaObject::Connection connection;
    QList<Seen> alerts;
};

TEST_F(TriggerAlertTest, SetsTheAlertStatePostsTheAlertAndTheDesktopNotification)
{
    manager->triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::operational, ServiceStatus::majorOutage});

    // Posted synchronously, after the state was set.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].name, QStringLiteral("WexloBarAlert"));
    EXPECT_EQ(alerts[0].info, (QVariantMap{{QStringLiteral("serviceName"), QStringLiteral("Hub")}}));
    EXPECT_TRUE(alerts[0].showAlert);
    EXPECT_EQ(alerts[0].alertServiceName, QStringLiteral("Hub"));

    // The desktop notification comes in after triggerAlert returns, so the test waits for the fake
    // server's first call before checking its summary and body.
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(server->calls()[0].summary, QStringLiteral("Hub is down"));
    EXPECT_EQ(server->calls()[0].body, QStringLiteral("Status changed from Resolved to Major Outage."));

    // Its action opens the service's link.
    ASSERT_TRUE(waitUntil([&] { return center->serverId(QStringLiteral("Hub-major_outage")).has_value(); }));
    // The action can be invoked only after the center has mapped the key "Hub-major_outage" to a
    // server id; invoking it on the returned id makes the opener receive the service's
    // incidentURL.
    server->emitActionInvoked(server->calls()[0].returnedId, QStringLiteral("OPEN_STATUS_PAGE"));
    ASSERT_TRUE(waitUntil([&] { return opener.opened.size() == 1; }));
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://status.example.com/i/1")));
}

TEST_F(TriggerAlertTest, SameServiceAndStatusReplacesOtherOutageStatusAdds)
{
    manager->triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::operational, ServiceStatus::majorOutage});
    ASSERT_TRUE(waitForCalls(1));
    manager->triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::partialOutage, ServiceStatus::majorOutage});
    ASSERT_TRUE(waitForCalls(2));
    // The second alert has the same service and target status as the first, so it replaces the
    // shown notification and one id stays shown after two calls.
    EXPECT_EQ(server->shownIds().size(), 1);

    manager->triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::operational, ServiceStatus::partialOutage});
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(server->calls()[2].summary, QStringLiteral("Hub has a partial outage"));
    // The partial outage has a different status, so it adds a second shown notification.
    EXPECT_EQ(server->shownIds().size(), 2);
    // Every triggerAlert call posts the in-app alert, including the one whose desktop notification
    // replaced an earlier one.
    EXPECT_EQ(alerts.size(), 3);
}

TEST_F(TriggerAlertTest, WithoutANotificationServerTheInAppAlertStillFires)
{
    server.reset();
    // The recorder is created before the call, so it captures the failure line that is logged
    // later and asynchronously.
    ConsoleLineRecorder console;
    manager->triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::unknown, ServiceStatus::majorOutage});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].name, QStringLiteral("WexloBarAlert"));
    EXPECT_EQ(alerts[0].info.value(QStringLiteral("serviceName")).toString(), QStringLiteral("Hub"));
    EXPECT_TRUE(manager->showAlert());
    ASSERT_TRUE(waitUntil([&] { return !console.lines.filter(QStringLiteral("[NotificationService] Failed to post for \"Hub\": ")).isEmpty(); }));
}

class TriggerAlertWithoutBusTest : public IsolatedTest
{
};

TEST_F(TriggerAlertWithoutBusTest, NoSessionBusCrashesNothing)
{
    const QString connectionName = QStringLiteral("wexlobar-test-alert-nobus");
    // The connection is made to a socket path that does not exist, so the center has a bus
    // connection that never connects.
    auto center = std::make_unique<DesktopNotificationCenter>(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/wexlobar-bus"), connectionName));
    // The center is installed before NotificationService::setup and before the manager is built,
    // so both of them use it.
    DesktopNotificationCenter::setCurrent(center.get());
    NotificationService::shared().setup();
    StatusManager manager(StatusManager::StartMode::noTasks);
    QStringList posted;
    const auto connection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                             [&](const QString &name, const QVariantMap &) { posted.append(name); });
    ConsoleLineRecorder console;

    manager.triggerAlert({service(QStringLiteral("Hub")), ServiceStatus::operational, ServiceStatus::majorOutage});
    EXPECT_EQ(posted, QStringList{QStringLiteral("WexloBarAlert")});
    EXPECT_TRUE(waitUntil([&] { return !console.lines.filter(QStringLiteral("Failed to post for \"Hub\"")).isEmpty(); }));
    // Without a bus, authorization resolves to false instead of failing the test.
    EXPECT_FALSE(runTask(NotificationService::shared().isAuthorized()));

    // Cleanup runs in reverse: the signal is dropped, the center is destroyed while its connection
    // still exists, and then the named bus connection is released.
    QObject::disconnect(connection);
    center.reset();
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace
