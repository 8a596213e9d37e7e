/*
 * Drives HttpSession against local test servers and checks each HttpResponse it returns: the
 * status, body, failure kind and error text, and also what the server saw arrive. Each test sets
 * server replies, runs the session's task to completion with runTask, and then reads the server's
 * recorded requests, stream records and connection counts. The typed suite runs the same cases
 * over the HTTP/1.1 server and the TLS HTTP/2 server, so the redirect, resend, decoding and
 * size-limit rules must hold on both. Elapsed-time checks show that a request was ended by its
 * size or its head rather than by a time-out.
 */
#include "tests/support/DestroyedSessionCheck.h"
#include "tests/support/Http2TestServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// Each test gets its own HttpTestServer, so replies set and requests recorded in one test cannot
// leak into another.
class HttpSessionTest : public IsolatedTest
{
protected:
    // Builds a JSON POST that may follow redirects only within its origin; its 7-byte body is what
    // the resend and redirect tests look for at the server.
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
    // Error statuses such as 404 and 500 must come back as answers with failure None, not as
    // failures; 204 is given no body because it carries none.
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
    // The server records each request as it arrived; header names are looked up in lower case
    // whatever case they were sent in, and the target keeps its query.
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
    // dropConnection makes the server close without answering, so there is no status to report and
    // the failure must be Transport with a description.
    server.setReply("/drop", {.dropConnection = true});
    HttpSession session;
    const HttpResponse dropped = runTask(session.get(QUrl(server.url("/drop"))));
    EXPECT_EQ(dropped.failure, HttpFailure::Transport);
    EXPECT_FALSE(dropped.statusCode.has_value());
    EXPECT_FALSE(dropped.errorDescription.isEmpty());

    // A port nobody listens on.
    quint16 closedPort;
    { HttpTestServer gone; closedPort = gone.port(); }
    // The server in the block above is destroyed at its closing brace, so nothing listens on its
    // port and the connection is refused.
    const HttpResponse refused = runTask(session.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))));
    EXPECT_EQ(refused.failure, HttpFailure::Transport);
}

TEST_F(HttpSessionTest, IdleAndWholeTimeOuts)
{
    server.setReply("/slow", {.status = 200, .body = "{}", .delay = 2000ms});
    // The reply is delayed 2000 ms: `idle` gives up after its 300 ms requestTimeout, and `whole`
    // gives up after its 300 ms resourceTimeout despite a 10 s requestTimeout.
    HttpSession idle({.requestTimeout = 300ms, .resourceTimeout = 0ms});
    EXPECT_EQ(runTask(idle.get(QUrl(server.url("/slow")))).failure, HttpFailure::TimedOut);

    HttpSession whole({.requestTimeout = 10s, .resourceTimeout = 300ms});
    EXPECT_EQ(runTask(whole.get(QUrl(server.url("/slow")))).failure, HttpFailure::TimedOut);

    // A per-request limit takes precedence over the session's.
    HttpSession patient({.requestTimeout = 10s, .resourceTimeout = 0ms});
    HttpRequest request;
    request.url = QUrl(server.url("/slow"));
    // 200 ms here times out the 2000 ms reply even though the session's own resourceTimeout is
    // 0ms.
    request.resourceTimeout = 200ms;
    EXPECT_EQ(runTask(patient.send(request)).failure, HttpFailure::TimedOut);
}

TEST_F(HttpSessionTest, CancellationAbortsTheRequestInFlight)
{
    server.setReply("/slow", {.status = 200, .body = "{}", .delay = 3000ms});
    HttpSession session;
    HttpCancellation cancellation;
    // The cancellation fires 100 ms in, long before the 3000 ms delayed reply, so the response
    // must report Cancelled instead of a status.
    QTimer::singleShot(100, &cancellation, &HttpCancellation::cancel);
    const HttpResponse r = runTask(session.get(QUrl(server.url("/slow")), &cancellation));
    EXPECT_EQ(r.failure, HttpFailure::Cancelled);

    // Already cancelled: nothing is sent.
    server.clearRequests();
    // The same HttpCancellation is still cancelled, so this get must end before anything reaches
    // the server: the count stays 0 after clearRequests.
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
    // The first reply set a cookie, yet the second request carries no Cookie header.
    EXPECT_FALSE(requests[1].headers.contains("cookie"));
}

TEST_F(HttpSessionTest, SameOriginPolicyRefusesRedirectsElsewhere)
{
    HttpTestServer other;
    other.setReply("/steal", {.status = 200, .body = "{}"});
    // /redirect points at the other server, a different port and so a different origin; /local
    // stays on the same server.
    server.setReply("/redirect", {.status = 302, .body = "", .headers = {{"Location", other.url("/steal").toUtf8()}}});
    server.setReply("/local", {.status = 302, .body = "", .headers = {{"Location", server.url("/final").toUtf8()}}});
    server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});

    HttpSession session;
    HttpRequest request;
    request.url = QUrl(server.url("/redirect"));
    request.redirects = RedirectPolicy::SameOrigin;
    // The key is a header that must not reach another origin; the test checks that the other
    // server receives no request at all.
    request.headers = {{"x-api-key", "secret"}};
    const HttpResponse away = runTask(session.send(request));
    // The redirect is the answer: its status, no failure.
    EXPECT_EQ(away.statusCode, 302);
    EXPECT_EQ(away.failure, HttpFailure::None);
    EXPECT_EQ(other.requestCount(), 0u);

    request.url = QUrl(server.url("/local"));
    // The same request, now aimed at /local, whose hop stays on this server and is followed to
    // /final.
    const HttpResponse same = runTask(session.send(request));
    EXPECT_EQ(same.statusCode, 200);
    EXPECT_EQ(same.body, "{\"ok\":true}");
}

TEST_F(HttpSessionTest, ARedirectLoopEndsWithItsRedirectStatus)
{
    server.setReply("/loop", {.status = 302, .body = "", .headers = {{"Location", server.url("/loop").toUtf8()}}});
    HttpSession session;
    // /loop redirects to itself without end; once the session stops following, the last 302 is the
    // answer, with no failure.
    const HttpResponse looped = runTask(session.get(QUrl(server.url("/loop"))));
    EXPECT_EQ(looped.statusCode, 302);
    EXPECT_EQ(looped.failure, HttpFailure::None);
}

TEST_F(HttpSessionTest, APostOnAConnectionClosedWithoutAnAnswerGoesOutOnce)
{
    // The next connection would be answered: a request sent again would succeed.
    server.enqueueReply("/once", {.dropConnection = true});
    // The queued one-time reply is used before the standing one: the first request is dropped, and
    // any later one would get 200.
    server.setReply("/once", {.status = 200, .body = "{}"});
    HttpSession session;
    const HttpResponse r = runTask(session.send(post("/once")));
    // The loop spins for 200 ms after the response so that a resend, if any, would have time to
    // reach the server before the count is read.
    spinEventLoop(200ms);
    EXPECT_EQ(r.failure, HttpFailure::Transport);
    EXPECT_FALSE(r.statusCode.has_value());
    EXPECT_FALSE(r.errorDescription.isEmpty());
    // The POST reached the server once, whole: Content-Length 7 is the length of {"a":1}.
    ASSERT_EQ(server.requestCount("/once"), 1u);
    const HttpTestServer::Request sent = server.requests().front();
    EXPECT_EQ(sent.body, "{\"a\":1}");
    EXPECT_EQ(sent.headers.value("content-length"), "7");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
}

TEST_F(HttpSessionTest, AGetOnAConnectionClosedWithoutAnAnswerIsTriedAgain)
{
    // The same drop-then-answer setup as the POST test, but a GET is sent again: the second
    // attempt gets the 200, so the server counts 2.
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
    // 301, 302 and 303 turn the POST into a GET without a body at /final; 307 and 308 send the
    // POST again with its body.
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
        // With a drop queued at /final, the GET hop after 301 to 303 is tried again and succeeds
        // (count 2, failure None), while the POST hop after 307 or 308 goes out once and fails
        // with Transport.
        server.enqueueReply("/final", {.dropConnection = true});
        const HttpResponse dropped = runTask(session.send(post("/moved")));
        EXPECT_EQ(dropped.failure, c.method == "POST" ? HttpFailure::Transport : HttpFailure::None) << c.status;
        EXPECT_EQ(server.requestCount("/final"), c.method == "POST" ? 1u : 2u) << c.status;
    }
}

TEST_F(HttpSessionTest, AReplyPastItsLimitIsAbortedWhileItArrives)
{
    // The limit is 1 MiB and huge is 256 MiB, so reading the whole reply would leave bytesWritten
    // far above the huge / 4 (64 MiB) bound checked below.
    constexpr qint64 limit = 1024 * 1024;
    constexpr qint64 huge = 256 * 1024 * 1024;
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
    };
    // The limit applies to a chunked reply, to one whose announced length is already too large,
    // and to an error body alike.
    const Case cases[] = {
        {"chunked, no length", {.status = 200, .body = "{\"summary\":\"", .streamBytes = huge}},
        {"a length past the limit", {.status = 200, .body = "{\"summary\":\"", .streamBytes = huge, .announceLength = true}},
        {"an error status", {.status = 500, .body = "<html>", .streamBytes = huge}},
    };
    // A GUI thread held up right after the request went out (a loaded machine) must not let
    // the network read on meanwhile.
    for (const bool busy : {false, true}) {
        for (const Case &c : cases) {
            const std::string what = std::string(c.what) + (busy ? ", busy GUI thread" : "");
            server.clearRequests();
            server.setReply("/big", c.reply);
            HttpSession session;
            HttpRequest request;
            request.url = QUrl(server.url("/big"));
            request.maxBodyBytes = limit;
            QCoro::Task<HttpResponse> sent = session.send(request);
            if (busy)
                QMetaObject::invokeMethod(&session, [] { QThread::sleep(1); }, Qt::QueuedConnection);
            const HttpResponse r = runTask(std::move(sent));
            // Going past the limit is reported as Transport with no status and no body, and the
            // error text names the limit in bytes, 1048576.
            EXPECT_EQ(r.failure, HttpFailure::Transport) << what;
            EXPECT_FALSE(r.statusCode.has_value()) << what;
            EXPECT_TRUE(r.body.isEmpty()) << what;
            EXPECT_TRUE(r.errorDescription.contains(QString::number(limit))) << what;
            // The client went away early: the server could hand over only a small part.
            ASSERT_TRUE(waitUntil([&] { return server.streamed("/big").has_value(); })) << what;
            const HttpTestServer::Streamed streamed = *server.streamed("/big");
            EXPECT_FALSE(streamed.complete) << what;
            EXPECT_LT(streamed.bytesWritten, huge / 4) << what;
        }
    }
}

TEST_F(HttpSessionTest, AReplyUpToItsLimitArrivesWhole)
{
    constexpr qint64 limit = 1024 * 1024;
    for (const bool announced : {false, true}) {
        // The reply is the one-byte "{" plus limit - 1 streamed bytes, exactly `limit` in all, and
        // must be accepted; the next reply is one byte longer and must fail.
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
    // With "{" in front, the body is defaultMaxBodyBytes + 1 bytes, one past the default, so a
    // plain get fails with Transport.
    EXPECT_EQ(runTask(session.get(QUrl(server.url("/full")))).failure, HttpFailure::Transport);
}

// The same cases over HTTP/1.1 and over HTTP/2 with TLS (the server speaks nothing else).
namespace {

// Run once for each server type; both servers share the setReply and requests calls used below.
template <typename Server>
class HttpSessionOverEachProtocolTest : public IsolatedTest
{
protected:
    HttpRequest request(const QByteArray &method, const QString &path) const
    {
        HttpRequest r;
        r.method = method;
        r.url = QUrl(server.url(path));
        // Only non-GET requests get a JSON body and Content-Type, so a hop turned into a GET can
        // be checked for dropping both; every request carries x-api-key so that same-origin hops
        // can be seen to keep it.
        if (method != "GET") {
            r.headers = {{"Content-Type", "application/json"}};
            r.body = "{\"a\":1}";
        }
        r.headers.append(QPair<QByteArray, QByteArray>("x-api-key", "k"));
        r.redirects = RedirectPolicy::SameOrigin;
        return r;
    }

    // A request for `path` whose decoded body may hold `limit` bytes, under an idle time-out
    // far longer than any case here should take.
    HttpRequest limited(const QString &path, qint64 limit) const
    {
        HttpRequest r = request("GET", path);
        r.maxBodyBytes = limit;
        r.requestTimeout = 30s;
        return r;
    }

    Server server;
};

using Protocols = ::testing::Types<HttpTestServer, Http2TestServer>;
// The third argument is gtest's name generator for the two instantiations.
TYPED_TEST_SUITE(HttpSessionOverEachProtocolTest, Protocols, HttpProtocolName);

} // namespace

TYPED_TEST(HttpSessionOverEachProtocolTest, EachRedirectHopGoesOutOnceWithItsMethodAndBody)
{
    struct Case {
        std::string what;
        QByteArray method;
        int status;
        QByteArray location; // "ABS" stands for the absolute URL of /next/final
        QByteArray nextMethod;
    };
    std::vector<Case> cases;
    // Builds 30 cases: two methods times five statuses times three Location forms (absolute URL,
    // absolute path and relative path).
    for (const QByteArray method : {"POST", "GET"}) {
        for (const int status : {301, 302, 303, 307, 308}) {
            // 307 and 308 keep the method; the others go on as a GET.
            const QByteArray next = status >= 307 ? method : QByteArray("GET");
            // "next/final" resolved against /moved also gives /next/final, because /moved sits at
            // the root.
            for (const QByteArray location : {"ABS", "/next/final", "next/final"})
                cases.push_back({method.toStdString() + ' ' + std::to_string(status) + ' ' + location.toStdString(), method, status, location, next});
        }
    }
    HttpSession session;
    for (const Case &c : cases) {
        this->server.clearRequests();
        // ABS is replaced by the server's own URL, whose port is known only at run time.
        const QByteArray location = c.location == "ABS" ? this->server.url("/next/final").toUtf8() : c.location;
        // /moved has a body of its own, so the test can see that a followed redirect's body does
        // not end up in the answer.
        this->server.setReply("/moved", {.status = c.status, .body = "{\"moved\":1}", .headers = {{"Location", location}}});
        this->server.setReply("/next/final", {.status = 200, .body = "{\"ok\":true}"});
        const HttpResponse r = runTask(session.send(this->request(c.method, "/moved")));
        EXPECT_EQ(r.failure, HttpFailure::None) << c.what << ": " << r.errorDescription.toStdString();
        EXPECT_EQ(r.statusCode, 200) << c.what;
        EXPECT_EQ(r.body, "{\"ok\":true}") << c.what;
        const auto requests = this->server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.what;
        // The first request carries the JSON body only for POST; the second one's method, body and
        // Content-Type follow nextMethod, so a GET hop arrives without any of them.
        EXPECT_EQ(requests[0].body, c.method == "GET" ? "" : "{\"a\":1}") << c.what;
        EXPECT_EQ(requests[1].path, "/next/final") << c.what;
        EXPECT_EQ(requests[1].method, c.nextMethod) << c.what;
        EXPECT_EQ(requests[1].body, c.nextMethod == "POST" ? "{\"a\":1}" : "") << c.what;
        EXPECT_EQ(requests[1].headers.value("content-type"), c.nextMethod == "POST" ? "application/json" : "") << c.what;
        // Within the origin the request keeps its own headers.
        EXPECT_EQ(requests[1].headers.value("x-api-key"), "k") << c.what;
    }
}

TYPED_TEST(HttpSessionOverEachProtocolTest, ARedirectLoopEndsAfterFiveHopsWithItsStatus)
{
    // 307 with a relative Location back to /loop, so every hop keeps the method and, for a POST,
    // sends the body again.
    this->server.setReply("/loop", {.status = 307, .body = "", .headers = {{"Location", "/loop"}}});
    HttpSession session;
    for (const QByteArray method : {"POST", "GET"}) {
        this->server.clearRequests();
        const HttpResponse r = runTask(session.send(this->request(method, "/loop")));
        EXPECT_EQ(r.failure, HttpFailure::None) << method.constData() << ": " << r.errorDescription.toStdString();
        EXPECT_EQ(r.statusCode, 307) << method.constData();
        // The request and five hops, each once and whole.
        const auto requests = this->server.requests();
        // The original request plus HttpSession::maxRedirects hops, each with its method and body
        // unchanged.
        ASSERT_EQ(requests.size(), std::size_t(1 + HttpSession::maxRedirects)) << method.constData();
        for (const auto &sent : requests) {
            EXPECT_EQ(sent.method, method);
            EXPECT_EQ(sent.body, method == "POST" ? "{\"a\":1}" : "");
        }
    }
}

TYPED_TEST(HttpSessionOverEachProtocolTest, APostDroppedAfterItsRequestGoesOutOnce)
{
    // The first request to /once is dropped while a later one would get 200; the POST must not be
    // sent again on either protocol.
    this->server.enqueueReply("/once", {.dropConnection = true});
    this->server.setReply("/once", {.status = 200, .body = "{}"});
    HttpSession session;
    const HttpResponse r = runTask(session.send(this->request("POST", "/once")));
    spinEventLoop(200ms);
    EXPECT_EQ(r.failure, HttpFailure::Transport);
    EXPECT_FALSE(r.statusCode.has_value());
    ASSERT_EQ(this->server.requestCount("/once"), 1u);
    EXPECT_EQ(this->server.requests().front().body, "{\"a\":1}");
}

TYPED_TEST(HttpSessionOverEachProtocolTest, RequestsInSequenceGoOnOneConnectionAndOneManager)
{
    // keepAlive lets the server hold the connection open after each reply, so the 1000 sequential
    // gets can share it.
    this->server.setReply("/feed", {.status = 200, .body = "{}", .keepAlive = true});
    HttpSession session;
    for (int i = 0; i < 1000; ++i) {
        const HttpResponse r = runTask(session.send(this->request("GET", "/feed")));
        ASSERT_EQ(r.statusCode, 200) << i;
    }
    spinEventLoop(50ms); // managers made meanwhile go on a later turn
    // One connection and one QNetworkAccessManager child after 1000 requests show that the session
    // reuses both rather than making new ones per request.
    EXPECT_EQ(this->server.connectionCount(), 1u);
    EXPECT_EQ(session.template findChildren<QNetworkAccessManager *>().size(), 1);
}

TYPED_TEST(HttpSessionOverEachProtocolTest, ABodyThatDoesNotDecodeIsAFailureNotAnAnswer)
{
    // 4096 'y' bytes compressed with gzip by the server helper; the cases below cut, extend or
    // corrupt this stream.
    const QByteArray gzipped = HttpTestServer::compress("gzip", QByteArray(4096, 'y'));
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
    };
    // Each body fails to decode under its named coding or names a coding the client does not take;
    // each must be a Transport failure with no status and no partial body.
    const Case cases[] = {
        {"not gzip at all", {.status = 200, .body = "{\"this is\":\"plain\"}", .headers = {{"Content-Encoding", "gzip"}}}},
        {"gzip cut short", {.status = 200, .body = gzipped.left(gzipped.size() - 12), .headers = {{"Content-Encoding", "gzip"}}}},
        {"gzip with bytes after its end", {.status = 200, .body = gzipped + "trailing", .headers = {{"Content-Encoding", "gzip"}}}},
        {"deflate that is not", {.status = 200, .body = QByteArray(100, '\xff'), .headers = {{"Content-Encoding", "deflate"}}}},
        {"an encoding never asked for", {.status = 200, .body = "{}", .headers = {{"Content-Encoding", "br"}}}},
        {"corrupt after a good start", {.status = 200, .body = gzipped.left(40) + QByteArray(64, '\xff'), .headers = {{"Content-Encoding", "gzip"}}}},
    };
    HttpSession session;
    for (const Case &c : cases) {
        this->server.setReply("/feed", c.reply);
        // limited gives a 1 MiB limit and a 30 s idle limit, far beyond these few kilobytes.
        const HttpResponse r = runTask(session.send(this->limited("/feed", 1024 * 1024)));
        EXPECT_EQ(r.failure, HttpFailure::Transport) << c.what;
        EXPECT_FALSE(r.statusCode.has_value()) << c.what;
        EXPECT_TRUE(r.body.isEmpty()) << c.what;
        EXPECT_FALSE(r.errorDescription.isEmpty()) << c.what;
    }

    // A body that decodes is handed on decoded.
    this->server.setReply("/feed", {.status = 200, .body = gzipped, .headers = {{"Content-Encoding", "gzip"}}});
    const HttpResponse good = runTask(session.send(this->limited("/feed", 1024 * 1024)));
    EXPECT_EQ(good.statusCode, 200);
    EXPECT_EQ(good.body, QByteArray(4096, 'y'));
    // The decoded answer drops Content-Encoding, since its body no longer has that coding.
    EXPECT_FALSE(good.headers.contains("content-encoding"));

    // No body at all is nothing to decode.
    this->server.setReply("/feed", {.status = 204, .body = "", .headers = {{"Content-Encoding", "gzip"}}});
    // A 204 with an empty body and a gzip Content-Encoding must still succeed.
    const HttpResponse empty = runTask(session.send(this->limited("/feed", 1024 * 1024)));
    EXPECT_EQ(empty.failure, HttpFailure::None) << empty.errorDescription.toStdString();
    EXPECT_EQ(empty.statusCode, 204);
}

TYPED_TEST(HttpSessionOverEachProtocolTest, ACompressedBombEndsAtOnceWithTheSizeFailure)
{
    constexpr qint64 limit = 1024 * 1024;
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
        bool endless; // more than the client would ever take
    };
    // A terabyte once decoded, sent as fast as the client takes it: more than a server could
    // finish within the test, however late a busy client goes away.
    constexpr qint64 bomb = 1LL << 40;
    // Three cases stream 2^40 bytes of content and are marked endless; the case with its length
    // sends 64 MiB, which the server may finish, so its completeness is not checked.
    const Case cases[] = {
        {"gzip, streamed", {.status = 200, .body = "{\"s\":\"", .streamBytes = bomb, .contentEncoding = "gzip"}, true},
        {"deflate, streamed", {.status = 200, .body = "{\"s\":\"", .streamBytes = bomb, .contentEncoding = "deflate"}, true},
        {"gzip with its length", {.status = 200, .body = "{\"s\":\"", .streamBytes = 64 * limit, .announceLength = true, .contentEncoding = "gzip"}, false},
        {"gzip on an error status", {.status = 500, .body = "<html>", .streamBytes = bomb, .contentEncoding = "gzip"}, true},
    };
    HttpSession session;
    for (const Case &c : cases) {
        this->server.clearRequests();
        this->server.setReply("/bomb", c.reply);
        QElapsedTimer clock;
        clock.start();
        // The 1 MiB limit counts decoded bytes, so a compressed stream must stop once its content
        // passes 1048576 bytes, however few bytes came over the wire.
        const HttpResponse r = runTask(session.send(this->limited("/bomb", limit)));
        // Ended by the size, not by the 30 s time-out.
        EXPECT_LT(clock.elapsed(), 5000) << c.what;
        EXPECT_EQ(r.failure, HttpFailure::Transport) << c.what;
        EXPECT_FALSE(r.statusCode.has_value()) << c.what;
        EXPECT_TRUE(r.errorDescription.contains(QString::number(limit))) << c.what << ": " << r.errorDescription.toStdString();
        // The server stopped sending soon after. Each case's reply is over before the next one
        // starts, so that its record cannot land after the next case cleared the records.
        ASSERT_TRUE(waitUntil([&] { return this->server.streamed("/bomb").has_value(); })) << c.what;
        if (c.endless)
            EXPECT_FALSE(this->server.streamed("/bomb")->complete) << c.what;
    }
}

TYPED_TEST(HttpSessionOverEachProtocolTest, AWellCompressedBodyIsTakenUpToTheLimit)
{
    // Far above 40:1, the ratio at which Qt's own guard would stop decoding past 10 MiB.
    constexpr qint64 limit = 16 * 1024 * 1024;
    HttpSession session;
    for (const bool announced : {false, true}) {
        for (const QByteArray encoding : {"gzip", "deflate"}) {
            const std::string what = encoding.toStdString() + (announced ? " with its length" : " streamed");
            // 12 MiB of content plus the leading "{" stays under the 16 MiB limit, so the whole 1
            // + 12582912 bytes come back, starting "{xxx".
            this->server.setReply("/feed", {.status = 200, .body = "{", .streamBytes = 12 * 1024 * 1024, .announceLength = announced, .contentEncoding = encoding});
            const HttpResponse taken = runTask(session.send(this->limited("/feed", limit)));
            EXPECT_EQ(taken.statusCode, 200) << what << ": " << taken.errorDescription.toStdString();
            EXPECT_EQ(taken.body.size(), 1 + 12 * 1024 * 1024) << what;
            EXPECT_TRUE(taken.body.startsWith("{xxx")) << what;

            // Here the content is "{" plus 16 MiB, one byte past the limit, so the request must
            // fail and name 16777216.
            this->server.setReply("/feed", {.status = 200, .body = "{", .streamBytes = limit, .announceLength = announced, .contentEncoding = encoding});
            const HttpResponse past = runTask(session.send(this->limited("/feed", limit)));
            EXPECT_EQ(past.failure, HttpFailure::Transport) << what;
            EXPECT_TRUE(past.errorDescription.contains(QString::number(limit))) << what;
        }
    }

    // Compressed twice, a few hundred bytes on the wire: taken whole however many turns the
    // decoding takes, and ended by the size past the limit.
    for (const qint64 size : {qint64(12 * 1024 * 1024), limit}) {
        // For 12 MiB the content is 12582913 bytes and fits; for the limit itself it is 16777217
        // bytes, one over, and takes the else branch.
        const QByteArray content = "{" + QByteArray(size, 'x');
        const QByteArray twice = HttpTestServer::compress("gzip", HttpTestServer::compress("gzip", content));
        // The header lists gzip twice, so the client must undo it twice to reach the content.
        this->server.setReply("/feed", {.status = 200, .body = twice, .headers = {{"Content-Encoding", "gzip, gzip"}}});
        const HttpResponse r = runTask(session.send(this->limited("/feed", limit)));
        if (content.size() <= limit) {
            EXPECT_EQ(r.statusCode, 200) << r.errorDescription.toStdString();
            EXPECT_TRUE(r.body == content) << r.body.size() << " bytes";
        } else {
            EXPECT_EQ(r.failure, HttpFailure::Transport);
            EXPECT_TRUE(r.errorDescription.contains(QString::number(limit))) << r.errorDescription.toStdString();
        }
    }

    // More codings than curl takes: refused for what it is, not as a body that went wrong.
    this->server.setReply("/six", {.status = 200, .body = "{}", .headers = {{"Content-Encoding", "identity, gzip, gzip, gzip, gzip, gzip"}}});
    // Six listed codings, identity among them, are more than the five the error text names, so
    // this exact message is expected rather than a decoding error.
    const HttpResponse six = runTask(session.send(this->limited("/six", limit)));
    EXPECT_EQ(six.failure, HttpFailure::Transport);
    EXPECT_EQ(six.errorDescription, QStringLiteral("The reply names more than 5 content encodings."));
}

TYPED_TEST(HttpSessionOverEachProtocolTest, WithoutItsBodyARequestEndsWhenTheHeadIsIn)
{
    // Answers that would stream for minutes; an error's body is read up to the limit.
    constexpr qint64 endless = 100LL * 1024 * 1024 * 1024;
    // `endless` is 100 GiB, far more than could stream within the 5000 ms allowed; 204 streams
    // nothing.
    for (const int status : {200, 204, 404, 500}) {
        this->server.clearRequests();
        this->server.setReply("/hook", {.status = status, .body = "ok", .streamBytes = status == 204 ? 0 : endless});
        HttpSession session;
        HttpRequest r = this->request("POST", "/hook");
        // With keepBody false, the answer must arrive within 5000 ms with its status and an empty
        // body, for error statuses as well.
        r.keepBody = false;
        r.maxBodyBytes = 1024 * 1024;
        r.requestTimeout = 30s;
        QElapsedTimer clock;
        clock.start();
        const HttpResponse answer = runTask(session.send(r));
        EXPECT_LT(clock.elapsed(), 5000) << status;
        EXPECT_EQ(answer.failure, HttpFailure::None) << status << ": " << answer.errorDescription.toStdString();
        EXPECT_EQ(answer.statusCode, status);
        EXPECT_TRUE(answer.body.isEmpty()) << status;
        EXPECT_EQ(this->server.requestCount("/hook"), 1u) << status;
        // For the statuses that stream, the server's record must show its stream cut short, so the
        // session stopped reading instead of draining it.
        if (status != 204) {
            ASSERT_TRUE(waitUntil([&] { return this->server.streamed("/hook").has_value(); })) << status;
            EXPECT_FALSE(this->server.streamed("/hook")->complete) << status;
        }
    }
}

namespace {
// A plain fixture for the test below, which makes two servers of different kinds itself.
class HttpSessionHttp2Test : public IsolatedTest
{
};
} // namespace

TEST_F(HttpSessionHttp2Test, AnHttpsRedirectToPlainHttpIsNotFollowed)
{
    Http2TestServer secure;
    HttpTestServer plain;
    // setFallback answers any path on the plain server, so any request that reached it would be
    // counted.
    plain.setFallback({.status = 200, .body = "{}"});
    secure.setReply("/down", {.status = 302, .body = "", .headers = {{"Location", plain.url("/x").toUtf8()}}});
    HttpSession session;
    // The 302 from the TLS server points at a plain http URL; it is returned as the answer, and
    // the plain server sees nothing.
    const HttpResponse r = runTask(session.get(QUrl(secure.url("/down"))));
    EXPECT_EQ(r.failure, HttpFailure::None);
    EXPECT_EQ(r.statusCode, 302);
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST_F(HttpSessionTest, ASessionDestroyedWhileItsRequestWaitsResumesItsCallerAndLeavesNoTimer)
{
    // destroySessionsWhileTheyWait runs each of its cases against this server, driving the loop
    // with spinEventLoop, and reports for each whether the waiting caller was resumed with a
    // failure.
    for (const DestroyedSessionCase &c : destroySessionsWhileTheyWait(server, spinEventLoop))
        EXPECT_TRUE(c.resumedWithAFailure) << c.what;
}

TEST_F(HttpSessionTest, RequestsWaitingForAnOriginsProtocolEndAtTheirOwnTimeOutOrCancellation)
{
    // The HTTP/1.1 server never answers a TLS handshake: the first request to it over https
    // waits for the handshake, the ones after it for the protocol it would show.
    QUrl url(server.url("/x"));
    // Only the scheme changes; the host and port stay those of the HTTP/1.1 server.
    url.setScheme("https");
    HttpSession session({.requestTimeout = 10s});
    HttpCancellation cancellation;
    // Each helper task stores its response into an optional owned by the test, so the test can see
    // which of the four requests have ended while the others still wait.
    auto await = [&session](HttpRequest request, QPointer<HttpCancellation> cancel, std::optional<HttpResponse> &into) -> QCoro::Task<> {
        into = co_await session.send(std::move(request), cancel);
    };
    HttpRequest request;
    request.url = url;
    // soon copies the request with a 200 ms limit of its own; the others keep the session's 10 s.
    HttpRequest soon = request;
    soon.requestTimeout = 200ms;
    std::optional<HttpResponse> first, cancelled, timedOut, cancelledWithTheRest;
    QElapsedTimer clock;
    clock.start();
    std::vector<QCoro::Task<>> sent;
    // Four requests start at once: a plain one, one with the cancellation, one with the short
    // limit, and one left for cancelAll.
    sent.push_back(await(request, nullptr, first));
    sent.push_back(await(request, &cancellation, cancelled));
    sent.push_back(await(soon, nullptr, timedOut));
    sent.push_back(await(request, nullptr, cancelledWithTheRest));
    ASSERT_TRUE(waitUntil([&] { return timedOut.has_value(); }, 5s));
    // It must not end before its own 200 ms, and at that point the other three must still be
    // waiting.
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(timedOut->failure, HttpFailure::TimedOut);
    cancellation.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }, 5s));
    EXPECT_EQ(cancelled->failure, HttpFailure::Cancelled);
    // Neither the time-out of one request nor the cancellation of another ends the remaining two.
    EXPECT_FALSE(first || cancelledWithTheRest);
    // cancelAll ends the two remaining requests as Cancelled, and none of the four ever reached
    // the server as a request.
    session.cancelAll();
    ASSERT_TRUE(waitUntil([&] { return first && cancelledWithTheRest; }, 5s));
    EXPECT_EQ(first->failure, HttpFailure::Cancelled);
    EXPECT_EQ(cancelledWithTheRest->failure, HttpFailure::Cancelled);
    EXPECT_EQ(server.requestCount(), 0u);
}
