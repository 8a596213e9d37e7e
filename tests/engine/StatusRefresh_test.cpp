/*
 * Tests StatusManager::refresh against the fake status server set up by StatusServerTest. The
 * tests cover the first-run choice of default services, the order in which changes are published,
 * when events and alerts are raised, how failures and stale documents are handled, calls made
 * while a refresh is running, and changes made while the document is being decoded. The fixture
 * keeps the serviceName of every in-app alert posted through NotificationCenter.
 * refreshWithDecodingHeld uses HeldThreadPool to pause a refresh after its reply has arrived but
 * before it is decoded, which leaves a gap where a callback can change or destroy the manager.
 * HostileFeedTest swaps in a file-backed crash reporter to check that a rejected document gives a
 * short, escaped console line and record.
 */
#include "tests/engine/StatusServerFixture.h"
#include "tests/support/HeldThreadPool.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/Tasks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class StatusRefreshTest : public StatusServerTest
{
protected:
    void SetUp() override
    {
        StatusServerTest::SetUp();
        alertConnection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                           [this](const QString &name, const QVariantMap &info) {
                                               // Only alert posts are kept, so any other
                                               // notification name does not appear in alerted.
                                               if (name == NotificationCenter::alertName)
                                                   alerted.append(info.value(QStringLiteral("serviceName")).toString());
                                           });
    }
    void TearDown() override
    {
        // The connection is dropped before the base fixture tears down the manager and server.
        QObject::disconnect(alertConnection);
        StatusServerTest::TearDown();
    }

    // Turns each event into "name:from>to" using raw status values, for example
    // "A:operational>major_outage".
    static QStringList eventTexts(const QList<IncidentEvent> &events)
    {
        QStringList texts;
        for (const IncidentEvent &e : events)
            texts.append(e.serviceName + QLatin1Char(':') + ServiceStatuses::rawValue(e.from) + QLatin1Char('>')
                         + ServiceStatuses::rawValue(e.to));
        return texts;
    }

    // A refresh whose reply is in while its decoding waits for the pool: `meanwhile` runs in
    // that gap, then the decoding goes on and the refresh ends.
    void refreshWithDecodingHeld(const std::function<void()> &meanwhile)
    {
        // The count is read first, so waiting for one more request works even when earlier
        // refreshes in the same test already fetched.
        const std::size_t fetches = server.requestCount("/v1/status");
        HeldThreadPool pool;
        bool ended = false;
        // The coroutine captures the manager pointer by value, so `meanwhile` may reset monitor
        // without affecting the call already in flight.
        startTaskNow([&ended, m = monitor.get()]() -> QCoro::Task<> {
            co_await m->refresh();
            ended = true;
        });
        ASSERT_TRUE(server.waitForRequests(fetches + 1, "/v1/status"));
        // After the reply arrives, its decoding is queued on the held pool and cannot run yet.
        spinEventLoop(std::chrono::milliseconds(200)); // the reply comes in
        meanwhile();
        // Releasing the pool lets decoding continue, and the wait lasts until that refresh has
        // finished publishing.
        pool.release();
        ASSERT_TRUE(waitUntil([&] { return ended; }));
    }

    QStringList alerted;
    QMetaObject::Connection alertConnection;
};

// The five names in `others` are the non-defaults; after the first refresh they are disabled,
// while services keeps the reply's order.
TEST_F(StatusRefreshTest, FirstRunSwitchesOnOnlyTheDefaultServices)
{
    // The 15 defaults in a mixed order, with 5 others among them.
    const QStringList reply{"Neon", "Heroku", "GitHub", "Slack", "OpenAI", "Netlify", "Claude", "Cloudflare",
                            "Vercel", "Stripe", "Linear", "Sentry", "Discord", "Figma", "Jira", "Notion",
                            "AWS", "Supabase", "Datadog", "Resend"};
    QList<ProxyService> services;
    for (const QString &name : reply)
        services.append(makeService(name));
    serve(services);
    StatusManager &m = makeMonitor();
    refresh();

    const QSet<QString> others{"Heroku", "Netlify", "Linear", "Jira", "Datadog"};
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    EXPECT_EQ(m.disabledNames(), others);
    QStringList active = reply;
    active.removeIf([&](const QString &n) { return others.contains(n); });
    EXPECT_EQ(m.activeServiceIDs(), active);
    EXPECT_EQ(namesOf(m.services()), reply);
    // The log line counts all 20 services, whether or not they are enabled.
    EXPECT_EQ(crashReporter.lines, QStringList{"Refresh OK: 20 services, 0 outages"});

    // Reopening the settings checks that both the applied flag and the disabled set were written
    // to storage, not only kept in memory.
    const auto stored = reopenDefaults();
    EXPECT_EQ(stored->boolValue(SettingsKeys::proxyDefaultsApplied), true);
    const QStringList storedDisabled = stored->stringListValue(SettingsKeys::disabledServiceNames).value_or(QStringList());
    EXPECT_EQ(QSet<QString>(storedDisabled.begin(), storedDisabled.end()), others);

    // A service listed for the first time later starts switched on; the first run never repeats.
    services.append(makeService(QStringLiteral("Newcomer")));
    serve(services);
    refresh();
    EXPECT_EQ(m.disabledNames(), others);
    EXPECT_TRUE(m.activeServiceIDs().contains(QStringLiteral("Newcomer")));
    // 16 is the 15 defaults plus the newcomer, which shows that the first run did not run again
    // and disable it.
    EXPECT_EQ(m.activeServiceIDs().size(), 16);
}

TEST_F(StatusRefreshTest, FirstRunOnlyExaminesTheDefaults)
{
    serve({{"GitHub", "operational"}, {"Heroku", "major_outage"}, {"Slack", "major_outage"}});
    StatusManager &m = makeMonitor();
    refresh();
    // Heroku is switched off by the first run of this same refresh: no alert for it.
    EXPECT_EQ(alerted, QStringList{"Slack"});
    // The outage count includes the service that the first run disabled.
    EXPECT_EQ(crashReporter.lines, QStringList{"Refresh OK: 3 services, 2 outages"});
    // A service disabled by the first run is not recorded as seen, so no later change can be
    // compared against its status.
    EXPECT_FALSE(StatusManagerTestAccess::previousStatuses(m).contains(QStringLiteral("Heroku")));
}

// Records, in one list, the manager's published changes, the alerts, the crash-reporter log
// and whatever the event loop runs in between.
class SequenceReporter final : public CrashReporter
{
public:
    // Only a reference to the list is kept, so the list must outlive the time this reporter is
    // installed as the shared one; the test restores the shared reporter before the list goes out
    // of scope.
    explicit SequenceReporter(QStringList &sequence) : m_sequence(sequence) {}
    void log(const QString &line) override { m_sequence.append(QStringLiteral("log ") + line); }
    void setUserId(const QString &) override {}
    void setCustomValue(const QString &, const QVariant &) override {}
    void recordError(const ReportedError &) override { m_sequence.append(QStringLiteral("error")); }

private:
    QStringList &m_sequence;
};

TEST_F(StatusRefreshTest, PublishesInOrderInOneTurnAfterTheFetch)
{
    // The first refresh sets an operational baseline, so the second refresh produces two changes
    // and two alerts.
    skipFirstRun();
    serve({{"A", "operational"}, {"B", "operational"}});
    StatusManager &m = makeMonitor();
    refresh();

    QStringList sequence;
    SequenceReporter reporter(sequence);
    CrashReporter::setShared(&reporter);
    auto record = [&](const char *what) {
        return [&sequence, what] { sequence.append(QString::fromLatin1(what)); };
    };
    QObject::connect(&m, &StatusManager::incidentHistoryChanged, &m, [&] {
        sequence.append(QStringLiteral("incidentHistory"));
        // Runs at the next turn of the event loop: it must come after the whole publication.
        QTimer::singleShot(0, &m, [&] { sequence.append(QStringLiteral("next turn")); });
    });
    QObject::connect(&m, &StatusManager::servicesChanged, &m, record("services"));
    QObject::connect(&m, &StatusManager::activeServicesChanged, &m, record("activeServices"));
    QObject::connect(&m, &StatusManager::lastRefreshedChanged, &m, record("lastRefreshed"));
    QObject::connect(&m, &StatusManager::lastSuccessfulRefreshChanged, &m, record("lastSuccessfulRefresh"));
    QObject::connect(&m, &StatusManager::proxyStatusChanged, &m, record("proxyStatus"));
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, &m,
                     [&](const QString &name, const QVariantMap &info) {
                         sequence.append(name + QLatin1Char(' ') + info.value(QStringLiteral("serviceName")).toString());
                     });
    QObject::connect(&m, &StatusManager::isRefreshingChanged, &m,
                     [&] { sequence.append(m.isRefreshing() ? QStringLiteral("refreshing") : QStringLiteral("done")); });

    serve({{"A", "major_outage"}, {"B", "partial_outage"}});
    // startTaskNow runs until the first suspension, so only "refreshing" has been recorded when it
    // returns.
    startTaskNow([&]() -> QCoro::Task<> { co_await m.refresh(); });
    EXPECT_EQ(sequence, QStringList{"refreshing"}); // suspended at the fetch
    ASSERT_TRUE(waitUntil([&] { return sequence.contains(QStringLiteral("next turn")); }));
    CrashReporter::setShared(&crashReporter);

    // Every published change, then the alerts, then the log line, then "done" come before the
    // zero-delay timer that was queued during the publication, so all of them ran in a single
    // event-loop turn.
    EXPECT_EQ(sequence, (QStringList{"refreshing", "incidentHistory", "services", "activeServices", "lastRefreshed",
                                     "lastSuccessfulRefresh", "proxyStatus", "WexloBarAlert A", "WexloBarAlert B",
                                     "log Refresh OK: 2 services, 2 outages", "done", "next turn"}));
    EXPECT_EQ(m.lastRefreshed(), m.lastSuccessfulRefresh());
    EXPECT_EQ(m.lastRefreshed(), clock->now());
}

TEST_F(StatusRefreshTest, RecordsEventsAndAlertsByTheRules)
{
    skipFirstRun();
    serve({{"GitHub", "major_outage"}, {"Slack", "partial_outage"}, {"Stripe", "operational"}});
    StatusManager &m = makeMonitor();
    // The first sighting has no earlier status to compare with, so it creates no event.
    refresh();
    // First sighting: only the major outage alerts; nothing has changed yet.
    EXPECT_EQ(alerted, QStringList{"GitHub"});
    EXPECT_TRUE(m.incidentHistory().isEmpty());

    alerted.clear();
    serve({{"GitHub", "operational"}, {"Slack", "major_outage"}, {"Stripe", "partial_outage"}});
    refresh();
    EXPECT_EQ(eventTexts(m.incidentHistory()),
              (QStringList{"GitHub:major_outage>operational", "Slack:partial_outage>major_outage",
                           "Stripe:operational>partial_outage"}));
    // The three changes give three events, but of them only Stripe's change from operational to
    // partial outage posts an alert.
    EXPECT_EQ(alerted, QStringList{"Stripe"});
    for (const IncidentEvent &e : m.incidentHistory())
        EXPECT_EQ(e.date, clock->now());

    // Into a status text outside the five: an event to unknown; out of it: no event, but a
    // major outage after it alerts.
    alerted.clear();
    // The capitalised text is not one of the five raw statuses, so it is read as unknown.
    serve({{"GitHub", "Operational"}, {"Slack", "major_outage"}, {"Stripe", "partial_outage"}});
    refresh();
    EXPECT_EQ(eventTexts(m.incidentHistory().mid(0, 1)), QStringList{"GitHub:operational>unknown"});
    serve({{"GitHub", "major_outage"}, {"Slack", "major_outage"}, {"Stripe", "partial_outage"}});
    refresh();
    // The change from unknown to major outage adds no event, so the count stays at 4, but it does
    // alert.
    EXPECT_EQ(m.incidentHistory().size(), 4);
    EXPECT_EQ(alerted, QStringList{"GitHub"});
}

TEST_F(StatusRefreshTest, AlertsSwitchedOffStillRecordEvents)
{
    skipFirstRun();
    serve({{"A", "operational"}});
    StatusManager &m = makeMonitor();
    refresh();
    m.setNotificationsEnabled(false);
    serve({{"A", "major_outage"}});
    refresh();
    // With notifications disabled, the change is still recorded in the history.
    EXPECT_EQ(m.incidentHistory().size(), 1);
    EXPECT_TRUE(alerted.isEmpty());
}

TEST_F(StatusRefreshTest, FailuresMarkTheProxyUnreachableAndKeepTheData)
{
    skipFirstRun();
    serve({{"A", "operational"}, {"B", "degraded"}});
    StatusManager &m = makeMonitor();
    refresh();
    // The clock is moved on 60 s so that any update to lastRefreshed by a failed refresh would
    // show up as a different time.
    const QDateTime refreshedAt = *m.lastRefreshed();
    clock->advance(std::chrono::seconds(60));

    // recorded shows whether the failure is reported as an error: HTTP status failures are not,
    // while transport, parsing, size and decoding failures each report one.
    struct Case { const char *what; std::function<void()> arrange; bool recorded; };
    const Case cases[] = {
        {"503", [&] { serveStatus(503); }, false},
        {"404", [&] { serveStatus(404); }, false},
        {"201", [&] { serveStatus(201, ProxyResponseDecoder::encode({freshStamp(), withStatuses({{"A", "major_outage"}})})); }, false},
        {"204", [&] { serveStatus(204, QByteArray()); }, false},
        {"dropped connection", [&] {
             HttpTestServer::Reply drop;
             drop.dropConnection = true;
             server.setReply("/v1/status", drop);
         }, true},
        {"not JSON", [&] { serveStatus(200, "<html>"); }, true},
        {"a document past the size limit", [&] {
             // The body opens a JSON string that never closes and is padded with 256 MiB, so only
             // the size limit can stop reading it.
             server.setReply("/v1/status", {.status = 200, .body = R"({"last_updated":")", .streamBytes = 256LL * 1024 * 1024});
         }, true},
        {"unknown category", [&] {
             serveStatus(200, "{\"last_updated\":\"" + freshStamp().toUtf8()
                                  + "\",\"services\":[{\"name\":\"A\",\"status\":\"major_outage\",\"message\":\"\","
                                    "\"incidentURL\":\"\",\"category\":\"cloud & hosting\"}]}");
         }, true},
    };
    for (const Case &c : cases) {
        // Each case first resets the proxy to connected, so an unreachable status must come from
        // that case's own refresh.
        StatusManagerTestAccess::setProxyStatus(m, ProxyStatus::connected);
        crashReporter.errors.clear();
        crashReporter.lines.clear();
        c.arrange();
        refresh();
        EXPECT_EQ(m.proxyStatus(), ProxyStatus::unreachable) << c.what;
        EXPECT_EQ(crashReporter.errors.size(), c.recorded ? 1u : 0u) << c.what;
        EXPECT_TRUE(crashReporter.lines.isEmpty()) << c.what;
        EXPECT_EQ(namesOf(m.services()), (QStringList{"A", "B"})) << c.what;
        EXPECT_EQ(m.services()[0].status, QStringLiteral("operational")) << c.what;
        EXPECT_EQ(m.lastRefreshed(), refreshedAt) << c.what;
        EXPECT_EQ(m.lastSuccessfulRefresh(), refreshedAt) << c.what;
        // A failed refresh leaves the services, both timestamps and the remembered statuses
        // exactly as the last good refresh set them.
        EXPECT_EQ(StatusManagerTestAccess::previousStatuses(m).value(QStringLiteral("A")), ServiceStatus::operational) << c.what;
        EXPECT_FALSE(m.isRefreshing()) << c.what;
    }
    EXPECT_TRUE(m.incidentHistory().isEmpty());
    EXPECT_TRUE(alerted.isEmpty());
    // The oversized document was cut off early, never held whole.
    const std::optional<HttpTestServer::Streamed> streamed = server.streamed("/v1/status");
    ASSERT_TRUE(streamed.has_value());
    EXPECT_FALSE(streamed->complete);
    // Fewer than 64 MiB of the 256 MiB were written before the client stopped reading.
    EXPECT_LT(streamed->bytesWritten, 64LL * 1024 * 1024);
}

TEST_F(StatusRefreshTest, ADocumentOfTenThousandServicesWithLongMessagesIsTaken)
{
    skipFirstRun();
    QList<ProxyService> services;
    for (int i = 0; i < 10000; ++i) {
        ProxyService s = makeService(QStringLiteral("Service %1").arg(i), QStringLiteral("major_outage"));
        // 10,000 messages of 1,000 characters each stay within the decoder's size limit.
        s.message = QString(1000, QLatin1Char('m'));
        s.incidentURL = QStringLiteral("https://status.example.com/incidents/%1").arg(i);
        services.append(std::move(s));
    }
    serve(services);
    StatusManager &m = makeMonitor();
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    EXPECT_EQ(m.services().size(), 10000);
}

TEST_F(StatusRefreshTest, NothingIsRaisedRightAfterAnUnreachableRefresh)
{
    skipFirstRun();
    serve({{"A", "operational"}, {"B", "operational"}});
    StatusManager &m = makeMonitor();
    refresh();

    serveStatus(503);
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::unreachable);

    // Back, with A in a major outage: only remembered.
    serve({{"A", "major_outage"}, {"B", "operational"}});
    refresh();
    // The first good refresh after an unreachable one only records statuses, so A's major outage
    // adds no event or alert.
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    EXPECT_TRUE(m.incidentHistory().isEmpty());
    EXPECT_TRUE(alerted.isEmpty());

    // Still major: nothing; B recovering from nothing: nothing; A back up: an event.
    refresh();
    EXPECT_TRUE(m.incidentHistory().isEmpty());
    serve({{"A", "operational"}, {"B", "operational"}});
    refresh();
    // The baseline is now major outage, so A's recovery is recorded as a change.
    EXPECT_EQ(eventTexts(m.incidentHistory()), QStringList{"A:major_outage>operational"});
}

TEST_F(StatusRefreshTest, AStaleReplyRaisesItsOwnAlertsButTheNextIsSilent)
{
    skipFirstRun();
    serve({{"A", "operational"}, {"B", "operational"}});
    StatusManager &m = makeMonitor();
    refresh();

    // A stamp 301 s old is past the 300 s limit, so the proxy is marked stale, yet this reply
    // still raises its own events and alerts.
    serve(withStatuses({{"A", "major_outage"}, {"B", "operational"}}), stamp(clock->now().addSecs(-301)));
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::stale);
    EXPECT_EQ(alerted, QStringList{"A"});
    EXPECT_EQ(m.incidentHistory().size(), 1);

    serve({{"A", "major_outage"}, {"B", "major_outage"}});
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    // B's change to major outage in the next refresh adds neither an alert nor an event.
    EXPECT_EQ(alerted, QStringList{"A"});
    EXPECT_EQ(m.incidentHistory().size(), 1);

    // Exactly 300 s old and fractional seconds, however old, both count as connected.
    serve(withStatuses({{"A", "major_outage"}, {"B", "major_outage"}}), stamp(clock->now().addSecs(-300)));
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
    serve(withStatuses({{"A", "major_outage"}, {"B", "major_outage"}}), QStringLiteral("2020-01-01T10:00:00.123Z"));
    refresh();
    EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected);
}

TEST_F(StatusRefreshTest, ACallDuringAFetchReturnsAtOnce)
{
    skipFirstRun();
    HttpTestServer::Reply slow;
    slow.body = ProxyResponseDecoder::encode({freshStamp(), withStatuses({{"A", "operational"}})});
    slow.delay = std::chrono::milliseconds(300);
    server.setReply("/v1/status", slow);
    StatusManager &m = makeMonitor();

    bool firstDone = false;
    startTaskNow([&]() -> QCoro::Task<> {
        co_await m.refresh();
        firstDone = true;
    });
    // The first refresh is suspended at its fetch, so the manager reports that it is refreshing.
    ASSERT_TRUE(m.isRefreshing());
    int changes = 0;
    QObject::connect(&m, &StatusManager::isRefreshingChanged, &m, [&] { ++changes; });
    refresh(); // returns without waiting for the first one
    EXPECT_FALSE(firstDone);
    // The second call returns without changing isRefreshing and without sending a request of its
    // own.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    EXPECT_EQ(server.requestCount("/v1/status"), 1u);
    EXPECT_EQ(m.services().size(), 1);
}

TEST_F(StatusRefreshTest, ASwitchedOffServiceIsComparedWithWhatWasSeenBeforeItWentOff)
{
    skipFirstRun();
    // makeServices(11) fills the list out to 12 services.
    QList<ProxyService> services = withStatuses({{"A", "operational"}});
    services.append(makeServices(11));
    serve(services);
    StatusManager &m = makeMonitor();
    refresh();

    m.toggle(QStringLiteral("A"));
    ASSERT_TRUE(m.disabledNames().contains(QStringLiteral("A")));
    services[0].status = QStringLiteral("major_outage");
    serve(services);
    refresh();
    // While A is switched off, its change to major outage is neither compared nor recorded.
    EXPECT_TRUE(m.incidentHistory().isEmpty());
    EXPECT_TRUE(alerted.isEmpty());

    m.toggle(QStringLiteral("A"));
    refresh();
    // After A is switched back on, its status is compared with the operational status seen before
    // it went off, which gives one event and one alert.
    EXPECT_EQ(eventTexts(m.incidentHistory()), QStringList{"A:operational>major_outage"});
    EXPECT_EQ(alerted, QStringList{"A"});
}

TEST_F(StatusRefreshTest, HistoryKeepsTheFiftyNewestEvents)
{
    skipFirstRun();
    QList<ProxyService> services = makeServices(30);
    serve(services);
    StatusManager &m = makeMonitor();
    refresh();
    // All 30 services move to degraded, which gives 30 events.
    for (auto &s : services)
        s.status = QStringLiteral("degraded");
    serve(services);
    refresh();
    ASSERT_EQ(m.incidentHistory().size(), 30);
    const QList<IncidentEvent> older = m.incidentHistory();

    for (auto &s : services)
        s.status = QStringLiteral("operational");
    serve(services);
    refresh();
    // The 30 new events, each back to operational, bring the total to 60, which is cut to 50.
    ASSERT_EQ(m.incidentHistory().size(), 50);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(m.incidentHistory()[i].to, ServiceStatus::operational);
    // The newest events come first; the first 20 older events follow, and the oldest 10 are
    // dropped.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(m.incidentHistory()[30 + i].id, older[i].id);
}

TEST_F(StatusRefreshTest, TheSavedOrderLeadsTheList)
{
    skipFirstRun();
    defaults->setStringList(SettingsKeys::serviceOrder, {"Stripe", "Missing", "AWS"});
    serve({{"A", "operational"}, {"AWS", "operational"}, {"B", "operational"}, {"Stripe", "operational"}});
    StatusManager &m = makeMonitor();
    refresh();
    // Saved names come first in saved order, a saved name missing from the reply is skipped, and
    // the remaining services follow in reply order.
    EXPECT_EQ(namesOf(m.services()), (QStringList{"Stripe", "AWS", "A", "B"}));
    EXPECT_EQ(m.activeServiceIDs(), (QStringList{"Stripe", "AWS", "A", "B"}));
}

TEST_F(StatusRefreshTest, WhatChangesWhileTheDocumentIsDecodedCountsForItsChanges)
{
    struct Case { const char *what; std::function<void(StatusManager &)> meanwhile; QStringList alerts; QStringList events; };
    const Case cases[] = {
        {"the service switched off", [](StatusManager &m) { m.toggle(QStringLiteral("A")); }, {}, {}},
        {"alerts switched off", [](StatusManager &m) { m.setNotificationsEnabled(false); }, {}, {"A:operational>major_outage"}},
        {"nothing", [](StatusManager &) {}, {"A"}, {"A:operational>major_outage"}},
    };
    skipFirstRun();
    for (const Case &c : cases) {
        // Each case starts from a manager of its own with every service and alert on.
        defaults->setStringList(SettingsKeys::disabledServiceNames, {});
        defaults->setBool(SettingsKeys::notificationsEnabled, true);
        alerted.clear();
        QList<ProxyService> services = withStatuses({{"A", "operational"}});
        services.append(makeServices(11));
        serve(services);
        StatusManager &m = makeMonitor();
        refresh();

        services[0].status = QStringLiteral("major_outage");
        serve(services);
        refreshWithDecodingHeld([&] {
            EXPECT_TRUE(m.isRefreshing()) << c.what;
            c.meanwhile(m);
        });
        // Whatever happens during the gap, the decoded status is still published.
        EXPECT_EQ(m.services()[0].status, QStringLiteral("major_outage")) << c.what;
        EXPECT_EQ(alerted, c.alerts) << c.what;
        EXPECT_EQ(eventTexts(m.incidentHistory()), c.events) << c.what;
    }
}

TEST_F(StatusRefreshTest, ARefreshAskedForWhileTheDocumentIsDecodedReturnsAtOnce)
{
    skipFirstRun();
    serve({{"A", "operational"}});
    StatusManager &m = makeMonitor();
    int published = 0;
    QObject::connect(&m, &StatusManager::servicesChanged, &m, [&] { ++published; });
    refreshWithDecodingHeld([&] {
        // A refresh asked for during the gap returns at once; the first refresh is still running
        // and nothing has been published yet.
        refresh();
        EXPECT_TRUE(m.isRefreshing());
        EXPECT_EQ(published, 0);
    });
    EXPECT_EQ(server.requestCount("/v1/status"), 1u);
    // Only one request was sent and one publication made, both from the first refresh.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(namesOf(m.services()), QStringList{"A"});
}

TEST_F(StatusRefreshTest, AManagerDestroyedWhileTheDocumentIsDecodedPublishesNothing)
{
    skipFirstRun();
    serve({{"A", "operational"}});
    makeMonitor();
    refresh();
    crashReporter.lines.clear();

    serve({{"A", "major_outage"}});
    // The manager is destroyed while decoding is held, so the refresh ends with no alert and no
    // log line.
    refreshWithDecodingHeld([&] { monitor.reset(); });
    EXPECT_TRUE(alerted.isEmpty());
    EXPECT_TRUE(crashReporter.lines.isEmpty());
}

TEST_F(StatusRefreshTest, TheFetchIsAPlainGetOfTheProxyDocument)
{
    skipFirstRun();
    serve({{"A", "operational"}});
    makeMonitor();
    refresh();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/status");
    // The fetch sends no API key header.
    EXPECT_FALSE(requests[0].headers.contains("x-api-key"));
}

} // namespace

namespace {

class HostileFeedTest : public StatusRefreshTest
{
protected:
    void SetUp() override
    {
        StatusRefreshTest::SetUp();
        skipFirstRun();
        // Records are written to a file under the data directory, so tests can check the size and
        // content of each line.
        records = std::make_unique<FileCrashReporter>(dataDir() + QStringLiteral("/crash-reports.jsonl"));
        CrashReporter::setShared(records.get());
    }
    void TearDown() override
    {
        // The fixture's reporter is restored before the base teardown and before records is
        // destroyed, so nothing writes to a reporter that no longer exists.
        CrashReporter::setShared(&crashReporter);
        StatusRefreshTest::TearDown();
    }

    void serveCategory(const QString &category)
    {
        // The stamp is fresh and all other fields are valid, so only the category can cause a
        // rejection.
        const QJsonObject service{{"name", "A"}, {"status", "major_outage"}, {"message", ""}, {"incidentURL", ""}, {"category", category}};
        serveStatus(200, QJsonDocument(QJsonObject{{"last_updated", freshStamp()}, {"services", QJsonArray{service}}}).toJson());
    }
    QStringList rejectedLines(const ConsoleCapture &console) const
    {
        return console.lines().filter(QStringLiteral("[StatusManager] status document rejected:"));
    }
    QList<QByteArray> recordLines() const { return fileLines(records->filePath()); }

    std::unique_ptr<FileCrashReporter> records;
};

} // namespace

TEST_F(HostileFeedTest, AHugeRejectedValueGivesAShortConsoleLineAndAShortRecord)
{
    makeMonitor();
    // A category of 5 Mi characters is rejected on every refresh.
    serveCategory(QString(5 * 1024 * 1024, QLatin1Char('x')));
    ConsoleCapture console;
    for (int i = 0; i < 3; ++i) // every refresh rejects it again
        refresh();

    const QStringList lines = rejectedLines(console);
    ASSERT_EQ(lines.size(), 3);
    // Each console line stays under 1 KiB and still names the failing path.
    EXPECT_LT(lines[0].toUtf8().size(), 1024);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("services[0].category")));
    const QList<QByteArray> written = recordLines();
    ASSERT_EQ(written.size(), 3);
    for (const QByteArray &record : written)
        EXPECT_LT(record.size(), 1024);
    EXPECT_EQ(monitor->proxyStatus(), ProxyStatus::unreachable);
}

TEST_F(HostileFeedTest, ARejectedValueIsQuotedEscapedOnOneLine)
{
    makeMonitor();
    // The value holds control characters and a newline followed by text that looks like one of the
    // manager's own log lines.
    serveCategory(QStringLiteral("Evil\x1b[2J\x1b[31m\n[StatusManager] forged line"));
    ConsoleCapture console;
    refresh();

    const QStringList lines = rejectedLines(console);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("services[0].category: cannot initialise ServiceCategory from invalid value "
                                                 "\"Evil\\u001b[2J\\u001b[31m\\n[StatusManager] forged line\"")))
        << lines[0].toStdString();
    // After escaping, the line has no raw newline or escape character, so the forged text cannot
    // start a console line of its own.
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\n')));
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\x1b')));
    // The record holds the same quote.
    ASSERT_EQ(recordLines().size(), 1);
    const QString recorded = QJsonDocument::fromJson(recordLines()[0]).object().value(QStringLiteral("description")).toString();
    // The record's description is the end of the console line, so both contain the same escaped
    // quote.
    EXPECT_TRUE(lines[0].endsWith(recorded)) << recorded.toStdString();
}
