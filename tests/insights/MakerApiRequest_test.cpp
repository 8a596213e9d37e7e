/*
 * Tests the maker-API request from both sides. The static helpers completeBody, serialize and
 * sortedStack build the JSON body and order the user stack. Then, through MakerApiTest's local
 * server and environment variables, the tests check what a POST sends and how each server
 * behaviour maps to a MakerApiReply outcome. MakerApiRequestTest holds one endpoint and a post
 * helper, so each test only arranges replies and inspects the outcome, body, transport error and
 * the requests the server recorded. Some tests change the base or key variables mid-test;
 * MakerApiTest's TearDown clears both afterwards.
 */
#include "tests/insights/InsightsTestSupport.h"
#include "WexloBar/insights/MakerApiRequest.h"
#include "WexloBar/platform/BuildSettings.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

// Fixture for the request tests: it holds a default endpoint and a helper that sends one request
// through it.
class MakerApiRequestTest : public MakerApiTest
{
protected:
    // The default body has the single key "q" with the value "x", which is why
    // PostsJsonWithTheClientKey expects {"q":"x"} on the wire; the stack defaults to empty, so no
    // userStack key is added.
    MakerApiReply post(const MakerApiEndpoint &endpoint, MakerApiBody body = {{QStringLiteral("q"), QStringLiteral("x")}},
                       QSet<QString> stack = {})
    {
        // The task returned by the endpoint's post is handed to runTask, and whatever
        // MakerApiReply it yields is returned, so each call is exactly one exchange as seen by the
        // tests.
        return runTask(endpoint.post(std::move(body), std::move(stack)));
    }

    // Path "/api/test" with two 5 s durations; WholeTransferIsBoundedByTheResourceTimeout builds
    // its own endpoint with the third argument cut to 200 ms.
    MakerApiEndpoint endpoint{QStringLiteral("/api/test"), 5s, 5s};
};

} // namespace

// The order is by Unicode code point after composing, not by UTF-16 unit and not case-folded. "B"
// (U+0042) comes before "a" (U+0061). The emoji's high surrogate 0xD83D is below 0xFF21, so a
// UTF-16 comparison would put it first, yet the expected order puts it last.
TEST(MakerApiBodyTest, StackIsSortedByCodePointsOfComposedNames)
{
    struct Case {
        QSet<QString> stack;
        QStringList sorted;
    };
    const Case cases[] = {
        {{}, {}},
        {{"b", "c", "a"}, {"a", "b", "c"}},
        {{"b", "B", "a"}, {"B", "a", "b"}},
        // U+1F6A8 (a surrogate pair in UTF-16) sorts after U+FF21 by code point.
        {{QStringLiteral("\U0001F6A8"), QStringLiteral("\uFF21")}, {QStringLiteral("\uFF21"), QStringLiteral("\U0001F6A8")}},
        // "e" + combining acute is compared as U+00E9, which comes after "z".
        {{QStringLiteral("e\u0301"), QStringLiteral("z"), QStringLiteral("f")}, {QStringLiteral("f"), QStringLiteral("z"), QStringLiteral("e\u0301")}},
    };
    // The joined expected list is streamed with each failure so the failing case can be
    // identified.
    for (const Case &c : cases)
        EXPECT_EQ(MakerApiRequest::sortedStack(c.stack), c.sorted) << c.sorted.join(',').toStdString();
}

TEST(MakerApiBodyTest, OptionalKeysAreLeftOutEntirely)
{
    // Key order in the output follows insertion: the caller's own keys first, then deviceId, then
    // userStack.
    const MakerApiBody own{{QStringLiteral("question"), QStringLiteral("why?")}};
    // With no device id and an empty stack, neither key appears at all: not as null and not as an
    // empty array.
    EXPECT_EQ(MakerApiRequest::serialize(MakerApiRequest::completeBody(own, std::nullopt, {})), QByteArray(R"({"question":"why?"})"));
    EXPECT_EQ(MakerApiRequest::serialize(MakerApiRequest::completeBody(own, QStringLiteral("u"), {"x"})),
              QByteArray(R"({"question":"why?","deviceId":"u","userStack":["x"]})"));
    // An empty own body with nothing optional still serializes to a valid empty object.
    EXPECT_EQ(MakerApiRequest::serialize(MakerApiRequest::completeBody({}, std::nullopt, {})), QByteArray("{}"));
    // Text values are escaped as JSON.
    EXPECT_EQ(MakerApiRequest::serialize({{QStringLiteral("m"), QStringLiteral("a\"b\\c\n✓")}}), QByteArray("{\"m\":\"a\\\"b\\\\c\\n✓\"}"));
}

// Checks the whole request on the server side: one POST, a JSON content type, the client key in
// x-api-key and the compact default body.
TEST_F(MakerApiRequestTest, PostsJsonWithTheClientKey)
{
    server.setReply("/api/test", json(200, R"({"ok":true})"));
    const MakerApiReply reply = post(endpoint);

    EXPECT_EQ(reply.outcome, MakerApiReply::Outcome::ok);
    EXPECT_EQ(reply.body, QByteArray(R"({"ok":true})"));
    ASSERT_EQ(server.requestCount("/api/test"), 1u);
    // requests() records every path; front() is this request because the count check above passed
    // and no other path was hit.
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    EXPECT_EQ(request.headers.value("x-api-key"), clientKey);
    EXPECT_EQ(request.body, QByteArray(R"({"q":"x"})"));
}

// Only 200 counts as ok. Other 2xx codes such as 201 and 204 are unavailable, 429 alone maps to
// rateLimited, and every other 4xx or 5xx shown is unavailable.
TEST_F(MakerApiRequestTest, OutcomeFollowsTheStatusCode)
{
    struct Case {
        int status;
        MakerApiReply::Outcome outcome;
    };
    const Case cases[] = {
        {200, MakerApiReply::Outcome::ok},
        {201, MakerApiReply::Outcome::unavailable},
        {204, MakerApiReply::Outcome::unavailable},
        {400, MakerApiReply::Outcome::unavailable},
        {401, MakerApiReply::Outcome::unavailable},
        {429, MakerApiReply::Outcome::rateLimited},
        {500, MakerApiReply::Outcome::unavailable},
        {503, MakerApiReply::Outcome::unavailable},
    };
    for (const Case &c : cases) {
        // A 204 is given an empty body, since that status carries none; every other case gets
        // "{}".
        server.setReply("/api/test", json(c.status, c.status == 204 ? QByteArray() : QByteArray("{}")));
        EXPECT_EQ(post(endpoint).outcome, c.outcome) << c.status;
    }
    // One request each: nothing is retried, a 429 included.
    EXPECT_EQ(server.requestCount("/api/test"), std::size(cases));
}

// A connection closed before any answer must give transportFailure with a non-empty description.
// The description must not contain the client key's text, since it may be shown or logged.
TEST_F(MakerApiRequestTest, DroppedConnectionIsATransportFailure)
{
    HttpTestServer::Reply drop;
    drop.dropConnection = true;
    server.setReply("/api/test", drop);
    const MakerApiReply reply = post(endpoint);
    EXPECT_EQ(reply.outcome, MakerApiReply::Outcome::transportFailure);
    EXPECT_FALSE(reply.transportError.description.isEmpty());
    EXPECT_FALSE(reply.transportError.description.contains(QString::fromLatin1(clientKey)));
}

// The limit counts the whole body. "{" plus limit − 1 streamed bytes is exactly limit bytes and is
// accepted whole. With limit streamed bytes the total is limit + 1, which fails and leaves the
// body empty rather than truncated.
TEST_F(MakerApiRequestTest, AReplyPastTheSizeLimitIsATransportFailure)
{
    // A large digest or chat answer is about 1 MB; one just within the limit still arrives.
    server.setReply("/api/test", {.status = 200, .body = "{", .streamBytes = BuildSettings::makerApiReplyLimit - 1});
    const MakerApiReply within = post(endpoint);
    EXPECT_EQ(within.outcome, MakerApiReply::Outcome::ok);
    EXPECT_EQ(within.body.size(), BuildSettings::makerApiReplyLimit);

    server.setReply("/api/test", {.status = 200, .body = "{", .streamBytes = BuildSettings::makerApiReplyLimit});
    const MakerApiReply past = post(endpoint);
    EXPECT_EQ(past.outcome, MakerApiReply::Outcome::transportFailure);
    EXPECT_TRUE(past.body.isEmpty());
    EXPECT_FALSE(past.transportError.description.isEmpty());
}

// The 1500 ms server delay is far past the 200 ms third argument, so the transfer must fail even
// though the first duration, 5 s, would allow it.
TEST_F(MakerApiRequestTest, WholeTransferIsBoundedByTheResourceTimeout)
{
    const MakerApiEndpoint quick(QStringLiteral("/api/test"), 5s, 200ms);
    HttpTestServer::Reply slow = json(200, "{}");
    slow.delay = 1500ms;
    server.setReply("/api/test", slow);
    EXPECT_EQ(post(quick).outcome, MakerApiReply::Outcome::transportFailure);
}

// With the key variable unset, post returns notConfigured before connecting, so the server sees no
// request at all; TearDown's unset of the same variable is harmless.
TEST_F(MakerApiRequestTest, WithoutAClientKeyNothingIsSent)
{
    qunsetenv("WEXLOBAR_API_KEY");
    server.setReply("/api/test", json(200, "{}"));
    EXPECT_EQ(post(endpoint).outcome, MakerApiReply::Outcome::notConfigured);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Four bases are each refused with invalidEndpoint: plain http to a name that is not loopback, a
// non-web scheme, text that is not a URL, and a blank. The final request count of zero shows the
// refusal happens before any connection.
TEST_F(MakerApiRequestTest, KeyGoesOnlyToATrustedBase)
{
    server.setReply("/api/test", json(200, "{}"));
    // Plain http to a host that is not a loopback address would expose the key: refused
    // before any traffic. (".invalid" never resolves; nothing is looked up anyway.)
    for (const char *base : {"http://maker.invalid", "ftp://127.0.0.1", "not a url", " "}) {
        qputenv("WEXLOBAR_API_BASE", base);
        EXPECT_EQ(post(endpoint).outcome, MakerApiReply::Outcome::invalidEndpoint) << base;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MakerApiRequestTest, RedirectToAnotherOriginIsNotFollowed)
{
    // The second server answers every path with 200, so any request the client sent there would
    // show up in its count.
    HttpTestServer elsewhere;
    elsewhere.setFallback(json(200, "{}"));
    HttpTestServer::Reply redirect = json(307, "");
    redirect.headers = {{"Location", elsewhere.url(QStringLiteral("/steal")).toUtf8()}};
    server.setReply("/api/test", redirect);

    const MakerApiReply reply = post(endpoint);
    // Only "not ok" is required here, so the exact outcome for a refused redirect is left open.
    EXPECT_NE(reply.outcome, MakerApiReply::Outcome::ok);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

// A 307 to another path on the same server is followed; the reply is the one from the new path,
// not the 307.
TEST_F(MakerApiRequestTest, RedirectWithinTheOriginIsFollowed)
{
    HttpTestServer::Reply redirect = json(307, "");
    redirect.headers = {{"Location", server.url(QStringLiteral("/api/moved")).toUtf8()}};
    server.setReply("/api/test", redirect);
    server.setReply("/api/moved", json(200, R"({"moved":1})"));

    const MakerApiReply reply = post(endpoint);
    EXPECT_EQ(reply.outcome, MakerApiReply::Outcome::ok);
    EXPECT_EQ(reply.body, QByteArray(R"({"moved":1})"));
}
