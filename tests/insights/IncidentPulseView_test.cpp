/*
 * Tests the QML sheet that shows one service's incident pulse. A QML harness loads the view with
 * the service's name, status, message, incident URL and the user's stack, and the tests poll its
 * phase property through "loading", "result", "error" and "coolingDown". The fixture points the
 * API base at its local test server and sets a client key through environment variables, removes
 * both afterwards, and tears the harness down before the shared services. Tests cover the loader
 * and sections, link colours, scrolling to the last line, the stack badge, error and cooldown
 * cards, copying and its confirmation timing, analytics counting, dismissal, reopening
 * mid-request, redirects and an oversized compressed reply. copyText and stackBadge are also
 * checked directly, without a sheet.
 */
#include "tests/insights/DrawnLinks.h"
#include "tests/insights/InsightsTestSupport.h"
#include "tests/insights/ScrolledText.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/insights/IncidentPulseView.h"
#include "WexloBar/platform/BuildSettings.h"

#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

const QByteArray pulsePath = "/api/incident-pulse";
// Markdown in the summary and advice, plus an empty eta, exercise rendering and the empty-section
// case.
const QByteArray fullReply = R"({"summary":"**GitHub** Actions degraded","analysis":"A","eta":"","advice":"- Retry later"})";

class IncidentPulseViewTest : public HostedServicesTest
{
protected:
    // The variables are set after the base SetUp, so the view's manager posts to this fixture's
    // server with a 64-character key.
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        harness = std::make_unique<QmlTestHarness>();
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_KEY", QByteArray(64, 'f'));
    }
    // The harness goes before the base TearDown, so the sheet and its manager are destroyed while
    // the shared services still exist.
    void TearDown() override
    {
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
        harness.reset();
        HostedServicesTest::TearDown();
    }

    // Returns the stored copy counter, or 0 when the document, the field or an integer value is
    // absent.
    qint64 copyTaps()
    {
        const DocumentSnapshot doc = storedDocument(QStringLiteral("feature_analytics"), QStringLiteral("copy_for_team"));
        const std::optional<FieldValue> total = doc.exists ? doc.field(QStringLiteral("totalTaps")) : std::nullopt;
        return total ? total->integerValue().value_or(0) : 0;
    }

    static HttpTestServer::Reply json(int status, const QByteArray &body, std::chrono::milliseconds delay = 0ms)
    {
        HttpTestServer::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.delay = delay;
        return reply;
    }

    // Each call loads a fresh 340x600 sheet in place of the previous root, and each sheet starts
    // its own analysis at once.
    QQuickItem *open(const QString &name = QStringLiteral("GitHub"), const QStringList &myStack = {})
    {
        return harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("IncidentPulseView"),
                                 {{"serviceName", name}, {"serviceStatus", "partial_outage"}, {"serviceMessage", "Actions delayed"},
                                  {"serviceIncidentURL", "https://www.githubstatus.com/incidents/x"}, {"myStack", myStack}},
                                 QSize(340, 600));
    }

    bool waitForPhase(const char *phase)
    {
        // The root is null-checked because a reload can briefly leave the harness without one.
        return waitUntil([&] { return harness->rootItem() && harness->rootItem()->property("phase").toString() == QLatin1String(phase); });
    }

    HttpTestServer server;
    std::unique_ptr<QmlTestHarness> harness;
};

} // namespace

// The 150 ms delay keeps the sheet in "loading" long enough to see the loader before the four
// sections replace it.
TEST_F(IncidentPulseViewTest, ShowsTheLoaderThenTheFourSections)
{
    server.setReply(pulsePath, json(200, fullReply, 150ms));
    QQuickItem *sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 340);
    EXPECT_EQ(harness->text(QStringLiteral("serviceName")), QStringLiteral("GitHub"));
    EXPECT_EQ(sheet->property("phase").toString(), QStringLiteral("loading"));
    EXPECT_NE(harness->findItem(QStringLiteral("pulseLoader")), nullptr);

    ASSERT_TRUE(waitForPhase("result"));
    harness->settle();
    EXPECT_EQ(harness->findItem(QStringLiteral("pulseLoader")), nullptr);
    for (const char *title : {"sectionSummary", "sectionAnalysis", "sectionETA", "sectionAdvice"})
        EXPECT_NE(harness->findItem(QLatin1String(title)), nullptr) << title;
    // The ETA section is still created when its text is empty.
    EXPECT_EQ(harness->property(QStringLiteral("sectionETA"), "content").toString(), QString()); // shown, empty
    EXPECT_EQ(harness->property(QStringLiteral("sectionAdvice"), "content").toString(), QStringLiteral("- Retry later"));
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
    // Waits out the 400 ms text fade-in so the snapshot shows final colours.
    harness->settle(400ms); // the texts' fade-in
    harness->saveSnapshot(QStringLiteral("incident-pulse-result"));

    ASSERT_EQ(server.requestCount(pulsePath), 1u);
    EXPECT_EQ(server.requests().front().body,
              QByteArray(R"({"serviceName":"GitHub","status":"partial_outage","message":"Actions delayed","incidentURL":"https://www.githubstatus.com/incidents/x"})"));
}

// Finds the drawn text holding the link and, from a screen grab, requires more than ten themed
// link samples and no unstyled ones.
TEST_F(IncidentPulseViewTest, ALinkInASectionIsDrawnInTheThemesLinkColourOnItsTint)
{
    server.setReply(pulsePath, json(200, R"({"summary":"S","analysis":"A","eta":"E","advice":"- Watch the [status](https://www.githubstatus.com/) page"})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("result"));
    harness->settle(400ms); // the texts' fade-in
    QQuickItem *body = shownTextHolding(harness->item(QStringLiteral("resultBlock")), QStringLiteral("githubstatus.com"));
    ASSERT_NE(body, nullptr);
    const QImage grab = harness->grab();
    harness->savePng(grab, QStringLiteral("incident-pulse-link"));
    const DrawnLinks drawn = drawnLinks(grab, body);
    EXPECT_GT(drawn.themed, 10);
    EXPECT_EQ(drawn.unstyled, 0);
}

TEST_F(IncidentPulseViewTest, ALongAnalysisScrolledToTheEndHasShownItsLastLine)
{
    // Seventy numbered points make the analysis tall enough that the sections have to scroll.
    server.setReply(pulsePath, json(200, R"({"summary":"S","analysis":")" + numberedPointsJson(70) + R"(","eta":"E","advice":"Defer deploys."})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("result"));
    harness->settle(400ms); // the texts' fade-in
    QQuickItem *block = harness->item(QStringLiteral("resultBlock"));
    QQuickItem *sections = scrollerAround(findShownItem(block, QStringLiteral("markdownDocument")));
    ASSERT_NE(sections, nullptr);
    bool lastLineDrawn = false;
    ASSERT_TRUE(wheelToEnd(*harness, sections, [&] {
        // Sampled after each wheel step and OR-ed, so seeing the last line at any step counts.
        lastLineDrawn = lastLineDrawn
            || bottomDrawn(harness->grab(), sections, shownTextHolding(sections, QStringLiteral("Point 70 of seventy.")), 14);
    }));
    harness->saveSnapshot(QStringLiteral("incident-pulse-scrolled-to-end"));
    EXPECT_TRUE(lastLineDrawn) << "the analysis' last line shown: " << lastPointShown(sections).toStdString();
    // No ellipsis may be shown, so no text was cut short.
    EXPECT_EQ(shownTextHolding(sections, QStringLiteral("…")), nullptr);
    // The advice, the last section, ends the scrolled sheet.
    QQuickItem *advice = shownTextHolding(sections, QStringLiteral("Defer deploys."));
    EXPECT_TRUE(bottomDrawn(harness->grab(), sections, advice, 14));
}

// The 503 reply ends each sheet in "error"; waiting for that phase before the next open keeps the
// cases from overlapping.
TEST_F(IncidentPulseViewTest, BadgeFollowsTheStack)
{
    server.setReply(pulsePath, json(503, "{}"));
    struct Case {
        QStringList stack;
        bool visible;
        QString text;
        QColor tint;
    };
    // Empty stack hides the badge; a stack containing the service shows "Personalized" with the
    // green tint; any other stack shows "Stack-aware".
    const Case cases[] = {
        {{}, false, "", QColor()},
        {{"Slack", "GitHub"}, true, "Personalized", QColor(QStringLiteral("#30d158"))},
        {{"Slack"}, true, "Stack-aware", QColor()},
    };
    for (const Case &c : cases) {
        ASSERT_NE(open(QStringLiteral("GitHub"), c.stack), nullptr);
        EXPECT_EQ(harness->property(QStringLiteral("stackBadge"), "visible").toBool(), c.visible) << c.text.toStdString();
        EXPECT_EQ(harness->property(QStringLiteral("stackBadge"), "text").toString(), c.text);
        if (c.tint.isValid()) {
            EXPECT_EQ(harness->property(QStringLiteral("stackBadge"), "tint").value<QColor>(), c.tint);
        }
        ASSERT_TRUE(waitForPhase("error"));
    }
}

// The error card shows the manager's text unchanged and no copy button. The 503 is not recorded,
// but the reply with missing keys is, so one error is expected in total.
TEST_F(IncidentPulseViewTest, ErrorShowsTheManagersTextUnchanged)
{
    server.setReply(pulsePath, json(503, "{}"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("error"));
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("Service unavailable. Try again later."));
    EXPECT_EQ(harness->findItem(QStringLiteral("copyButton")), nullptr);

    server.setReply(pulsePath, json(200, R"({"summary":"S"})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("error"));
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("Could not reach Incident Pulse. Check your connection."));
    EXPECT_EQ(crashReporter.errors.size(), 1u);
}

TEST_F(IncidentPulseViewTest, RateLimitShowsOnlyTheCoolingDownCard)
{
    // The countdown expects 12:34, which is the time from this clock's 12:47:26 to 13:00:00.
    useTestClock(QDateTime(QDate(2025, 1, 6), QTime(12, 47, 26), QTimeZone::utc()));
    server.setReply(pulsePath, json(429, R"({"error":"slow down"})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("coolingDown"));
    harness->settle();
    EXPECT_NE(harness->findItem(QStringLiteral("coolingDownCard")), nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("countdown")), QStringLiteral("Resets in 12:34"));
    EXPECT_EQ(harness->findItem(QStringLiteral("copyButton")), nullptr);
    EXPECT_EQ(harness->findItem(QStringLiteral("errorText")), nullptr);
    EXPECT_EQ(harness->findItem(QStringLiteral("resultBlock")), nullptr);
    EXPECT_TRUE(crashReporter.errors.empty());
    harness->saveSnapshot(QStringLiteral("incident-pulse-cooling-down"));
}

// The clipboard is preset to "old" so the check proves the press overwrote it.
TEST_F(IncidentPulseViewTest, CopyForTeamPutsTheSevenLinesOnTheClipboard)
{
    TestClock &clock = useTestClock();
    server.setReply(pulsePath, json(200, R"({"summary":"S","analysis":"A","eta":"","advice":"D"})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("result"));
    harness->settle();
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));

    harness->click(QStringLiteral("copyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("🚨 WexloBar Incident Pulse: GitHub\n• Status: S\n• Pattern: A\n• ETA: \n• Advice: D\n---\n"
                             "Generated via WexloBar for Linux"));
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));

    // A second press 1.5 s later: the first press's reset still ends the confirmation at 2 s.
    clock.advance(1500ms);
    harness->click(QStringLiteral("copyButton"));
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));
    clock.advance(499ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));
    clock.advance(1ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
    clock.advance(1500ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
}

// Signed in with a stack, the body ends with deviceId and the stack in sorted order. A copy press
// raises the stored tap count, which is polled because it updates asynchronously.
TEST_F(IncidentPulseViewTest, SignedInCopyIsCountedAndTheRequestCarriesTheDevice)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(pulsePath, json(200, fullReply));
    ASSERT_NE(open(QStringLiteral("GitHub"), {"GitHub", "Slack"}), nullptr);
    ASSERT_TRUE(waitForPhase("result"));
    harness->settle();
    ASSERT_EQ(server.requestCount(pulsePath), 1u);
    EXPECT_TRUE(server.requests().front().body.endsWith(R"(,"deviceId":"uid-1","userStack":["GitHub","Slack"]})"));

    harness->click(QStringLiteral("copyButton"));
    ASSERT_TRUE(waitUntil([&] { return copyTaps() == 1; }, 3s));
}

// The close button only emits dismissRequested, once per click.
TEST_F(IncidentPulseViewTest, CloseButtonAsksToDismiss)
{
    server.setReply(pulsePath, json(503, "{}"));
    QQuickItem *sheet = open();
    ASSERT_NE(sheet, nullptr);
    QSignalSpy dismissed(sheet, SIGNAL(dismissRequested()));
    harness->click(QStringLiteral("closeButton"));
    EXPECT_EQ(dismissed.count(), 1);
}

// Loading an inline item replaces the sheet, destroying it and its manager mid-request. The
// reopened sheet starts loading again, sends a second request, and the late first reply does not
// change its phase.
TEST_F(IncidentPulseViewTest, ClosingWhileLoadingAndReopeningSendsAgain)
{
    server.setReply(pulsePath, json(200, fullReply, 300ms));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(server.waitForRequests(1, pulsePath));
    // Closing: the sheet and its manager go; the reply arrives unseen.
    ASSERT_NE(harness->loadInline("import QtQuick\nItem { width: 10; height: 10 }"), nullptr);

    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(harness->rootItem()->property("phase").toString(), QStringLiteral("loading"));
    ASSERT_TRUE(server.waitForRequests(2, pulsePath));
    ASSERT_TRUE(waitForPhase("result"));
    spinEventLoop(400ms); // the first reply lands after its sheet is gone
    EXPECT_EQ(harness->rootItem()->property("phase").toString(), QStringLiteral("result"));
}

// Seven lines with no trailing newline; an empty ETA still leaves "• ETA: " with its trailing
// space.
TEST(IncidentPulseCopyTextTest, SevenLinesNamingThePlatform)
{
    const QString text = IncidentPulseView::copyText(QStringLiteral("GitHub"), PulseResult{"S", "A", "", "D"});
    EXPECT_EQ(text.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("🚨 WexloBar Incident Pulse: GitHub"), QStringLiteral("• Status: S"),
                           QStringLiteral("• Pattern: A"), QStringLiteral("• ETA: "), QStringLiteral("• Advice: D"),
                           QStringLiteral("---"), QStringLiteral("Generated via WexloBar for Linux")}));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

TEST(IncidentPulseCopyTextTest, AiTextsAreCopiedAsTheyCame)
{
    // Multi-line markdown in the summary is copied unchanged, newlines included.
    const QString text = IncidentPulseView::copyText(QStringLiteral("X"), PulseResult{"**S**\n- one", "A", "E", "D"});
    EXPECT_TRUE(text.contains(QStringLiteral("\n• Status: **S**\n- one\n• Pattern: A\n")));
}

TEST(IncidentPulseBadgeTest, BadgeFollowsTheStack)
{
    using IncidentPulseView::StackBadge;
    EXPECT_EQ(IncidentPulseView::stackBadge({}, QStringLiteral("GitHub")), StackBadge::none);
    EXPECT_EQ(IncidentPulseView::stackBadge({"GitHub", "Slack"}, QStringLiteral("GitHub")), StackBadge::personalized);
    EXPECT_EQ(IncidentPulseView::stackBadge({"Slack"}, QStringLiteral("GitHub")), StackBadge::stackAware);
    EXPECT_EQ(IncidentPulseView::stackBadge({"github"}, QStringLiteral("GitHub")), StackBadge::stackAware);
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::personalized), QStringLiteral("Personalized"));
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::stackAware), QStringLiteral("Stack-aware"));
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::none), QString());
}

TEST_F(IncidentPulseViewTest, ASameOriginRedirectShowsTheSectionsFromItsNewAddress)
{
    // For each relative redirect, the second request goes to the new path with a body identical to
    // the first. The sections still show and nothing is recorded.
    for (const RelativeRedirect &c : relativeRedirects("incident-pulse")) {
        server.clearRequests();
        server.setReply(pulsePath, movedTo(c.location));
        server.setReply(c.path, json(200, fullReply));
        ASSERT_NE(open(), nullptr) << c.what;
        ASSERT_TRUE(waitForPhase("result")) << c.what;
        harness->settle();
        EXPECT_EQ(harness->property(QStringLiteral("sectionAdvice"), "content").toString(), QStringLiteral("- Retry later")) << c.what;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.what;
        EXPECT_EQ(requests[1].path, c.path) << c.what;
        EXPECT_EQ(requests[1].body, requests[0].body) << c.what;
    }
    EXPECT_TRUE(crashReporter.errors.empty());
}

// The compressed oversized reply must fail within a second with the connection message. It records
// exactly one error, and that error's description includes the configured reply limit.
TEST_F(IncidentPulseViewTest, ACompressedBombShowsTheFailureAtOnceAndRecordsItsSizeOnce)
{
    server.setReply(pulsePath, compressedBomb(R"({"summary":")"));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("error"));
    EXPECT_LT(elapsed.elapsed(), 1000);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("Could not reach Incident Pulse. Check your connection."));
    ASSERT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_TRUE(crashReporter.errors.front().description.contains(QString::number(BuildSettings::makerApiReplyLimit)))
        << crashReporter.errors.front().description.toStdString();
}
