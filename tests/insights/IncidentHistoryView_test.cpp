/*
 * Tests for the incident-history tab, driven through a QML harness. Each test seeds the history
 * store through HistoryTest helpers such as logFixture and logChange. It then loads the view at
 * the popover's size, waits on the controller's phase and checks the items the view shows by
 * object name, along with usage events and the requests made to the chat endpoint on the test HTTP
 * server. Setting holdQueries on the store keeps its queries pending until release(index), so a
 * test can choose the order in which range loads answer. Each test gets a fresh harness, made
 * after the base set-up and dropped before the base tear-down.
 */
#include "tests/insights/DrawnLinks.h"
#include "tests/insights/HistoryTestSupport.h"
#include "tests/insights/ScrolledText.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/Samples.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/insights/IncidentHistoryController.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The path on which chat replies are set and requests are checked. The redirect test also makes
// this path answer with a move to another path.
const QByteArray chatPath = "/api/incident-chat";

// Key presses of a Latin-1 text into the window's focused item.
void typeInto(QWindow *window, const QString &text)
{
    // QChar::toLatin1 gives 0 for characters above U+00FF, so only Latin-1 text is typed as
    // written.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Returns the named item's "text" property. When the item is missing it returns a "<no name>"
// placeholder, so an EXPECT_EQ fails with a readable value instead of dereferencing null.
QString textOf(QQuickItem *root, const QString &name)
{
    QQuickItem *item = itemNamed(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

// The day titles drawn at the top of each day's card, top to bottom.
QStringList shownDayTitles(QQuickItem *list)
{
    // Only items whose object name starts with "dayHeader:" and that are visible count as day
    // headers.
    QList<QQuickItem *> headers;
    for (QQuickItem *item : itemsBelow(list))
        if (item->objectName().startsWith(QLatin1String("dayHeader:")) && item->isVisible())
            headers.append(item);
    // Item-tree order need not match drawing order, so headers are ordered by their top edge in
    // scene coordinates.
    std::sort(headers.begin(), headers.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    QStringList titles;
    // The list's own rectangle in scene coordinates. A title counts only when its whole rectangle
    // lies inside it, so a title that is scrolled partly out of view is left out.
    const QRectF viewport = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (QQuickItem *header : headers) {
        QQuickItem *title = itemNamed(header, QStringLiteral("dayTitle"));
        const QRectF drawn = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        if (title->isVisible() && viewport.contains(drawn))
            titles.append(title->property("text").toString());
    }
    return titles;
}

class IncidentHistoryViewTest : public HistoryTest
{
protected:
    // The base set-up runs first, so the store, clock and server it provides exist before any view
    // is loaded.
    void SetUp() override
    {
        HistoryTest::SetUp();
        harness = std::make_unique<QmlTestHarness>();
    }
    void TearDown() override
    {
        // This undoes SetUp in reverse order: the harness and its view go away before the base
        // fixture tears down.
        harness.reset();
        HistoryTest::TearDown();
    }

    // The tab at the popover's content size.
    QQuickItem *open()
    {
        // Loads the view with the harness's monitor at 310×480, the popover's content size.
        // Returns null if loading fails, which is why the tests assert on the result.
        QQuickItem *root = harness->loadView(QStringLiteral("WexloBar.Insights"), QStringLiteral("IncidentHistoryView"),
                                             harness->withMonitor(), QSize(310, 480));
        return root;
    }
    IncidentHistoryController *controller() const
    {
        // The controller is read from the root object's "controller" property. qobject_cast yields
        // null when that object is not an IncidentHistoryController.
        return qobject_cast<IncidentHistoryController *>(harness->rootObject()->property("controller").value<QObject *>());
    }
    bool waitForPhase(const char *phase)
    {
        // Polls until the controller exists and reports the given phase. The phases these tests
        // use are "list", "empty" and "failed".
        return waitUntil([&] { return controller() && controller()->phase() == QLatin1String(phase); });
    }
    bool visible(const QString &name) const
    {
        // False both when no item has this name and when the item exists but is hidden.
        QQuickItem *item = harness->findItem(name);
        return item && item->isVisible();
    }
    QQuickItem *incidentRow(const QString &id) const { return harness->findItem(QStringLiteral("incidentRow:") + id); }
    // Types into the question field as a user does, then presses Return.
    void typeQuestionAndReturn(const QString &text)
    {
        // The click gives the field focus, so the typed keys and Return reach it.
        harness->click(QStringLiteral("questionField"));
        typeInto(harness->window(), text);
        QTest::keyClick(harness->window(), Qt::Key_Return);
        harness->settle();
    }

    std::unique_ptr<QmlTestHarness> harness;
};

} // namespace

TEST_F(IncidentHistoryViewTest, FixtureShowsTodayAndYesterdayWithDurations)
{
    // Seeds the shared fixture rows, which include two malformed entries whose ids are checked
    // below.
    logFixture();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    harness->settle(50ms);
    EXPECT_TRUE(visible(QStringLiteral("incidentList")));
    EXPECT_FALSE(visible(QStringLiteral("loadingState")));

    // duration is a C string. An empty one means the row must hide its duration item, and the
    // check below tests its first character against 0.
    struct Expected {
        QString id;
        const char *from;
        const char *to;
        const char *duration; // "" when none is shown
        const char *time;
        bool divider;
    };
    // Ids come from documentIdFor(service, new status, local time), and localTime's first argument
    // counts days back from today. The durations run from each change to the service's recovery at
    // 11:05: 10:00 gives "1h 5m" and 10:20 gives "45m". The recovery row shows none, and so does
    // Beta DB, which has no later change here. Only rows followed by another row in the same day
    // have a divider. "—" is the from-status when no earlier status is known.
    const Expected rows[] = {
        {documentIdFor("Acme Cloud", "operational", localTime(0, 11, 5)), "Major", "OK", "", "11:05 AM", true},
        {documentIdFor("Acme Cloud", "major_outage", localTime(0, 10, 20)), "Degraded", "Major", "45m", "10:20 AM", true},
        {documentIdFor("Acme Cloud", "degraded", localTime(0, 10, 0)), "OK", "Degraded", "1h 5m", "10:00 AM", false},
        {documentIdFor("Beta DB", "partial_outage", localTime(1, 23, 59)), "—", "Partial", "", "11:59 PM", false},
    };
    for (const Expected &e : rows) {
        QQuickItem *row = incidentRow(e.id);
        ASSERT_NE(row, nullptr) << e.id.toStdString();
        EXPECT_EQ(textOf(row, "fromLabel"), QString::fromUtf8(e.from)) << e.id.toStdString();
        EXPECT_EQ(textOf(row, "toLabel"), QLatin1String(e.to));
        EXPECT_EQ(textOf(row, "time"), QLatin1String(e.time));
        QQuickItem *duration = itemNamed(row, "duration");
        ASSERT_NE(duration, nullptr);
        // The duration item exists in every row and is only shown or hidden.
        EXPECT_EQ(duration->isVisible(), *e.duration != 0) << e.id.toStdString();
        if (*e.duration) {
            EXPECT_EQ(duration->property("text").toString(), QLatin1String(e.duration));
        }
        EXPECT_EQ(itemNamed(row, "divider")->isVisible(), e.divider) << e.id.toStdString();
    }
    // The to-label and dot take the new status's colour; OK is green.
    QQuickItem *recovery = incidentRow(rows[0].id);
    // #30d158 is the green used for OK. colorNear allows for small rendering differences.
    EXPECT_TRUE(colorNear(itemNamed(recovery, "toLabel")->property("color").value<QColor>(), QColor("#30d158")));
    EXPECT_TRUE(colorNear(itemNamed(recovery, "dot")->property("color").value<QColor>(), QColor("#30d158")));
    // The fixture's entries with no timestamp or a text timestamp produce no row.
    EXPECT_EQ(incidentRow(QStringLiteral("no_timestamp")), nullptr);
    EXPECT_EQ(incidentRow(QStringLiteral("text_timestamp")), nullptr);

    // The two day headers, newest day first.
    QQuickItem *today = harness->findItem(QStringLiteral("dayHeader:2025-01-06"));
    QQuickItem *yesterday = harness->findItem(QStringLiteral("dayHeader:2025-01-05"));
    ASSERT_NE(today, nullptr);
    ASSERT_NE(yesterday, nullptr);
    EXPECT_EQ(textOf(today, "dayTitle"), QStringLiteral("Today"));
    EXPECT_EQ(textOf(yesterday, "dayTitle"), QStringLiteral("Yesterday"));
    EXPECT_LT(today->mapToScene(QPointF()).y(), yesterday->mapToScene(QPointF()).y());
    harness->saveSnapshot(QStringLiteral("incident-history-list"));
}

TEST_F(IncidentHistoryViewTest, FirstDisplayLoadsSevenDaysOnceAndCountsNothing)
{
    signIn(QStringLiteral("uid-1"));
    // Holding queries leaves the view in its loading state, so the default range and the spinner
    // can be checked before any data arrives.
    historyStore->holdQueries = true;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(controller()->rangeText(), QStringLiteral("7d"));
    EXPECT_TRUE(harness->property(QStringLiteral("rangeSegment:7d"), "selected").toBool());
    EXPECT_FALSE(harness->property(QStringLiteral("rangeSegment:24h"), "selected").toBool());
    EXPECT_TRUE(visible(QStringLiteral("loadingState")));
    ASSERT_EQ(historyStore->queries.size(), 1);
    // The first query's first filter is the range start: now minus 604800 s, that is 7 × 24 ×
    // 3600, the 7d default.
    EXPECT_EQ(historyStore->queries.front().filters().front().value, FieldValue::timestamp(clock->now().addSecs(-604800)));
    historyStore->release(0);
    ASSERT_TRUE(waitForPhase("empty"));
    spinEventLoop(100ms);
    // After settling there is still one query and no usage event. The first load neither repeats
    // nor counts as a range choice.
    EXPECT_EQ(historyStore->queries.size(), 1);
    EXPECT_TRUE(usageEvents().isEmpty());

    // The popover closed and opened again on this tab: one more load, still not counted.
    historyStore->holdQueries = false;
    // Hiding the window makes no query. Showing it again loads once more, as the count of 2
    // confirms.
    harness->window()->hide();
    harness->settle();
    EXPECT_EQ(historyStore->queries.size(), 1);
    harness->window()->show();
    harness->settle();
    EXPECT_EQ(historyStore->queries.size(), 2);
    ASSERT_TRUE(waitForPhase("empty"));
    spinEventLoop(100ms);
    EXPECT_TRUE(usageEvents().isEmpty());
}

TEST_F(IncidentHistoryViewTest, PickingTwentyFourHoursClearsTheAnswerAndCountsOnce)
{
    signIn(QStringLiteral("uid-1"));
    // A quick answer, so an answer is on screen before the range is changed.
    server.setReply(chatPath, json(200, R"({"answer":"Acme Cloud was down longest."})"));
    logFixture();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    controller()->setQuestion(QStringLiteral("Which was worst?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerText")); }));
    historyStore->writtenPaths.clear();

    historyStore->holdQueries = true;
    // The 24h load is held, so the loading state and the fade can be seen while it is pending.
    harness->click(QStringLiteral("rangeSegment:24h"));
    EXPECT_EQ(harness->findItem(QStringLiteral("answerText")), nullptr); // gone at once
    // The state area fades in anew, the panel goes down, the suggestions come up.
    QQuickItem *stateArea = harness->item(QStringLiteral("stateArea"));
    // Samples the state area's opacity for 350 ms. passesBetween asks for values in between, so
    // the area fades instead of switching, and it ends fully opaque.
    const std::vector<double> fading = samplesOver(*harness, 350ms, [&] { return stateArea->opacity(); });
    EXPECT_TRUE(passesBetween(fading, 0.0, 1.0));
    EXPECT_DOUBLE_EQ(fading.back(), 1.0);
    EXPECT_FALSE(visible(QStringLiteral("responsePanel")));
    EXPECT_TRUE(visible(QStringLiteral("suggestions")));
    EXPECT_TRUE(visible(QStringLiteral("loadingState")));
    EXPECT_TRUE(harness->property(QStringLiteral("rangeSegment:24h"), "selected").toBool());
    // Clicking the segment that is already selected changes nothing and logs no second event, as
    // the single entry below shows.
    harness->click(QStringLiteral("rangeSegment:24h")); // the one shown: nothing
    EXPECT_EQ(usageEvents(), QStringList{QStringLiteral("history_range_24h")});
    // The last query is the 24h load. Releasing it lets the list come back.
    historyStore->release(int(historyStore->queries.size()) - 1);
    ASSERT_TRUE(waitForPhase("list"));
    // The range change removed the answer but kept the typed question.
    EXPECT_EQ(harness->property(QStringLiteral("questionField"), "text").toString(), QStringLiteral("Which was worst?"));
    // Tap counts are checked with waitUntil because they can be recorded after the list appears.
    ASSERT_TRUE(waitUntil([&] { return taps(QStringLiteral("history_range_24h")) == 1; }));
    EXPECT_EQ(taps(QStringLiteral("history_range_7d")), 0);
}

TEST_F(IncidentHistoryViewTest, AThirtyDayAnswerDelayedPastTheTwentyFourHourOneNeverShows)
{
    // Twelve days back lies outside the 7d and 24h ranges and inside 30d, so only the 30d load
    // would find it.
    logChange(QStringLiteral("Old Outage"), QStringLiteral("operational"), QStringLiteral("major_outage"), localTime(12, 9, 0));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("empty")); // nothing in the last 7 days
    historyStore->holdQueries = true;
    harness->click(QStringLiteral("rangeSegment:30d"));
    harness->click(QStringLiteral("rangeSegment:24h"));
    // The queries are the first 7d load (0), the 30d load (1) and the 24h load (2).
    ASSERT_EQ(historyStore->queries.size(), 3);
    // The 24h load answers first and the 30d load answers after it. The later answer is for a
    // range that is no longer chosen, so the phase, the text and the count must stay those of the
    // empty 24h result.
    historyStore->release(2);
    ASSERT_TRUE(waitForPhase("empty"));
    historyStore->release(1); // the 30d answer, with the old outage, comes last
    spinEventLoop(200ms);
    harness->settle();
    EXPECT_EQ(controller()->phase(), QStringLiteral("empty"));
    EXPECT_EQ(harness->text(QStringLiteral("emptyText")),
              QStringLiteral("No incidents detected in the last 24h\nacross all 100+ monitored services."));
    EXPECT_EQ(controller()->incidents()->count(), 0);
}

TEST_F(IncidentHistoryViewTest, NoDocumentsForThirtyDaysIsAllClear)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("empty"));
    harness->click(QStringLiteral("rangeSegment:30d"));
    ASSERT_TRUE(waitForPhase("empty"));
    harness->settle();
    EXPECT_TRUE(visible(QStringLiteral("emptyState")));
    EXPECT_EQ(harness->text(QStringLiteral("emptyTitle")), QStringLiteral("All clear"));
    EXPECT_EQ(harness->text(QStringLiteral("emptyText")),
              QStringLiteral("No incidents detected in the last 30d\nacross all 100+ monitored services."));
    // The empty text has an explicit line break, so it must lay out as exactly two lines.
    EXPECT_EQ(harness->property(QStringLiteral("emptyText"), "lineCount").toInt(), 2);
    harness->saveSnapshot(QStringLiteral("incident-history-empty"));
}

TEST_F(IncidentHistoryViewTest, FailingStoreShowsItsTextAndTryAgainLoads)
{
    // Every store query now fails with this message. Its tags must appear as literal characters.
    historyStore->queryFailure = QStringLiteral("<b>Store</b> unavailable");
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("failed"));
    harness->settle();
    EXPECT_TRUE(visible(QStringLiteral("failedState")));
    EXPECT_EQ(harness->text(QStringLiteral("errorText")), QStringLiteral("<b>Store</b> unavailable"));
    // Plain text format stops the message's tags from being rendered.
    EXPECT_EQ(harness->property(QStringLiteral("errorText"), "textFormat").toInt(), int(Qt::PlainText));
    harness->saveSnapshot(QStringLiteral("incident-history-failed"));

    historyStore->queryFailure.reset();
    historyStore->holdQueries = true;
    harness->click(QStringLiteral("tryAgainButton"));
    EXPECT_TRUE(visible(QStringLiteral("loadingState")));
    EXPECT_FALSE(visible(QStringLiteral("failedState")));
    // Query 0 was the failed load, so the retry is query 1.
    historyStore->release(1);
    ASSERT_TRUE(waitForPhase("empty"));
}

TEST_F(IncidentHistoryViewTest, MarkupInALoggedNameShowsLiterallyAndLoadsNothing)
{
    HttpTestServer images;
    // If the label rendered this name as rich text, drawing it would fetch an image from this
    // local server. A request count of 0 shows the name stayed plain text.
    const QString name = QStringLiteral("<img src=\"%1/x.png\">").arg(images.baseUrl());
    // Written by another copy under an id of its own: this one's writer never logs a "/".
    logChange(name, QStringLiteral("operational"), QStringLiteral("major_outage"), localTime(0, 9, 30), QStringLiteral("markup"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    harness->settle(200ms);
    QQuickItem *row = incidentRow(QStringLiteral("markup"));
    ASSERT_NE(row, nullptr);
    QQuickItem *shown = itemNamed(row, "serviceName");
    EXPECT_EQ(shown->property("text").toString(), name);
    EXPECT_EQ(shown->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(shown->property("lineCount").toInt(), 1);
    // A name longer than the row is cut on one line, and the label keeps at least 56 of width.
    EXPECT_TRUE(shown->property("truncated").toBool()); // cut, not wrapped
    EXPECT_GE(shown->width(), 56);
    spinEventLoop(200ms);
    EXPECT_EQ(images.requestCount(), 0u);
}

TEST_F(IncidentHistoryViewTest, CorrelatedChipAsksAndShowsTheLoadingLine)
{
    signIn(QStringLiteral("uid-1"));
    HttpTestServer::Reply slow = json(200, R"({"answer":"- **Acme Cloud** and Beta DB\n- not correlated"})");
    // The 800 ms delay keeps the request pending while the loading line and the spinner are
    // checked.
    slow.delay = 800ms; // long enough to see the loading line come up
    server.setReply(chatPath, slow);
    logChange(QStringLiteral("Acme Cloud"), QStringLiteral("operational"), QStringLiteral("degraded"), localTime(0, 10, 0));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    EXPECT_EQ(harness->property(QStringLiteral("suggestion2"), "label").toString(), QStringLiteral("Worst day"));
    historyStore->writtenPaths.clear();

    harness->click(QStringLiteral("suggestion1"));
    // A chip tap logs the chip event and then the chat event, in that order, and fills the field
    // with the chip's full question.
    EXPECT_EQ(usageEvents(), (QStringList{"history_chat_chip", "history_chat"}));
    EXPECT_EQ(harness->property(QStringLiteral("questionField"), "text").toString(),
              QStringLiteral("Were any outages correlated or cascading?"));
    harness->settle(350ms);
    EXPECT_TRUE(visible(QStringLiteral("loadingLine")));
    // The count comes from the one change logged above.
    EXPECT_EQ(harness->text(QStringLiteral("loadingText")), QStringLiteral("Analyzing 1 incident…"));
    EXPECT_FALSE(visible(QStringLiteral("suggestions")));
    EXPECT_TRUE(visible(QStringLiteral("sendSpinner")));
    EXPECT_FALSE(visible(QStringLiteral("sendButton")));
    ASSERT_TRUE(server.waitForRequests(1, chatPath));
    // The request body begins with the question and the currently chosen range.
    EXPECT_TRUE(server.requests().front().body.startsWith(R"({"question":"Were any outages correlated or cascading?","range":"7d")"));

    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerText")); }));
    harness->settle(400ms); // the answer's fade-in
    EXPECT_EQ(harness->text(QStringLiteral("answerTitle")), QStringLiteral("AI Answer"));
    EXPECT_FALSE(visible(QStringLiteral("loadingLine")));
    EXPECT_TRUE(visible(QStringLiteral("sendButton")));
    harness->saveSnapshot(QStringLiteral("incident-history-answer"));

    // ✕: back to idle, and the field is emptied.
    harness->click(QStringLiteral("clearAnswerButton"));
    harness->settle(350ms);
    EXPECT_FALSE(visible(QStringLiteral("responsePanel")));
    EXPECT_TRUE(visible(QStringLiteral("suggestions")));
    EXPECT_EQ(harness->property(QStringLiteral("questionField"), "text").toString(), QString());
}

TEST_F(IncidentHistoryViewTest, ThirdChipFollowsMyStack)
{
    // No sign-in or store data is needed: the chips are read as soon as the view loads.
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(harness->property(QStringLiteral("suggestion0"), "label").toString(), QStringLiteral("Most downtime"));
    EXPECT_EQ(harness->property(QStringLiteral("suggestion1"), "label").toString(), QStringLiteral("Correlated?"));
    EXPECT_EQ(harness->property(QStringLiteral("suggestion2"), "label").toString(), QStringLiteral("Worst day"));
    // Once the monitor has a non-empty my-stack list, the third chip switches to the stack
    // question.
    harness->monitor().setMyStack({QStringLiteral("Acme Cloud")});
    harness->settle();
    EXPECT_EQ(harness->property(QStringLiteral("suggestion2"), "label").toString(), QStringLiteral("My stack trend"));
}

TEST_F(IncidentHistoryViewTest, ReturnSendsKeepsTheTextAndDropsTheFocus)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply(chatPath, json(200, R"({"answer":"It was Tuesday."})"));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("empty"));
    EXPECT_FALSE(harness->property(QStringLiteral("sendButton"), "enabled").toBool());
    historyStore->writtenPaths.clear();

    // Spaces only: the send button stays disabled and grey, Return does nothing.
    typeQuestionAndReturn(QStringLiteral("   "));
    EXPECT_FALSE(harness->property(QStringLiteral("sendButton"), "enabled").toBool());
    EXPECT_TRUE(colorNear(harness->property(QStringLiteral("sendButton"), "tint").value<QColor>(),
                          QColor::fromRgbF(1, 1, 1, 0.55)));
    spinEventLoop(50ms);
    EXPECT_TRUE(usageEvents().isEmpty());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(harness->property(QStringLiteral("questionField"), "activeFocus").toBool());

    // Focus is still in the field, so these keys follow the three spaces already typed.
    typeInto(harness->window(), QStringLiteral("Worst day?"));
    harness->settle();
    EXPECT_TRUE(harness->property(QStringLiteral("sendButton"), "enabled").toBool());
    EXPECT_TRUE(colorNear(harness->property(QStringLiteral("sendButton"), "tint").value<QColor>(), QColor("#bf5af2")));
    QTest::keyClick(harness->window(), Qt::Key_Return);
    harness->settle();
    EXPECT_EQ(usageEvents(), QStringList{QStringLiteral("history_chat")});
    EXPECT_FALSE(harness->property(QStringLiteral("questionField"), "activeFocus").toBool());
    // The field keeps the untrimmed text, spaces included, while the request below carries the
    // trimmed question. Focus leaves the field after sending.
    EXPECT_EQ(harness->property(QStringLiteral("questionField"), "text").toString(), QStringLiteral("   Worst day?"));
    ASSERT_TRUE(server.waitForRequests(1, chatPath));
    EXPECT_TRUE(server.requests().front().body.startsWith(R"({"question":"Worst day?","range":"7d")"));
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerText")); }));
}

TEST_F(IncidentHistoryViewTest, PanelShowsOneLinePerFailure)
{
    struct Case {
        const char *what;
        HttpTestServer::Reply reply;
        const char *visibleLine;
        const char *text;
    };
    // 429 maps to the rate-limit line, 500 to the service error, and a 200 reply without an
    // "answer" key to the connection error text.
    const Case cases[] = {
        {"rate limit", json(429, "{}"), "rateLimitLine", "Rate limit reached. Try again in a few minutes."},
        {"server error", json(500, "{}"), "errorLine", "Service unavailable. Try again later."},
        {"no answer key", json(200, R"({"text":"A"})"), "errorLine", "Could not reach Incident Chat. Check your connection."},
    };
    ASSERT_NE(open(), nullptr);
    for (const Case &c : cases) {
        server.setReply(chatPath, c.reply);
        controller()->setQuestion(QStringLiteral("Why?"));
        controller()->submitQuestion();
        // The loop waits for the chat manager to stop loading, not for any particular item. Each
        // case ends in a failure, so no answer appears.
        ASSERT_TRUE(waitUntil([&] { return !controller()->chatManager()->isLoading(); })) << c.what;
        harness->settle(350ms);
        for (const char *line : {"rateLimitLine", "loadingLine", "errorLine"})
            EXPECT_EQ(visible(QLatin1String(line)), qstrcmp(line, c.visibleLine) == 0) << c.what << " " << line;
        EXPECT_EQ(harness->findItem(QStringLiteral("answerText")), nullptr) << c.what;
        EXPECT_EQ(harness->findItem(QStringLiteral("clearAnswerButton")), nullptr) << c.what;
        EXPECT_FALSE(visible(QStringLiteral("suggestions"))) << c.what;
        // The rate-limit line has its own text item. The two other failures share chatErrorText.
        const QString shown = qstrcmp(c.visibleLine, "rateLimitLine") == 0 ? harness->text(QStringLiteral("rateLimitText"))
                                                                             : harness->text(QStringLiteral("chatErrorText"));
        EXPECT_EQ(shown, QLatin1String(c.text)) << c.what;
    }
    // None of these failures reaches the crash reporter.
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(IncidentHistoryViewTest, EmptyAnswerIsAnEmptyCardAndALongOneScrollsWithin180)
{
    server.setReply(chatPath, json(200, R"({"answer":""})"));
    ASSERT_NE(open(), nullptr);
    controller()->setQuestion(QStringLiteral("Why?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return harness->findItem(QStringLiteral("answerCard")) && visible(QStringLiteral("answerTitle")); }));
    harness->settle();
    EXPECT_EQ(harness->property(QStringLiteral("answerText"), "text").toString(), QString());
    // An empty answer still shows the card and its title, with a body no taller than about one
    // empty line.
    EXPECT_LE(harness->item(QStringLiteral("answerText"))->height(), 10.5);

    QString longAnswer;
    for (int i = 0; i < 40; ++i)
        longAnswer += QStringLiteral("- Line %1 of a long answer\\n").arg(i);
    server.setReply(chatPath, json(200, QByteArray(R"({"answer":")") + longAnswer.toUtf8() + R"("})"));
    // The previous answer is cleared before asking again, as a user would with the ✕.
    controller()->clearAnswer();
    controller()->setQuestion(QStringLiteral("Why?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerTitle")) && !controller()->chatManager()->isLoading(); }));
    harness->settle(100ms);
    QQuickItem *scroller = harness->item(QStringLiteral("answerText")); // the answer scrolls itself
    // The body is capped at 180 high while its content is taller, so a long answer scrolls inside
    // the card instead of growing it.
    EXPECT_EQ(scroller->height(), 180);
    EXPECT_GT(scroller->property("contentHeight").toReal(), 180);
}

TEST_F(IncidentHistoryViewTest, ALongAnswerScrolledToItsEndShowsItsLastLineInside180)
{
    server.setReply(chatPath, json(200, R"({"answer":")" + numberedPointsJson(70) + R"("})"));
    ASSERT_NE(open(), nullptr);
    controller()->setQuestion(QStringLiteral("Why?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerTitle")) && !controller()->chatManager()->isLoading(); }));
    harness->settle(400ms); // the answer's fade-in
    QQuickItem *card = harness->item(QStringLiteral("answerCard"));
    // The answer's markdown is rendered in a document item. The test scrolls the scroller that
    // wraps it.
    QQuickItem *body = scrollerAround(findShownItem(card, QStringLiteral("markdownDocument")));
    ASSERT_NE(body, nullptr);
    bool lastLineDrawn = false;
    qreal tallest = 0;
    // wheelToEnd scrolls the body to its end and runs the callback after each step. Both the last
    // line's visibility and the body's height are recorded along the way.
    ASSERT_TRUE(wheelToEnd(*harness, body, [&] {
        lastLineDrawn = lastLineDrawn || bottomDrawn(harness->grab(), body, shownTextHolding(body, QStringLiteral("Point 70 of seventy.")), 14);
        tallest = std::max(tallest, body->height());
    }));
    harness->saveSnapshot(QStringLiteral("history-answer-scrolled-to-end"));
    EXPECT_TRUE(lastLineDrawn) << "the answer's last line shown: " << lastPointShown(body).toStdString();
    // No text is cut with an ellipsis. The answer must scroll, not shorten.
    EXPECT_EQ(shownTextHolding(body, QStringLiteral("…")), nullptr);
    // The body never grows past 180 while scrolling.
    EXPECT_EQ(tallest, 180);
}

TEST_F(IncidentHistoryViewTest, DayTitlesFollowTheClockPastMidnight)
{
    // The clock is five minutes before midnight, so the 23:50 change is today and the change one
    // day back is yesterday.
    clock->setNow(localTime(0, 23, 55));
    logChange(QStringLiteral("Acme Cloud"), QStringLiteral("operational"), QStringLiteral("degraded"), localTime(0, 23, 50));
    logChange(QStringLiteral("Beta DB"), QStringLiteral("operational"), QStringLiteral("major_outage"), localTime(1, 9, 0));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    harness->settle(50ms);
    QQuickItem *list = harness->item(QStringLiteral("incidentList"));
    EXPECT_EQ(shownDayTitles(list), (QStringList{"Today", "Yesterday"}));

    // The popover closed before midnight and opened again after it, with a change of the new day.
    harness->window()->hide();
    harness->settle();
    // A first argument of -1 is one day after the earlier today, ten minutes past midnight. The
    // change five minutes earlier falls on the new day.
    clock->setNow(localTime(-1, 0, 10));
    logChange(QStringLiteral("Gamma Cloud"), QStringLiteral("operational"), QStringLiteral("degraded"), localTime(-1, 0, 5));
    harness->window()->show();
    harness->settle();
    ASSERT_EQ(historyStore->queries.size(), 2);
    // Showing the window reloads (query 2). The wait also checks the record count, so the new
    // change is in the list before titles are read.
    ASSERT_TRUE(waitUntil([&] { return controller()->phase() == QLatin1String("list") && controller()->recordCount() == 3; }));
    harness->settle(50ms);
    // Every title moves one day on: the old today becomes Yesterday, and the old yesterday is now
    // older than yesterday and shows a date title.
    EXPECT_EQ(shownDayTitles(list), (QStringList{"Today", "Yesterday", "Jan 5"}));
}

TEST_F(IncidentHistoryViewTest, ServiceNamesAreCutOnlyWhenTheRowIsFull)
{
    struct Case {
        const char *what;
        const char *name;
        bool fits;
    };
    const Case cases[] = {
        {"short", "Acme Cloud", true},
        {"medium, a word", "November", true},
        {"medium, two words", "Gamma Cloud", true},
        {"longer, still fits", "Northwind Storage", true},
        {"too long for the row", "Northwind Global Content Delivery Network for Enterprise", false},
    };
    // Each name gets its own row id, row0 to row4, at 9:00 to 9:04 today, so every row can be
    // found by index.
    for (int i = 0; i < int(std::size(cases)); ++i)
        logChange(QString::fromUtf8(cases[i].name), QStringLiteral("operational"), QStringLiteral("major_outage"),
                  localTime(0, 9, i), QStringLiteral("row%1").arg(i));
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));
    harness->settle(50ms);

    // The item's rectangle in scene coordinates, so items in different parents can be compared.
    const auto drawn = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        QQuickItem *row = incidentRow(QStringLiteral("row%1").arg(i));
        ASSERT_NE(row, nullptr) << c.what;
        QQuickItem *name = itemNamed(row, "serviceName");
        const QRectF nameRect = drawn(name);
        const QRectF transition = drawn(itemNamed(row, "transition"));
        const QRectF time = drawn(itemNamed(row, "time"));
        const QRectF rowRect = drawn(row);
        EXPECT_EQ(name->property("text").toString(), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(name->property("truncated").toBool(), !c.fits) << c.what;
        // A name that fits gets at least its implicit width, so no part of it is cut. A name that
        // does not fit gets less.
        if (c.fits)
            EXPECT_GE(name->width(), name->implicitWidth()) << c.what; // every fraction of its text
        else
            EXPECT_LT(name->width(), name->implicitWidth()) << c.what;
        EXPECT_GE(name->width(), 56) << c.what;
        EXPECT_EQ(name->property("lineCount").toInt(), 1) << c.what;
        // The transition follows the name, and the time ends 20 inside the row (card inset and padding).
        EXPECT_LE(nameRect.right(), transition.left()) << c.what;
        EXPECT_LT(transition.right(), time.left()) << c.what;
        // 20 is the card inset plus the row padding.
        EXPECT_NEAR(time.right(), rowRect.right() - 20, 0.5) << c.what;
        EXPECT_TRUE(rowRect.contains(transition) && rowRect.contains(time)) << c.what;
    }
}

TEST_F(IncidentHistoryViewTest, LoadingLineKeepsItsHeightAfterAClearedAnswer)
{
    HttpTestServer::Reply slow = json(200, R"({"answer":"- Acme Cloud was down longest\n- Beta DB recovered\n- nothing else"})");
    slow.delay = 800ms; // long enough to measure the loading line
    server.setReply(chatPath, slow);
    logFixture();
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(waitForPhase("list"));

    struct Step {
        const char *what;
        // Runs before each question, so the loading line is measured after none, one ✕ and one
        // range change.
        std::function<void()> before; // what the user did since the last answer
    };
    const Step steps[] = {
        {"before any answer", [] {}},
        {"after the answer's ✕", [&] { harness->click(QStringLiteral("clearAnswerButton")); }},
        {"after a range change", [&] { harness->click(QStringLiteral("rangeSegment:24h")); }},
    };
    QQuickItem *panel = harness->item(QStringLiteral("responsePanel"));
    QQuickItem *input = harness->item(QStringLiteral("inputRow"));
    // Set by the first step. The later steps must match this height exactly.
    std::optional<qreal> firstHeight;
    for (const Step &step : steps) {
        step.before();
        harness->settle(350ms);
        ASSERT_FALSE(visible(QStringLiteral("responsePanel"))) << step.what;
        controller()->setQuestion(QStringLiteral("Which was worst?"));
        controller()->submitQuestion();
        harness->settle(350ms); // the panel's entry
        ASSERT_TRUE(controller()->chatManager()->isLoading()) << step.what;
        ASSERT_TRUE(visible(QStringLiteral("loadingLine"))) << step.what;

        // The line, then the divider, then the input row: nothing else takes room.
        QQuickItem *line = harness->item(QStringLiteral("loadingLine"));
        const qreal panelTop = panel->mapToScene(QPointF()).y();
        const qreal panelBottom = panel->mapToScene(QPointF(0, panel->height())).y();
        EXPECT_NEAR(line->mapToScene(QPointF()).y(), panelTop, 0.5) << step.what;
        // The panel holds only the line plus a 1-high divider, so any leftover answer space from
        // an earlier step would make it taller.
        EXPECT_NEAR(panel->height(), line->height() + 1, 0.5) << step.what;
        // The input row starts exactly where the panel ends.
        EXPECT_NEAR(input->mapToScene(QPointF()).y(), panelBottom, 0.5) << step.what;
        if (!firstHeight)
            firstHeight = panel->height();
        EXPECT_DOUBLE_EQ(panel->height(), *firstHeight) << step.what;

        // Each step waits for the answer, so the next step's ✕ or range change has an answer to
        // act on.
        ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerText")); })) << step.what;
        harness->settle(350ms);
    }
}

TEST_F(IncidentHistoryViewTest, ALinkInTheAnswerIsDrawnInTheThemesLinkColour)
{
    server.setReply(chatPath, json(200, R"({"answer":"Acme Cloud, see its [status](https://status.example.com/) page"})"));
    ASSERT_NE(open(), nullptr);
    controller()->setQuestion(QStringLiteral("Which was worst?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("answerText")); }));
    harness->settle(400ms); // the answer's fade-in
    QQuickItem *body = itemNamed(harness->item(QStringLiteral("answerText")), QStringLiteral("markdownDocument"));
    ASSERT_NE(body, nullptr);
    // drawnLinks counts link pixels in the grabbed frame that use the theme's link colour and
    // those that do not.
    const DrawnLinks drawn = drawnLinks(harness->grab(), body);
    EXPECT_GT(drawn.themed, 10);
    EXPECT_EQ(drawn.unstyled, 0);
}

TEST_F(IncidentHistoryViewTest, ASameOriginRedirectShowsTheAnswerFromItsNewAddress)
{
    ASSERT_NE(open(), nullptr);
    // Each case moves the chat path to a relative location and sets the JSON answer on the path it
    // resolves to.
    for (const RelativeRedirect &c : relativeRedirects("incident-chat")) {
        // Requests are cleared for each case, so the count of 2 refers to this case only.
        server.clearRequests();
        server.setReply(chatPath, movedTo(c.location));
        server.setReply(c.path, json(200, R"({"answer":"Moved but answered"})"));
        controller()->clearAnswer();
        controller()->setQuestion(QStringLiteral("Why?"));
        controller()->submitQuestion();
        ASSERT_TRUE(waitUntil([&] { return !controller()->chatManager()->isLoading(); })) << c.what;
        harness->settle(400ms);
        EXPECT_TRUE(visible(QStringLiteral("answerText"))) << c.what << ": " << harness->text(QStringLiteral("chatErrorText")).toStdString();
        EXPECT_EQ(harness->property(QStringLiteral("answerText"), "text").toString(), QStringLiteral("Moved but answered")) << c.what;
        EXPECT_FALSE(visible(QStringLiteral("errorLine"))) << c.what;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.what;
        EXPECT_EQ(requests[1].path, c.path) << c.what;
        // The redirected request goes to the new path and repeats the original body exactly.
        EXPECT_EQ(requests[1].body, requests[0].body) << c.what;
    }
    EXPECT_TRUE(crashReporter.errors.empty());
}

TEST_F(IncidentHistoryViewTest, ACompressedBombShowsTheFailureAtOnce)
{
    // The reply is a compressed body that starts like a JSON answer.
    server.setReply(chatPath, compressedBomb(R"({"answer":")"));
    ASSERT_NE(open(), nullptr);
    QElapsedTimer elapsed;
    elapsed.start();
    controller()->setQuestion(QStringLiteral("Why?"));
    controller()->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return !controller()->chatManager()->isLoading(); }));
    // The chat manager must stop loading within a second instead of expanding the whole body.
    EXPECT_LT(elapsed.elapsed(), 1000);
    harness->settle(350ms);
    EXPECT_TRUE(visible(QStringLiteral("errorLine")));
    // This failure shows the same connection error text as a reply without an answer key.
    EXPECT_EQ(harness->text(QStringLiteral("chatErrorText")), QStringLiteral("Could not reach Incident Chat. Check your connection."));
    EXPECT_EQ(harness->findItem(QStringLiteral("answerText")), nullptr);
}
