// The road of one status change end to end: a real status proxy on 127.0.0.1, a real
// StatusManager, desktop notifications through a notification server on a private session bus
// and webhooks to a real receiver.

#include "tests/support/DesktopNotificationTestFixture.h"
#include "tests/support/HttpTestServer.h"
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <initializer_list>

using namespace std::chrono_literals;

namespace {

// Fixture for one status change from end to end. It builds a StatusManager whose proxy and API
// both point at the HttpTestServer `proxy`. Webhooks go to the HttpTestServer `receiver`. The
// service name of every alert posted through NotificationCenter is gathered in `alerted`, so a
// test can compare it with the desktop calls the notification server saw.
class StatusChangeRoadTest : public DesktopNotificationTest
{
protected:
    void SetUp() override
    {
        DesktopNotificationTest::SetUp();
        // A fixed clock makes every lastUpdated stamp that serve writes the same known value, here
        // 2025-03-07T14:05:00Z.
        useTestClock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
        // Both bases point at the same local server, and the key variable is removed, before the
        // manager is constructed at the end of SetUp.
        qputenv("WEXLOBAR_PROXY_BASE", proxy.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_BASE", proxy.baseUrl().toUtf8());
        qunsetenv("WEXLOBAR_API_KEY");
        NotificationService::shared().setup();
        // Only posts named alertName are kept, so other notifications going through the center
        // leave `alerted` untouched. The connection is stored so TearDown can cut it before the
        // fixture that the lambda captures goes away.
        alertConnection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                           [this](const QString &name, const QVariantMap &info) {
                                               if (name == NotificationCenter::alertName)
                                                   alerted.append(info.value(QStringLiteral("serviceName")).toString());
                                           });
        // Every webhook to /hook gets the body "ok", so the manager's POSTs are answered.
        HttpTestServer::Reply accepted;
        accepted.body = "ok";
        receiver.setReply("/hook", accepted);
        // Built last, after the environment and notification service are ready; refreshes happen
        // only when a test calls refresh().
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    }

    void TearDown() override
    {
        // Disconnecting first means no late alert lands in `alerted` during teardown. The manager
        // is released before the short spin, so work it already started can end before the
        // environment is cleared.
        QObject::disconnect(alertConnection);
        monitor.reset();
        spinEventLoop(20ms); // work already started ends
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        DesktopNotificationTest::TearDown();
    }

    // Each call replaces the /v1/status reply with a new encoded ProxyResponse. Every entry
    // becomes a service whose message is "<name> message" and whose incident URL ends in its name.
    // For example, {"GitHub", "major_outage"} gives the message "GitHub message".
    void serve(std::initializer_list<std::pair<const char *, const char *>> entries)
    {
        ProxyResponse response;
        response.lastUpdated = testClock->now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        for (const auto &[name, status] : entries) {
            ProxyService s;
            s.name = QString::fromUtf8(name);
            s.status = QString::fromUtf8(status);
            s.message = s.name + QStringLiteral(" message");
            s.incidentURL = QStringLiteral("https://status.example.com/") + s.name;
            response.services.append(s);
        }
        HttpTestServer::Reply reply;
        reply.body = ProxyResponseDecoder::encode(response);
        proxy.setReply("/v1/status", reply);
    }

    // runTask waits for the refresh to finish, so history, notifications and webhooks it starts
    // can be checked right after.
    void refresh() { runTask(monitor->refresh()); }

    HttpTestServer proxy;
    HttpTestServer receiver;
    std::unique_ptr<StatusManager> monitor;
    QStringList alerted;
    QMetaObject::Connection alertConnection;
};

// On the first refresh every previous status counts as Unknown. Only GitHub's major outage alerts,
// the history stays empty, and the log counts 2 outages (GitHub and Slack, not the operational
// Stripe).
TEST_F(StatusChangeRoadTest, AFirstSightingAlertsOnlyForTheMajorOutage)
{
    serve({{"GitHub", "major_outage"}, {"Slack", "partial_outage"}, {"Stripe", "operational"}});
    refresh();

    // After the first call arrives, the spin gives any extra call time to show, so the exact count
    // of 1 catches duplicates.
    ASSERT_TRUE(waitForCalls(1));
    spinEventLoop(100ms); // time for anything further to arrive
    ASSERT_EQ(server->calls().size(), 1);
    EXPECT_EQ(server->calls()[0].summary, QStringLiteral("GitHub is down"));
    EXPECT_EQ(server->calls()[0].body, QStringLiteral("Status changed from Unknown to Major Outage."));
    EXPECT_EQ(alerted, QStringList{"GitHub"});
    EXPECT_TRUE(monitor->incidentHistory().isEmpty());
    EXPECT_EQ(crashReporter.lines, QStringList{"Refresh OK: 3 services, 2 outages"});
}

// Every service changes on the second refresh, so three history entries and three webhooks follow.
// Only Stripe, going from operational into an outage, gets a desktop notification, whose body
// names operational as "Resolved". GitHub recovers and Slack worsens from one outage to another.
TEST_F(StatusChangeRoadTest, TheNextChangesAreSentAndAlertedByTheRules)
{
    serve({{"GitHub", "major_outage"}, {"Slack", "partial_outage"}, {"Stripe", "operational"}});
    refresh();
    ASSERT_TRUE(waitForCalls(1));
    // The webhook is set only after the first refresh, so the receiver counts just the second
    // refresh's changes.
    monitor->setWebhookURL(receiver.url(QStringLiteral("/hook")));

    serve({{"GitHub", "operational"}, {"Slack", "major_outage"}, {"Stripe", "partial_outage"}});
    refresh();

    EXPECT_EQ(monitor->incidentHistory().size(), 3);
    // One new notification: only Stripe went into an outage straight from operational.
    ASSERT_TRUE(waitForCalls(2));
    // Waits for all three hooks, then spins so that a fourth would be seen by the exact count
    // below.
    ASSERT_TRUE(receiver.waitForRequests(3, "/hook"));
    spinEventLoop(100ms);
    ASSERT_EQ(server->calls().size(), 2);
    EXPECT_EQ(server->calls()[1].summary, QStringLiteral("Stripe has a partial outage"));
    EXPECT_EQ(server->calls()[1].body, QStringLiteral("Status changed from Resolved to Partial Outage."));
    EXPECT_EQ(alerted, (QStringList{"GitHub", "Stripe"}));

    // One webhook per change; they run side by side, so they may arrive in any order.
    const auto hooks = receiver.requests();
    ASSERT_EQ(hooks.size(), 3u);
    QStringList sent;
    // Each hook must be a POST whose JSON has service, previousStatus and status. It is flattened
    // to text such as "GitHub:major_outage>operational" and sorted, so arrival order does not
    // matter.
    for (const auto &hook : hooks) {
        EXPECT_EQ(hook.method, "POST");
        const QJsonObject doc = QJsonDocument::fromJson(hook.body).object();
        sent.append(doc.value(QStringLiteral("service")).toString() + QLatin1Char(':')
                    + doc.value(QStringLiteral("previousStatus")).toString() + QLatin1Char('>')
                    + doc.value(QStringLiteral("status")).toString());
    }
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"GitHub:major_outage>operational", "Slack:partial_outage>major_outage",
                                 "Stripe:operational>partial_outage"}));
}

// All three changes go into the history, but B's move to maintenance is expected to go out as no
// webhook (2 requests, not 3). Only C's major outage alerts, while A's degraded change is sent
// without an alert.
TEST_F(StatusChangeRoadTest, AChangeIntoUnknownIsKeptButNotSent)
{
    serve({{"A", "operational"}, {"B", "operational"}, {"C", "operational"}});
    defaults->setBool(SettingsKeys::proxyDefaultsApplied, true);
    refresh();
    monitor->setWebhookURL(receiver.url(QStringLiteral("/hook")));

    serve({{"A", "degraded"}, {"B", "maintenance"}, {"C", "major_outage"}});
    refresh();
    EXPECT_EQ(monitor->incidentHistory().size(), 3);
    ASSERT_TRUE(receiver.waitForRequests(2, "/hook"));
    spinEventLoop(100ms);
    EXPECT_EQ(receiver.requestCount("/hook"), 2u);
    EXPECT_EQ(alerted, QStringList{"C"});
}

// Turning notifications off after the first refresh stops both the alert post and the desktop
// call, while the webhook for A's outage is still delivered.
TEST_F(StatusChangeRoadTest, WithAlertsOffChangesAreStillSent)
{
    serve({{"A", "operational"}});
    defaults->setBool(SettingsKeys::proxyDefaultsApplied, true);
    refresh();
    monitor->setNotificationsEnabled(false);
    monitor->setWebhookURL(receiver.url(QStringLiteral("/hook")));

    serve({{"A", "major_outage"}});
    refresh();
    ASSERT_TRUE(receiver.waitForRequests(1, "/hook"));
    spinEventLoop(100ms);
    EXPECT_TRUE(alerted.isEmpty());
    EXPECT_TRUE(server->calls().isEmpty());
}

} // namespace
