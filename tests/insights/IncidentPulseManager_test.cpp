/*
 * Tests the manager that posts one service's incident details to the pulse endpoint and exposes
 * loading, result, error and cooling-down state with a change signal for each. Most tests give the
 * fixture's test server a canned reply, call analyze, wait for loading to end, and then check
 * three things: the request body and headers the server received, the manager's outcome
 * properties, and what the crash reporter recorded. Between them they cover the body's shape
 * signed out and signed in, status normalisation, reply decoding, each kind of HTTP status,
 * transport failure, the 429 cooldown, calls made while loading, the order of signals, destruction
 * mid-request, and a missing key or refused base.
 */
#include "tests/insights/InsightsTestSupport.h"
#include "WexloBar/insights/IncidentPulseManager.h"

#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Path the manager posts to; requestCount is filtered by it so only pulse requests are counted.
const QByteArray pulsePath = "/api/incident-pulse";
// Carries all four text keys, so it decodes to a result; tests that only inspect the request use
// it.
const QByteArray fullReply = R"({"summary":"S","analysis":"A","eta":"E","advice":"D"})";

// The status "Major Outage" is none of the accepted codes, so it goes out as "unknown"; message
// and incidentURL stay default and go out as empty strings.
ProxyService acmeCloud()
{
    ProxyService service;
    service.name = QStringLiteral("Acme Cloud");
    service.status = QStringLiteral("Major Outage");
    return service;
}

// Adds a helper that drives one analysis to completion on top of the shared API fixture.
class IncidentPulseManagerTest : public MakerApiTest
{
protected:
    // Runs one analysis to its end.
    void analyze(IncidentPulseManager &manager, const ProxyService &service = acmeCloud(), const QSet<QString> &stack = {})
    {
        // A fatal ASSERT inside a helper only returns from the helper, so a timeout here fails the
        // test, but the caller's own checks still run.
        manager.analyze(service, stack);
        ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    }
};

} // namespace

// Signed out and with an empty stack, the body holds just the four service keys in fixed order,
// and the client key goes in the x-api-key header.
TEST_F(IncidentPulseManagerTest, SignedOutBodyHasOnlyTheServiceKeys)
{
    server.setReply(pulsePath, json(200, fullReply));
    IncidentPulseManager manager;
    analyze(manager);

    ASSERT_EQ(server.requestCount(pulsePath), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(request.body, QByteArray(R"({"serviceName":"Acme Cloud","status":"unknown","message":"","incidentURL":""})"));
    EXPECT_EQ(request.headers.value("x-api-key"), clientKey);
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
}

// Once signed in, deviceId follows the service keys, and userStack comes last.
TEST_F(IncidentPulseManagerTest, SignedInBodyCarriesTheDeviceIdAndTheSortedStack)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(pulsePath, json(200, fullReply));
    IncidentPulseManager manager;
    analyze(manager, acmeCloud(), {"b", "B", "a"});

    ASSERT_EQ(server.requestCount(pulsePath), 1u);
    const auto request = server.requests().front();
    // The stack is sorted by code unit and case-sensitively, so {"b","B","a"} becomes
    // ["B","a","b"] because 'B' (0x42) sorts before 'a' (0x61).
    EXPECT_EQ(request.body, QByteArray(R"({"serviceName":"Acme Cloud","status":"unknown","message":"","incidentURL":"",)"
                                       R"("deviceId":"uid-1","userStack":["B","a","b"]})"));
    EXPECT_EQ(request.headers.value("x-api-key"), clientKey);
    EXPECT_TRUE(manager.result().has_value());
}

// Only the five lowercase codes pass through; an empty status and the capitalised "Degraded" both
// become "unknown", so matching is exact. Message and URL are sent as given, with only JSON
// escaping of the quotes and newline.
TEST_F(IncidentPulseManagerTest, StatusIsNormalisedAndTextsAreSentUnchanged)
{
    struct Case {
        QString status;
        QString sent;
    };
    const Case cases[] = {
        {"partial_outage", "partial_outage"}, {"major_outage", "major_outage"}, {"degraded", "degraded"},
        {"operational", "operational"}, {"unknown", "unknown"}, {"", "unknown"}, {"Degraded", "unknown"},
    };
    server.setReply(pulsePath, json(200, fullReply));
    IncidentPulseManager manager;
    for (const Case &c : cases) {
        ProxyService service = acmeCloud();
        service.status = c.status;
        service.message = QStringLiteral("  Elevated errors \"EU\"\n");
        service.incidentURL = QStringLiteral("https://status.acme.example/i/1");
        // The one manager is reused across cases, so the requests are cleared each time and the
        // count of one applies to this case alone.
        server.clearRequests();
        analyze(manager, service);
        ASSERT_EQ(server.requestCount(pulsePath), 1u);
        EXPECT_EQ(server.requests().front().body,
                  QByteArray(R"({"serviceName":"Acme Cloud","status":")") + c.sent.toUtf8()
                      + R"(","message":"  Elevated errors \"EU\"\n","incidentURL":"https://status.acme.example/i/1"})")
            << c.status.toStdString();
    }
}

TEST_F(IncidentPulseManagerTest, StackIsSentSorted)
{
    server.setReply(pulsePath, json(200, fullReply));
    IncidentPulseManager manager;
    analyze(manager, acmeCloud(), {"b", "B", "a"});
    ASSERT_EQ(server.requestCount(pulsePath), 1u);
    EXPECT_EQ(server.requests().front().body,
              QByteArray(R"({"serviceName":"Acme Cloud","status":"unknown","message":"","incidentURL":"","userStack":["B","a","b"]})"));
}

// Extra keys such as "confidence" are ignored and key order is free; an empty eta is valid and
// markdown is kept verbatim. PulseResult is ordered summary, analysis, eta, advice.
TEST_F(IncidentPulseManagerTest, DecodedReplyBecomesTheResult)
{
    struct Case {
        QByteArray body;
        PulseResult result;
    };
    const Case cases[] = {
        {R"({"summary":"S","analysis":"A","eta":"E","advice":"D","confidence":0.9,"extra":{"x":[1]}})", {"S", "A", "E", "D"}},
        {R"({"advice":"D","eta":"","analysis":"A","summary":"**S**"})", {"**S**", "A", "", "D"}},
    };
    for (const Case &c : cases) {
        server.setReply(pulsePath, json(200, c.body));
        // A fresh manager per case keeps an earlier result from masking a decoding failure.
        IncidentPulseManager manager;
        analyze(manager);
        ASSERT_TRUE(manager.result().has_value()) << c.body.toStdString();
        EXPECT_EQ(*manager.result(), c.result);
        EXPECT_FALSE(manager.error().has_value());
        EXPECT_FALSE(manager.isCoolingDown());
    }
    EXPECT_TRUE(crashReporter.errors.empty());
}

// A missing key, a non-text or null value, a wrong-case key, a body that is not JSON, an array and
// an empty body all fall to the connection message, and each is recorded exactly once.
TEST_F(IncidentPulseManagerTest, UndecodableReplyIsAConnectionFailureAndRecorded)
{
    const QByteArray bodies[] = {
        R"({"summary":"S","analysis":"A","advice":"D"})",          // "eta" missing
        R"({"summary":"S","analysis":"A","eta":5,"advice":"D"})",  // "eta" not a text
        R"({"summary":"S","analysis":"A","eta":null,"advice":"D"})",
        R"({"Summary":"S","analysis":"A","eta":"E","advice":"D"})", // keys are exact
        "Service is down for maintenance",                          // not JSON
        R"(["S","A","E","D"])",
        "",
    };
    for (const QByteArray &body : bodies) {
        // Cleared for each body so the expected count of one is per case, not cumulative.
        crashReporter.errors.clear();
        server.setReply(pulsePath, json(200, body));
        IncidentPulseManager manager;
        analyze(manager);
        EXPECT_EQ(manager.error(), QStringLiteral("Could not reach Incident Pulse. Check your connection.")) << body.toStdString();
        EXPECT_FALSE(manager.result().has_value());
        EXPECT_EQ(crashReporter.errors.size(), 1u) << body.toStdString();
    }
}

// Every status other than 200 and 429 gives the unavailable message, the 2xx codes 201 and 204
// included; none is recorded and none starts a cooldown.
TEST_F(IncidentPulseManagerTest, OtherStatusesAreUnavailableAndNotRecorded)
{
    for (int status : {201, 204, 400, 401, 404, 500, 503}) {
        // The 204 reply gets an empty body.
        server.setReply(pulsePath, json(status, status == 204 ? QByteArray() : fullReply));
        IncidentPulseManager manager;
        analyze(manager);
        EXPECT_EQ(manager.error(), QStringLiteral("Service unavailable. Try again later.")) << status;
        EXPECT_FALSE(manager.result().has_value());
        EXPECT_FALSE(manager.isCoolingDown());
    }
    EXPECT_TRUE(crashReporter.errors.empty());
}

// The server drops the first connection and would then answer properly, so a retry would yield a
// result; the extra 200 ms gives any retry time to reach the server.
TEST_F(IncidentPulseManagerTest, TransportFailureIsRecordedAndTheRequestGoesOutOnce)
{
    dropOnceThen(pulsePath, json(200, fullReply));
    IncidentPulseManager manager;
    analyze(manager);
    spinEventLoop(200ms);
    EXPECT_EQ(server.requestCount(pulsePath), 1u);
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_EQ(manager.error(), QStringLiteral("Could not reach Incident Pulse. Check your connection."));
    ASSERT_EQ(crashReporter.errors.size(), 1u);
    // The recorded description must not include the client key.
    EXPECT_FALSE(crashReporter.errors.front().description.contains(QString::fromLatin1(clientKey)));
}

// A 429 sets only the cooldown flag: no error text, no result, nothing recorded.
TEST_F(IncidentPulseManagerTest, RateLimitCoolsDownUntilTheNextAnalysis)
{
    server.setReply(pulsePath, json(429, R"({"error":"rate limited"})"));
    IncidentPulseManager manager;
    analyze(manager);
    EXPECT_TRUE(manager.isCoolingDown());
    EXPECT_FALSE(manager.error().has_value());
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_TRUE(crashReporter.errors.empty());

    // A new call is not held back by the earlier limit: it clears the state and sends again.
    HttpTestServer::Reply slow = json(429, "{}");
    // The delay keeps the second request in flight, so the state can be seen right after analyze:
    // loading set and the earlier cooldown cleared.
    slow.delay = 100ms;
    server.setReply(pulsePath, slow);
    manager.analyze(acmeCloud(), {});
    EXPECT_TRUE(manager.isLoading());
    EXPECT_FALSE(manager.isCoolingDown());
    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    EXPECT_TRUE(manager.isCoolingDown());
    EXPECT_EQ(server.requestCount(pulsePath), 2u);

    // A successful reply after a cooldown clears the flag and sets the result.
    server.setReply(pulsePath, json(200, fullReply));
    analyze(manager);
    EXPECT_FALSE(manager.isCoolingDown());
    EXPECT_TRUE(manager.result().has_value());
}

// While a request is in flight a second analyze is ignored: loading changes once, only the first
// service's request is sent, and its reply is what lands.
TEST_F(IncidentPulseManagerTest, SecondCallWhileLoadingChangesNothing)
{
    HttpTestServer::Reply slow = json(200, fullReply);
    slow.delay = 200ms;
    server.setReply(pulsePath, slow);
    IncidentPulseManager manager;
    QSignalSpy loading(&manager, &IncidentPulseManager::isLoadingChanged);

    manager.analyze(acmeCloud(), {});
    ProxyService other = acmeCloud();
    other.name = QStringLiteral("Other");
    manager.analyze(other, {"Other"});
    EXPECT_EQ(loading.count(), 1);

    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    // Extra event-loop time lets a queued second request reach the server if one had been sent.
    spinEventLoop(100ms);
    EXPECT_EQ(server.requestCount(pulsePath), 1u);
    EXPECT_TRUE(server.requests().front().body.contains("Acme Cloud"));
    EXPECT_TRUE(manager.result().has_value());
}

// Starting an analysis emits result, error and cooldown changes while still idle, even for values
// that were already empty, then sets loading. On completion the result is set before loading
// drops.
TEST_F(IncidentPulseManagerTest, StartClearsTheOutcomeThenSetsLoading)
{
    server.setReply(pulsePath, json(503, "{}"));
    IncidentPulseManager manager;
    analyze(manager);
    ASSERT_TRUE(manager.error().has_value());

    QStringList order;
    using Signal = std::pair<void (IncidentPulseManager::*)(), const char *>;
    for (auto [signal, name] : {Signal{&IncidentPulseManager::resultChanged, "result"},
                                Signal{&IncidentPulseManager::errorChanged, "error"},
                                Signal{&IncidentPulseManager::isCoolingDownChanged, "isCoolingDown"},
                                Signal{&IncidentPulseManager::isLoadingChanged, "isLoading"}}) {
        // Passing the manager as context ties each connection's lifetime to it; the lambda logs
        // the loading state at the moment the signal fires.
        QObject::connect(&manager, signal, &manager, [&order, name, &manager] {
            order << QString::fromLatin1(name) + QLatin1Char('=')
                    + (manager.isLoading() ? QStringLiteral("loading") : QStringLiteral("idle"));
        });
    }
    server.setReply(pulsePath, json(200, fullReply));
    analyze(manager);
    EXPECT_EQ(order, QStringList({"result=idle", "error=idle", "isCoolingDown=idle", "isLoading=loading",
                                  "result=loading", "isLoading=idle"}));
}

// The manager is destroyed while its request is in flight. The reply still arrives and its
// decoding failure is recorded once, with no access to the freed object.
TEST_F(IncidentPulseManagerTest, ReplyAfterTheManagerIsGoneIsDropped)
{
    HttpTestServer::Reply slow = json(200, "not json");
    slow.delay = 300ms;
    server.setReply(pulsePath, slow);
    auto manager = std::make_unique<IncidentPulseManager>();
    manager->analyze(acmeCloud(), {});
    // Waiting for the server to see the request makes sure destruction happens mid-request, not
    // before sending.
    ASSERT_TRUE(server.waitForRequests(1, pulsePath));
    manager.reset(); // the sheet closes while the loader shows

    // The request is not aborted: it runs to its end, its decoding failure is still recorded,
    // and nothing touches the destroyed manager.
    ASSERT_TRUE(waitUntil([&] { return !crashReporter.errors.empty(); }, 5s));
    EXPECT_EQ(crashReporter.errors.size(), 1u);
}

// With no client key, the manager reports the connection message without sending anything or
// recording an error.
TEST_F(IncidentPulseManagerTest, WithoutAClientKeyItActsAsUnreachableAndSendsNothing)
{
    qunsetenv("WEXLOBAR_API_KEY");
    IncidentPulseManager manager;
    analyze(manager);
    EXPECT_EQ(manager.error(), QStringLiteral("Could not reach Incident Pulse. Check your connection."));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(crashReporter.errors.empty());
}

// An http base on an invalid host is refused before any request, with its own message.
TEST_F(IncidentPulseManagerTest, UntrustedBaseIsAnInvalidEndpoint)
{
    qputenv("WEXLOBAR_API_BASE", "http://maker.invalid");
    IncidentPulseManager manager;
    analyze(manager);
    EXPECT_EQ(manager.error(), QStringLiteral("Invalid endpoint URL"));
    EXPECT_EQ(server.requestCount(), 0u);
}
