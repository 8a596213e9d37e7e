#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/HttpSession.h"

#include <QTimer>

using namespace std::chrono_literals;

namespace {
class HttpSessionTest : public IsolatedTest
{
protected:
    HttpTestServer server;
};
} // namespace

TEST_F(HttpSessionTest, ReadsTheStatusOfErrorRepliesWithTheirBody)
{
    for (int status : {200, 201, 204, 404, 429, 500, 503}) {
        server.setReply("/x", {.status = status, .body = status == 204 ? QByteArray() : QByteArray("{\"s\":1}")});
        HttpSession session;
        const HttpResponse r = runTask(session.get(QUrl(server.url("/x"))));
        EXPECT_EQ(r.failure, HttpFailure::None) << status;
        ASSERT_TRUE(r.statusCode.has_value()) << status;
        EXPECT_EQ(*r.statusCode, status);
        EXPECT_EQ(r.body, status == 204 ? QByteArray() : QByteArray("{\"s\":1}"));
    }
}

TEST_F(HttpSessionTest, SendsMethodHeadersAndBody)
{
    server.setReply("/post", {.status = 200, .body = "{}"});
    HttpSession session;
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(server.url("/post?q=1"));
    request.headers = {{"Content-Type", "application/json"}, {"x-api-key", "k"}};
    request.body = "{\"a\":1}";
    const HttpResponse r = runTask(session.send(request));
    ASSERT_EQ(r.statusCode, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/post?q=1");
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "k");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
}

TEST_F(HttpSessionTest, TransportFailuresCarryNoStatus)
{
    server.setReply("/drop", {.dropConnection = true});
    HttpSession session;
    const HttpResponse dropped = runTask(session.get(QUrl(server.url("/drop"))));
    EXPECT_EQ(dropped.failure, HttpFailure::Transport);
    EXPECT_FALSE(dropped.statusCode.has_value());
    EXPECT_FALSE(dropped.errorDescription.isEmpty());

    // A port nobody listens on.
    quint16 closedPort;
    { HttpTestServer gone; closedPort = gone.port(); }
    const HttpResponse refused = runTask(session.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_EQ(refused.failure, HttpFailure::Transport);
}

TEST_F(HttpSessionTest, IdleAndWholeTimeOuts)
{
    server.setReply("/slow", {.status = 200, .body = "{}", .delay = 2000ms});
    HttpSession idle({.requestTimeout = 300ms, .resourceTimeout = 0ms});
    EXPECT_EQ(runTask(idle.get(QUrl(server.url("/slow")))).failure, HttpFailure::TimedOut);

    HttpSession whole({.requestTimeout = 10s, .resourceTimeout = 300ms});
    EXPECT_EQ(runTask(whole.get(QUrl(server.url("/slow")))).failure, HttpFailure::TimedOut);

    // A per-request limit takes precedence over the session's.
    HttpSession patient({.requestTimeout = 10s, .resourceTimeout = 0ms});
    HttpRequest request;
    request.url = QUrl(server.url("/slow"));
    request.resourceTimeout = 200ms;
    EXPECT_EQ(runTask(patient.send(request)).failure, HttpFailure::TimedOut);
}

TEST_F(HttpSessionTest, CancellationAbortsTheRequestInFlight)
{
    server.setReply("/slow", {.status = 200, .body = "{}", .delay = 3000ms});
    HttpSession session;
    HttpCancellation cancellation;
    QTimer::singleShot(100, &cancellation, &HttpCancellation::cancel);
    const HttpResponse r = runTask(session.get(QUrl(server.url("/slow")), &cancellation));
    EXPECT_EQ(r.failure, HttpFailure::Cancelled);

    // Already cancelled: nothing is sent.
    server.clearRequests();
    EXPECT_EQ(runTask(session.get(QUrl(server.url("/slow")), &cancellation)).failure, HttpFailure::Cancelled);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpSessionTest, KeepsNoCookies)
{
    server.setReply("/set", {.status = 200, .body = "{}", .headers = {{"Set-Cookie", "session=abc; Path=/"}}});
    server.setReply("/next", {.status = 200, .body = "{}"});
    HttpSession session;
    runTask(session.get(QUrl(server.url("/set"))));
    runTask(session.get(QUrl(server.url("/next"))));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].headers.contains("cookie"));
}

TEST_F(HttpSessionTest, SameOriginPolicyRefusesRedirectsElsewhere)
{
    HttpTestServer other;
    other.setReply("/steal", {.status = 200, .body = "{}"});
    server.setReply("/redirect", {.status = 302, .body = "", .headers = {{"Location", other.url("/steal").toUtf8()}}});
    server.setReply("/local", {.status = 302, .body = "", .headers = {{"Location", server.url("/final").toUtf8()}}});
    server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});

    HttpSession session;
    HttpRequest request;
    request.url = QUrl(server.url("/redirect"));
    request.redirects = RedirectPolicy::SameOrigin;
    request.headers = {{"x-api-key", "secret"}};
    const HttpResponse away = runTask(session.send(request));
    // The redirect is the answer: its status, no failure.
    EXPECT_EQ(away.statusCode, 302);
    EXPECT_EQ(away.failure, HttpFailure::None);
    EXPECT_EQ(other.requestCount(), 0u);

    request.url = QUrl(server.url("/local"));
    const HttpResponse same = runTask(session.send(request));
    EXPECT_EQ(same.statusCode, 200);
    EXPECT_EQ(same.body, "{\"ok\":true}");
}

TEST_F(HttpSessionTest, ARedirectLoopEndsWithItsRedirectStatus)
{
    server.setReply("/loop", {.status = 302, .body = "", .headers = {{"Location", server.url("/loop").toUtf8()}}});
    HttpSession session;
    const HttpResponse looped = runTask(session.get(QUrl(server.url("/loop"))));
    EXPECT_EQ(looped.statusCode, 302);
    EXPECT_EQ(looped.failure, HttpFailure::None);
}
