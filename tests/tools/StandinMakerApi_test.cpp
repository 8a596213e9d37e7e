// The local stand-in's maker-API endpoints, through the real program on a free local port.
#include "tests/support/TestEnvironment.h"
#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/insights/HealthScoreBanner.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

// Fixture that starts the program at WEXLOBAR_STANDIN on a fresh local port before each test and
// terminates it after; standinOptions is read in SetUp, not a constructor, so a subclass override
// takes effect.
class StandinMakerApiTest : public IsolatedTest
{
protected:
    // The stand-in's own options besides its port.
    virtual QStringList standinOptions() const { return {}; }

    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Listening on port 0 makes the OS pick a free port, which is read and released so the
        // program can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        standin.setProgram(QStringLiteral(WEXLOBAR_STANDIN));
        standin.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + standinOptions());
        standin.start();
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(standin.waitForStarted(5000));
        // Any reply with a status code, even an error, shows the program is listening; the GET of
        // / is retried for up to 5 s.
        ASSERT_TRUE(waitUntil([&] { return post("/", {}, {}).statusCode.has_value(); }, 5s)) << "the stand-in never answered";
    }
    void TearDown() override
    {
        standin.terminate();
        standin.waitForFinished(3000);
        IsolatedTest::TearDown();
    }

    // "/" alone is sent as GET, every other path as POST; the default key only has to be
    // non-empty, and an empty key leaves out x-api-key, which the tests use to get 401.
    HttpResponse post(const QByteArray &path, const QByteArray &body, const QByteArray &key = "any-key")
    {
        HttpRequest request;
        request.method = path == "/" ? "GET" : "POST";
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(path));
        request.headers = {{"Content-Type", "application/json"}};
        if (!key.isEmpty())
            request.headers.append({"x-api-key", key});
        request.body = body;
        return runTask(session.send(request));
    }

    quint16 port = 0;
    QProcess standin;
    HttpSession session{HttpSession::Config{5s, 5s}};
};

// With --weekly-digest-once: a device's second digest request is refused for the week.
class StandinWeeklyDigestOnceTest : public StandinMakerApiTest
{
protected:
    QStringList standinOptions() const override { return {QStringLiteral("--weekly-digest-once")}; }
};

// The digest of a 200 reply, decoded as the application decodes it.
std::optional<DigestResult> digestOf(const HttpResponse &response)
{
    // Any status but 200 yields no digest, so a refused request fails the caller's has_value
    // check.
    if (response.statusCode != 200)
        return std::nullopt;
    // decode yields either a DigestResult or a DecodingFailure; a 200 that does not decode is
    // recorded as a non-fatal failure with its description.
    auto decoded = DigestResult::decode(response.body);
    if (auto *digest = std::get_if<DigestResult>(&decoded))
        return *digest;
    ADD_FAILURE() << std::get<DigestResult::DecodingFailure>(decoded).description.toStdString();
    return std::nullopt;
}

} // namespace

TEST_F(StandinMakerApiTest, IncidentChatAnswersNamingTheRange)
{
    // Each accepted range must come back named in the answer text.
    for (const char *range : {"24h", "7d", "30d"}) {
        const HttpResponse response =
            post("/api/incident-chat", QByteArray(R"({"question":"Which day was worst?","range":")") + range + R"("})");
        // ASSERT in the loop ends the whole test at the first failing range, naming it.
        ASSERT_EQ(response.statusCode, 200) << range;
        const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
        // The type is checked before toString, which would give an empty string for a missing or
        // non-text answer.
        ASSERT_TRUE(reply.value(QStringLiteral("answer")).isString()) << response.body.toStdString();
        const QString answer = reply.value(QStringLiteral("answer")).toString();
        EXPECT_TRUE(answer.contains(QStringLiteral("local stand-in"))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QLatin1String(range))) << answer.toStdString();
    }
}

TEST_F(StandinMakerApiTest, IncidentChatRefusesWhatTheMakerApiWould)
{
    struct Case {
        const char *what;
        QByteArray body;
        QByteArray key;
        int status;
    };
    // Only the first case leaves out the key and expects 401; every other sends a key so the body
    // checks are reached, and "1w" is a range outside the three accepted.
    const Case cases[] = {
        {"no client key", R"({"question":"Q","range":"7d"})", {}, 401},
        {"not JSON", "question=Q", "k", 400},
        {"not an object", R"(["Q","7d"])", "k", 400},
        {"no question", R"({"range":"7d"})", "k", 400},
        {"question not a text", R"({"question":7,"range":"7d"})", "k", 400},
        {"no range", R"({"question":"Q"})", "k", 400},
        {"another range", R"({"question":"Q","range":"1w"})", "k", 400},
        {"range not a text", R"({"question":"Q","range":7})", "k", 400},
    };
    // EXPECT rather than ASSERT, so every case runs and each failure is named.
    for (const Case &c : cases)
        EXPECT_EQ(post("/api/incident-chat", c.body, c.key).statusCode, c.status) << c.what;
}

TEST_F(StandinMakerApiTest, IncidentPulseStillWantsAKeyAndAName)
{
    // No key gives 401 even with a valid body; a key but no serviceName gives 400.
    EXPECT_EQ(post("/api/incident-pulse", R"({"serviceName":"GitHub"})", {}).statusCode, 401);
    EXPECT_EQ(post("/api/incident-pulse", R"({"status":"degraded"})").statusCode, 400);
    const HttpResponse response = post("/api/incident-pulse", R"({"serviceName":"GitHub","status":"degraded"})");
    ASSERT_EQ(response.statusCode, 200);
    EXPECT_TRUE(QJsonDocument::fromJson(response.body).object().value(QStringLiteral("summary")).toString().contains(QStringLiteral("GitHub")));
}

TEST_F(StandinMakerApiTest, WeeklyDigestIsACannedDigestOfNow)
{
    // No key gives 401; a JSON array instead of an object gives 400.
    EXPECT_EQ(post("/api/weekly-digest", "{}", {}).statusCode, 401);
    EXPECT_EQ(post("/api/weekly-digest", "[]").statusCode, 400);

    // One second of slack on each side covers the time between taking the bounds and the server
    // stamping the digest.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const std::optional<DigestResult> digest = digestOf(post("/api/weekly-digest", "{}"));
    ASSERT_TRUE(digest.has_value());
    EXPECT_TRUE(digest->summary.contains(QStringLiteral("local stand-in"))) << digest->summary.toStdString();
    EXPECT_FALSE(digest->stackSummary.has_value());
    ASSERT_FALSE(digest->topIncidents.isEmpty());
    EXPECT_EQ(digest->topIncidents.front().status, QStringLiteral("major_outage"));
    // The timestamp must parse the way the application itself parses it.
    const std::optional<QDateTime> generated = HealthScoreBanner::parseGeneratedAt(digest->generatedAt);
    ASSERT_TRUE(generated.has_value()) << digest->generatedAt.toStdString();
    EXPECT_GE(*generated, before);
    EXPECT_LE(*generated, QDateTime::currentDateTimeUtc().addSecs(1));

    // A stack brings the stack summary; without the option a device may ask again.
    for (int i = 0; i < 2; ++i) {
        // Both identical requests from d-1 succeed, since this fixture starts the program without
        // --weekly-digest-once.
        const std::optional<DigestResult> withStack =
            digestOf(post("/api/weekly-digest", R"({"deviceId":"d-1","userStack":["GitHub","Slack"]})"));
        ASSERT_TRUE(withStack.has_value()) << i;
        ASSERT_TRUE(withStack->stackSummary.has_value());
        EXPECT_TRUE(withStack->stackSummary->contains(QStringLiteral("GitHub"))) << withStack->stackSummary->toStdString();
    }
}

TEST_F(StandinWeeklyDigestOnceTest, ADevicesLaterRequestsAreRefused)
{
    struct Step {
        const char *what;
        QByteArray body;
        int status;
    };
    // Order matters: the program keeps per-device state between requests, so d-1's second and
    // third get 429 while d-2 and requests without deviceId are served each time.
    const Step steps[] = {
        {"the first device's first", R"({"deviceId":"d-1"})", 200},
        {"its second", R"({"deviceId":"d-1","userStack":["GitHub"]})", 429},
        {"its third", R"({"deviceId":"d-1"})", 429},
        {"another device", R"({"deviceId":"d-2"})", 200},
        {"without a device", "{}", 200},
        {"without a device again", "{}", 200},
    };
    for (const Step &step : steps)
        EXPECT_EQ(post("/api/weekly-digest", step.body).statusCode, step.status) << step.what;
}
