/*
 * Tests for WeeklyDigestManager, run against the fixture's local HTTP server with its settings
 * store (defaults), error recorder (crashReporter) and client key. Each test sets the reply the
 * server gives on the digest path, calls generate and waits until loading ends. It then checks the
 * manager's result and error, the digest kept in settings under cacheKey, and the errors recorded.
 * The settings and the server's request log carry over between the cases of one test, so loops
 * clear them before each case, and cacheDigest stores a digest through a separate manager before
 * the manager under test is made.
 */
#include "tests/insights/InsightsTestSupport.h"
#include "WexloBar/insights/WeeklyDigestManager.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The only path the tests give replies on; server.requestCount on it tells whether a request went
// out at all.
const QByteArray digestPath = "/api/weekly-digest";
// The settings key the digest is kept under; defaults->contains on it tells whether a run stored
// anything.
const QString cacheKey = QStringLiteral("weeklyDigestCachedResult");
// The error texts compared with manager.error(): with no cache, the tests expect the first after
// undecodable replies and dropped connections, the second after a 429 and the third after a 503.
const QString connectionText = QStringLiteral("Could not reach Weekly Digest. Check your connection.");
const QString alreadyText = QStringLiteral("Already generated this week. Check back next Monday.");
const QString unavailableText = QStringLiteral("Service unavailable. Try again later.");

// A digest reply with the given summary; everything else fixed.
QByteArray digestReply(const QString &summary = QStringLiteral("S"), const QByteArray &extra = {})
{
    // Built by plain concatenation with no escaping, so summary must hold no quote or backslash,
    // and extra is spliced in just before the closing brace and must begin with a comma, e.g.
    // digestReply("S", R"(,"insight":null)") ends with
    // "generatedAt":"2026-03-02T09:00:00Z","insight":null}.
    return R"({"totalIncidents":1,"summary":")" + summary.toUtf8()
        + R"(","topIncidents":[{"service":"GitHub","status":"major_outage","durationMinutes":45,"day":"Tuesday"}],)"
        + R"("healthScore":87.4,"generatedAt":"2026-03-02T09:00:00Z")" + extra + "}";
}

class WeeklyDigestManagerTest : public MakerApiTest
{
protected:
    // Runs one request to its end.
    void generate(WeeklyDigestManager &manager, const QSet<QString> &stack = {})
    {
        // A fatal assertion in a gtest helper returns only from the helper, so a timeout here is
        // reported but the calling test goes on.
        manager.generate(stack);
        ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    }
    // Stores a digest in the cache as an earlier run would have.
    void cacheDigest(const QString &summary)
    {
        server.setReply(digestPath, json(200, digestReply(summary)));
        // A manager of its own, so the one under test starts with no result and only the stored
        // digest links the two.
        WeeklyDigestManager manager;
        generate(manager);
        ASSERT_TRUE(manager.result().has_value());
        // Later requestCount checks then count only the test's own requests, not this seeding one.
        server.clearRequests();
    }
    QString cachedSummary() const
    {
        const std::optional<DigestResult> cached = WeeklyDigestManager::cachedDigest();
        // A visible marker, so a failing EXPECT_EQ shows that nothing was cached rather than an
        // empty summary.
        return cached ? cached->summary : QStringLiteral("<no cache>");
    }
    static HttpTestServer::Reply slow(int status, const QByteArray &body, std::chrono::milliseconds delay)
    {
        HttpTestServer::Reply reply = json(status, body);
        // Holding the reply back keeps the request in flight while the test generates again or
        // deletes the manager.
        reply.delay = delay;
        return reply;
    }
};

} // namespace

TEST_F(WeeklyDigestManagerTest, BodyHoldsOnlyTheFramesKeys)
{
    server.setReply(digestPath, json(200, digestReply()));
    WeeklyDigestManager manager;
    generate(manager);
    ASSERT_EQ(server.requestCount(digestPath), 1u);
    // A copy, taken before clearRequests empties the log.
    const auto signedOut = server.requests().front();
    EXPECT_EQ(signedOut.method, QByteArray("POST"));
    EXPECT_EQ(signedOut.body, QByteArray("{}"));
    EXPECT_EQ(signedOut.headers.value("x-api-key"), clientKey);
    EXPECT_EQ(signedOut.headers.value("content-type"), QByteArray("application/json"));

    signIn(QStringLiteral("uid-1"));
    server.clearRequests();
    // The set's members are given out of order; the expected body lists them as "B", "a", "b",
    // sorted by character code with capitals first, so the body does not depend on QSet's order.
    generate(manager, {"b", "B", "a"});
    ASSERT_EQ(server.requestCount(digestPath), 1u);
    EXPECT_EQ(server.requests().front().body, QByteArray(R"({"deviceId":"uid-1","userStack":["B","a","b"]})"));
}

TEST_F(WeeklyDigestManagerTest, RepliesDecodeStrictlyAndEachFailureIsRecordedOnce)
{
    struct Case {
        const char *what;
        QByteArray body;
        bool decodes;
    };
    // Optionals may be absent or null and unknown keys are ignored, but required keys must be
    // present with exact spelling and type: healthScore takes whole or fractional numbers, while
    // totalIncidents 1.5 fails as not whole and 9223372036854775808 is one past the largest
    // qint64.
    const Case cases[] = {
        {"absent optionals", digestReply(), true},
        {"null optionals", digestReply("S", R"(,"stackSummary":null,"insight":null)"), true},
        {"whole healthScore", R"({"totalIncidents":0,"summary":"S","topIncidents":[],"healthScore":87,"generatedAt":""})", true},
        {"half healthScore", R"({"totalIncidents":0,"summary":"S","topIncidents":[],"healthScore":87.5,"generatedAt":""})", true},
        {"unknown keys", digestReply("S", R"(,"weekOf":"2026-03-02","extra":{"x":[1]})"), true},
        {"totalIncidents 1.5", R"({"totalIncidents":1.5,"summary":"S","topIncidents":[],"healthScore":87,"generatedAt":""})", false},
        {"totalIncidents text", R"({"totalIncidents":"3","summary":"S","topIncidents":[],"healthScore":87,"generatedAt":""})", false},
        {"stackSummary a number", digestReply("S", R"(,"stackSummary":5)"), false},
        {"insight an array", digestReply("S", R"(,"insight":["x"])"), false},
        {"no topIncidents", R"({"totalIncidents":0,"summary":"S","healthScore":87,"generatedAt":""})", false},
        {"top incident without day",
         R"({"totalIncidents":1,"summary":"S","topIncidents":[{"service":"GitHub","status":"major_outage","durationMinutes":45}],)"
         R"("healthScore":87,"generatedAt":""})",
         false},
        {"durationMinutes 2^63",
         R"({"totalIncidents":1,"summary":"S","topIncidents":[{"service":"G","status":"s","durationMinutes":9223372036854775808,"day":"d"}],)"
         R"("healthScore":87,"generatedAt":""})",
         false},
        {"summary null", R"({"totalIncidents":0,"summary":null,"topIncidents":[],"healthScore":87,"generatedAt":""})", false},
        {"healthScore text", R"({"totalIncidents":0,"summary":"S","topIncidents":[],"healthScore":"87","generatedAt":""})", false},
        {"keys spelled otherwise", R"({"TotalIncidents":0,"summary":"S","topIncidents":[],"healthScore":87,"generatedAt":""})", false},
        {"not JSON", "Service is down for maintenance", false},
        {"an array", "[]", false},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        // Cleared per case, so the count below is that case's alone: none or exactly one.
        crashReporter.errors.clear();
        server.setReply(digestPath, json(200, c.body));
        WeeklyDigestManager manager;
        generate(manager);
        EXPECT_EQ(manager.result().has_value(), c.decodes) << c.what;
        EXPECT_EQ(crashReporter.errors.size(), c.decodes ? 0u : 1u) << c.what;
        if (!c.decodes) {
            // Fresh settings: nothing to fall back to.
            EXPECT_EQ(manager.error(), connectionText) << c.what;
            // Settings start empty and decoding cases remove their digest below, so a failing case
            // has no cache to fall back to and shows the connection text.
            EXPECT_FALSE(defaults->contains(cacheKey)) << c.what;
        } else {
            EXPECT_FALSE(manager.error().has_value()) << c.what;
            // Without this, a later failing case would fall back to this digest and get a result
            // instead of the error.
            defaults->remove(cacheKey);
        }
    }
}

TEST_F(WeeklyDigestManagerTest, FreshSettingsAndARateLimitShowTheFixedText)
{
    server.setReply(digestPath, json(429, R"({"error":"once a week"})"));
    WeeklyDigestManager manager;
    generate(manager);
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_EQ(manager.error(), alreadyText);
    // A refusal for the week is expected to set no cooldown and, as the last check shows, to
    // record no error.
    EXPECT_FALSE(manager.isCoolingDown());
    EXPECT_FALSE(defaults->contains(cacheKey));
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(WeeklyDigestManagerTest, AFreshDigestIsShownAndCachedWithoutItsAbsentOptionals)
{
    server.setReply(digestPath, json(200, digestReply("Quiet week")));
    WeeklyDigestManager manager;
    generate(manager);
    ASSERT_TRUE(manager.result().has_value());
    const DigestResult &digest = *manager.result();
    EXPECT_EQ(digest.summary, QStringLiteral("Quiet week"));
    EXPECT_EQ(digest.totalIncidents, 1);
    EXPECT_DOUBLE_EQ(digest.healthScore, 87.4);
    EXPECT_FALSE(digest.stackSummary.has_value());
    EXPECT_FALSE(digest.insight.has_value());
    ASSERT_EQ(digest.topIncidents.size(), 1);
    EXPECT_EQ(digest.topIncidents.front(), (DigestTopIncident{"GitHub", "major_outage", 45, "Tuesday"}));
    EXPECT_FALSE(manager.error().has_value());

    // The cache holds compact JSON without the two keys, as a new process reads it.
    const std::optional<QByteArray> stored = reopenDefaults()->dataValue(cacheKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->contains('\n'));
    // Exactly five keys: stackSummary and insight, absent from the reply, are not written as
    // nulls.
    const QStringList keys = QJsonDocument::fromJson(*stored).object().keys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"totalIncidents", "summary", "topIncidents", "healthScore", "generatedAt"}));
    // The stored digest reads back equal to the shown one.
    EXPECT_EQ(WeeklyDigestManager::cachedDigest(), digest);
}

TEST_F(WeeklyDigestManagerTest, FailuresAfterADigestFallBackToTheCache)
{
    cacheDigest(QStringLiteral("Cached week"));
    const std::optional<QByteArray> before = defaults->dataValue(cacheKey);

    HttpTestServer::Reply drop;
    drop.dropConnection = true;
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
        std::size_t recorded;
    };
    // Each failure falls back to the cached digest: a 201 with a valid body is refused like a 503
    // and its "Other" is not shown, and only the undecodable 200 and the dropped connection are
    // recorded, once each.
    const Case cases[] = {
        {"503", json(503, "{}"), 0},
        {"201", json(201, digestReply("Other")), 0},
        {"429", json(429, "{}"), 0},
        {"undecodable 200", json(200, R"({"summary":"S"})"), 1},
        {"dropped connection", drop, 1},
    };
    for (const Case &c : cases) {
        crashReporter.errors.clear();
        server.setReply(digestPath, c.reply);
        WeeklyDigestManager manager;
        generate(manager);
        ASSERT_TRUE(manager.result().has_value()) << c.what;
        EXPECT_EQ(manager.result()->summary, QStringLiteral("Cached week")) << c.what;
        EXPECT_FALSE(manager.error().has_value()) << c.what;
        EXPECT_EQ(crashReporter.errors.size(), c.recorded) << c.what;
        // The fallback leaves the stored bytes as they were.
        EXPECT_EQ(defaults->dataValue(cacheKey), before) << c.what;
    }
    // Errors are cleared each case, so front() is the dropped connection's record; its text must
    // not hold the client key.
    EXPECT_FALSE(crashReporter.errors.front().description.contains(QString::fromLatin1(clientKey)));
}

TEST_F(WeeklyDigestManagerTest, ACacheThatDoesNotDecodeIsNoCache)
{
    struct Case {
        const char *what;
        std::function<void(UserDefaults &)> store;
    };
    // A truncated JSON, a JSON missing required keys, and a digest stored as a string instead of
    // data must all read as no cache.
    const Case cases[] = {
        {"corrupt data", [](UserDefaults &d) { d.setData(cacheKey, "{\"summary\":"); }},
        {"data of another shape", [](UserDefaults &d) { d.setData(cacheKey, R"({"summary":"S"})"); }},
        {"a text", [](UserDefaults &d) { d.setString(cacheKey, QString::fromUtf8(digestReply())); }},
    };
    // With a 429 each case shows alreadyText without a result, which holds only if the stored
    // value was not used.
    server.setReply(digestPath, json(429, "{}"));
    for (const Case &c : cases) {
        c.store(*defaults);
        WeeklyDigestManager manager;
        generate(manager);
        EXPECT_FALSE(manager.result().has_value()) << c.what;
        EXPECT_EQ(manager.error(), alreadyText) << c.what;
    }
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(WeeklyDigestManagerTest, WithoutAClientKeyTheCacheIsShownAndNothingIsSentOrRecorded)
{
    // No key and no cache: the error is the connection text.
    qunsetenv("WEXLOBAR_API_KEY");
    WeeklyDigestManager manager;
    generate(manager);
    EXPECT_EQ(manager.error(), connectionText);

    // The key is needed only while cacheDigest's request is served.
    qputenv("WEXLOBAR_API_KEY", clientKey);
    cacheDigest(QStringLiteral("Cached week"));
    qunsetenv("WEXLOBAR_API_KEY");
    generate(manager);
    ASSERT_TRUE(manager.result().has_value());
    EXPECT_EQ(manager.result()->summary, QStringLiteral("Cached week"));
    // cacheDigest cleared the log, so zero counts requests on every path from the keyless run.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(WeeklyDigestManagerTest, AnUntrustedBaseIsAnInvalidEndpointWithoutTheCache)
{
    cacheDigest(QStringLiteral("Cached week"));
    // An http base on a host that cannot resolve; the expected error is set without any request
    // and the cached digest is not offered as a fallback.
    qputenv("WEXLOBAR_API_BASE", "http://maker.invalid");
    WeeklyDigestManager manager;
    generate(manager);
    EXPECT_EQ(manager.error(), QStringLiteral("Invalid endpoint URL"));
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(WeeklyDigestManagerTest, GenerateWhileLoadingChangesNothing)
{
    server.setReply(digestPath, slow(200, digestReply(), 200ms));
    WeeklyDigestManager manager;
    QSignalSpy loading(&manager, &WeeklyDigestManager::isLoadingChanged);
    // The second call comes while the first is loading; the single isLoadingChanged (the switch to
    // loading) and the body "{}" without "GitHub" show it was ignored.
    manager.generate(QSet<QString>{});
    manager.generate(QSet<QString>{"GitHub"});
    EXPECT_EQ(loading.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !manager.isLoading(); }));
    // Time for a second request to reach the server, if one were sent.
    spinEventLoop(100ms);
    EXPECT_EQ(server.requestCount(digestPath), 1u);
    EXPECT_EQ(server.requests().front().body, QByteArray("{}"));
}

TEST_F(WeeklyDigestManagerTest, GenerateClearsTheDigestThenLoadsAndEndsWithLoadingLast)
{
    server.setReply(digestPath, json(200, digestReply()));
    WeeklyDigestManager manager;
    generate(manager);
    ASSERT_TRUE(manager.result().has_value());

    QStringList order;
    using Signal = std::pair<void (WeeklyDigestManager::*)(), const char *>;
    // Each emission is logged with the manager's state at that moment, to pin down the order of
    // signals.
    for (auto [signal, name] : {Signal{&WeeklyDigestManager::resultChanged, "result"}, Signal{&WeeklyDigestManager::errorChanged, "error"},
                                Signal{&WeeklyDigestManager::isLoadingChanged, "isLoading"}}) {
        QObject::connect(&manager, signal, &manager, [&order, name, &manager] {
            order << QString::fromLatin1(name) + QLatin1Char('=') + (manager.isLoading() ? QStringLiteral("loading") : QStringLiteral("idle"))
                    + (manager.result() ? QStringLiteral("+digest") : QString());
        });
    }
    server.setReply(digestPath, json(429, "{}"));
    generate(manager);
    // The old digest is cleared and the error reset before loading starts; on the 429 the cached
    // digest comes back while still loading, and loading ends last, so a view sees idle only with
    // the result in place.
    EXPECT_EQ(order, QStringList({"result=idle", "error=idle", "isLoading=loading", "result=loading+digest", "isLoading=idle+digest"}));
}

TEST_F(WeeklyDigestManagerTest, ADigestArrivingAfterTheTabIsGoneIsStillCached)
{
    server.setReply(digestPath, slow(200, digestReply("Made meanwhile"), 300ms));
    auto manager = std::make_unique<WeeklyDigestManager>();
    manager->generate(QSet<QString>{});
    ASSERT_TRUE(server.waitForRequests(1, digestPath));
    // The manager is deleted while its request waits on the server's delay; the reply must still
    // be written to the cache.
    manager.reset(); // the tab is left while the loader shows

    ASSERT_TRUE(waitUntil([&] { return defaults->contains(cacheKey); }, 5s));
    EXPECT_EQ(cachedSummary(), QStringLiteral("Made meanwhile"));

    // The next visit is refused for the week and shows that digest.
    server.setReply(digestPath, json(429, "{}"));
    WeeklyDigestManager next;
    generate(next);
    ASSERT_TRUE(next.result().has_value());
    EXPECT_EQ(next.result()->summary, QStringLiteral("Made meanwhile"));
    EXPECT_FALSE(next.error().has_value());
}

TEST_F(WeeklyDigestManagerTest, FailuresAfterTheTabIsGoneAreStillRecorded)
{
    server.setReply(digestPath, slow(200, "not json", 300ms));
    auto manager = std::make_unique<WeeklyDigestManager>();
    manager->generate(QSet<QString>{});
    ASSERT_TRUE(server.waitForRequests(1, digestPath));
    manager.reset();
    // The undecodable reply reaches no manager, yet one error is recorded and nothing is cached.
    ASSERT_TRUE(waitUntil([&] { return !crashReporter.errors.empty(); }, 5s));
    EXPECT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_FALSE(defaults->contains(cacheKey));
}

TEST_F(WeeklyDigestManagerTest, TheLaterStartedRequestsDigestStaysCached)
{
    struct Case {
        const char *what;
        std::chrono::milliseconds earlierDelay;
        std::chrono::milliseconds laterDelay;
    };
    // enqueueReply answers requests in arrival order; the first case delays the earlier request's
    // reply past the later one's, the second lets them arrive in order, and either way the later
    // visit's digest must be what stays cached.
    const Case cases[] = {
        {"the earlier reply comes last", 400ms, 0ms},
        {"the replies come in order", 0ms, 300ms},
    };
    for (const Case &c : cases) {
        defaults->remove(cacheKey);
        server.clearRequests();
        server.enqueueReply(digestPath, slow(200, digestReply("Earlier visit"), c.earlierDelay));
        server.enqueueReply(digestPath, slow(200, digestReply("Later visit"), c.laterDelay));
        auto earlier = std::make_unique<WeeklyDigestManager>();
        earlier->generate(QSet<QString>{});
        // Waits until the earlier request reached the server, so it takes the first queued reply.
        ASSERT_TRUE(server.waitForRequests(1, digestPath));
        earlier.reset();
        WeeklyDigestManager later;
        later.generate(QSet<QString>{"GitHub"});
        ASSERT_TRUE(waitUntil([&] { return !later.isLoading(); }, 5s));
        // Waits past the earlier reply's delay, so a late earlier digest would already have
        // overwritten the cache if it could.
        spinEventLoop(c.earlierDelay + 200ms);
        EXPECT_EQ(later.result()->summary, QStringLiteral("Later visit")) << c.what;
        EXPECT_EQ(cachedSummary(), QStringLiteral("Later visit")) << c.what;
        EXPECT_EQ(server.requestCount(digestPath), 2u) << c.what;
    }
}

TEST_F(WeeklyDigestManagerTest, AConnectionClosedWithoutAnAnswerSendsOneRequest)
{
    // The first connection is closed without an answer and a valid reply waits behind it; no
    // second request may go out to fetch it.
    dropOnceThen(digestPath, json(200, digestReply("Sent twice")));
    WeeklyDigestManager manager;
    generate(manager);
    // Gives a retry time to reach the server before the count is checked.
    spinEventLoop(200ms);
    EXPECT_EQ(server.requestCount(digestPath), 1u);
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_EQ(manager.error(), connectionText);
    EXPECT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_FALSE(defaults->contains(cacheKey));
}

TEST_F(WeeklyDigestManagerTest, AReplyPastTheSizeLimitEndsAsAConnectionFailureWhileItArrives)
{
    // 256 MiB of padding after an unterminated JSON prefix, once without a length and once
    // announcing it in the head; either way the client must stop reading early.
    constexpr qint64 huge = 256LL * 1024 * 1024;
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
    };
    const Case cases[] = {
        {"streamed without a length", {.status = 200, .body = R"({"totalIncidents":1,"summary":")", .streamBytes = huge}},
        {"announced at the head", {.status = 200, .body = R"({"totalIncidents":1,"summary":")", .streamBytes = huge, .announceLength = true}},
    };
    for (const Case &c : cases) {
        crashReporter.errors.clear();
        server.clearRequests();
        server.setReply(digestPath, c.reply);
        WeeklyDigestManager manager;
        generate(manager);
        EXPECT_FALSE(manager.result().has_value()) << c.what;
        EXPECT_EQ(manager.error(), connectionText) << c.what;
        EXPECT_EQ(crashReporter.errors.size(), 1u) << c.what;
        EXPECT_FALSE(defaults->contains(cacheKey)) << c.what;
        // The client went away early: it never held the body, the server could send only a
        // small part of it.
        ASSERT_TRUE(waitUntil([&] { return server.streamed(digestPath).has_value(); })) << c.what;
        EXPECT_FALSE(server.streamed(digestPath)->complete) << c.what;
        // Under a quarter of the body sent shows the client closed the connection long before the
        // end.
        EXPECT_LT(server.streamed(digestPath)->bytesWritten, huge / 4) << c.what;
    }
}

TEST_F(WeeklyDigestManagerTest, ADigestTooLargeForTheCacheIsShownButNotKept)
{
    cacheDigest(QStringLiteral("Cached week"));
    const std::optional<QByteArray> before = defaults->dataValue(cacheKey);

    // About 2 MB: within what a reply may bring, past what the cache keeps.
    const QString summary(2 * 1024 * 1024, QLatin1Char('s'));
    server.setReply(digestPath, json(200, digestReply(summary)));
    WeeklyDigestManager manager;
    generate(manager);
    ASSERT_TRUE(manager.result().has_value());
    EXPECT_EQ(manager.result()->summary.size(), summary.size());
    EXPECT_EQ(reopenDefaults()->dataValue(cacheKey), before);
    EXPECT_EQ(cachedSummary(), QStringLiteral("Cached week"));

    // One just within the limit is kept as any other.
    const qsizetype room = WeeklyDigestManager::cacheLimit - digestReply(QString()).size();
    server.setReply(digestPath, json(200, digestReply(QString(room, QLatin1Char('s')))));
    generate(manager);
    ASSERT_TRUE(manager.result().has_value());
    ASSERT_TRUE(reopenDefaults()->dataValue(cacheKey).has_value());
    EXPECT_EQ(reopenDefaults()->dataValue(cacheKey)->size(), WeeklyDigestManager::cacheLimit);
    EXPECT_EQ(cachedSummary().size(), room);
}

TEST_F(WeeklyDigestManagerTest, ACachedDigestPastTheCacheLimitIsNoCache)
{
    // As an earlier version could have stored it.
    const QByteArray large = digestReply(QString(WeeklyDigestManager::cacheLimit, QLatin1Char('s')));
    defaults->setData(cacheKey, large);
    EXPECT_FALSE(WeeklyDigestManager::cachedDigest().has_value());

    server.setReply(digestPath, json(503, "{}"));
    WeeklyDigestManager manager;
    generate(manager);
    EXPECT_FALSE(manager.result().has_value());
    EXPECT_EQ(manager.error(), unavailableText);
}

TEST_F(WeeklyDigestManagerTest, AtStartACachePastTheCacheLimitIsRemovedWithOneWrite)
{
    struct Case
    {
        const char *what;
        qsizetype size; // of the stored data; -1: no cache
        bool removed;
    };
    const Case cases[] = {
        {"a 10 MB leftover of an earlier build", 10 * 1024 * 1024, true},
        {"one byte past the limit", WeeklyDigestManager::cacheLimit + 1, true},
        {"at the limit", WeeklyDigestManager::cacheLimit, false},
        {"no cache", -1, false},
    };
    for (const Case &c : cases) {
        // Another setting, to check that removing the cache keeps it.
        defaults->setString(QStringLiteral("webhookURL"), QStringLiteral("https://hooks.example.com/x"));
        if (c.size >= 0)
            defaults->setData(cacheKey, digestReply(QString(c.size - digestReply(QString()).size(), QLatin1Char('s'))));
        else
            defaults->remove(cacheKey);
        // Compared below: when nothing is removed the file must not be rewritten.
        const qint64 fileBefore = QFileInfo(defaults->filePath()).size();

        // Counts settings writes: one when the oversized value is dropped, none otherwise.
        QSignalSpy writes(defaults.get(), &UserDefaults::valueChanged);
        WeeklyDigestManager::removeOversizedCache();

        EXPECT_EQ(writes.count(), c.removed ? 1 : 0) << c.what;
        const std::unique_ptr<UserDefaults> stored = reopenDefaults();
        EXPECT_EQ(stored->contains(cacheKey), c.size >= 0 && !c.removed) << c.what;
        // The other key survives a reread; after a removal the file shrinks below 4 KiB, so the
        // large value is gone from disk.
        EXPECT_EQ(stored->stringValue(QStringLiteral("webhookURL")), QStringLiteral("https://hooks.example.com/x")) << c.what;
        // What every later settings write rewrites.
        if (c.removed)
            EXPECT_LT(QFileInfo(defaults->filePath()).size(), 4096) << c.what;
        else
            EXPECT_EQ(QFileInfo(defaults->filePath()).size(), fileBefore) << c.what;
    }
}
