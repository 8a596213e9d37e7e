/*
 * Tests the version-check code. VersionOrder::compare compares runs of digits by numeric value and
 * everything else character by character. UpdateState values are equal only when both their case
 * and their texts match. VersionChecker sends a GET to /api/version under the WEXLOBAR_API_BASE
 * address. It compares the manifest's latestVersion with the application version and returns
 * available, required (when critical is true) or upToDate. check() treats every failure as
 * upToDate, while checkReportingFailure() also flags whether the check failed. Each case sets the
 * process application version and a canned server reply.
 */
#include "WexloBar/engine/VersionChecker.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(VersionOrder, ComparesDigitRunsByValueAndTheRestByCharacter)
{
    struct Case { const char *left; const char *right; int sign; };
    // Worked cases: "1.9" is below "1.10" because 9 < 10. "1.01" equals "1.1" because leading
    // zeros do not change a run's value. "1.2" is below "1.2.0" because the shorter text ends
    // first. The empty text orders before "1".
    const Case cases[] = {
        {"1.9", "1.10", -1},
        {"2.0", "1.9.9", 1},
        {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2.0", 0},
        {"1.01", "1.1", 0},
        {"10", "9", 1},
        {"1.0a", "1.0b", -1},
        {"1.0B", "1.0a", -1}, // letter case is significant
        {"1.0", "1.0-beta", -1},
        {"1.99999999999999999999", "1.100000000000000000000", -1}, // no overflow
        {"", "1", -1},
    };
    for (const Case &c : cases) {
        const int order = VersionOrder::compare(QString::fromLatin1(c.left), QString::fromLatin1(c.right));
        // The result is reduced to its sign, so -7 becomes -1, 0 stays 0 and 3 becomes 1, and only
        // the sign is checked, never the size.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.left << " vs " << c.right;
    }
}

TEST(UpdateState, EqualityTakesTheCaseAndBothTexts)
{
    EXPECT_EQ(UpdateState::available("u", "n"), UpdateState::available("u", "n"));
    EXPECT_NE(UpdateState::available("u", "n"), UpdateState::required("u", "n"));
    EXPECT_NE(UpdateState::available("u", "n"), UpdateState::available("u", "m"));
}

class VersionCheckerTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        savedVersion = QCoreApplication::applicationVersion();
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationVersion(savedVersion);
        qunsetenv("WEXLOBAR_API_BASE");
        IsolatedTest::TearDown();
    }

    // Every call builds a fresh VersionChecker after setting the version and the reply, so no case
    // can see state left by an earlier one.
    UpdateState check(const QString &running, int status, const QByteArray &body)
    {
        QCoreApplication::setApplicationVersion(running);
        HttpTestServer::Reply reply;
        reply.status = status;
        reply.body = body;
        server.setReply("/api/version", reply);
        VersionChecker checker;
        return runTask(checker.check());
    }

    HttpTestServer server;
    QString savedVersion;
};

QByteArray manifest(const char *latest, const char *critical, const char *extra = "")
{
    // Any extra text goes in after downloadURL inside the object, so it must begin with a comma.
    return QByteArrayLiteral("{\"latestVersion\":\"") + latest + "\",\"critical\":" + critical
        + ",\"downloadURL\":\"https://example.com/download\"" + extra + "}";
}

TEST_F(VersionCheckerTest, DecidesFromTheManifest)
{
    struct Case { const char *what; const char *running; int status; QByteArray body; UpdateState expected; };
    const QString url = QStringLiteral("https://example.com/download");
    // Per these cases, only status 200 with a JSON object is accepted. critical must be a JSON
    // boolean, since the text "true" gives upToDate. releaseNotes may be absent or null, but a
    // number rejects the whole manifest. downloadURL must be a text, though an empty one is still
    // accepted.
    const Case cases[] = {
        {"numeric runs", "1.9", 200, manifest("1.10", "false", ",\"releaseNotes\":\"Faster\""), UpdateState::available(url, "Faster")},
        {"no downgrade", "2.0", 200, manifest("1.9.9", "true"), UpdateState::upToDate()},
        {"shorter text orders first", "1.2", 200, manifest("1.2.0", "true"), UpdateState::required(url, "")},
        {"equal versions", "1.2.0", 200, manifest("1.2.0", "true"), UpdateState::upToDate()},
        {"critical as text", "1.0", 200, manifest("2.0", "\"true\""), UpdateState::upToDate()},
        {"notes null", "1.0", 200, manifest("2.0", "false", ",\"releaseNotes\":null"), UpdateState::available(url, "")},
        {"notes of the wrong type", "1.0", 200, manifest("2.0", "false", ",\"releaseNotes\":5"), UpdateState::upToDate()},
        {"other keys ignored", "1.0", 200, manifest("2.0", "false", ",\"extra\":[1,2]"), UpdateState::available(url, "")},
        {"server error", "1.0", 500, manifest("2.0", "false"), UpdateState::upToDate()},
        {"not modified", "1.0", 304, QByteArray(), UpdateState::upToDate()},
        {"created", "1.0", 201, manifest("2.0", "false"), UpdateState::upToDate()},
        {"not JSON", "1.0", 200, "<html>", UpdateState::upToDate()},
        {"missing version", "1.0", 200, "{\"critical\":false,\"downloadURL\":\"https://example.com/download\"}", UpdateState::upToDate()},
        // A link that is no web address is kept as it stands (only web links are ever opened):
        // the release is there all the same.
        {"download not a web address", "1.0", 200,
         "{\"latestVersion\":\"2.0\",\"critical\":true,\"downloadURL\":\"file:///etc/passwd\"}",
         UpdateState::required("file:///etc/passwd", "")},
        {"download a script", "1.0", 200,
         "{\"latestVersion\":\"2.0\",\"critical\":false,\"downloadURL\":\"javascript:alert(1)\"}",
         UpdateState::available("javascript:alert(1)", "")},
        {"download empty", "1.0", 200, "{\"latestVersion\":\"2.0\",\"critical\":true,\"downloadURL\":\"\"}",
         UpdateState::required("", "")},
        {"download without a host", "1.0", 200,
         "{\"latestVersion\":\"2.0\",\"critical\":false,\"downloadURL\":\"https:///d\",\"releaseNotes\":\"N\"}",
         UpdateState::available("https:///d", "N")},
        {"download missing", "1.0", 200, "{\"latestVersion\":\"2.0\",\"critical\":true}", UpdateState::upToDate()},
        {"download not a text", "1.0", 200, "{\"latestVersion\":\"2.0\",\"critical\":true,\"downloadURL\":null}",
         UpdateState::upToDate()},
        {"plain http download", "1.0", 200,
         "{\"latestVersion\":\"2.0\",\"critical\":false,\"downloadURL\":\"http://example.com/d\"}",
         UpdateState::available("http://example.com/d", "")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(QString::fromLatin1(c.running), c.status, c.body), c.expected) << c.what;
}

TEST_F(VersionCheckerTest, SendsAPlainGetToTheVersionPath)
{
    check(QStringLiteral("1.0"), 200, manifest("1.0", "false"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/version");
    // The version request carries no API-key header and no body.
    EXPECT_FALSE(requests[0].headers.contains("x-api-key"));
    EXPECT_TRUE(requests[0].body.isEmpty());
}

TEST_F(VersionCheckerTest, WithoutARunningVersionNothingIsSent)
{
    // With an empty running version the checker returns upToDate without contacting the server at
    // all.
    EXPECT_EQ(check(QString(), 200, manifest("9.0", "true")), UpdateState::upToDate());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VersionCheckerTest, ATransportFailureIsUpToDateAndNotRecorded)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    HttpTestServer::Reply drop;
    drop.dropConnection = true;
    server.setReply("/api/version", drop);
    VersionChecker checker;
    EXPECT_EQ(runTask(checker.check()), UpdateState::upToDate());
    // A dropped connection yields upToDate and records no error with the crash reporter.
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(VersionCheckerTest, ACheckTheUserAskedForTellsAFailureFromAnAnswer)
{
    struct Case { const char *what; const char *running; HttpTestServer::Reply reply; VersionCheckResult expected; };
    HttpTestServer::Reply drop;
    drop.dropConnection = true;
    const QString url = QStringLiteral("https://example.com/download");
    // The failed flag tells a real answer from a failure. An empty download link still counts as
    // an answer, while a 500, an undecodable body, a dropped connection or a missing running
    // version each count as failures.
    const Case cases[] = {
        {"up to date", "2.0", {200, manifest("2.0", "false"), "application/json", {}}, {UpdateState::upToDate(), false}},
        {"newer", "1.0", {200, manifest("2.0", "true"), "application/json", {}}, {UpdateState::required(url, ""), false}},
        {"server error", "1.0", {500, manifest("2.0", "false"), "application/json", {}}, {UpdateState::upToDate(), true}},
        {"undecodable manifest", "1.0", {200, "<html>", "text/html", {}}, {UpdateState::upToDate(), true}},
        {"critical without a link", "1.0", {200, R"({"latestVersion":"2.0","critical":true,"downloadURL":""})", "application/json", {}},
         {UpdateState::required("", ""), false}},
        {"connection dropped", "1.0", drop, {UpdateState::upToDate(), true}},
        {"no running version", "", {200, manifest("2.0", "false"), "application/json", {}}, {UpdateState::upToDate(), true}},
    };
    for (const Case &c : cases) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.running));
        server.setReply("/api/version", c.reply);
        VersionChecker checker;
        const VersionCheckResult result = runTask(checker.checkReportingFailure());
        EXPECT_EQ(result.state, c.expected.state) << c.what;
        EXPECT_EQ(result.failed, c.expected.failed) << c.what;
        // The automatic checks see a failure as nothing newer, as before.
        EXPECT_EQ(runTask(checker.check()), c.expected.state) << c.what;
    }
}

} // namespace
