/*
 * Tests a remote config backed by a local JSON file. Values become active only on
 * fetchAndActivate, and defaults fill keys the file lacks. A refetch inside the minimum interval
 * reports cached values and keeps the old ones. The fixture installs a test clock that the tests
 * step by hand, and rewrites the file between fetches.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/RemoteConfig.h"

#include <QFile>

namespace {

class FileRemoteConfigTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        clock = &useTestClock();
        config = std::make_unique<FileRemoteConfig>(path());
        // Only feature_tips has a default, so any other key with no active value reads back as an
        // empty string.
        config->setDefaults({{QStringLiteral("feature_tips"), QStringLiteral("[built-in]")}});
        config->setMinimumFetchInterval(std::chrono::hours(12));
    }
    QString path() const { return configDir() + QStringLiteral("/remote-config.json"); }
    void writeFile(const QByteArray &content)
    {
        QFile file(path());
        // A failed ASSERT returns only from this void helper, so the calling test keeps running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    TestClock *clock = nullptr;
    std::unique_ptr<FileRemoteConfig> config;
};

} // namespace

TEST_F(FileRemoteConfigTest, AbsentFileKeepsTheDefaults)
{
    EXPECT_EQ(config->stringValue(QStringLiteral("feature_tips")), QStringLiteral("[built-in]"));
    // A missing file still counts as a successful fetch, leaving only defaults active.
    EXPECT_EQ(runTask(config->fetchAndActivate()), RemoteConfig::FetchStatus::fetchedAndActivated);
    EXPECT_EQ(config->stringValue(QStringLiteral("feature_tips")), QStringLiteral("[built-in]"));
    EXPECT_EQ(config->stringValue(QStringLiteral("other")), QString());
}

TEST_F(FileRemoteConfigTest, FetchActivatesTheFileAndHonoursTheMinimumInterval)
{
    writeFile(R"({"feature_tips": [{"id": "a"}], "greeting": "hello"})");
    EXPECT_EQ(config->stringValue(QStringLiteral("greeting")), QString()); // nothing active before the fetch
    EXPECT_EQ(runTask(config->fetchAndActivate()), RemoteConfig::FetchStatus::fetchedAndActivated);
    // A non-string value comes back as compact JSON text with its spaces dropped.
    EXPECT_EQ(config->stringValue(QStringLiteral("feature_tips")), QStringLiteral(R"([{"id":"a"}])"));
    EXPECT_EQ(config->stringValue(QStringLiteral("greeting")), QStringLiteral("hello"));

    writeFile(R"({"greeting": "changed"})");
    // Eleven hours is under the 12-hour minimum, so the changed file is ignored.
    clock->advance(std::chrono::hours(11));
    EXPECT_EQ(runTask(config->fetchAndActivate()), RemoteConfig::FetchStatus::usedCachedValues);
    EXPECT_EQ(config->stringValue(QStringLiteral("greeting")), QStringLiteral("hello"));

    // The total is now 12 hours, which meets the interval, so the file is reread.
    clock->advance(std::chrono::hours(1));
    EXPECT_EQ(runTask(config->fetchAndActivate()), RemoteConfig::FetchStatus::fetchedAndActivated);
    EXPECT_EQ(config->stringValue(QStringLiteral("greeting")), QStringLiteral("changed"));
    // A key missing from the new file falls back to its default rather than keeping the earlier
    // fetched value.
    EXPECT_EQ(config->stringValue(QStringLiteral("feature_tips")), QStringLiteral("[built-in]"));
}

TEST_F(FileRemoteConfigTest, UnreadableFileFailsTheFetchAndKeepsTheActiveValues)
{
    writeFile(R"({"greeting": "hello"})");
    runTask(config->fetchAndActivate());
    writeFile("{not json");
    // Thirteen hours passes the minimum interval, so the broken file is actually read.
    clock->advance(std::chrono::hours(13));
    EXPECT_TRUE(taskError(config->fetchAndActivate()));
    EXPECT_EQ(config->stringValue(QStringLiteral("greeting")), QStringLiteral("hello"));
}
