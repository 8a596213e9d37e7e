/*
 * Tests that StatusManager::deliverWebhook builds and sends its payload from the copies of its
 * arguments, so delivery still finishes after the manager is destroyed. SetUp points the API base
 * at one local server whose enrich endpoint answers after a delay, and points the webhook at a
 * second server that accepts every request with 204. TearDown removes both environment variables
 * so that later tests do not reach this fixture's servers.
 */
#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/platform/Tasks.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class DeliverWebhookTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The variables are set before the test body creates a manager.
        qputenv("WEXLOBAR_API_BASE", api.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_KEY", QByteArray(64, 'a'));
        HttpTestServer::Reply reply;
        reply.body = R"({"aiSummary":"Down since noon."})";
        // The 100 ms delay keeps the enrichment request pending, so manager.reset() happens while
        // the coroutine is suspended on it.
        reply.delay = std::chrono::milliseconds(100);
        api.setReply("/api/webhook-enrich", reply);
        HttpTestServer::Reply accepted;
        accepted.status = 204;
        receiver.setFallback(accepted);
    }
    void TearDown() override
    {
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
        IsolatedTest::TearDown();
    }

    HttpTestServer api;
    HttpTestServer receiver;
};

TEST_F(DeliverWebhookTest, DeliversFromItsOwnCopiesEvenWhenTheManagerIsGone)
{
    auto manager = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    IncidentEvent event;
    event.id = QUuid::createUuid();
    event.serviceName = QStringLiteral("Hub");
    event.from = ServiceStatus::operational;
    event.to = ServiceStatus::partialOutage;
    ProxyService service;
    service.name = QStringLiteral("Hub");
    service.message = QStringLiteral("Some requests fail");
    service.incidentURL = QStringLiteral("https://status.example.com/1");

    StatusManager *raw = manager.get();
    const QString url = receiver.url(QStringLiteral("/hook"));
    const QSet<QString> filter{QStringLiteral("Hub")};
    // The event, service, URL and filter are captured by value; the filter holds the event's
    // service name.
    startTaskNow([raw, event, service, url, filter]() -> QCoro::Task<> { co_await raw->deliverWebhook(event, service, url, filter); });
    manager.reset(); // while the summary is awaited

    ASSERT_TRUE(receiver.waitForRequests(1));
    // Each field is checked against a different source: service and message come from the copied
    // service, status is the raw value of event.to, and aiSummary comes from the enrichment reply.
    const QJsonObject body = QJsonDocument::fromJson(receiver.requests()[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("service")).toString(), QStringLiteral("Hub"));
    EXPECT_EQ(body.value(QStringLiteral("status")).toString(), QStringLiteral("partial_outage"));
    EXPECT_EQ(body.value(QStringLiteral("message")).toString(), QStringLiteral("Some requests fail"));
    EXPECT_EQ(body.value(QStringLiteral("aiSummary")).toString(), QStringLiteral("Down since noon."));
}

} // namespace
