/*
 * Tests IncidentHistoryController and IncidentHistoryModel using HistoryTest's fixed zone, test
 * clock and HistoryTestStore. Controller tests write incident-log documents, load through the
 * controller and check rows, phases, and the filter value and limit of the query sent. Overlapping
 * loads are ordered by holding queries in the store and releasing them by number (0 is the first).
 * Chat tests go through the controller's chat manager and the local server, and usage events are
 * read from the paths written to the store. Model tests check that setRows turns a new list into
 * row inserts, removals, moves and dataChanged, never a reset, under a fatal
 * QAbstractItemModelTester.
 */
#include "tests/insights/HistoryTestSupport.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/insights/IncidentHistoryModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Record ids in row order, used both for comparing lists and as readable failure output.
QStringList ids(const QList<IncidentHistoryRow> &rows)
{
    QStringList list;
    for (const IncidentHistoryRow &row : rows)
        list.append(row.recordId);
    return list;
}

QStringList recordIds(const QList<IncidentRecord> &records)
{
    QStringList list;
    for (const IncidentRecord &record : records)
        list.append(record.id);
    return list;
}

// A minimal row whose serviceName is its id, dated the test's Monday unless told otherwise.
IncidentHistoryRow row(const QString &id, const QString &dayKey = QStringLiteral("2025-01-06"))
{
    IncidentHistoryRow r;
    r.recordId = id;
    r.dayKey = dayKey;
    r.serviceName = id;
    return r;
}

// Space-separated ids become rows. An empty string gives no rows, and a repeated id gives repeated
// rows, as the "a b a" case needs.
QList<IncidentHistoryRow> rows(const QString &spacedIds)
{
    QList<IncidentHistoryRow> list;
    for (const QString &id : spacedIds.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append(row(id));
    return list;
}

class IncidentHistoryControllerTest : public HistoryTest
{
protected:
    // A controller that came on screen, with its first load answered.
    std::unique_ptr<IncidentHistoryController> shownController()
    {
        // loadHistory issues store query 0. EXPECT rather than ASSERT lets the helper still return
        // the controller if the wait times out.
        auto controller = std::make_unique<IncidentHistoryController>();
        controller->loadHistory();
        EXPECT_TRUE(waitUntil([&] { return !controller->loading(); }));
        return controller;
    }
};

} // namespace

// Six documents are logged, but the one without a timestamp and the one with a text timestamp
// yield no rows, so four remain, newest first and grouped by local day. Beta DB at 23:59 stays
// "Yesterday" only because of the fixed zone.
TEST_F(IncidentHistoryControllerTest, FixtureBecomesRowsByDayNewestFirst)
{
    logFixture();
    auto controller = shownController();
    EXPECT_EQ(controller->phase(), QStringLiteral("list"));
    const QList<IncidentHistoryRow> &shown = controller->incidents()->rows();
    // Asserting four rows first keeps expected[i] in bounds in the loop.
    ASSERT_EQ(shown.size(), 4) << ids(shown).join(QLatin1Char(' ')).toStdString();

    struct Expected {
        const char *day;
        const char *title;
        bool first;
        bool last;
        const char *name;
        const char *from;
        const char *to;
        const char *toTone;
        const char *duration;
        const char *time;
    };
    // The durations run to the 11:05 recovery: 10:20 gives 45m and 10:00 gives 1h 5m. The recovery
    // row and Beta DB, which is still open, show none. A missing fromStatus shows as "—".
    const Expected expected[] = {
        {"2025-01-06", "Today", true, false, "Acme Cloud", "Major", "OK", "green", "", "11:05 AM"},
        {"2025-01-06", "Today", false, false, "Acme Cloud", "Degraded", "Major", "red", "45m", "10:20 AM"},
        {"2025-01-06", "Today", false, true, "Acme Cloud", "OK", "Degraded", "orange", "1h 5m", "10:00 AM"},
        {"2025-01-05", "Yesterday", true, true, "Beta DB", "—", "Partial", "orange", "", "11:59 PM"},
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const IncidentHistoryRow &r = shown.at(i);
        const Expected &e = expected[i];
        EXPECT_EQ(r.dayKey, QLatin1String(e.day)) << i;
        EXPECT_EQ(r.dayTitle, QLatin1String(e.title)) << i;
        EXPECT_EQ(r.firstOfDay, e.first) << i;
        EXPECT_EQ(r.lastOfDay, e.last) << i;
        EXPECT_EQ(r.serviceName, QLatin1String(e.name)) << i;
        EXPECT_EQ(r.fromLabel, QString::fromUtf8(e.from)) << i;
        EXPECT_EQ(r.toLabel, QLatin1String(e.to)) << i;
        EXPECT_EQ(r.toTone, QLatin1String(e.toTone)) << i;
        EXPECT_EQ(r.durationText, QLatin1String(e.duration)) << i;
        EXPECT_EQ(r.timeText, QLatin1String(e.time)) << i;
    }
    // loadingLine quotes the number of loaded records, here 4.
    EXPECT_EQ(controller->recordCount(), 4);
    EXPECT_EQ(controller->loadingLine(), QStringLiteral("Analyzing 4 incidents…"));
}

// For 24h the cutoff is now minus 86400 s. A change exactly at the cutoff is excluded and one a
// second later is included; under 7d all three, at most 3 days back, are kept.
TEST_F(IncidentHistoryControllerTest, TheWindowIsStrictlyAfterTheCutoff)
{
    const QDateTime now = clock->now();
    logChange(QStringLiteral("Acme Cloud"), QStringLiteral("operational"), QStringLiteral("degraded"), now.addSecs(-86400));
    logChange(QStringLiteral("Beta DB"), QStringLiteral("operational"), QStringLiteral("degraded"), now.addSecs(-86399));
    logChange(QStringLiteral("Gamma"), QStringLiteral("operational"), QStringLiteral("degraded"), now.addDays(-3));
    auto controller = shownController(); // 7d
    EXPECT_EQ(controller->records().size(), 3);

    controller->selectRange(QStringLiteral("24h"));
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    ASSERT_EQ(controller->records().size(), 1);
    EXPECT_EQ(controller->records().front().serviceName, QStringLiteral("Beta DB"));
    ASSERT_GE(historyStore->queries.size(), 2);
    const Query &last = historyStore->queries.last();
    // The query's first filter carries the cutoff timestamp itself, and every load asks for at
    // most 300 documents.
    EXPECT_EQ(last.filters().front().value, FieldValue::timestamp(now.addSecs(-86400)));
    EXPECT_EQ(last.limitCount(), 300);
}

// 305 documents one minute apart; doc000 is the newest, at one minute ago. The load keeps doc000
// to doc299 and drops doc300 to doc304.
TEST_F(IncidentHistoryControllerTest, AtMostTheNewest300Records)
{
    const QDateTime now = clock->now();
    for (int i = 0; i < 305; ++i)
        logDocument(QStringLiteral("doc%1").arg(i, 3, 10, QLatin1Char('0')),
                    {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("S%1").arg(i % 7))},
                     {QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))},
                     {QStringLiteral("timestamp"), FieldValue::timestamp(now.addSecs(-60 * (i + 1)))}});
    auto controller = shownController();
    ASSERT_EQ(controller->records().size(), 300);
    EXPECT_EQ(controller->records().front().id, QStringLiteral("doc000"));
    EXPECT_EQ(controller->records().back().id, QStringLiteral("doc299"));
}

// The store is empty, so both 7d and 30d end in the empty phase, and the text quotes the chosen
// range.
TEST_F(IncidentHistoryControllerTest, EmptyStateQuotesTheRange)
{
    auto controller = shownController();
    EXPECT_EQ(controller->phase(), QStringLiteral("empty"));
    controller->selectRange(QStringLiteral("30d"));
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    EXPECT_EQ(controller->phase(), QStringLiteral("empty"));
    EXPECT_EQ(controller->emptyText(), QStringLiteral("No incidents detected in the last 30d\nacross all 100+ monitored services."));
    EXPECT_EQ(controller->loadingLine(), QStringLiteral("Analyzing 0 incidents…"));
}

// Query 0, the first load, is unheld. tryAgain makes query 1, which is held, so the loading phase
// can be checked before it fails with the test's message.
TEST_F(IncidentHistoryControllerTest, FailureKeepsTheRecordsAndTryAgainLoads)
{
    logFixture();
    auto controller = shownController();
    ASSERT_EQ(controller->records().size(), 4);

    historyStore->queryFailure = QStringLiteral("The store is unavailable right now.");
    historyStore->holdQueries = true;
    controller->tryAgain();
    EXPECT_EQ(controller->phase(), QStringLiteral("loading"));
    historyStore->release(1);
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    EXPECT_EQ(controller->phase(), QStringLiteral("failed"));
    EXPECT_EQ(controller->errorMsg(), QStringLiteral("The store is unavailable right now."));
    // A failed load leaves the earlier records in place, and loadingLine still counts them.
    EXPECT_EQ(controller->records().size(), 4); // kept, shown again after the next success
    EXPECT_EQ(controller->loadingLine(), QStringLiteral("Analyzing 4 incidents…"));

    historyStore->queryFailure.reset();
    // Retrying clears the error message synchronously, before query 2 is answered.
    controller->tryAgain();
    EXPECT_EQ(controller->phase(), QStringLiteral("loading"));
    EXPECT_FALSE(controller->errorMsg().has_value());
    historyStore->release(2);
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    EXPECT_EQ(controller->phase(), QStringLiteral("list"));
}

// Queries 1 (30d) and 2 (24h) are both held. Answering 2 first leaves only "Recent", an hour old;
// "Older", at 10 days, is outside 24h.
TEST_F(IncidentHistoryControllerTest, OnlyTheNewestLoadsAnswerIsApplied)
{
    const QDateTime now = clock->now();
    logChange(QStringLiteral("Recent"), QStringLiteral("operational"), QStringLiteral("degraded"), now.addSecs(-3600));
    logChange(QStringLiteral("Older"), QStringLiteral("operational"), QStringLiteral("degraded"), now.addDays(-10));
    auto controller = shownController(); // query 0, 7d

    historyStore->holdQueries = true;
    controller->selectRange(QStringLiteral("30d")); // query 1
    controller->selectRange(QStringLiteral("24h")); // query 2
    ASSERT_EQ(historyStore->queries.size(), 3);
    historyStore->release(2);
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    EXPECT_EQ(recordIds(controller->records()).size(), 1);

    QSignalSpy phase(controller.get(), &IncidentHistoryController::phaseChanged);
    QSignalSpy records(controller.get(), &IncidentHistoryController::recordsChanged);
    // The 30d answer would add "Older". Because it belongs to a superseded load it emits no signal
    // and changes neither the records nor the range.
    historyStore->release(1); // the 30d answer comes last
    spinEventLoop(200ms);
    EXPECT_EQ(phase.count(), 0);
    EXPECT_EQ(records.count(), 0);
    ASSERT_EQ(controller->records().size(), 1);
    EXPECT_EQ(controller->records().front().serviceName, QStringLiteral("Recent"));
    EXPECT_EQ(controller->range(), HistoryRange::day);
}

// The controller is destroyed while query 0 is held, then the query is released. The test passes
// if the late answer touches nothing.
TEST_F(IncidentHistoryControllerTest, AnAnswerAfterTheTabIsGoneIsDropped)
{
    historyStore->holdQueries = true;
    auto controller = std::make_unique<IncidentHistoryController>();
    controller->loadHistory();
    ASSERT_EQ(historyStore->queries.size(), 1);
    controller.reset(); // another tab was chosen
    historyStore->release(0);
    spinEventLoop(200ms); // nothing touches the gone controller
}

// Picking the range already shown, or a name that is no range, issues no query and keeps the chat
// answer.
TEST_F(IncidentHistoryControllerTest, AnotherSegmentResetsTheChatLoadsAndCounts)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply("/api/incident-chat", json(200, R"({"answer":"A"})"));
    auto controller = shownController();
    controller->setQuestion(QStringLiteral("Correlated?"));
    controller->submitQuestion();
    ASSERT_TRUE(waitUntil([&] { return controller->chatManager()->answer().has_value(); }));
    EXPECT_EQ(controller->chatPanel(), QStringLiteral("answer"));
    // Clearing here leaves only the range change's usage event in writtenPaths.
    historyStore->writtenPaths.clear();

    const qsizetype before = historyStore->queries.size();
    controller->selectRange(QStringLiteral("7d")); // the one shown: nothing
    EXPECT_EQ(historyStore->queries.size(), before);
    EXPECT_EQ(controller->chatPanel(), QStringLiteral("answer"));
    controller->selectRange(QStringLiteral("1w")); // no such range: nothing
    EXPECT_EQ(historyStore->queries.size(), before);

    // Held, so that it is still loading when the call returns: the store's thread may answer
    // an unheld query before then.
    historyStore->holdQueries = true;
    controller->selectRange(QStringLiteral("24h"));
    EXPECT_EQ(controller->chatPanel(), QString()); // the answer is gone at once
    EXPECT_FALSE(controller->chatManager()->answer().has_value());
    EXPECT_EQ(controller->phase(), QStringLiteral("loading"));
    EXPECT_EQ(historyStore->queries.size(), before + 1);
    EXPECT_EQ(controller->question(), QStringLiteral("Correlated?")); // the typed question stays
    // The usage event is written when the range changes, before the load finishes. Counting taps
    // needs the sign-in above, and the wait allows for the write landing later.
    EXPECT_EQ(usageEvents(), QStringList{QStringLiteral("history_range_24h")});
    // Query numbers start at 0, so the new query's number equals the count taken before it.
    historyStore->release(int(before));
    ASSERT_TRUE(waitUntil([&] { return !controller->loading(); }));
    EXPECT_EQ(controller->phase(), QStringLiteral("empty"));
    EXPECT_EQ(historyStore->queries.size(), before + 1); // loaded once
    ASSERT_TRUE(waitUntil([&] { return taps(QStringLiteral("history_range_24h")) == 1; }));
}

// Without a stack the third chip is "Worst day"; once the monitor reports a stack it becomes "My
// stack trend" and suggestionsChanged fires. suggestionsFor gives either list without a
// controller.
TEST_F(IncidentHistoryControllerTest, SuggestionsFollowMyStack)
{
    StatusManager monitor(StatusManager::StartMode::noTasks);
    IncidentHistoryController controller;
    controller.setMonitor(&monitor);
    EXPECT_EQ(controller.suggestionLabels(), (QStringList{"Most downtime", "Correlated?", "Worst day"}));
    QSignalSpy changed(&controller, &IncidentHistoryController::suggestionsChanged);
    monitor.setMyStack({QStringLiteral("Acme Cloud")});
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(controller.suggestionLabels(), (QStringList{"Most downtime", "Correlated?", "My stack trend"}));
    EXPECT_EQ(controller.suggestions().at(2).question, QStringLiteral("What's the reliability trend for my stack?"));
    EXPECT_EQ(IncidentHistoryController::suggestionsFor(false).at(2).question,
              QStringLiteral("Which day of the week had the most incidents?"));
    EXPECT_EQ(IncidentHistoryController::suggestionsFor(false).at(0).question,
              QStringLiteral("Which service had the most downtime in this period?"));
}

// The monitor is attached after the first load. The stack, set as Beta DB then Acme Cloud, is sent
// sorted.
TEST_F(IncidentHistoryControllerTest, ChipAsksItsQuestionWithTheRangeAndStack)
{
    signIn(QStringLiteral("uid-1"));
    server.setReply("/api/incident-chat", json(200, R"({"answer":"A"})"));
    StatusManager monitor(StatusManager::StartMode::noTasks);
    monitor.setMyStack({QStringLiteral("Beta DB"), QStringLiteral("Acme Cloud")});
    logFixture();
    auto controller = shownController();
    controller->setMonitor(&monitor);
    historyStore->writtenPaths.clear();
    QSignalSpy sent(controller.get(), &IncidentHistoryController::questionSent);

    // A chip fills the question field and sends at once. It counts two usage events in this order:
    // the chip, then the chat.
    controller->askSuggestion(1);
    EXPECT_EQ(controller->question(), QStringLiteral("Were any outages correlated or cascading?"));
    EXPECT_EQ(controller->chatPanel(), QStringLiteral("loading"));
    EXPECT_EQ(controller->loadingLine(), QStringLiteral("Analyzing 4 incidents…"));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(usageEvents(), (QStringList{"history_chat_chip", "history_chat"}));
    ASSERT_TRUE(server.waitForRequests(1, "/api/incident-chat"));
    EXPECT_EQ(server.requests().front().body,
              QByteArray(R"({"question":"Were any outages correlated or cascading?","range":"7d","deviceId":"uid-1",)"
                         R"("userStack":["Acme Cloud","Beta DB"]})"));

    // While it loads, Return and the chips do nothing and count nothing.
    controller->submitQuestion();
    EXPECT_EQ(usageEvents().size(), 2);
    EXPECT_EQ(sent.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return controller->chatPanel() == QLatin1String("answer"); }));
    // clearAnswer empties both the answer panel and the typed question.
    controller->clearAnswer();
    EXPECT_EQ(controller->chatPanel(), QString());
    EXPECT_EQ(controller->question(), QString());
}

// Blank means only spaces and tabs here. The "\n" is never submitted and is replaced by spaces
// before the spin, so nothing is sent or counted.
TEST_F(IncidentHistoryControllerTest, BlankQuestionCannotBeSentAndCountsNothing)
{
    signIn(QStringLiteral("uid-1"));
    IncidentHistoryController controller;
    QSignalSpy sent(&controller, &IncidentHistoryController::questionSent);
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        controller.setQuestion(blank);
        EXPECT_FALSE(controller.canSend()) << blank.toStdString();
        controller.submitQuestion();
    }
    controller.setQuestion(QStringLiteral("\n"));
    EXPECT_TRUE(controller.canSend()); // a line break is text
    controller.setQuestion(QStringLiteral("  "));
    spinEventLoop(50ms);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_TRUE(usageEvents().isEmpty());
    EXPECT_EQ(server.requestCount(), 0u);
}

// Inserts and removals come one signal per row, as "first load" shows with three inserts. In
// "mixed", b and d are removed, e is inserted and c moves ahead of a. A repeated id keeps only its
// first place, which the test mirrors with removeDuplicates.
TEST(IncidentHistoryModelTest, LoadsAreAppliedRowByRow)
{
    struct Case {
        const char *what;
        const char *from;
        const char *to;
        int inserted, removed, moved;
    };
    const Case cases[] = {
        {"first load", "", "a b c", 3, 0, 0},
        {"a newer change on top", "a b c", "n a b c", 1, 0, 0},
        {"the oldest falls out", "a b c d", "a b c", 0, 1, 0},
        {"same rows", "a b c", "a b c", 0, 0, 0},
        {"reordered", "a b c", "c a b", 0, 0, 1},
        {"mixed", "a b c d", "e c a", 1, 2, 1},
        {"to nothing", "a b", "", 0, 2, 0},
        {"a repeated id keeps its first place", "", "a b a", 2, 0, 0},
    };
    for (const Case &c : cases) {
        IncidentHistoryModel model;
        // The tester is attached before the first setRows, so it checks the initial load as well
        // as the change.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rows(QLatin1String(c.from)));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        model.setRows(rows(QLatin1String(c.to)));
        QStringList expected = QString::fromLatin1(c.to).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        expected.removeDuplicates();
        EXPECT_EQ(ids(model.rows()), expected) << c.what;
        EXPECT_EQ(model.count(), expected.size()) << c.what;
        EXPECT_EQ(resets.count(), 0) << c.what;
        EXPECT_EQ(inserted.count(), c.inserted) << c.what;
        EXPECT_EQ(removed.count(), c.removed) << c.what;
        EXPECT_EQ(moved.count(), c.moved) << c.what;
    }
}

// Same ids with changed fields produce one dataChanged per changed row and no moves. Setting the
// same list again emits nothing.
TEST(IncidentHistoryModelTest, ARowThatReadsDifferentlyIsRedrawnInPlace)
{
    IncidentHistoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows({row("a"), row("b")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QList<IncidentHistoryRow> next{row("a"), row("b")};
    next[0].lastOfDay = true;
    next[1].dayKey = QStringLiteral("2025-01-05");
    next[1].durationText = QStringLiteral("45m");
    model.setRows(next);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(model.data(model.index(0), IncidentHistoryModel::LastOfDayRole), true);
    EXPECT_EQ(model.data(model.index(1), IncidentHistoryModel::DayKeyRole), QStringLiteral("2025-01-05"));
    EXPECT_EQ(model.data(model.index(1), IncidentHistoryModel::DurationTextRole), QStringLiteral("45m"));
    model.setRows(next);
    EXPECT_EQ(changed.count(), 2);
}
