/*
 * Tests the weekly digest tab end to end: each test sets the reply for the digest path on the test
 * server, loads the view through the QML harness, waits for the view's phase property to change,
 * and then inspects named items, grabbed pixels, the clipboard, stored defaults and usage events.
 * The fixture builds on HistoryTest's setup and adds a harness that is rebuilt for each test. The
 * phase moves between "start", "loading", "digest" and "error". Tests that load the tab more than
 * once clear the cached digest between runs, because a later refusal brings a cached digest back.
 */
#include "tests/insights/DrawnLinks.h"
#include "tests/insights/HistoryTestSupport.h"
#include "tests/insights/ScrolledText.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/insights/WeeklyDigestManager.h"
#include "WexloBar/platform/BuildSettings.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Every test replies on this path. The redirect test also replies on the paths it redirects to.
const QByteArray digestPath = "/api/weekly-digest";
// The three score and status colours. They are compared with colorNear, so small rendering
// differences still match.
const QColor green("#30d158");
const QColor orange("#ff9f0a");
const QColor red("#ff453a");
// Too wide for an incident row in a 310-wide popover. It checks that long service names are
// truncated and that the minutes keep their edge.
const QString longName = QStringLiteral("Extremely Long Service Name For A Hosted Continuous Integration Platform");

// A digest with every part: a stack summary, an insight and three top incidents.
const QByteArray fullDigest =
    R"({"totalIncidents":1,"summary":"**Calm** week","stackSummary":"Your stack held up","insight":"Pin your deploys",)"
    R"("topIncidents":[{"service":"GitHub","status":"major_outage","durationMinutes":45,"day":"Tuesday"},)"
    R"({"service":"Slack","status":"partial_outage","durationMinutes":5,"day":"Wed"},)"
    R"({"service":")" + longName.toUtf8() + R"(","status":"MAJOR_OUTAGE","durationMinutes":120,"day":"Friday"}],)"
    R"("healthScore":87.4,"generatedAt":"2026-03-02T09:00:00.250Z"})";

// Builds a minimal valid digest with no incidents, a score of 99 and no optional sections. Extra
// is inserted just before the closing brace, so it must start with a comma, as in
// R"(,"insight":"")".
QByteArray digestWith(const QByteArray &summary, const QByteArray &extra = {})
{
    return R"({"totalIncidents":0,"summary":")" + summary + R"(","topIncidents":[],"healthScore":99,"generatedAt":"2026-03-02T09:00:00Z")"
        + extra + "}";
}

// Returns a "<no name>" marker instead of crashing when the root or the child is missing. An
// equality check against the expected text then fails with a readable message.
QString textIn(QQuickItem *root, const QString &name)
{
    QQuickItem *item = root ? itemNamed(root, name) : nullptr;
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// A missing item gives an invalid QColor, which colorNear does not match to any real colour, so
// the check fails without a null dereference.
QColor colorOf(QQuickItem *item, const char *property = "color")
{
    return item ? item->property(property).value<QColor>() : QColor();
}

// Fixture for the digest view tests. Each test gets a new QmlTestHarness built after the base
// setup.
class WeeklyDigestViewTest : public HistoryTest
{
protected:
    // The harness is created after HistoryTest::SetUp, so the base state exists before any view
    // loads.
    void SetUp() override
    {
        HistoryTest::SetUp();
        harness = std::make_unique<QmlTestHarness>();
    }
    // Destroys the harness, and with it the loaded views, before the base teardown runs. This is
    // the reverse of the order in SetUp.
    void TearDown() override
    {
        harness.reset();
        HistoryTest::TearDown();
    }

    // The tab at the popover's content size.
    QQuickItem *openTab()
    {
        // Each call loads the tab again with the harness's monitor properties, which replaces
        // whatever view was loaded before. Tests that loop over cases rely on this for a fresh
        // view each time.
        return harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("WeeklyDigestTabView"), harness->withMonitor(),
                                 QSize(310, 480));
    }
    WeeklyDigestManager *manager() const
    {
        // Reads the manager the loaded view exposes through its "manager" property. The result is
        // null when nothing is loaded or when that property does not hold a WeeklyDigestManager.
        QObject *root = harness->rootObject();
        return root ? qobject_cast<WeeklyDigestManager *>(root->property("manager").value<QObject *>()) : nullptr;
    }
    QString phase() const
    {
        // The tab wraps an item named weeklyDigestView. When WeeklyDigestView itself is the root,
        // as in the start screen test, the root item carries the phase.
        QQuickItem *view = harness->findItem(QStringLiteral("weeklyDigestView"));
        if (!view)
            view = harness->rootItem();
        return view ? view->property("phase").toString() : QString();
    }
    bool waitForPhase(const char *wanted)
    {
        // Settles even when the wait times out, so layout is finished before any item is
        // inspected. The result still tells whether the phase was reached.
        const bool reached = waitUntil([&] { return phase() == QLatin1String(wanted); });
        harness->settle();
        return reached;
    }
    bool shown(const QString &name) const
    {
        // A missing item counts as not shown, so this also covers sections the view does not
        // create.
        QQuickItem *item = harness->findItem(name);
        return item && item->isVisible();
    }
    // Hides the window and shows it again, as closing and opening the popover on this tab does.
    void reshow()
    {
        // The settle between hide and show lets the view react to the hide before it appears
        // again.
        harness->window()->hide();
        harness->settle();
        harness->window()->show();
        harness->settle();
    }
    // The delay keeps the request pending long enough for a test to see the "loading" phase right
    // after it opens the tab or clicks.
    static HttpTestServer::Reply reply(int status, const QByteArray &body, std::chrono::milliseconds delay = 0ms)
    {
        HttpTestServer::Reply r = json(status, body);
        r.delay = delay;
        return r;
    }

    // Held by pointer so TearDown can destroy it before the base teardown.
    std::unique_ptr<QmlTestHarness> harness;
    // A manager the test hands to a view; it outlives the harness.
    WeeklyDigestManager viewManager;
};

} // namespace

TEST_F(WeeklyDigestViewTest, ShowsTheLoaderThenTheWholeDigest)
{
    // The 150 ms delay keeps the view in "loading" while the next checks run.
    server.setReply(digestPath, reply(200, fullDigest, 150ms));
    ASSERT_NE(openTab(), nullptr);
    EXPECT_EQ(phase(), QStringLiteral("loading"));
    ASSERT_NE(harness->findItem(QStringLiteral("digestLoader")), nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("loaderText")), QStringLiteral("Generating weekly digest..."));
    // The copy button exists only once a digest is shown.
    EXPECT_EQ(harness->findItem(QStringLiteral("copyButton")), nullptr);
    ASSERT_TRUE(server.waitForRequests(1, digestPath));

    ASSERT_TRUE(waitForPhase("digest"));
    EXPECT_EQ(harness->findItem(QStringLiteral("digestLoader")), nullptr);
    QQuickItem *banner = harness->item(QStringLiteral("healthScoreBanner"));
    // The score of 87.4 is rounded for display to "87".
    EXPECT_EQ(textIn(banner, "scoreText"), QStringLiteral("87"));
    EXPECT_EQ(textIn(banner, "incidentsText"), QStringLiteral("1 incident this week"));
    EXPECT_EQ(textIn(banner, "generatedText"), QStringLiteral("Generated Mar 2, 2026"));
    // 87.4 falls in the orange band, which runs from 85 up to but not including 95 (see
    // TheRingFollowsTheScore).
    EXPECT_TRUE(colorNear(colorOf(banner, "scoreColor"), orange));
    // The sweep is the score as a fraction of 360 degrees: 87.4 × 3.6 = 314.64.
    EXPECT_NEAR(itemNamed(banner, "scoreArc")->property("sweepAngle").toDouble(), 314.64, 1e-6);

    struct Section {
        const char *name;
        const char *title;
        const char *content;
        QColor color;
    };
    // The summary section's content keeps its Markdown source, "**Calm** week", and only the
    // rendering applies the bold.
    const Section sections[] = {
        {"summarySection", "WEEK SUMMARY", "**Calm** week", QColor("#0a84ff")},
        {"stackSection", "MY STACK", "Your stack held up", QColor("#bf5af2")},
        {"insightSection", "INSIGHT", "Pin your deploys", orange},
    };
    for (const Section &s : sections) {
        QQuickItem *section = harness->item(QLatin1String(s.name));
        EXPECT_TRUE(section->isVisible()) << s.name;
        EXPECT_EQ(textIn(section, "sectionTitle"), QLatin1String(s.title)) << s.name;
        EXPECT_EQ(section->property("content").toString(), QLatin1String(s.content)) << s.name;
        EXPECT_TRUE(colorNear(colorOf(section), s.color)) << s.name;
    }
    // Top to bottom: banner, summary, stack, top incidents, insight.
    qreal lastY = -1;
    // Scene y must rise strictly from item to item. Any reordering, or two sections at the same y,
    // fails this check.
    for (const char *name : {"healthScoreBanner", "summarySection", "stackSection", "topIncidentsCard", "insightSection"}) {
        const qreal y = harness->item(QLatin1String(name))->mapToScene(QPointF()).y();
        EXPECT_GT(y, lastY) << name;
        lastY = y;
    }
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
    harness->settle(400ms); // the texts' fade-in
    harness->saveSnapshot(QStringLiteral("weekly-digest"));
    // One request in total: showing the digest and waiting sent nothing more.
    EXPECT_EQ(server.requestCount(digestPath), 1u);
}

TEST_F(WeeklyDigestViewTest, ALinkInTheSummaryIsDrawnInTheThemesLinkColour)
{
    server.setReply(digestPath, reply(200, digestWith("Calm week, see the [status](https://status.example.com/) page")));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    harness->settle(400ms); // the texts' fade-in
    QQuickItem *body = shownTextHolding(harness->item(QStringLiteral("digestScroller")), QStringLiteral("status.example.com"));
    ASSERT_NE(body, nullptr);
    // The grab must show the link in the theme's link colour. The check allows no part of it in an
    // unstyled link look.
    const DrawnLinks drawn = drawnLinks(harness->grab(), body);
    EXPECT_GT(drawn.themed, 10);
    EXPECT_EQ(drawn.unstyled, 0);
}

TEST_F(WeeklyDigestViewTest, TopIncidentRowsAreRedOnlyForAMajorOutageAndKeepTheirTrailingEdge)
{
    server.setReply(digestPath, reply(200, fullDigest));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    QQuickItem *page = harness->item(QStringLiteral("digestScroller"));
    QQuickItem *card = itemNamed(harness->item(QStringLiteral("topIncidentsCard")), QStringLiteral("cardFill"));
    ASSERT_NE(card, nullptr);
    // The card's fill is red at 7 % alpha: 0.07 × 255 = 17.85, truncated to 17, with a tolerance
    // of 4.
    EXPECT_TRUE(colorNear(colorOf(card), QColor(255, 69, 58, int(0.07 * 255)), 4));

    struct Row {
        const char *service;
        const char *day;
        const char *minutes;
        QColor color;
    };
    // The status match is case-sensitive. Only the exact lowercase "major_outage" turns a row red,
    // so the third row stays orange.
    const Row rows[] = {
        {"GitHub", "Tuesday", "45m", red},
        {"Slack", "Wed", "5m", orange},
        {nullptr, "Friday", "120m", orange}, // "MAJOR_OUTAGE" is not "major_outage"
    };
    qreal trailingEdge = -1;
    for (int i = 0; i < 3; ++i) {
        const Row &r = rows[i];
        QQuickItem *row = itemNamed(page, QStringLiteral("topIncident:%1").arg(i));
        ASSERT_NE(row, nullptr) << i;
        QQuickItem *service = itemNamed(row, "service");
        EXPECT_EQ(service->property("text").toString(), r.service ? QString::fromLatin1(r.service) : longName) << i;
        // Plain text, so a service name is never parsed as markup.
        EXPECT_EQ(service->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(service->property("lineCount").toInt(), 1) << i;
        EXPECT_EQ(textIn(row, "day"), QLatin1String(r.day)) << i;
        QQuickItem *minutes = itemNamed(row, "minutes");
        EXPECT_EQ(minutes->property("text").toString(), QLatin1String(r.minutes)) << i;
        // The minutes keep at least 28 units of width even beside a very long name.
        EXPECT_GE(minutes->width(), 28) << i;
        EXPECT_TRUE(colorNear(colorOf(minutes), r.color)) << i;
        EXPECT_TRUE(colorNear(colorOf(itemNamed(row, "dot")), r.color)) << i;
        // The minutes end at the same trailing edge in every row, the long name included.
        const qreal edge = minutes->mapToScene(QPointF(minutes->width(), 0)).x();
        // The first row only sets the reference edge. Each later row must end within half a unit
        // of the row before it.
        if (trailingEdge >= 0) {
            EXPECT_NEAR(edge, trailingEdge, 0.5) << i;
        }
        trailingEdge = edge;
        // The minutes end at least 10 units inside the card's right edge, with 0.5 of slack for
        // rounding.
        EXPECT_LE(edge, card->mapToScene(QPointF(card->width(), 0)).x() - 10 + 0.5);
    }
    QQuickItem *longRow = itemNamed(itemNamed(page, QStringLiteral("topIncident:2")), "service");
    EXPECT_TRUE(longRow->property("truncated").toBool());
}

TEST_F(WeeklyDigestViewTest, WholeNumbersShowEveryDigitAsTheCopyTextDoes)
{
    // Numbers past 2^53 that a double cannot hold: each would show a neighbour of itself.
    struct Case {
        const char *what;
        const char *number;
    };
    const Case cases[] = {
        {"2^53 + 1", "9007199254740993"},
        {"the largest 64-bit number", "9223372036854775807"},
        {"the smallest 64-bit number", "-9223372036854775808"},
    };
    for (const Case &c : cases) {
        const QByteArray n(c.number);
        // The same digits go into both totalIncidents and durationMinutes, so the banner and the
        // row are checked in one load.
        server.setReply(digestPath, reply(200, R"({"totalIncidents":)" + n + R"(,"summary":"S","topIncidents":[{"service":"GitHub",)"
                                                   R"("status":"major_outage","durationMinutes":)" + n + R"(,"day":"Tuesday"}],)"
                                                   R"("healthScore":87.4,"generatedAt":"2026-03-02T09:00:00Z"})"));
        ASSERT_NE(openTab(), nullptr) << c.what;
        ASSERT_TRUE(waitForPhase("digest")) << c.what;
        const QString digits = QString::fromLatin1(c.number);
        EXPECT_EQ(textIn(harness->item(QStringLiteral("healthScoreBanner")), "incidentsText"), digits + " incidents this week") << c.what;
        QQuickItem *row = itemNamed(harness->item(QStringLiteral("digestScroller")), QStringLiteral("topIncident:0"));
        EXPECT_EQ(textIn(row, "minutes"), digits + "m") << c.what;

        harness->click(QStringLiteral("copyButton"));
        const QString copied = QGuiApplication::clipboard()->text();
        // The copy text must carry the exact digits as well as the view.
        EXPECT_TRUE(copied.contains("• " + digits + " incidents\n")) << c.what << ": " << copied.toStdString();
        EXPECT_TRUE(copied.contains("GitHub — " + digits + "m on Tuesday")) << c.what << ": " << copied.toStdString();
        // Clears the cached digest so the next case's tab starts without one.
        defaults->remove(WeeklyDigestManager::cacheKey);
    }
}

TEST_F(WeeklyDigestViewTest, ALongListShowsEveryIncidentAtItsPlaceAndTheCopyTextKeepsThemAll)
{
    QByteArray incidents;
    for (int i = 0; i < 10000; ++i) {
        // The separator is empty only before the first entry. The %1 fills both the service number
        // and its minutes, so row i reads "Service i" and "im".
        incidents += (i ? "," : "") + QStringLiteral(R"({"service":"Service %1","status":"partial_outage","durationMinutes":%1,"day":"Tuesday"})")
                                          .arg(i)
                                          .toUtf8();
    }
    server.setReply(digestPath, reply(200, R"({"totalIncidents":10000,"summary":"S","topIncidents":[)" + incidents
                                               + R"(],"healthScore":50,"generatedAt":"2026-03-02T09:00:00Z"})"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    QQuickItem *page = harness->item(QStringLiteral("digestScroller"));
    // Rows are made near the view only: a screenful, not ten thousand.
    const auto rowsMade = [&] { return itemsNamed(page, QStringLiteral("minutes")).size(); };
    // Between 10 and 100 rows exist, which shows the list creates rows near the viewport and not
    // all ten thousand.
    EXPECT_GT(rowsMade(), 10);
    EXPECT_LT(rowsMade(), 100);
    QQuickItem *first = findShownItem(page, QStringLiteral("topIncident:0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(textIn(first, "service"), QStringLiteral("Service 0"));

    // At the list's end, as the scroll indicator dragged down takes it there.
    QMetaObject::invokeMethod(page, "positionViewAtEnd");
    harness->settle(100ms);
    QQuickItem *last = findShownItem(page, QStringLiteral("topIncident:9999"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(textIn(last, "service"), QStringLiteral("Service 9999"));
    EXPECT_EQ(textIn(last, "minutes"), QStringLiteral("9999m"));
    // The last row must be drawn down to its bottom edge, not clipped by the page.
    EXPECT_TRUE(bottomDrawn(harness->grab(), page, last, last->height()));
    // Scrolling to the end still leaves fewer than 100 rows alive, so the list recycles the rows
    // that left the view.
    EXPECT_LT(rowsMade(), 100);

    harness->click(QStringLiteral("copyButton"));
    const QString copied = QGuiApplication::clipboard()->text();
    // The copy text holds all 10000 incidents, not only the rows the list has made.
    EXPECT_EQ(copied.count(QStringLiteral("m on Tuesday")), 10000);
    EXPECT_TRUE(copied.contains(QStringLiteral("  • Service 9999 — 9999m on Tuesday\n")));
}

TEST_F(WeeklyDigestViewTest, ScrolledToItsEndThePageHasShownEverySummaryLineAndEveryTopIncident)
{
    // Read as a user reads it: the wheel turned over the page until its end, looking at what
    // is drawn on the way.
    QByteArray incidents;
    // Numbering starts at 1, so row index 29 holds "Service 30" with "30m".
    for (int i = 1; i <= 30; ++i) {
        incidents += (i > 1 ? "," : "") + QStringLiteral(R"({"service":"Service %1","status":"partial_outage","durationMinutes":%1,"day":"Tuesday"})")
                                              .arg(i)
                                              .toUtf8();
    }
    server.setReply(digestPath, reply(200, R"({"totalIncidents":30,"summary":")" + numberedPointsJson(70) + R"(","topIncidents":[)"
                                               + incidents + R"(],"healthScore":50,"generatedAt":"2026-03-02T09:00:00Z"})"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    harness->settle(400ms); // the texts' fade-in
    QQuickItem *page = harness->item(QStringLiteral("digestScroller"));
    bool lastLineDrawn = false;
    QStringList cut; // shown lines that end in an ellipsis
    // The callback runs at each wheel step. lastLineDrawn stays true once any step has drawn the
    // summary's 70th point down to 14 units of its bottom.
    ASSERT_TRUE(wheelToEnd(*harness, page, [&] {
        const QImage grab = harness->grab();
        lastLineDrawn = lastLineDrawn || bottomDrawn(grab, page, shownTextHolding(page, QStringLiteral("Point 70 of seventy.")), 14);
        // Collects the tail of each visible Markdown text that contains an ellipsis. Only the last
        // 80 characters are kept, enough to name the cut line in the failure message.
        for (QQuickItem *text : itemsNamed(page, QStringLiteral("markdownDocument")))
            if (text->isVisible() && text->property("text").toString().contains(QStringLiteral("…")))
                cut.append(text->property("text").toString().right(80));
    }));
    const QImage end = harness->grab();
    harness->savePng(end, QStringLiteral("weekly-digest-scrolled-to-end"));
    EXPECT_TRUE(lastLineDrawn) << "the summary's last line shown: " << lastPointShown(page).toStdString();
    // The same cut text can be seen at several wheel steps, so duplicates are dropped before the
    // report.
    cut.removeDuplicates();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    // The card's 30th row, in full, at the page's end.
    QQuickItem *last = findShownItem(page, QStringLiteral("topIncident:29"));
    ASSERT_NE(last, nullptr) << "top incident rows made: " << itemsNamed(page, QStringLiteral("minutes")).size();
    QQuickItem *service = itemNamed(last, QStringLiteral("service"));
    EXPECT_EQ(service->property("text").toString(), QStringLiteral("Service 30"));
    EXPECT_TRUE(bottomDrawn(end, page, service, service->height()));
    EXPECT_EQ(textIn(last, "minutes"), QStringLiteral("30m"));
}

TEST_F(WeeklyDigestViewTest, OutsizedOneLineTextsStayInTheirRow)
{
    // A day and a service name of a megabyte each: both cut to one line inside the card, the
    // minutes at the trailing edge where a short row has them.
    const QByteArray huge(1 << 20, 'W');
    server.setReply(digestPath, reply(200, R"({"totalIncidents":2,"summary":"S","topIncidents":[)"
                                           R"({"service":"GitHub","status":"major_outage","durationMinutes":45,"day":"Tuesday"},)"
                                           R"({"service":")" + huge + R"(","status":"major_outage","durationMinutes":45,"day":")" + huge
                                               + R"("}],"healthScore":50,"generatedAt":"2026-03-02T09:00:00Z"})"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    QQuickItem *page = harness->item(QStringLiteral("digestScroller"));
    QQuickItem *card = itemNamed(harness->item(QStringLiteral("topIncidentsCard")), QStringLiteral("cardFill"));
    ASSERT_NE(card, nullptr);
    const qreal cardEnd = card->mapToScene(QPointF(card->width(), 0)).x();
    const auto trailingEdge = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width(), 0)).x(); };
    QQuickItem *shortRow = itemNamed(page, QStringLiteral("topIncident:0"));
    QQuickItem *longRow = itemNamed(page, QStringLiteral("topIncident:1"));
    ASSERT_TRUE(shortRow && longRow);
    // The outsized row's minutes end where the short row's do, within half a unit.
    EXPECT_NEAR(trailingEdge(itemNamed(longRow, "minutes")), trailingEdge(itemNamed(shortRow, "minutes")), 0.5);
    for (const char *name : {"service", "day"}) {
        QQuickItem *text = itemNamed(longRow, name);
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << name;
        EXPECT_TRUE(text->property("truncated").toBool()) << name;
        // Truncated texts keep more than 20 units of width, so a name is not squeezed to nothing
        // in order to fit.
        EXPECT_GT(text->width(), 20) << name;
        EXPECT_LE(trailingEdge(text), cardEnd) << name;
    }
    harness->saveSnapshot(QStringLiteral("weekly-digest-long-row"));
}

TEST_F(WeeklyDigestViewTest, OptionalSectionsFollowTheDigest)
{
    struct Case {
        const char *what;
        QByteArray body;
        bool stack;
        bool incidents;
        bool insight;
    };
    // An empty string still shows its section, while a null or a missing key hides it. The empty
    // topIncidents array from digestWith always hides the incidents card.
    const Case cases[] = {
        {"an empty stack summary", digestWith("S", R"(,"stackSummary":"")"), true, false, false},
        {"none of the three", digestWith("S"), false, false, false},
        {"nulls", digestWith("S", R"(,"stackSummary":null,"insight":null)"), false, false, false},
        {"an empty insight", digestWith("S", R"(,"insight":"")"), false, false, true},
    };
    for (const Case &c : cases) {
        server.setReply(digestPath, reply(200, c.body));
        ASSERT_NE(openTab(), nullptr) << c.what;
        ASSERT_TRUE(waitForPhase("digest")) << c.what;
        EXPECT_TRUE(shown(QStringLiteral("healthScoreBanner"))) << c.what;
        EXPECT_TRUE(shown(QStringLiteral("summarySection"))) << c.what;
        EXPECT_EQ(shown(QStringLiteral("stackSection")), c.stack) << c.what;
        EXPECT_EQ(shown(QStringLiteral("topIncidentsCard")), c.incidents) << c.what;
        EXPECT_EQ(shown(QStringLiteral("insightSection")), c.insight) << c.what;
        EXPECT_TRUE(shown(QStringLiteral("copyButton"))) << c.what;
        if (c.stack) {
            QQuickItem *stack = harness->item(QStringLiteral("stackSection"));
            EXPECT_EQ(textIn(stack, "sectionTitle"), QStringLiteral("MY STACK"));
            // An empty body: the card ends at its head.
            EXPECT_EQ(findShownItem(stack, "markdownDocument"), nullptr);
            EXPECT_TRUE(stack->property("cardBottom").toBool());
        }
        // Clears the cached digest so the next case's tab starts without one.
        defaults->remove(WeeklyDigestManager::cacheKey);
    }
}

TEST_F(WeeklyDigestViewTest, TheRingFollowsTheScore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        double score;
        const char *text;
        QColor color;
        bool arc;
        double sweep;
    };
    // The colour follows the raw score while the text is rounded: 94.9 shows "95" but is orange.
    // Sweeps are the score × 3.6, so 85 gives 306, and scores above 100 are capped at 360.
    // Half-way values round to even, so 86.5 shows "86". A score of zero or NaN hides the arc.
    const Case cases[] = {
        {"95", 95, "95", green, true, 342},
        {"94.9", 94.9, "95", orange, true, 341.64},
        {"85", 85, "85", orange, true, 306},
        {"84.9", 84.9, "85", red, true, 305.64},
        {"86.5 rounds to even", 86.5, "86", orange, true, 311.4},
        {"above 100", 140, "140", green, true, 360},
        {"zero", 0, "0", red, false, 0},
        {"not a number", nan, "nan", red, false, 0},
    };
    for (const Case &c : cases) {
        // Loads the banner alone with fixed properties, so the score is tested without a server
        // reply. An empty generatedAt falls back to the test clock's current day.
        QQuickItem *banner = harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("HealthScoreBanner"),
                                               {{"score", c.score}, {"incidentsText", "0 incidents this week"}, {"generatedAt", ""}}, QSize(280, 80));
        ASSERT_NE(banner, nullptr) << c.what;
        banner->setWidth(280);
        EXPECT_EQ(textIn(banner, "scoreText"), QLatin1String(c.text)) << c.what;
        EXPECT_TRUE(colorNear(colorOf(banner, "scoreColor"), c.color)) << c.what;
        EXPECT_TRUE(colorNear(colorOf(itemNamed(banner, "scoreText")), c.color)) << c.what;
        QQuickItem *arc = itemNamed(banner, "scoreArc");
        EXPECT_EQ(arc->isVisible(), c.arc) << c.what;
        if (c.arc) {
            EXPECT_NEAR(arc->property("sweepAngle").toDouble(), c.sweep, 1e-6) << c.what;
        }
        EXPECT_EQ(textIn(banner, "incidentsText"), QStringLiteral("0 incidents this week")) << c.what;
        EXPECT_EQ(textIn(banner, "generatedText"), QStringLiteral("Generated Jan 6, 2025")) << c.what; // today
    }
    // Loads a typical banner only for the snapshot.
    harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("HealthScoreBanner"),
                      {{"score", 87.4}, {"incidentsText", "1 incident this week"}, {"generatedAt", "2026-03-02T09:00:00Z"}}, QSize(280, 80));
    harness->saveSnapshot(QStringLiteral("weekly-digest-banner"));
}

TEST_F(WeeklyDigestViewTest, ARateLimitOnFreshSettingsShowsItsTextAndTryAgainCountsNothing)
{
    signIn(QStringLiteral("uid-1"));
    // 429 is the status for a digest already made this week. The server's error text in the body
    // is replaced by the view's own message.
    server.setReply(digestPath, reply(429, R"({"error":"once a week"})"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("error"));
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("Already generated this week. Check back next Monday."));
    // The error is shown as plain text, so any markup in it stays literal.
    EXPECT_EQ(harness->property(QStringLiteral("errorText"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(shown(QStringLiteral("tryAgainButton")));
    EXPECT_EQ(harness->findItem(QStringLiteral("copyButton")), nullptr);
    // A refusal on fresh settings stores nothing in the cache.
    EXPECT_FALSE(defaults->contains(WeeklyDigestManager::cacheKey));
    harness->saveSnapshot(QStringLiteral("weekly-digest-error"));

    server.setReply(digestPath, reply(200, digestWith("Now"), 100ms));
    harness->click(QStringLiteral("tryAgainButton"));
    // Try again goes straight back to "loading" while the 100 ms reply is pending.
    EXPECT_EQ(phase(), QStringLiteral("loading"));
    ASSERT_TRUE(waitForPhase("digest"));
    EXPECT_EQ(server.requestCount(digestPath), 2u);
    // The signed-in device id is sent. The body has no userStack key, since this test sets no
    // stack.
    EXPECT_EQ(server.requests().back().body, QByteArray(R"({"deviceId":"uid-1"})"));
    spinEventLoop(100ms);
    // Retrying after an error records no usage event.
    EXPECT_TRUE(usageEvents().isEmpty());
}

TEST_F(WeeklyDigestViewTest, TheStartScreenCountsItsUseBeforeItsRequest)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(digestPath, reply(200, digestWith("Fresh"), 100ms));
    // The fixture's viewManager outlives the harness, so the connection made below stays valid
    // until the test ends.
    WeeklyDigestManager &digestManager = viewManager;
    ASSERT_NE(harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("WeeklyDigestView"),
                                {{"manager", QVariant::fromValue<QObject *>(&digestManager)}, {"myStack", QStringList{"Slack", "GitHub"}}},
                                QSize(310, 480)),
              nullptr);
    harness->settle();
    EXPECT_EQ(phase(), QStringLiteral("start"));
    EXPECT_EQ(harness->text(QStringLiteral("startText")), QStringLiteral("Generate your weekly\nreliability digest"));
    EXPECT_EQ(harness->findItem(QStringLiteral("copyButton")), nullptr);
    // The start screen sends nothing until Generate is pressed.
    EXPECT_EQ(server.requestCount(), 0u);
    harness->saveSnapshot(QStringLiteral("weekly-digest-start"));

    QStringList countedWhenLoading;
    // Records the usage events at the moment loading turns on. This shows the generate event is
    // counted before the request starts.
    QObject::connect(&digestManager, &WeeklyDigestManager::isLoadingChanged, &digestManager, [&] {
        if (digestManager.isLoading())
            countedWhenLoading = usageEvents();
    });
    harness->click(QStringLiteral("generateButton"));
    EXPECT_EQ(countedWhenLoading, QStringList{QStringLiteral("digest_generate")});
    ASSERT_TRUE(waitForPhase("digest"));
    ASSERT_EQ(server.requestCount(digestPath), 1u);
    // The stack was given as Slack, GitHub and is sent as GitHub, Slack.
    EXPECT_EQ(server.requests().front().body, QByteArray(R"({"deviceId":"uid-1","userStack":["GitHub","Slack"]})"));
    ASSERT_TRUE(waitUntil([&] { return taps(QStringLiteral("digest_generate")) == 1; }, 3s));
}

TEST_F(WeeklyDigestViewTest, EveryAppearanceSendsOneRequestAndNoneWhileLoading)
{
    harness->monitor().setMyStack({QStringLiteral("Vercel")});
    server.setReply(digestPath, reply(200, digestWith("First"), 100ms));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    ASSERT_EQ(server.requestCount(digestPath), 1u);
    // Not signed in, so the body holds only the stack and no deviceId.
    EXPECT_EQ(server.requests().front().body, QByteArray(R"({"userStack":["Vercel"]})"));

    // The popover closed and opened again on this tab: the digest goes, the loader shows and
    // one request goes out; its refusal brings the cached digest back.
    server.setReply(digestPath, reply(429, "{}", 200ms));
    reshow();
    EXPECT_EQ(phase(), QStringLiteral("loading"));
    EXPECT_NE(harness->findItem(QStringLiteral("digestLoader")), nullptr);
    EXPECT_TRUE(server.waitForRequests(2, digestPath));

    // Appearing again, or asked again, while that request loads: nothing more is sent.
    reshow();
    // A second appearance and an explicit generate during loading are both ignored while a request
    // is pending.
    manager()->generate(QStringList{});
    EXPECT_EQ(phase(), QStringLiteral("loading"));
    ASSERT_TRUE(waitForPhase("digest"));
    // The 429 refusal restores the cached "First" digest instead of showing an error.
    EXPECT_EQ(manager()->result()->summary, QStringLiteral("First"));
    spinEventLoop(300ms);
    EXPECT_EQ(server.requestCount(digestPath), 2u);
    // Appearances and refused reloads record no usage events.
    EXPECT_TRUE(usageEvents().isEmpty());
}

TEST_F(WeeklyDigestViewTest, CopyForTeamPutsTheTextOnTheClipboardAndConfirmsForTwoSeconds)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(digestPath, reply(200, R"({"totalIncidents":1,"summary":"S","topIncidents":[{"service":"GitHub",)"
                                           R"("status":"major_outage","durationMinutes":45,"day":"Tuesday"}],"healthScore":87.4,)"
                                           R"("generatedAt":"2026-03-02T09:00:00Z"})"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    // Seeds the clipboard, so the check below proves the copy replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));

    harness->click(QStringLiteral("copyButton"));
    // The copy text keeps the unrounded 87.4 and writes "1 incidents" without a singular form.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("📊 WexloBar Weekly Reliability Digest\nHealth Score: 87.4/100 • 1 incidents\n\nS\n\nTop Incidents:\n"
                             "  • GitHub — 45m on Tuesday\n\n---\nGenerated via WexloBar for Linux"));
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));
    EXPECT_TRUE(colorNear(harness->property(QStringLiteral("copyButton"), "tint").value<QColor>(), green));

    // A second copy 1 s later: the first copy's reset still ends the confirmation at 2 s.
    clock->advance(1000ms);
    harness->click(QStringLiteral("copyButton"));
    // 1999 ms after the first copy, the confirmation still shows.
    clock->advance(999ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));
    // At 2000 ms after the first copy, the label resets, although the second copy was only 1000 ms
    // ago.
    clock->advance(1ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
    // At 2000 ms after the second copy, the label stays reset, so the second copy starts no
    // confirmation period of its own.
    clock->advance(1000ms);
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("copyLabel")), QStringLiteral("Copy for Team"));
    // Each click records one usage event, even when the confirmation was already showing.
    EXPECT_EQ(usageEvents(), QStringList({"digest_copy_team", "digest_copy_team"}));
}

TEST_F(WeeklyDigestViewTest, LeavingTheTabWhileTheDigestIsDelayedKeepsItForTheNextVisit)
{
    server.setReply(digestPath, reply(200, digestWith("Made meanwhile"), 300ms));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(server.waitForRequests(1, digestPath));
    // Another tab is chosen: this one goes with its manager.
    ASSERT_NE(harness->loadInline("import QtQuick\nItem {}"), nullptr);
    // The reply still lands in the cache after the view that asked for it is gone.
    ASSERT_TRUE(waitUntil([&] { return defaults->contains(WeeklyDigestManager::cacheKey); }, 5s));

    // On the next visit the refusal falls back to the cached digest made while the tab was away.
    server.setReply(digestPath, reply(429, "{}"));
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("digest"));
    EXPECT_EQ(manager()->result()->summary, QStringLiteral("Made meanwhile"));
    EXPECT_EQ(server.requestCount(digestPath), 2u);
}

TEST_F(WeeklyDigestViewTest, ASameOriginRedirectShowsTheDigestFromItsNewAddress)
{
    for (const RelativeRedirect &c : relativeRedirects("weekly-digest")) {
        // Clears the log so each redirect case counts only its own two requests.
        server.clearRequests();
        server.setReply(digestPath, movedTo(c.location));
        server.setReply(c.path, reply(200, fullDigest));
        ASSERT_NE(openTab(), nullptr) << c.what;
        ASSERT_TRUE(waitForPhase("digest")) << c.what << ": " << harness->text(QStringLiteral("errorText")).toStdString();
        EXPECT_EQ(textIn(harness->item(QStringLiteral("healthScoreBanner")), "scoreText"), QStringLiteral("87")) << c.what;
        EXPECT_TRUE(shown(QStringLiteral("summarySection"))) << c.what;
        const auto requests = server.requests();
        // The redirect is followed as a POST with the original body to the new path.
        ASSERT_EQ(requests.size(), 2u) << c.what;
        EXPECT_EQ(requests[1].path, c.path) << c.what;
        EXPECT_EQ(requests[1].method, "POST") << c.what;
        EXPECT_EQ(requests[1].body, requests[0].body) << c.what;
        EXPECT_TRUE(crashReporter.errors.empty()) << c.what << ": " << crashReporter.errors.front().description.toStdString();
    }
}

TEST_F(WeeklyDigestViewTest, ACompressedBombShowsTheFailureAtOnceAndRecordsItsSizeOnce)
{
    // The reply is a compressed body that expands past the reply size limit.
    server.setReply(digestPath, compressedBomb(R"({"summary":")"));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_NE(openTab(), nullptr);
    ASSERT_TRUE(waitForPhase("error"));
    // The failure must show within a second, before the body is fully expanded.
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("Could not reach Weekly Digest. Check your connection."));
    // Exactly one error is recorded, and its description names the reply limit.
    ASSERT_EQ(crashReporter.errors.size(), 1u);
    EXPECT_TRUE(crashReporter.errors.front().description.contains(QString::number(BuildSettings::makerApiReplyLimit)))
        << crashReporter.errors.front().description.toStdString();
}
