/*
 * Drives the shared WebhookSender against two local HTTP servers, one serving the enrichment API
 * at the base put in WEXLOBAR_API_BASE and one receiving the webhooks. Each test sets the replies,
 * runs deliver or sendTest to completion through runTask, then inspects what each server recorded.
 * The tests cover the enrichment request, the payload posted to the webhook address, and when a
 * summary is added or left out. They also cover which addresses are refused and how redirects,
 * dropped connections, slow or endless answers and error statuses are handled. The fixture fixes
 * the clock and resets environment and auth in TearDown, so one test's setup cannot leak into the
 * next.
 */
#include "WexloBar/engine/WebhookSender.h"

#include "WexloBar/platform/HostedServices.h"
#include "tests/support/DesktopNotificationTestFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Put into WEXLOBAR_API_KEY by SetUp; the tests expect it back byte for byte in the x-api-key
// header of enrichment requests and never in a webhook request.
const QByteArray clientKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Auth whose user is always "user-7"; once installed through setAuth, the enrichment body gains
// that id as deviceId.
struct SignedInAuth final : AuthClient
{
    std::optional<QString> currentUserId() const override { return QStringLiteral("user-7"); }
    QCoro::Task<QString> signInAnonymously() override { co_return QStringLiteral("user-7"); }
};

// A body that is not a JSON object (invalid text, an array, a bare string) parses to an empty
// QJsonObject, so comparisons against it fail rather than crash.
QJsonObject json(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Serves both as an enrichment reply and as a plain receiver status, e.g. summaryReply({}, 204) is
// an empty success.
HttpTestServer::Reply summaryReply(const QByteArray &body, int status = 200)
{
    HttpTestServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

IncidentEvent event(const QString &name, ServiceStatus from, ServiceStatus to)
{
    IncidentEvent e;
    e.id = QUuid::createUuid();
    e.serviceName = name;
    e.from = from;
    e.to = to;
    e.date = QDateTime::currentDateTimeUtc();
    return e;
}

// Every service built here is in major_outage with the same message and incident URL, which the
// payload tests expect copied into message and incidentURL.
ProxyService service(const QString &name)
{
    ProxyService s;
    s.name = name;
    s.status = QStringLiteral("major_outage");
    s.message = QStringLiteral("Elevated error rates");
    s.incidentURL = QStringLiteral("https://status.example.com/incidents/42");
    return s;
}

class WebhookSenderTest : public IsolatedTest
{
protected:
    // The servers must exist before their addresses can go into the environment; the receiver's
    // 204 fallback makes every delivery succeed unless a test says otherwise.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // With this clock, changedAt comes out as 2025-03-07T14:05:09Z in both delivered and test
        // payloads.
        useTestClock(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::UTC));
        api = std::make_unique<HttpTestServer>();
        receiver = std::make_unique<HttpTestServer>();
        receiver->setFallback(summaryReply({}, 204));
        // Changing these variables changes the sender's behaviour, so tests override or unset them
        // to reach the refused cases.
        qputenv("WEXLOBAR_API_BASE", api->baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_KEY", clientKey);
        hookURL = receiver->url(QStringLiteral("/hook"));
    }

    void TearDown() override
    {
        // A test may install a stack-allocated auth; clearing it here keeps later tests from
        // reaching an object that no longer exists.
        HostedServices::setAuth(nullptr);
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
        api.reset();
        receiver.reset();
        IsolatedTest::TearDown();
    }

    // Delivers one change of "Hub" from operational to a major outage and returns what the
    // receiver got (empty when nothing was sent).
    std::vector<HttpTestServer::Request> deliver(const QString &url, QSet<QString> filter = {})
    {
        // The change is always Hub going from operational to major outage, so tests vary only the
        // address, the filter and the replies. Requests accumulate in the receiver, which is why
        // looping tests clear them first.
        runTask(WebhookSender::shared().deliver(event(QStringLiteral("Hub"), ServiceStatus::operational, ServiceStatus::majorOutage),
                                                service(QStringLiteral("Hub")), url, std::move(filter)));
        return receiver->requests();
    }

    std::unique_ptr<HttpTestServer> api;
    std::unique_ptr<HttpTestServer> receiver;
    QString hookURL;
};

TEST_F(WebhookSenderTest, EnrichmentRequestBodyAndHeaders)
{
    // The first delivery runs with no auth, the second after setAuth; both must reach the API, and
    // only the second body gains deviceId.
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"Hub is down."})"));
    deliver(hookURL);
    SignedInAuth signedInAuth;
    HostedServices::setAuth(&signedInAuth);
    deliver(hookURL);

    const auto requests = api->requests();
    ASSERT_EQ(requests.size(), 2u);
    // Method, path, JSON content type and the raw client key are the same whether the user is
    // signed in or not.
    for (const auto &request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/webhook-enrich");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("x-api-key"), clientKey);
    }
    // Statuses go out in snake_case, e.g. majorOutage as major_outage, and the exact comparison
    // shows that incidentURL is not part of the enrichment request.
    const QJsonObject anonymous{{"serviceName", "Hub"}, {"fromStatus", "operational"}, {"toStatus", "major_outage"},
                                {"message", "Elevated error rates"}};
    EXPECT_EQ(json(requests[0].body), anonymous);
    QJsonObject signedIn = anonymous;
    signedIn.insert(QStringLiteral("deviceId"), QStringLiteral("user-7"));
    EXPECT_EQ(json(requests[1].body), signedIn);
}

TEST_F(WebhookSenderTest, PayloadWithTheSummaryAndItsHeaders)
{
    // The extra "other" field must not reach the payload; only aiSummary is copied, with its
    // markdown left as it is.
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"**Hub** is down.","other":1})"));
    const auto requests = deliver(hookURL);
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/hook");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("user-agent"), "WexloBar/1.0");
    // The client key belongs to the API request alone and must not travel to the webhook receiver.
    EXPECT_FALSE(request.headers.contains("x-api-key"));
    // Six fields from the event and service plus aiSummary, with the same snake_case statuses as
    // the enrichment request.
    const QJsonObject expected{{"service", "Hub"},
                               {"previousStatus", "operational"},
                               {"status", "major_outage"},
                               {"message", "Elevated error rates"},
                               {"incidentURL", "https://status.example.com/incidents/42"},
                               {"changedAt", "2025-03-07T14:05:09Z"},
                               {"aiSummary", "**Hub** is down."}};
    EXPECT_EQ(json(request.body), expected);
}

TEST_F(WebhookSenderTest, SummaryIsUsedOnlyWhenItIsAStringInAnObjectOfA200Reply)
{
    struct Case
    {
        const char *name;
        HttpTestServer::Reply reply;
        std::optional<QString> summary;
    };
    // Closes the connection without any answer: the transport-failure case.
    HttpTestServer::Reply dropped;
    dropped.dropConnection = true;
    // A string aiSummary in a JSON object with status exactly 200 is copied, even when empty. A
    // 201, a non-object body, a non-string value, a missing key or a dropped connection all leave
    // it out. Every case still delivers the webhook.
    const Case cases[] = {
        {"string", summaryReply(R"({"aiSummary":"S"})"), QStringLiteral("S")},
        {"empty string", summaryReply(R"({"aiSummary":""})"), QString()},
        {"server error", summaryReply(R"({"aiSummary":"S"})", 500), std::nullopt},
        {"created", summaryReply(R"({"aiSummary":"S"})", 201), std::nullopt},
        {"array", summaryReply(R"([{"aiSummary":"S"}])"), std::nullopt},
        {"string body", summaryReply(R"("S")"), std::nullopt},
        {"not json", summaryReply("aiSummary: S"), std::nullopt},
        {"number", summaryReply(R"({"aiSummary":3})"), std::nullopt},
        {"null", summaryReply(R"({"aiSummary":null})"), std::nullopt},
        {"missing", summaryReply(R"({"summary":"S"})"), std::nullopt},
        {"dropped", dropped, std::nullopt},
    };
    for (const Case &c : cases) {
        receiver->clearRequests();
        api->setReply("/api/webhook-enrich", c.reply);
        const auto requests = deliver(hookURL);
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const QJsonObject body = json(requests[0].body);
        EXPECT_EQ(body.contains(QStringLiteral("aiSummary")), c.summary.has_value()) << c.name;
        if (c.summary) {
            EXPECT_TRUE(body.value(QStringLiteral("aiSummary")).isString()) << c.name;
            EXPECT_EQ(body.value(QStringLiteral("aiSummary")).toString(), *c.summary) << c.name;
        }
        // Six fields without a summary and seven with one, e.g. the "empty string" case counts as
        // present and gives 7.
        EXPECT_EQ(body.size(), c.summary ? 7 : 6) << c.name;
    }
}

TEST_F(WebhookSenderTest, ASummaryThatTakesLongerThanFiveSecondsIsNotWaitedFor)
{
    HttpTestServer::Reply slow = summaryReply(R"({"aiSummary":"late"})");
    // A seven-second reply against a five-second limit: an elapsed time between about 4.7 s and 7
    // s shows the sender stopped waiting and sent the webhook without the summary.
    slow.delay = std::chrono::milliseconds(7000);
    api->setReply("/api/webhook-enrich", slow);
    QElapsedTimer timer;
    timer.start();
    const auto requests = deliver(hookURL);
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(json(requests[0].body).contains(QStringLiteral("aiSummary")));
    EXPECT_GE(elapsed, 4700); // Qt's coarse timers may fire up to 5 % early
    EXPECT_LT(elapsed, 7000); // the reply was not waited for
}

TEST_F(WebhookSenderTest, FilterAndAddressDecideWhetherAnythingIsSent)
{
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"S"})"));
    struct Case
    {
        const char *name;
        QString url;
        QSet<QString> filter;
        bool sent;
    };
    const QString insecure = hookURL; // http on 127.0.0.1
    // In these cases, a filter without Hub, a non-http scheme, an upper-case HTTP, a missing
    // scheme, a space in the path, or a missing or empty host each stops the delivery. An empty
    // filter lets it through. The ftp case points at the live receiver port, so a request would be
    // seen if one were made.
    const Case cases[] = {
        {"filter without the service", insecure, {QStringLiteral("GitHub")}, false},
        {"filter with the service", insecure, {QStringLiteral("GitHub"), QStringLiteral("Hub")}, true},
        {"empty filter", insecure, {}, true},
        {"ftp address", QStringLiteral("ftp://127.0.0.1:%1/hook").arg(receiver->port()), {}, false},
        {"upper-case scheme", QString(insecure).replace(QStringLiteral("http:"), QStringLiteral("HTTP:")), {}, false},
        {"no scheme", QStringLiteral("127.0.0.1:%1/hook").arg(receiver->port()), {}, false},
        {"does not parse", QStringLiteral("http://127.0.0.1:%1/a b").arg(receiver->port()), {}, false},
        {"no host", QStringLiteral("https:nohost"), {}, false},
        {"an empty host", QStringLiteral("http:///hook"), {}, false},
    };
    for (const Case &c : cases) {
        receiver->clearRequests();
        api->clearRequests();
        const auto requests = deliver(c.url, c.filter);
        EXPECT_EQ(requests.size(), c.sent ? 1u : 0u) << c.name;
        EXPECT_EQ(api->requestCount(), c.sent ? 1u : 0u) << c.name; // no summary asked for what is not sent
    }
}

TEST_F(WebhookSenderTest, WithoutTheClientKeyNoEnrichmentIsAskedFor)
{
    // Unset after SetUp had put it in, so the webhook still goes out but the API is never
    // contacted.
    qunsetenv("WEXLOBAR_API_KEY");
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"S"})"));
    const auto requests = deliver(hookURL);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(json(requests[0].body).contains(QStringLiteral("aiSummary")));
    EXPECT_EQ(api->requestCount(), 0u);
}

TEST_F(WebhookSenderTest, TheKeyGoesOnlyToATrustedBaseAndIsNotRedirectedElsewhere)
{
    // A base that is not https nor http on a loopback address is never sent the key.
    qputenv("WEXLOBAR_API_BASE", QStringLiteral("ftp://127.0.0.1:%1").arg(api->port()).toUtf8());
    // The ftp base points at the live API port, so the zero count below shows the sender refused
    // the base rather than failed to connect.
    auto requests = deliver(hookURL);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(json(requests[0].body).contains(QStringLiteral("aiSummary")));
    EXPECT_EQ(api->requestCount(), 0u);

    // A redirect to another origin is not followed.
    qputenv("WEXLOBAR_API_BASE", api->baseUrl().toUtf8());
    HttpTestServer elsewhere;
    elsewhere.setFallback(summaryReply(R"({"aiSummary":"stolen"})"));
    // A 307 keeps the POST, so following it would resend the body and key to the other server;
    // that server must see nothing and the payload must lack the summary.
    HttpTestServer::Reply redirect = summaryReply({}, 307);
    redirect.headers.append({"Location", elsewhere.url(QStringLiteral("/api/webhook-enrich")).toUtf8()});
    api->setReply("/api/webhook-enrich", redirect);
    receiver->clearRequests();
    requests = deliver(hookURL);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(json(requests[0].body).contains(QStringLiteral("aiSummary")));
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

TEST_F(WebhookSenderTest, ReceiverErrorsAreNotRetried)
{
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"S"})"));
    // One receiver request per status shows that neither a 404 nor a 500 is followed by a retry.
    for (int status : {404, 500}) {
        receiver->clearRequests();
        receiver->setFallback(summaryReply("nope", status));
        EXPECT_EQ(deliver(hookURL).size(), 1u) << status;
    }
}

TEST_F(WebhookSenderTest, ConnectionsClosedWithoutAnAnswerSendTheSummaryRequestAndTheWebhookOnce)
{
    // The next connections would be answered: requests sent again would succeed.
    HttpTestServer::Reply dropped;
    dropped.dropConnection = true;
    // The queued drop answers only the first request, and later ones get the 200 set next, so any
    // retry would show as a second request.
    api->enqueueReply("/api/webhook-enrich", dropped);
    api->setReply("/api/webhook-enrich", summaryReply(R"({"aiSummary":"S"})"));
    receiver->enqueueReply("/hook", dropped);
    const auto requests = deliver(hookURL);
    // Gives a retry scheduled after deliver returned the time to arrive; without this wait such a
    // retry would go uncounted.
    spinEventLoop(std::chrono::milliseconds(200));
    EXPECT_EQ(api->requestCount("/api/webhook-enrich"), 1u);
    ASSERT_EQ(receiver->requestCount("/hook"), 1u);
    EXPECT_FALSE(json(receiver->requests().front().body).contains(QStringLiteral("aiSummary")));

    // The test send reports the transport failure of its one attempt.
    receiver->clearRequests();
    receiver->enqueueReply("/hook", dropped);
    const std::optional<WebhookSendFailure> failure = runTask(WebhookSender::shared().sendTest(hookURL));
    ASSERT_TRUE(failure.has_value());
    // A transport failure carries no WebhookError, only a description, as the refused-connection
    // test also shows.
    EXPECT_EQ(failure->error, std::nullopt);
    EXPECT_EQ(receiver->requestCount("/hook"), 1u);
}

TEST_F(WebhookSenderTest, AReceiverThatAnswersAtLengthStillCountsByItsStatus)
{
    // Only the status of a receiver's answer matters: a long body is no reason to call the
    // delivery failed.
    HttpTestServer::Reply longAnswer;
    longAnswer.status = 200;
    longAnswer.body = "ok";
    // 8 MiB streamed after the 200; the test send must still report success.
    longAnswer.streamBytes = 8 * 1024 * 1024;
    receiver->enqueueReply("/hook", longAnswer);
    const std::optional<WebhookSendFailure> failure = runTask(WebhookSender::shared().sendTest(hookURL));
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(receiver->requestCount("/hook"), 1u);
}

TEST_F(WebhookSenderTest, AReceiverThatAnswers200AndStreamsOnIsDoneOnceItsHeadIsIn)
{
    // The answer would take minutes to read; its status is all that counts.
    HttpTestServer::Reply endless;
    endless.status = 200;
    endless.body = "ok";
    // 100 GiB would take minutes to read, so finishing within 2 s shows the sender is done once
    // the status and headers are in.
    endless.streamBytes = 100LL * 1024 * 1024 * 1024;
    receiver->setReply("/hook", endless);
    QElapsedTimer clock;
    clock.start();
    const std::optional<WebhookSendFailure> failure = runTask(WebhookSender::shared().sendTest(hookURL));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(receiver->requestCount("/hook"), 1u);
    // The sender went away: the receiver could hand over only a small part.
    ASSERT_TRUE(waitUntil([&] { return receiver->streamed("/hook").has_value(); }));
    EXPECT_FALSE(receiver->streamed("/hook")->complete);
    // Once the sender has closed its side, the receiver can only have written a small part; 64 MiB
    // is a loose bound against the 100 GiB offered.
    EXPECT_LT(receiver->streamed("/hook")->bytesWritten, 64LL * 1024 * 1024);
}

TEST_F(WebhookSenderTest, TwoChangesGiveTwoIndependentDeliveries)
{
    // With a one-second enrichment delay, one delivery after the other would reach two API
    // requests only after the first had finished, and finished would no longer be 0.
    HttpTestServer::Reply slow = summaryReply(R"({"aiSummary":"S"})");
    slow.delay = std::chrono::milliseconds(1000);
    api->setReply("/api/webhook-enrich", slow);
    int finished = 0;
    auto one = [&](QString name) -> QCoro::Task<> {
        co_await WebhookSender::shared().deliver(event(name, ServiceStatus::operational, ServiceStatus::degraded), service(name), hookURL, {});
        ++finished;
    };
    // Both coroutines must start running as soon as they are called, since nothing awaits them
    // before the request count is checked.
    auto a = one(QStringLiteral("A"));
    auto b = one(QStringLiteral("B"));
    // Both summaries are asked for before either is answered.
    ASSERT_TRUE(waitUntil([&] { return api->requestCount() == 2; }));
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // Each payload names its own service and carries its summary, so neither delivery overwrote
    // the other.
    QSet<QString> services;
    for (const auto &request : receiver->requests()) {
        services.insert(json(request.body).value(QStringLiteral("service")).toString());
        EXPECT_EQ(json(request.body).value(QStringLiteral("aiSummary")).toString(), QStringLiteral("S"));
    }
    EXPECT_EQ(services, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(WebhookSenderTest, TestSendSucceedsOn2xxWithTheFixedDocument)
{
    // The test send posts a fixed GitHub sample with its summary built in and never asks the API,
    // as the final check confirms.
    const std::optional<WebhookSendFailure> failure = runTask(WebhookSender::shared().sendTest(hookURL));
    EXPECT_EQ(failure, std::nullopt);
    const auto requests = receiver->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.value("user-agent"), "WexloBar/1.0");
    const QJsonObject expected{
        {"service", "GitHub"},
        {"previousStatus", "operational"},
        {"status", "partial_outage"},
        {"message", "This is a test payload from WexloBar."},
        {"incidentURL", "https://www.githubstatus.com"},
        {"changedAt", "2025-03-07T14:05:09Z"},
        {"aiSummary", QStringLiteral("**GitHub** is experiencing partial outage \u2014 this is a test payload demonstrating AI-enriched webhooks.")}};
    EXPECT_EQ(json(requests[0].body), expected);
    EXPECT_EQ(api->requestCount(), 0u); // no summary for the test
}

TEST_F(WebhookSenderTest, TestSendErrors)
{
    struct Case
    {
        const char *name;
        QString url;
        int status;
        std::optional<WebhookError> error;
    };
    // Statuses up to 299 succeed, while 404, 500 and a 301 without a Location give badResponse.
    // Each refused address gives invalidURL.
    const Case cases[] = {
        {"200", hookURL, 200, std::nullopt},
        {"299", hookURL, 299, std::nullopt},
        {"404", hookURL, 404, WebhookError::badResponse},
        {"500", hookURL, 500, WebhookError::badResponse},
        {"301 without a target", hookURL, 301, WebhookError::badResponse},
        {"ftp", QStringLiteral("ftp://x"), 204, WebhookError::invalidURL},
        {"upper-case scheme", QString(hookURL).replace(QStringLiteral("http:"), QStringLiteral("HTTP:")), 204, WebhookError::invalidURL},
        {"empty", QString(), 204, WebhookError::invalidURL},
        {"not a URL", QStringLiteral("http://a b"), 204, WebhookError::invalidURL},
        {"no host", QStringLiteral("https:nohost"), 204, WebhookError::invalidURL},
        {"an empty host", QStringLiteral("http:///hook"), 204, WebhookError::invalidURL},
    };
    for (const Case &c : cases) {
        receiver->clearRequests();
        // Every path on the receiver answers with the case's status and an empty body.
        receiver->setFallback(summaryReply({}, c.status));
        const std::optional<WebhookSendFailure> failure = runTask(WebhookSender::shared().sendTest(c.url));
        if (!c.error) {
            EXPECT_EQ(failure, std::nullopt) << c.name;
            continue;
        }
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(failure->error, c.error) << c.name;
        // invalidURL is decided before any connection, so the receiver sees no request; a
        // badResponse costs exactly one.
        EXPECT_EQ(receiver->requestCount(), *c.error == WebhookError::invalidURL ? 0u : 1u) << c.name;
    }
    EXPECT_EQ(WebhookErrors::localizedDescription(WebhookError::invalidURL), QStringLiteral("Invalid URL. Make sure it starts with https://"));
    EXPECT_EQ(WebhookErrors::localizedDescription(WebhookError::badResponse), QStringLiteral("Server returned an error response."));
    EXPECT_EQ(WebhookSendFailure::from(WebhookError::badResponse).localizedDescription, QStringLiteral("Server returned an error response."));
}

TEST_F(WebhookSenderTest, TestSendToARefusedConnectionGivesTheTransportError)
{
    // The port of a server already destroyed, so connecting is refused; the failure has no
    // WebhookError, only the transport's "Connection refused" text.
    quint16 closedPort = 0;
    {
        HttpTestServer gone;
        closedPort = gone.port();
    }
    const std::optional<WebhookSendFailure> failure =
        runTask(WebhookSender::shared().sendTest(QStringLiteral("http://127.0.0.1:%1/hook").arg(closedPort)));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->error, std::nullopt);
    EXPECT_EQ(failure->localizedDescription, QStringLiteral("Connection refused"));
}

TEST_F(WebhookSenderTest, TheWebhookAddressIsNeverLogged)
{
    ConsoleLineRecorder console;
    // The token sits in the address path. A failing delivery, a failing test send and a refused
    // connection each get their chance to log it, and no console line may contain it.
    const QString secret = receiver->url(QStringLiteral("/hooks/T000/B000/secret-token"));
    // 500s from both servers make the check cover the sender's error paths, not only success.
    api->setReply("/api/webhook-enrich", summaryReply({}, 500));
    receiver->setFallback(summaryReply({}, 500));
    deliver(secret);
    runTask(WebhookSender::shared().sendTest(secret));
    {
        quint16 closedPort = 0;
        {
            HttpTestServer gone;
            closedPort = gone.port();
        }
        runTask(WebhookSender::shared().sendTest(QStringLiteral("http://127.0.0.1:%1/hooks/secret-token").arg(closedPort)));
    }
    for (const QString &line : console.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("secret-token"))) << line.toStdString();
}

} // namespace

TEST_F(WebhookSenderTest, ADeliveryGoesOnOnlyWhereItsPostWithThePayloadGoes)
{
    // 307 and 308 must carry the same POST body on to /final, while 301, 302 and 303 end after the
    // first request.
    receiver->setReply("/final", summaryReply("{\"ok\":true}", 200));
    for (const int status : {301, 302, 303, 307, 308}) {
        receiver->clearRequests();
        HttpTestServer::Reply moved = summaryReply({}, status);
        // A relative Location on the same receiver, so any onward request appears in the same
        // request list.
        moved.headers = {{"Location", "/final"}};
        receiver->setReply("/hook", moved);
        runTask(WebhookSender::shared().deliver(event(QStringLiteral("GitHub"), ServiceStatus::operational, ServiceStatus::majorOutage),
                                                service(QStringLiteral("GitHub")), hookURL, {}));
        const auto requests = receiver->requests();
        // A 307 or 308 takes the POST and its payload on; the others end there, never as a
        // bodiless GET to the next address.
        const bool onward = status >= 307;
        ASSERT_EQ(requests.size(), onward ? 2u : 1u) << status;
        if (onward) {
            EXPECT_EQ(requests[1].method, "POST") << status;
            EXPECT_EQ(requests[1].body, requests[0].body) << status;
            EXPECT_EQ(json(requests[1].body).value(QStringLiteral("service")).toString(), QStringLiteral("GitHub")) << status;
        }
    }
}
