/*
 * Tests FeatureTipList decoding and FeatureTipManager: loading a tip list from remote
 * configuration after a fetch-and-activate, and choosing which tip to offer from the first-launch
 * date, the dismissed ids and the time of the last dismissal. Each test runs isolated, with a test
 * clock that only moves when the test advances it, and writes stored defaults directly. The
 * manager reloads its list when the StatusManager emits remoteConfigActivated. evaluate() then
 * picks and publishes the current tip, and dismissCurrentTip() records it. The usual order is
 * therefore: write the config, activate, set the dates, evaluate.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/FeatureTipButton.h"
#include "WexloBar/shell/FeatureTipList.h"
#include "WexloBar/shell/FeatureTipManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <map>
#include <string>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Seconds in a day. The pacing cases give every age in seconds, so one second short of a day is
// day - 1.
constexpr qint64 day = 86400;

// A list of tips as remote configuration would carry it: {id, showAfterDays, enabled}.
QByteArray tipList(std::initializer_list<std::tuple<const char *, int, bool>> tips)
{
    // The first object goes in bare and each later one after a comma, judged by whether anything
    // follows the opening bracket yet.
    QByteArray json = "[";
    for (const auto &[id, days, enabled] : tips) {
        if (json.size() > 1)
            json += ',';
        // The title is built from the id, so every tip's title differs. Body, icon and action are
        // fixed, and days and enabled come from the tuple.
        json += QByteArray(R"({"id":")") + id + R"(","title":"Title )" + id + R"(","body":"Body","icon":"sparkles",)"
                + R"("action":"none","showAfterDays":)" + QByteArray::number(days)
                + R"(,"enabled":)" + (enabled ? "true" : "false") + "}";
    }
    return json + "]";
}

// SetUp installs the test clock, then builds a StatusManager and a manager bound to it. TearDown
// releases the monitor before the base fixture undoes the isolation.
class FeatureTipManagerTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        clock = &useTestClock();
        // The monitor starts in StartMode::noTasks. Tests that want its own after-sign-in start
        // call startAfterAuth themselves.
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
        tips = new FeatureTipManager(monitor.get());
    }
    void TearDown() override
    {
        monitor.reset();
        IsolatedTest::TearDown();
    }

    // remote-config.json holding `featureTips` (JSON text) under "feature_tips".
    void writeRemoteTips(const QByteArray &featureTips)
    {
        writeRemoteConfig("{\"feature_tips\":" + featureTips + "}");
    }
    void writeRemoteConfig(const QByteArray &contents)
    {
        QFile file(HostedServices::remoteConfigFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    // A successful fetch-and-activate as the after-sign-in start reports it.
    void fetchAndActivate()
    {
        // The fetch task runs to completion before the signal is emitted, so by the time the
        // manager reloads on remoteConfigActivated the new values are already active.
        runTask(HostedServices::remoteConfig().fetchAndActivate());
        emit monitor->remoteConfigActivated();
    }
    // Stores the first-launch date that many seconds before the test clock's now. A negative count
    // puts it in the future.
    void setFirstLaunch(qint64 secondsAgo) { defaults->setDate(AppDelegate::firstLaunchDateKey, clock->now().addSecs(-secondsAgo)); }
    // An empty id stands for "no tip", matching the empty expectedId in the evaluation rows.
    QString currentId() const { return tips->currentTip() ? tips->currentTip()->id : QString(); }

    TestClock *clock = nullptr;
    std::unique_ptr<StatusManager> monitor;
    FeatureTipManager *tips = nullptr;
};

// The built-in list is the in-app default, so its order, icons, actions and day counts are pinned
// here. The rows are compared by index, so a reordering fails at the first tip that moved.
TEST_F(FeatureTipManagerTest, TheBuiltInListHoldsTheSevenTipsInOrder)
{
    const std::optional<QList<FeatureTip>> builtIn = FeatureTipList::decode(FeatureTipList::builtInJson());
    ASSERT_TRUE(builtIn);
    struct Row
    {
        const char *id, *title, *icon, *action;
        int days;
    };
    const Row rows[] = {
        {"my_stack", "Personalize your AI advice", "square.stack.3d.up.fill", "navigate:myStack", 1},
        {"incident_pulse", "AI-powered incident analysis", "sparkles", "none", 2},
        {"component_drilldown", "See exactly what's broken", "list.bullet.indent", "none", 4},
        {"copy_for_team", "Share incidents with your team", "doc.on.clipboard", "none", 5},
        {"webhooks", "Automate your incident response", "arrow.up.left.and.arrow.down.right", "webhooks", 7},
        {"incident_history", "Browse your incident timeline", "clock.arrow.circlepath", "navigate:history", 10},
        {"weekly_digest", "Your weekly reliability report", "calendar.badge.clock", "none", 14},
    };
    // The size is asserted before the loop, so indexing rows and the decoded list together can
    // never run past either end.
    ASSERT_EQ(builtIn->size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].id);
        const FeatureTip &tip = builtIn->at(i);
        EXPECT_EQ(tip.id, QString::fromUtf8(rows[i].id));
        EXPECT_EQ(tip.title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(tip.icon, QString::fromUtf8(rows[i].icon));
        EXPECT_EQ(tip.action, QString::fromUtf8(rows[i].action));
        EXPECT_EQ(tip.showAfterDays, rows[i].days);
        EXPECT_TRUE(tip.enabled);
        EXPECT_FALSE(tip.body.isEmpty());
    }
    // The texts with a quote, a dash and a sparkle in them.
    EXPECT_EQ(builtIn->at(3).body, QString::fromUtf8("During an outage, open Incident Pulse and tap \"Copy for Team\" — it formats the AI "
                                                     "analysis as a Slack-ready message you can paste directly."));
    EXPECT_EQ(builtIn->at(1).body, QString::fromUtf8("When a service goes orange or red, tap the glowing ✦ sparkle for an instant "
                                                     "breakdown — summary, root cause, ETA, and what to do next."));

    // It is the in-app default: without a remote value the built-in list loads.
    fetchAndActivate();
    // No remote file was written, so the activated configuration has no feature_tips value, and
    // allTips falls back to exactly the decoded built-in list.
    EXPECT_EQ(tips->allTips(), *builtIn);
}

// One row of the pacing table. An empty optional writes nothing to the defaults, so "absent" and
// "present but old" are told apart.
struct EvaluationCase
{
    const char *what;
    // Age of the first launch in seconds. nullopt writes no date, and a negative value writes a
    // future one.
    std::optional<qint64> firstLaunchSecondsAgo;
    QStringList dismissed;
    // Seconds since the last dismissal. nullopt writes no date, and a negative value writes a
    // future one.
    std::optional<qint64> lastDismissalSecondsAgo;
    const char *expectedId; // empty: no tip
};

class FeatureTipEvaluationTest : public FeatureTipManagerTest, public ::testing::WithParamInterface<EvaluationCase>
{
};

// The defaults are written before fetchAndActivate and evaluate, so the single evaluation sees all
// of them at once.
TEST_P(FeatureTipEvaluationTest, ChoosesTheDueTipUnderThePacingRule)
{
    const EvaluationCase &c = GetParam();
    if (c.firstLaunchSecondsAgo)
        setFirstLaunch(*c.firstLaunchSecondsAgo);
    if (!c.dismissed.isEmpty())
        defaults->setStringList(FeatureTipManager::dismissedIdsKey, c.dismissed);
    if (c.lastDismissalSecondsAgo)
        defaults->setDate(FeatureTipManager::lastShownDateKey, clock->now().addSecs(-*c.lastDismissalSecondsAgo));
    fetchAndActivate();
    tips->evaluate();
    EXPECT_TRUE(tips->hasEvaluated());
    EXPECT_EQ(currentId(), QString::fromUtf8(c.expectedId));
}

// The first six built-in ids. Dismissing them leaves only weekly_digest, the fourteen-day tip.
const QStringList allButDigest{"my_stack", "incident_pulse", "component_drilldown", "copy_for_team", "webhooks", "incident_history"};

// Boundaries traced by the rows: 86400 + 82800 s is past one day, so my_stack is due, while 86399
// s is not. With my_stack dismissed, 259199 s since that dismissal is one second short of three
// days and gives nothing, and 259200 s releases incident_pulse. Future dates on either key give no
// tip. Fourteen days releases weekly_digest and thirteen does not. Ids match case-sensitively, so
// dismissing MY_STACK leaves my_stack due. Each row's what text becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureTipEvaluationTest,
    ::testing::Values(
        EvaluationCase{"oneDay23Hours", day + 23 * 3600, {}, std::nullopt, "my_stack"},
        EvaluationCase{"oneSecondShortOfADay", day - 1, {}, std::nullopt, ""},
        EvaluationCase{"eightDaysDismissed259199sAgo", 8 * day, {"my_stack"}, 259199, ""},
        EvaluationCase{"eightDaysDismissed259200sAgo", 8 * day, {"my_stack"}, 259200, "incident_pulse"},
        EvaluationCase{"noFirstLaunchDate", std::nullopt, {}, std::nullopt, ""},
        EvaluationCase{"firstLaunchInTheFuture", -3 * day, {}, std::nullopt, ""},
        EvaluationCase{"dismissalInTheFuture", 30 * day, {}, -3600, ""},
        EvaluationCase{"fourteenDaysAllButTheLastDismissed", 14 * day, allButDigest, 300000, "weekly_digest"},
        EvaluationCase{"thirteenDaysAllButTheLastDismissed", 13 * day, allButDigest, 300000, ""},
        EvaluationCase{"everyTipDismissed", 30 * day, allButDigest + QStringList{"weekly_digest"}, std::nullopt, ""},
        EvaluationCase{"idsCompareCaseSensitively", 30 * day, {"MY_STACK"}, std::nullopt, "my_stack"}),
    [](const auto &info) { return std::string(info.param.what); });

// Ties the first due tip to what its card shows: the stored title, and the button label
// FeatureTipButton gives its navigate:myStack action.
TEST_F(FeatureTipManagerTest, TheFirstTipReadsAsTheCardShowsIt)
{
    setFirstLaunch(day + 23 * 3600);
    fetchAndActivate();
    tips->evaluate();
    ASSERT_TRUE(tips->currentTip());
    EXPECT_EQ(tips->currentTip()->title, QStringLiteral("Personalize your AI advice"));
    EXPECT_EQ(FeatureTipButton::label(tips->currentTip()->action), QStringLiteral("Learn more →"));
}

// Four tips, one of them disabled. After each dismissal the gap stamp is removed, so pacing never
// holds the next round back. The disabled "off" tip, due since day zero, is never offered. The two
// one-day tips come in list order, ahead of the three-day one.
TEST_F(FeatureTipManagerTest, ASmallerDayCountWinsAndEqualOnesKeepTheirListOrder)
{
    writeRemoteTips(tipList({{"late", 3, true}, {"early-a", 1, true}, {"early-b", 1, true}, {"off", 0, false}}));
    setFirstLaunch(5 * day);
    fetchAndActivate();
    QStringList offered;
    // Four rounds is one more than the enabled tips, so the fourth round must find nothing and
    // break.
    for (int round = 0; round < 4; ++round) {
        tips->evaluate();
        if (!tips->currentTip())
            break;
        offered << currentId();
        tips->dismissCurrentTip();
        defaults->remove(FeatureTipManager::lastShownDateKey); // past the gap
    }
    EXPECT_EQ(offered, QStringList({"early-a", "early-b", "late"}));
}

// Values of the wrong type in the defaults are read as absent rather than converted.
TEST_F(FeatureTipManagerTest, MistypedStoredValuesCountAsAbsent)
{
    fetchAndActivate();
    // A first launch stored as text counts as now: no day has passed.
    defaults->setString(AppDelegate::firstLaunchDateKey, clock->now().addDays(-30).toString(Qt::ISODate));
    tips->evaluate();
    EXPECT_EQ(currentId(), QString());

    // The dismissed ids as one text, the last dismissal as a number: neither counts.
    setFirstLaunch(30 * day);
    defaults->setString(FeatureTipManager::dismissedIdsKey, QStringLiteral("my_stack"));
    // Stored as an integer, the last dismissal is ignored, so no gap applies. The ids stored as
    // one string are ignored too, so my_stack counts as never dismissed.
    defaults->setInteger(FeatureTipManager::lastShownDateKey, clock->now().toSecsSinceEpoch());
    tips->evaluate();
    EXPECT_EQ(currentId(), QStringLiteral("my_stack"));
}

// evaluate emits currentTipChanged on every call, even when the choice is unchanged. Only a
// dismissal writes the gap stamp, so merely showing a tip never paces it away.
TEST_F(FeatureTipManagerTest, EveryEvaluationPublishesAndAnUndismissedTipStays)
{
    setFirstLaunch(3 * day);
    fetchAndActivate();
    QSignalSpy published(tips, &FeatureTipManager::currentTipChanged);
    tips->evaluate();
    tips->evaluate();
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(currentId(), QStringLiteral("my_stack"));
    // Showing stamps nothing: days later the same tip is still offered.
    clock->advance(std::chrono::hours(24 * 4));
    tips->evaluate();
    EXPECT_EQ(currentId(), QStringLiteral("my_stack"));
    EXPECT_FALSE(defaults->contains(FeatureTipManager::lastShownDateKey));
}

// Dismissal appends to the ids already stored rather than replacing them, and stamps the test
// clock's now. Both values are read back through reopenDefaults as well as through the live
// defaults.
TEST_F(FeatureTipManagerTest, DismissalStoresTheIdAndTheTimeAndNothingWithoutATip)
{
    setFirstLaunch(3 * day);
    defaults->setStringList(FeatureTipManager::dismissedIdsKey, {QStringLiteral("gone")});
    fetchAndActivate();
    tips->evaluate();
    ASSERT_EQ(currentId(), QStringLiteral("my_stack"));
    QSignalSpy published(tips, &FeatureTipManager::currentTipChanged);
    tips->dismissCurrentTip();
    EXPECT_FALSE(tips->currentTip());
    EXPECT_EQ(published.count(), 1);
    // Reads the stored values through a newly opened defaults object rather than the one the
    // manager wrote through.
    const std::unique_ptr<UserDefaults> stored = reopenDefaults();
    EXPECT_EQ(stored->stringListValue(FeatureTipManager::dismissedIdsKey), QStringList({"gone", "my_stack"}));
    EXPECT_EQ(stored->dateValue(FeatureTipManager::lastShownDateKey), clock->now());

    // Nothing to dismiss: not even the date moves.
    const QDateTime dismissedAt = clock->now();
    clock->advance(1h);
    tips->dismissCurrentTip();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(defaults->dateValue(FeatureTipManager::lastShownDateKey), dismissedAt);

    // The id is appended as it is, even when it is there already.
    tips->setCurrentTip(tips->allTips().first());
    tips->dismissCurrentTip();
    EXPECT_EQ(defaults->stringListValue(FeatureTipManager::dismissedIdsKey), QStringList({"gone", "my_stack", "my_stack"}));
}

// One decoding row: the JSON text and how many tips it must decode to.
struct DecodingCase
{
    const char *what;
    const char *json;
    int tips; // -1: the list is unreadable
};

// A list of one tip whose fields are that many characters long, the title and body made of
// `textCharacter` (UTF-8); kept for the whole run, as the table holds pointers into it.
const char *tipWithLengths(int idLength, int iconLength, int titleLength = 1, int bodyLength = 1, const char *textCharacter = "t")
{
    // Keyed on every argument, so each distinct tip text is built once and kept. std::map never
    // moves its stored values on insertion, so pointers handed out earlier stay valid while the
    // table is built.
    static std::map<std::tuple<int, int, int, int, std::string>, QByteArray> made;
    QByteArray &json = made[{idLength, iconLength, titleLength, bodyLength, textCharacter}];
    // An empty entry means the key was just inserted. A built text is never empty, so repeated
    // calls return the cached one.
    if (json.isEmpty())
        json = R"([{"id":")" + QByteArray(idLength, 'i') + R"(","title":")" + QByteArray(textCharacter).repeated(titleLength)
               + R"(","body":")" + QByteArray(textCharacter).repeated(bodyLength) + R"(","icon":")" + QByteArray(iconLength, 's')
               + R"(","action":"none","showAfterDays":1,"enabled":true}])";
    return json.constData();
}

// Varies only the id and icon lengths, with a one-character title and body.
const char *tipWithNames(int idLength, int iconLength)
{
    return tipWithLengths(idLength, iconLength);
}

class FeatureTipDecodingTest : public ::testing::TestWithParam<DecodingCase>
{
};

TEST_P(FeatureTipDecodingTest, TakesOnlyAListWhoseEveryObjectHasEveryFieldInItsType)
{
    const DecodingCase &c = GetParam();
    const std::optional<QList<FeatureTip>> decoded = FeatureTipList::decode(QString::fromUtf8(c.json));
    // One bad element rejects the whole list, so each row expects either nullopt or a list of
    // exactly c.tips entries.
    if (c.tips < 0) {
        EXPECT_FALSE(decoded);
    } else {
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.tips);
    }
}

// Splices days and enabled into one tip object as raw JSON text, so a row can give them any type:
// a quoted string, null, a fraction, or a number beyond 64 bits.
#define TIP_WITH(days, enabled) \
    R"({"id":"t","title":"T","body":"B","icon":"sparkles","action":"none","showAfterDays":)" days R"(,"enabled":)" enabled "}"
#define GOOD_TIP TIP_WITH("1", "true")

// Limits traced by the rows: showAfterDays must be a whole number, so 2.0 passes and 1.5 fails,
// within signed 64 bits, so 9223372036854775807 passes while one more, or 1e20, fails. Id and icon
// hold at most 256 characters, and title and body at most 16384, counted in characters. Text
// fields must be strings and enabled a boolean. Unknown keys are ignored, and a bare object or
// broken JSON is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureTipDecodingTest,
    ::testing::Values(
        DecodingCase{"oneTip", "[" GOOD_TIP "]", 1},
        DecodingCase{"emptyList", "[]", 0},
        DecodingCase{"extraKeysIgnored", R"([{"id":"t","title":"T","body":"B","icon":"i","action":"none","showAfterDays":0,"enabled":false,"colour":"red","x":null}])", 1},
        DecodingCase{"negativeDays", "[" TIP_WITH("-2", "true") "]", 1},
        DecodingCase{"wholeNumberWrittenWithAFraction", "[" TIP_WITH("2.0", "true") "]", 1},
        DecodingCase{"daysAsText", "[" TIP_WITH("\"1\"", "true") "]", -1},
        DecodingCase{"daysWithAFraction", "[" TIP_WITH("1.5", "true") "]", -1},
        DecodingCase{"daysNull", "[" TIP_WITH("null", "true") "]", -1},
        DecodingCase{"daysPast32Bits", "[" TIP_WITH("3000000000", "true") "]", 1},
        DecodingCase{"daysAtTheLeast64BitNumber", "[" TIP_WITH("-9223372036854775808", "true") "]", 1},
        DecodingCase{"daysAtTheGreatest64BitNumber", "[" TIP_WITH("9223372036854775807", "true") "]", 1},
        DecodingCase{"daysPast64Bits", "[" TIP_WITH("9223372036854775808", "true") "]", -1},
        DecodingCase{"daysTooLarge", "[" TIP_WITH("1e20", "true") "]", -1},
        DecodingCase{"enabledAsNumber", "[" TIP_WITH("1", "1") "]", -1},
        DecodingCase{"enabledAsText", "[" TIP_WITH("1", "\"true\"") "]", -1},
        DecodingCase{"missingIcon", R"([{"id":"t","title":"T","body":"B","action":"none","showAfterDays":1,"enabled":true}])", -1},
        DecodingCase{"titleNull", R"([{"id":"t","title":null,"body":"B","icon":"i","action":"none","showAfterDays":1,"enabled":true}])", -1},
        DecodingCase{"idOfTheLongestLength", tipWithNames(256, 1), 1},
        DecodingCase{"idTooLong", tipWithNames(257, 1), -1},
        DecodingCase{"iconNameTooLong", tipWithNames(1, 257), -1},
        DecodingCase{"titleOfTheLongestLength", tipWithLengths(1, 1, 16384, 1), 1},
        DecodingCase{"titleTooLong", tipWithLengths(1, 1, 16385, 1), -1},
        DecodingCase{"bodyOfTheLongestLength", tipWithLengths(1, 1, 1, 16384), 1},
        DecodingCase{"bodyTooLong", tipWithLengths(1, 1, 1, 16385), -1},
        // Counted in characters, not in the bytes of UTF-8: 32 KiB of "é" is 16 Ki characters.
        DecodingCase{"textsOfTheLongestLengthInTwoByteCharacters", tipWithLengths(1, 1, 16384, 16384, "\xc3\xa9"), 1},
        DecodingCase{"megabyteTitleAndBody", tipWithLengths(1, 1, 1 << 20, 1 << 20), -1},
        DecodingCase{"idAsNumber", R"([{"id":7,"title":"T","body":"B","icon":"i","action":"none","showAfterDays":1,"enabled":true}])", -1},
        DecodingCase{"oneBadObjectAmongGoodOnes", "[" GOOD_TIP "," TIP_WITH("\"1\"", "true") "," GOOD_TIP "]", -1},
        DecodingCase{"elementNotAnObject", "[" GOOD_TIP ",1]", -1},
        DecodingCase{"anObjectNotAList", GOOD_TIP, -1},
        DecodingCase{"badJson", "[" GOOD_TIP, -1},
        DecodingCase{"empty", "", -1}),
    [](const auto &info) { return std::string(info.param.what); });

#undef GOOD_TIP
#undef TIP_WITH

// feature_tips may hold the array itself or a JSON string containing the same array. The second
// load escapes every quote and wraps the list in quotes.
TEST_F(FeatureTipManagerTest, RemoteConfigurationMayHoldTheListAsAnArrayOrAsText)
{
    const QByteArray list = R"([{"id":"t1","title":"Remote","body":"B","icon":"sparkles","action":"none","showAfterDays":0,"enabled":true}])";
    writeRemoteTips(list);
    fetchAndActivate();
    ASSERT_EQ(tips->allTips().size(), 1);
    EXPECT_EQ(tips->allTips().first().id, QStringLiteral("t1"));

    // The same list as a JSON string, in a later run.
    QByteArray quoted = list;
    quoted.replace('"', "\\\"");
    writeRemoteTips('"' + quoted + '"');
    // A new monitor and manager start empty, so the second list can only come from the quoted
    // form.
    monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    tips = new FeatureTipManager(monitor.get());
    clock->advance(std::chrono::hours(13)); // past the fetch interval of the client kept for the run
    fetchAndActivate();
    ASSERT_EQ(tips->allTips().size(), 1);
    EXPECT_EQ(tips->allTips().first().title, QStringLiteral("Remote"));
}

// The large count is patched into the JSON after building, because tipList passes day counts as
// int.
TEST_F(FeatureTipManagerTest, DayCountsPast32BitsAreComparedInFull)
{
    // 3 000 000 000 days is past any first launch: only the 7-day tip is due, although the
    // other one comes first in the list. Read as 32 bits it would wrap to a negative count.
    writeRemoteTips(tipList({{"far", 0, true}, {"week", 7, true}}).replace("\"showAfterDays\":0", "\"showAfterDays\":3000000000"));
    setFirstLaunch(30 * day);
    fetchAndActivate();
    ASSERT_EQ(tips->allTips().size(), 2);
    // The decoded field holds the full value, not a 32-bit remainder.
    EXPECT_EQ(tips->allTips().first().showAfterDays, 3'000'000'000LL);
    tips->evaluate();
    EXPECT_EQ(currentId(), QStringLiteral("week"));

    // Once the 7-day tip is gone, nothing else is due.
    tips->dismissCurrentTip();
    // Four days on is past the three-day gap after the dismissal, so an empty result means no tip
    // is due, not that pacing held one back.
    clock->advance(std::chrono::hours(24 * 4));
    tips->evaluate();
    EXPECT_FALSE(tips->currentTip());

    // Both due (a first launch 3 000 000 000 days ago): the smaller count sorts first.
    setFirstLaunch(3'000'000'000LL * day);
    // The literal key here has to be the one dismissCurrentTip wrote, or week would stay
    // dismissed. The last dismissal date is kept, but the clock is already four days past it.
    defaults->remove(QStringLiteral("dismissedFeatureTipIds"));
    tips->evaluate();
    EXPECT_EQ(currentId(), QStringLiteral("week"));
}

// A single mistyped field refuses the remote list. The manager is then left with no tips at all,
// rather than falling back to the built-in ones.
TEST_F(FeatureTipManagerTest, AMalformedRemoteListLeavesNoTipsNotTheBuiltInOnes)
{
    writeRemoteTips(tipList({{"a", 0, true}}).replace("\"showAfterDays\":0", "\"showAfterDays\":\"1\""));
    setFirstLaunch(30 * day);
    fetchAndActivate();
    EXPECT_TRUE(tips->allTips().isEmpty());
    tips->evaluate();
    EXPECT_FALSE(tips->currentTip());
}

// The status manager's own after-sign-in start: its fetch reloads the tips.
class FeatureTipFetchTest : public FeatureTipManagerTest
{
protected:
    // True when the fetch succeeded. The start announces itself once the fetch is under way;
    // the file client answers at once.
    bool startAndWaitForTheFetch()
    {
        // Both spies exist before startAfterAuth, so a signal emitted during the call itself is
        // still counted.
        QSignalSpy activated(monitor.get(), &StatusManager::remoteConfigActivated);
        QSignalSpy started(monitor.get(), &StatusManager::changed);
        monitor->startAfterAuth();
        // changed marks the start as under way. If it does not come within five seconds, the fetch
        // counts as failed.
        if (!started.wait(5000))
            return false;
        // The short spin lets the answer from the file client be delivered before the activations
        // are counted. Exactly one means the fetch succeeded.
        spinEventLoop(20ms);
        return activated.count() == 1;
    }
};

// A fetch that lands before the first evaluate only loads the list. Nothing is chosen or published
// until evaluate runs.
TEST_F(FeatureTipFetchTest, AFetchBeforeAnyOpeningChoosesNothingUntilTheFirst)
{
    setFirstLaunch(2 * day);
    QSignalSpy published(tips, &FeatureTipManager::currentTipChanged);
    ASSERT_TRUE(startAndWaitForTheFetch());
    EXPECT_EQ(tips->allTips().size(), 7);
    EXPECT_FALSE(tips->hasEvaluated());
    EXPECT_FALSE(tips->currentTip());
    EXPECT_EQ(published.count(), 0);
    tips->evaluate();
    EXPECT_EQ(currentId(), QStringLiteral("my_stack"));
}

// Once an evaluation has happened, the next activation chooses straight away, without another
// evaluate call.
TEST_F(FeatureTipFetchTest, AFetchAfterAnOpeningChoosesAtOnce)
{
    setFirstLaunch(2 * day);
    tips->evaluate(); // the opening: no tips loaded yet
    EXPECT_FALSE(tips->currentTip());
    ASSERT_TRUE(startAndWaitForTheFetch());
    EXPECT_EQ(currentId(), QStringLiteral("my_stack"));
}

TEST_F(FeatureTipFetchTest, AnUnreadableRemoteConfigurationLoadsNothing)
{
    // Each round first clears the path both as a file and as a folder, so whatever the previous
    // round left there, it starts from nothing. A folder at the config path, or truncated JSON in
    // it, makes the fetch fail.
    for (const char *what : {"notJson", "aFolder"}) {
        SCOPED_TRACE(what);
        QFile::remove(HostedServices::remoteConfigFilePath());
        QDir().rmdir(HostedServices::remoteConfigFilePath());
        if (QByteArray(what) == "aFolder")
            ASSERT_TRUE(QDir().mkpath(HostedServices::remoteConfigFilePath()));
        else
            writeRemoteConfig("{\"feature_tips\": [");
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
        tips = new FeatureTipManager(monitor.get());
        setFirstLaunch(30 * day);
        clock->advance(std::chrono::hours(13)); // past the fetch interval of the client kept for the run
        // This evaluation comes before the fetch, so a successful fetch would choose at once. A
        // failed one must leave nothing to choose from.
        tips->evaluate();
        EXPECT_FALSE(startAndWaitForTheFetch());
        EXPECT_TRUE(tips->allTips().isEmpty());
        tips->evaluate();
        EXPECT_FALSE(tips->currentTip());
    }
}

} // namespace
