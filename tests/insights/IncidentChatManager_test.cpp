/*
 * Tests IncidentChatManager against the maker API's local test server. Each test sets the reply
 * for the chat path, asks through the manager and waits until loading ends. It then checks the
 * request body the server got, the answer, error and cooling-down state, and any spied signals.
 * The cases cover trimming, the JSON keys sent, how each kind of reply maps to an outcome, a
 * second ask while loading, and replies that come back after a reset, after a newer question or
 * after the manager is destroyed. Environment variables for the client key and API base are
 * changed per test to show that no request leaves.
 */
#include "tests/insights/InsightsTestSupport.h"
#include "WexloBar/insights/IncidentChatManager.h"

#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Every test sets replies and counts requests on this path, so the manager must post to it.
const QByteArray chatPath = "/api/incident-chat";
// The answer holds Markdown bold, and the "an answer" case expects it passed through unchanged.
const QByteArray answerReply = R"({"answer":"**Acme Cloud** had the most downtime."})";

class IncidentChatManagerTest : public MakerApiTest
{
protected:
    // Asks and waits for the outcome.
    void ask(IncidentChatManager &manager, const QString &question, HistoryRange range = HistoryRange::week,
             const QSet<QString> &stack = {})
    {
        // An ASSERT inside this void helper only returns from the helper, so the calling test
        // keeps running after a timeout and fails on its own checks.
        manager.ask(question, range, stack);
        ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    }

    // The delay keeps the request in flight long enough for a test to reset, ask again or destroy
    // the manager before the reply lands.
    static HttpTestServer::Reply slow(int status, const QByteArray &body, std::chrono::milliseconds delay)
    {
        HttpTestServer::Reply reply = json(status, body);
        reply.delay = delay;
        return reply;
    }
};

} // namespace

// Bodies carry no deviceId because no one is signed in here, and the default week range is sent as
// "7d". U+00A0 and U+2003 are trimmed like spaces, but a lone "\n" is sent as it is.
TEST_F(IncidentChatManagerTest, QuestionIsTrimmedOfSpacesAndTabsOnly)
{
    struct Case {
        const char *what;
        QString question;
        QByteArray body;
    };
    const Case cases[] = {
        {"spaces and tabs around, a line break inside", QStringLiteral("  a\nb\t"), R"({"question":"a\nb","range":"7d"})"},
        {"line breaks are text", QStringLiteral("\n"), R"({"question":"\n","range":"7d"})"},
        {"a no-break space is a space", QStringLiteral("\u00a0Why?\u2003"), R"({"question":"Why?","range":"7d"})"},
    };
    server.setReply(chatPath, json(200, answerReply));
    IncidentChatManager manager;
    // One manager serves all cases, and clearing the requests first makes front() this case's
    // request.
    for (const Case &c : cases) {
        server.clearRequests();
        ask(manager, c.question);
        ASSERT_EQ(server.requestCount(chatPath), 1u) << c.what;
        const auto request = server.requests().front();
        EXPECT_EQ(request.body, c.body) << c.what;
        EXPECT_EQ(request.method, QByteArray("POST"));
        EXPECT_EQ(request.headers.value("x-api-key"), clientKey);
        EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
    }
}

// None of these blanks raises loading or answer signals, and the 100 ms spin gives any stray
// request time to reach the server.
TEST_F(IncidentChatManagerTest, BlankQuestionDoesNothing)
{
    IncidentChatManager manager;
    QSignalSpy loading(&manager, &IncidentChatManager::isLoadingChanged);
    QSignalSpy answer(&manager, &IncidentChatManager::answerChanged);
    for (const QString &blank : {QStringLiteral("  \t "), QString(), QStringLiteral("\t")})
        manager.ask(blank, HistoryRange::week, {});
    spinEventLoop(100ms);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(answer.count(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Signed in, the uid goes out as deviceId. The stack is sent sorted by code point, so
// {"b","B","a"} becomes ["B","a","b"], and an empty stack leaves the userStack key out. Month is
// sent as "30d" and day as "24h".
TEST_F(IncidentChatManagerTest, RangeAndFrameKeysAreSent)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(chatPath, json(200, answerReply));
    IncidentChatManager manager;
    ask(manager, QStringLiteral("Worst day?"), HistoryRange::month, {"b", "B", "a"});
    ask(manager, QStringLiteral("Worst day?"), HistoryRange::day);
    ASSERT_EQ(server.requestCount(chatPath), 2u);
    EXPECT_EQ(server.requests().at(0).body,
              QByteArray(R"({"question":"Worst day?","range":"30d","deviceId":"uid-1","userStack":["B","a","b"]})"));
    EXPECT_EQ(server.requests().at(1).body, QByteArray(R"({"question":"Worst day?","range":"24h","deviceId":"uid-1"})"));
}

// Only a 200 reply with a text "answer" sets an answer, and an empty text still counts as one. A
// missing key, null, non-JSON or a dropped connection gives the connection message. 429 sets
// neither answer nor error and only cools down; 500, 201 and 204 give the unavailable message.
TEST_F(IncidentChatManagerTest, OutcomesOfTheReply)
{
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
        std::optional<QString> answer;
        std::optional<QString> error;
        bool coolingDown;
    };
    HttpTestServer::Reply dropped;
    dropped.dropConnection = true;
    const QString connection = QStringLiteral("Could not reach Incident Chat. Check your connection.");
    const QString unavailable = QStringLiteral("Service unavailable. Try again later.");
    const Case cases[] = {
        {"an answer", json(200, answerReply), QStringLiteral("**Acme Cloud** had the most downtime."), std::nullopt, false},
        {"extra keys", json(200, R"({"answer":"A","sources":[1,2]})"), QStringLiteral("A"), std::nullopt, false},
        {"an empty answer stays an empty text", json(200, R"({"answer":""})"), QString(), std::nullopt, false},
        {"no answer key", json(200, R"({"reply":"A"})"), std::nullopt, connection, false},
        {"answer not a text", json(200, R"({"answer":null})"), std::nullopt, connection, false},
        {"not JSON", json(200, "Bad gateway"), std::nullopt, connection, false},
        {"no connection", dropped, std::nullopt, connection, false},
        {"rate limit", json(429, R"({"error":"slow down"})"), std::nullopt, std::nullopt, true},
        {"server error", json(500, "{}"), std::nullopt, unavailable, false},
        {"created is no answer", json(201, answerReply), std::nullopt, unavailable, false},
        {"no content", json(204, QByteArray()), std::nullopt, unavailable, false},
    };
    // A fresh manager per case keeps one case's cooldown or outcome from leaking into the next.
    for (const Case &c : cases) {
        server.setReply(chatPath, c.reply);
        IncidentChatManager manager;
        ask(manager, QStringLiteral("Which service had the most downtime?"));
        EXPECT_EQ(manager.answer(), c.answer) << c.what;
        EXPECT_EQ(manager.error(), c.error) << c.what;
        EXPECT_EQ(manager.isCoolingDown(), c.coolingDown) << c.what;
        EXPECT_FALSE(manager.isLoading()) << c.what;
    }
    // Nothing of the chat is recorded with the crash reporter.
    EXPECT_TRUE(crashReporter.errors.empty());
}

// The server drops the first request and would answer a second. One request after the extra 200 ms
// spin shows the manager does not retry.
TEST_F(IncidentChatManagerTest, AConnectionClosedWithoutAnAnswerSendsTheQuestionOnce)
{
    dropOnceThen(chatPath, json(200, answerReply));
    IncidentChatManager manager;
    ask(manager, QStringLiteral("Which service had the most downtime?"));
    spinEventLoop(200ms);
    EXPECT_EQ(server.requestCount(chatPath), 1u);
    EXPECT_FALSE(manager.answer().has_value());
    EXPECT_EQ(manager.error(), QStringLiteral("Could not reach Incident Chat. Check your connection."));
}

// The 429 leaves the manager cooling down, which the next ask must clear.
TEST_F(IncidentChatManagerTest, AskClearsTheOutcomeThenLoadsAndIgnoresAskingAgain)
{
    server.setReply(chatPath, json(429, "{}"));
    IncidentChatManager manager;
    ask(manager, QStringLiteral("first"));
    ASSERT_TRUE(manager.isCoolingDown());

    server.setReply(chatPath, slow(200, answerReply, 200ms));
    QSignalSpy loading(&manager, &IncidentChatManager::isLoadingChanged);
    // Loading turns on synchronously inside ask, before any reply.
    manager.ask(QStringLiteral("second"), HistoryRange::week, {});
    EXPECT_TRUE(manager.isLoading());
    EXPECT_FALSE(manager.isCoolingDown()); // no timer clears it: the next question does
    // This ask comes while loading, so it is ignored: the spy sees only the single rise to
    // loading, and no third request is sent.
    manager.ask(QStringLiteral("third"), HistoryRange::day, {});
    EXPECT_EQ(loading.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    spinEventLoop(100ms);
    EXPECT_EQ(server.requestCount(chatPath), 2u);
    EXPECT_TRUE(server.requests().back().body.contains("second"));
    EXPECT_TRUE(manager.answer().has_value());
}

// After reset the late reply at 200 ms emits nothing, and the 500 ms spin is well past it.
TEST_F(IncidentChatManagerTest, ReplyAfterAResetChangesNothing)
{
    server.setReply(chatPath, slow(200, answerReply, 200ms));
    IncidentChatManager manager;
    manager.ask(QStringLiteral("Correlated?"), HistoryRange::week, {});
    ASSERT_TRUE(server.waitForRequests(1, chatPath));
    manager.reset(); // ✕, or another range
    EXPECT_FALSE(manager.isLoading());

    QSignalSpy answer(&manager, &IncidentChatManager::answerChanged);
    QSignalSpy loading(&manager, &IncidentChatManager::isLoadingChanged);
    spinEventLoop(500ms);
    EXPECT_EQ(answer.count(), 0);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(manager.answer().has_value());
    EXPECT_FALSE(manager.error().has_value());
}

// The first reply, a 500 after 150 ms, would set the unavailable error if it were applied. The
// second question's answer arrives only after 500 ms.
TEST_F(IncidentChatManagerTest, AnOlderReplyNeverEndsANewerQuestionsLoading)
{
    IncidentChatManager manager;
    server.enqueueReply(chatPath, slow(500, "{}", 150ms));                       // the first question's
    server.enqueueReply(chatPath, slow(200, R"({"answer":"second"})", 500ms)); // the second's
    manager.ask(QStringLiteral("first"), HistoryRange::week, {});
    ASSERT_TRUE(server.waitForRequests(1, chatPath));
    manager.reset();
    manager.ask(QStringLiteral("second"), HistoryRange::day, {});
    ASSERT_TRUE(manager.isLoading());

    // At 350 ms only the stale 500 has arrived; loading stays on and no error is set.
    spinEventLoop(350ms); // the first reply has come and gone
    EXPECT_TRUE(manager.isLoading());
    EXPECT_FALSE(manager.error().has_value());
    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    EXPECT_EQ(manager.answer(), QStringLiteral("second"));
    EXPECT_FALSE(manager.error().has_value());
}

// The manager is destroyed with its request in flight. The test passes if the reply at 200 ms
// touches nothing and the crash reporter records no error.
TEST_F(IncidentChatManagerTest, ReplyAfterTheManagerIsGoneIsDropped)
{
    server.setReply(chatPath, slow(200, answerReply, 200ms));
    auto manager = std::make_unique<IncidentChatManager>();
    manager->ask(QStringLiteral("Correlated?"), HistoryRange::week, {});
    ASSERT_TRUE(server.waitForRequests(1, chatPath));
    manager.reset(); // another tab was chosen
    spinEventLoop(400ms);
    EXPECT_TRUE(crashReporter.errors.empty());
}

// Without the key the outcome is the connection message, and the server sees no request at all.
TEST_F(IncidentChatManagerTest, WithoutAClientKeyNothingIsSent)
{
    qunsetenv("WEXLOBAR_API_KEY");
    IncidentChatManager manager;
    ask(manager, QStringLiteral("Correlated?"));
    EXPECT_EQ(manager.error(), QStringLiteral("Could not reach Incident Chat. Check your connection."));
    EXPECT_EQ(server.requestCount(), 0u);
}

// With this base the manager reports an invalid endpoint and sends nothing.
TEST_F(IncidentChatManagerTest, UntrustedBaseIsAnInvalidEndpoint)
{
    qputenv("WEXLOBAR_API_BASE", "http://maker.invalid");
    IncidentChatManager manager;
    ask(manager, QStringLiteral("Correlated?"));
    EXPECT_EQ(manager.error(), QStringLiteral("Invalid endpoint URL"));
    EXPECT_EQ(server.requestCount(), 0u);
}
