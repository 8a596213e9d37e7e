#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/HttpSession.h"

#include <QTimer>

using namespace std::chrono_literals;

namespace {
class HttpSessionTest : public IsolatedTest
{
protected:
    HttpRequest post(const QString &path) const
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(server.url(path));
        request.headers = {{"Content-Type", "application/json"}};
        request.body = "{\"a\":1}";
        request.redirects = RedirectPolicy::SameOrigin;
        return request;
    }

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

TEST_F(HttpSessionTest, APostOnAConnectionClosedWithoutAnAnswerGoesOutOnce)
{
    // The next connection would be answered: a request sent again would succeed.
    server.enqueueReply("/once", {.dropConnection = true});
    server.setReply("/once", {.status = 200, .body = "{}"});
    HttpSession session;
    const HttpResponse r = runTask(session.send(post("/once")));
    spinEventLoop(200ms);
    EXPECT_EQ(r.failure, HttpFailure::Transport);
    EXPECT_FALSE(r.statusCode.has_value());
    EXPECT_FALSE(r.errorDescription.isEmpty());
    ASSERT_EQ(server.requestCount("/once"), 1u);
    const HttpTestServer::Request sent = server.requests().front();
    EXPECT_EQ(sent.body, "{\"a\":1}");
    EXPECT_EQ(sent.headers.value("content-length"), "7");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
}

TEST_F(HttpSessionTest, AGetOnAConnectionClosedWithoutAnAnswerIsTriedAgain)
{
    server.enqueueReply("/feed", {.dropConnection = true});
    server.setReply("/feed", {.status = 200, .body = "{\"s\":1}"});
    HttpSession session;
    const HttpResponse r = runTask(session.get(QUrl(server.url("/feed"))));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_EQ(r.body, "{\"s\":1}");
    EXPECT_EQ(server.requestCount("/feed"), 2u);
}

TEST_F(HttpSessionTest, APostFollowsRedirectsAsBeforeAndReachesEachAddressOnce)
{
    struct Case {
        int status;
        QByteArray method; // at the new address
        QByteArray body;
    };
    const Case cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "{\"a\":1}"}, {308, "POST", "{\"a\":1}"},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        server.setReply("/moved", {.status = c.status, .body = "", .headers = {{"Location", server.url("/final").toUtf8()}}});
        server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
        HttpSession session;
        const HttpResponse r = runTask(session.send(post("/moved")));
        EXPECT_EQ(r.statusCode, 200) << c.status;
        EXPECT_EQ(r.body, "{\"ok\":true}") << c.status;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.status;
        EXPECT_EQ(requests[1].method, c.method) << c.status;
        EXPECT_EQ(requests[1].body, c.body) << c.status;

        // The new address closes without an answer: the body reaches it once.
        server.clearRequests();
        server.enqueueReply("/final", {.dropConnection = true});
        const HttpResponse dropped = runTask(session.send(post("/moved")));
        EXPECT_EQ(dropped.failure, c.method == "POST" ? HttpFailure::Transport : HttpFailure::None) << c.status;
        EXPECT_EQ(server.requestCount("/final"), c.method == "POST" ? 1u : 2u) << c.status;
    }
}

TEST_F(HttpSessionTest, AReplyPastItsLimitIsAbortedWhileItArrives)
{
    constexpr qint64 limit = 1024 * 1024;
    constexpr qint64 huge = 256 * 1024 * 1024;
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
    };
    const Case cases[] = {
        {"chunked, no length", {.status = 200, .body = "{\"summary\":\"", .streamBytes = huge}},
        {"a length past the limit", {.status = 200, .body = "{\"summary\":\"", .streamBytes = huge, .announceLength = true}},
        {"an error status", {.status = 500, .body = "<html>", .streamBytes = huge}},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        server.setReply("/big", c.reply);
        HttpSession session;
        HttpRequest request;
        request.url = QUrl(server.url("/big"));
        request.maxBodyBytes = limit;
        const HttpResponse r = runTask(session.send(request));
        EXPECT_EQ(r.failure, HttpFailure::Transport) << c.what;
        EXPECT_FALSE(r.statusCode.has_value()) << c.what;
        EXPECT_TRUE(r.body.isEmpty()) << c.what;
        EXPECT_TRUE(r.errorDescription.contains(QString::number(limit))) << c.what;
        // The client went away early: the server could hand over only a small part.
        ASSERT_TRUE(waitUntil([&] { return server.streamed("/big").has_value(); })) << c.what;
        const HttpTestServer::Streamed streamed = *server.streamed("/big");
        EXPECT_FALSE(streamed.complete) << c.what;
        EXPECT_LT(streamed.bytesWritten, huge / 4) << c.what;
    }
}

TEST_F(HttpSessionTest, AReplyUpToItsLimitArrivesWhole)
{
    constexpr qint64 limit = 1024 * 1024;
    for (const bool announced : {false, true}) {
        server.setReply("/full", {.status = 200, .body = "{", .streamBytes = limit - 1, .announceLength = announced});
        HttpSession session;
        HttpRequest request;
        request.url = QUrl(server.url("/full"));
        request.maxBodyBytes = limit;
        const HttpResponse exact = runTask(session.send(request));
        EXPECT_EQ(exact.statusCode, 200) << announced;
        EXPECT_EQ(exact.body.size(), limit) << announced;

        server.setReply("/full", {.status = 200, .body = "{", .streamBytes = limit, .announceLength = announced});
        EXPECT_EQ(runTask(session.send(request)).failure, HttpFailure::Transport) << announced;
    }

    // Without a limit of its own a request takes the default.
    server.setReply("/full", {.status = 200, .body = "{", .streamBytes = HttpRequest::defaultMaxBodyBytes});
    HttpSession session;
    EXPECT_EQ(runTask(session.get(QUrl(server.url("/full")))).failure, HttpFailure::Transport);
}
