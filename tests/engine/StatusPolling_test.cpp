#include "tests/engine/StatusServerFixture.h"
#include "tests/support/HeldThreadPool.h"
#include "WexloBar/platform/Tasks.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class StatusPollingTest : public StatusServerTest
{
protected:
    void SetUp() override
    {
        StatusServerTest::SetUp();
        skipFirstRun();
        serve({{"A", "operational"}, {"B", "operational"}});
    }

    // Starts the manager as the application does and waits for its first refresh, its first
    // version check and the polling loop's first sleep.
    StatusManager &startMonitor()
    {
        StatusManager &m = makeMonitor(StatusManager::StartMode::startTasks);
        EXPECT_TRUE(waitUntil([&] {
            return statusRequests() == 1 && versionRequests() == 1 && clock->sleeperCount() == 1 && !m.isRefreshing();
        }));
        return m;
    }

    std::size_t statusRequests() const { return server.requestCount("/v1/status"); }
    std::size_t versionRequests() const { return server.requestCount("/api/version"); }

    // Moves the clock on and waits until the loop is asleep again. Sleeps in the event loop
    // rather than polling, so that hundreds of polls stay quick.
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer wakeUp; // bounds each wait for events
        wakeUp.start(20);
        while (clock->sleeperCount() != 1 || monitor->isRefreshing()) {
            ASSERT_LT(elapsed.elapsed(), 5000) << "the polling loop did not go back to sleep";
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    void polls(int count, std::chrono::seconds period)
    {
        for (int i = 0; i < count; ++i)
            advance(period);
    }
};

TEST_F(StatusPollingTest, PollsEveryPeriodAndChecksTheVersionEvery72ndPollAtFiveMinutes)
{
    StatusManager &m = startMonitor();
    EXPECT_EQ(m.updateState(), UpdateState::upToDate());

    advance(299s);
    EXPECT_EQ(statusRequests(), 1u);
    advance(1s);
    EXPECT_EQ(statusRequests(), 2u);

    polls(70, 300s);
    EXPECT_EQ(statusRequests(), 72u);
    EXPECT_EQ(versionRequests(), 1u);
    serveManifest("2.0");
    polls(1, 300s); // the 72nd poll
    EXPECT_EQ(versionRequests(), 2u);
    EXPECT_EQ(m.updateState(), UpdateState::available("https://example.com/download", ""));

    polls(71, 300s);
    EXPECT_EQ(versionRequests(), 2u);
    polls(1, 300s); // the 144th
    EXPECT_EQ(versionRequests(), 3u);
    EXPECT_EQ(statusRequests(), 145u);
}

TEST_F(StatusPollingTest, TheVersionCheckCadenceFollowsTheInterval)
{
    struct Case { const char *interval; int every; };
    const Case cases[] = {{"2m", 180}, {"5m", 72}, {"15m", 24}, {"30m", 12}};
    for (const Case &c : cases) {
        defaults->setString(SettingsKeys::refreshInterval, QString::fromLatin1(c.interval));
        server.clearRequests();
        startMonitor();
        const auto period = RefreshIntervals::period(monitor->refreshInterval());
        polls(c.every - 1, period);
        EXPECT_EQ(versionRequests(), 1u) << c.interval;
        polls(1, period);
        EXPECT_EQ(versionRequests(), 2u) << c.interval;

        // The loop of a manager that is gone ends at its next wake-up.
        monitor.reset();
        clock->advance(period);
        ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 0; }));
    }
}

TEST_F(StatusPollingTest, ChangingTheIntervalRestartsTheLoopAndItsCount)
{
    StatusManager &m = startMonitor();
    polls(70, 300s);
    ASSERT_EQ(statusRequests(), 71u);

    // Four minutes after a poll: the next one comes a full fifteen minutes after the change.
    advance(240s);
    m.setRefreshInterval(RefreshInterval::fifteenMinutes);
    advance(660s);
    EXPECT_EQ(statusRequests(), 71u); // neither the old loop's nor one 11 minutes later
    advance(240s);
    EXPECT_EQ(statusRequests(), 72u);

    // Thirty minutes: the count starts again, so the version check waits for 12 new polls
    // (the old count would have reached 72 two polls from here).
    m.setRefreshInterval(RefreshInterval::thirtyMinutes);
    polls(11, 1800s);
    EXPECT_EQ(versionRequests(), 1u);
    polls(1, 1800s);
    EXPECT_EQ(versionRequests(), 2u);

    // Choosing the interval already in effect also restarts: a full period from the change.
    advance(1000s);
    const std::size_t before = statusRequests();
    m.setRefreshInterval(RefreshInterval::thirtyMinutes);
    advance(1700s);
    EXPECT_EQ(statusRequests(), before);
    advance(100s);
    EXPECT_EQ(statusRequests(), before + 1);
}

TEST_F(StatusPollingTest, RestartingAbortsTheFetchInFlight)
{
    StatusManager &m = startMonitor();
    HttpTestServer::Reply slow;
    slow.body = ProxyResponseDecoder::encode({freshStamp(), withStatuses({{"A", "major_outage"}})});
    slow.delay = 3s;
    server.setReply("/v1/status", slow);

    clock->advance(300s);
    ASSERT_TRUE(server.waitForRequests(2, "/v1/status"));
    ASSERT_TRUE(m.isRefreshing());

    m.setRefreshInterval(RefreshInterval::twoMinutes);
    // Well before the reply would come, the fetch is gone; being replaced is no failure of
    // the proxy, so its state and the data stay.
    ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(); }, 1500ms));
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    EXPECT_EQ(m.services()[0].status, QStringLiteral("operational"));
    EXPECT_TRUE(crashReporter.errors.empty());

    // The new loop polls one new period later.
    serve({{"A", "major_outage"}});
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1; }));
    advance(120s);
    EXPECT_EQ(statusRequests(), 3u);
    EXPECT_EQ(m.services()[0].status, QStringLiteral("major_outage"));
}

TEST_F(StatusPollingTest, AFeedThatHasComeInIsPublishedThoughTheLoopRestartsWhileItIsDecoded)
{
    StatusManager &m = startMonitor();
    // Near the size limit: 10,000 services with long messages, one of the watched ones down.
    QList<ProxyService> services = withStatuses({{"A", "major_outage"}, {"B", "operational"}});
    for (int i = 0; services.size() < 10000; ++i) {
        ProxyService s = makeService(QStringLiteral("Service %1").arg(i));
        s.message = QString(1400, QLatin1Char('m'));
        services.append(std::move(s));
    }
    HttpTestServer::Reply feed;
    feed.body = ProxyResponseDecoder::encode({freshStamp(), services});
    ASSERT_GT(feed.body.size(), 14 * 1024 * 1024);
    // A byte of white space streamed after it, so that the server tells when all is written.
    feed.streamBytes = 1;
    feed.filler = " ";
    feed.announceLength = true;
    server.setReply("/v1/status", feed);
    {
        HeldThreadPool pool; // the poll's reply comes in, its decoding waits
        clock->advance(300s);
        ASSERT_TRUE(waitUntil([&] { return server.streamed("/v1/status").has_value(); }));
        ASSERT_TRUE(server.streamed("/v1/status")->complete);
        spinEventLoop(300ms); // the last of it reaches the session
        ASSERT_TRUE(m.isRefreshing());
        m.setRefreshInterval(RefreshInterval::twoMinutes);
        pool.release();
        ASSERT_TRUE(waitUntil([&] { return !m.isRefreshing(); }, 10s));
    }
    // The restart reached no request: the feed that had come in is published.
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    ASSERT_EQ(m.services().size(), 10000);
    EXPECT_EQ(m.services()[0].name, QStringLiteral("A"));
    EXPECT_EQ(m.services()[0].status, QStringLiteral("major_outage"));
    ASSERT_EQ(m.incidentHistory().size(), 1);
    EXPECT_EQ(m.incidentHistory()[0].serviceName, QStringLiteral("A"));
    EXPECT_TRUE(crashReporter.errors.empty());

    // The new loop polls a whole period after the change.
    serve({{"A", "operational"}, {"B", "operational"}});
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1; }));
    advance(119s);
    EXPECT_EQ(statusRequests(), 2u);
    advance(1s);
    EXPECT_EQ(statusRequests(), 3u);
    EXPECT_EQ(m.services()[0].status, QStringLiteral("operational"));
}

TEST_F(StatusPollingTest, AFailedPollIsFollowedByTheNextOneAFullPeriodLater)
{
    StatusManager &m = startMonitor();
    serveStatus(503);
    advance(300s);
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::unreachable);
    serve({{"A", "operational"}});
    advance(299s);
    EXPECT_EQ(statusRequests(), 2u);
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::unreachable);
    advance(1s);
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
}

TEST_F(StatusPollingTest, AfterALongSleepItPollsOnceAndThenEveryPeriod)
{
    startMonitor();
    advance(3600s); // the machine slept through twelve deadlines
    EXPECT_EQ(statusRequests(), 2u);
    advance(299s);
    EXPECT_EQ(statusRequests(), 2u);
    advance(1s);
    EXPECT_EQ(statusRequests(), 3u);
}

TEST_F(StatusPollingTest, AVersionManifestDrippedByteByByteDoesNotStopThePolling)
{
    defaults->setString(SettingsKeys::refreshInterval, QStringLiteral("30m")); // a check every 12th poll
    StatusManager &m = startMonitor();
    serveManifest("2.0");
    HttpTestServer::Reply drip;
    drip.body = QByteArrayLiteral("{\"latestVersion\":\"2.0\",\"critical\":true,\"downloadURL\":\"https://example.com/download\"}");
    drip.dripInterval = 5s; // each byte well within the 10 s idle time-out
    server.setReply("/api/version", drip);

    polls(11, 1800s);
    ASSERT_EQ(versionRequests(), 1u);
    clock->advance(1800s); // the 12th poll refreshes, then awaits the version check
    ASSERT_TRUE(server.waitForRequests(2, "/api/version"));
    QElapsedTimer checking;
    checking.start();
    // The check ends at its whole-transfer limit and the loop goes back to sleep.
    ASSERT_TRUE(waitUntil([&] { return clock->sleeperCount() == 1 && !m.isRefreshing(); }, 25s))
        << "the polling loop still waits for the version check after " << checking.elapsed() << " ms";
    EXPECT_GT(checking.elapsed(), 10000) << "the drip kept the transfer alive past the idle time-out";
    EXPECT_EQ(m.updateState(), UpdateState::upToDate()); // a check that could not finish found nothing
    EXPECT_EQ(statusRequests(), 13u);

    // Polling goes on at its interval.
    advance(1799s);
    EXPECT_EQ(statusRequests(), 13u);
    advance(1s);
    EXPECT_EQ(statusRequests(), 14u);
    advance(1800s);
    EXPECT_EQ(statusRequests(), 15u);
}

TEST_F(StatusPollingTest, AWakeUpAfterTheManagerIsGoneDoesNothing)
{
    startMonitor();
    monitor.reset();
    clock->advance(300s);
    spinEventLoop(50ms);
    EXPECT_EQ(statusRequests(), 1u);
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

class ManualRefreshTest : public StatusPollingTest {};

TEST_F(ManualRefreshTest, AcceptsAtMostOneEveryFiveSeconds)
{
    StatusManager &m = makeMonitor();
    serveManifest("1.1", true);

    runTask(m.manualRefresh()); // 0 s
    EXPECT_EQ(statusRequests(), 1u);
    EXPECT_EQ(versionRequests(), 1u);
    EXPECT_EQ(m.updateState(), UpdateState::required("https://example.com/download", ""));

    clock->advance(3s);
    runTask(m.manualRefresh()); // refused, and the last accepted time stays
    EXPECT_EQ(statusRequests(), 1u);
    EXPECT_EQ(versionRequests(), 1u);

    clock->advance(2200ms); // 5.2 s
    runTask(m.manualRefresh());
    EXPECT_EQ(statusRequests(), 2u);
    EXPECT_EQ(versionRequests(), 2u);

    clock->advance(5s); // exactly 5.0 s after the last accepted one
    runTask(m.manualRefresh());
    EXPECT_EQ(statusRequests(), 3u);
}

TEST_F(ManualRefreshTest, DuringAFetchOnlyTheVersionCheckRuns)
{
    StatusManager &m = makeMonitor();
    HttpTestServer::Reply slow;
    slow.body = ProxyResponseDecoder::encode({freshStamp(), withStatuses({{"A", "operational"}})});
    slow.delay = 300ms;
    server.setReply("/v1/status", slow);
    serveManifest("1.1");

    bool pollDone = false;
    startTaskNow([&]() -> QCoro::Task<> {
        co_await m.refresh();
        pollDone = true;
    });
    runTask(m.manualRefresh());
    EXPECT_EQ(versionRequests(), 1u);
    EXPECT_EQ(m.updateState(), UpdateState::available("https://example.com/download", ""));
    ASSERT_TRUE(waitUntil([&] { return pollDone; }));
    EXPECT_EQ(statusRequests(), 1u);

    // It still counted as accepted.
    clock->advance(4s);
    runTask(m.manualRefresh());
    EXPECT_EQ(versionRequests(), 1u);
}

TEST_F(ManualRefreshTest, LeavesThePollingScheduleAlone)
{
    startMonitor();
    advance(200s);
    runTask(monitor->manualRefresh());
    EXPECT_EQ(statusRequests(), 2u);
    advance(100s); // the poll still comes 300 s after the last one
    EXPECT_EQ(statusRequests(), 3u);
}

} // namespace
