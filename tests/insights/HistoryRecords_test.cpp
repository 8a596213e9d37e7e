/*
 * Tests the incident history. It covers HistoryRange's raw values, windows and usage events; how
 * IncidentRecord reads a store document field by field; the query the history view sends; the
 * durations computed from newest-first records; and the row texts and tones. Grouping by day, day
 * titles and times are local, so those tests pin the zone and locale with FixedZoneAndLocale.
 * Document cases start from validFields and change one field each; record builds records directly
 * for the duration and day tests.
 */
#include "tests/insights/HistoryTestSupport.h"
#include "WexloBar/insights/HistoryRange.h"
#include "WexloBar/insights/IncidentHistoryView.h"
#include "WexloBar/insights/IncidentRecord.h"
#include "WexloBar/insights/IncidentRow.h"

#include <gtest/gtest.h>

namespace {

// A UTC instant that serves both as the documents' timestamp and as the reference time for the
// query.
const QDateTime noon(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC);

DocumentSnapshot document(const QString &id, const FieldMap &fields)
{
    return {id, true, fields};
}

// A field map that fromDocument reads completely, with both optional fields given as text.
FieldMap validFields()
{
    return {
        {QStringLiteral("serviceId"), FieldValue::text(QStringLiteral("acme_cloud"))},
        {QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Acme Cloud"))},
        {QStringLiteral("fromStatus"), FieldValue::text(QStringLiteral("degraded"))},
        {QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))},
        {QStringLiteral("timestamp"), FieldValue::timestamp(noon)},
        {QStringLiteral("resolved"), FieldValue::boolean(false)},
    };
}

// The service name equals its id; the from-status and the duration keep their defaults.
IncidentRecord record(const QString &id, const QString &serviceId, ServiceStatus to, const QDateTime &when)
{
    IncidentRecord r;
    r.id = id;
    r.serviceId = serviceId;
    r.serviceName = serviceId;
    r.toStatus = to;
    r.timestamp = when;
    return r;
}

// An id not found is reported as a test failure and yields nullopt. That nullopt also fails a
// comparison expecting a value, so a lost record is never mistaken for an open one.
std::optional<double> durationOf(const QList<IncidentRecord> &records, const QString &id)
{
    for (const IncidentRecord &r : records)
        if (r.id == id)
            return r.duration;
    ADD_FAILURE() << "no record " << id.toStdString();
    return std::nullopt;
}

} // namespace

TEST(HistoryRangeTest, RawValuesWindowsAndEvents)
{
    struct Case {
        HistoryRange range;
        const char *raw;
        qint64 seconds;
        const char *event;
    };
    // The windows are 24*3600 = 86400 s, 7*86400 = 604800 s and 30*86400 = 2592000 s.
    const Case cases[] = {
        {HistoryRange::day, "24h", 86400, "history_range_24h"},
        {HistoryRange::week, "7d", 604800, "history_range_7d"},
        {HistoryRange::month, "30d", 2592000, "history_range_30d"},
    };
    // The table must match allCases in length and in order, because the loop indexes both.
    ASSERT_EQ(HistoryRanges::allCases().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(HistoryRanges::allCases()[i], c.range);
        EXPECT_EQ(HistoryRanges::rawValue(c.range), QLatin1String(c.raw));
        EXPECT_EQ(HistoryRanges::fromRawValue(QLatin1String(c.raw)), c.range);
        EXPECT_EQ(HistoryRanges::windowSeconds(c.range), c.seconds);
        EXPECT_EQ(AnalyticsEvents::rawValue(HistoryRanges::usageEvent(c.range)), QLatin1String(c.event));
    }
    // Only the exact raw texts are read: a different case, a different unit, a leading space and
    // an empty text all give no range.
    for (const char *other : {"", "7D", "1w", " 7d"})
        EXPECT_FALSE(HistoryRanges::fromRawValue(QLatin1String(other)).has_value()) << other;
}

TEST(IncidentRecordTest, DocumentsReadByTheFieldTable)
{
    struct Case {
        const char *what;
        std::function<void(FieldMap &)> change;
        bool kept;
        QString serviceId;
        ServiceStatus from;
        ServiceStatus to;
    };
    const QString acme = QStringLiteral("acme_cloud");
    // serviceName, status and timestamp must be present with their own types; a wrong type drops
    // the document just as a missing field does. The timestamp must be a store timestamp, not ISO
    // text or Unix seconds. A missing or non-text serviceId becomes the name lower-cased, so "Acme
    // Cloud" gives "acme cloud". A missing fromStatus becomes unknown, and so do unmatched status
    // texts such as "Degraded" or an empty one, while the document is still kept.
    const Case cases[] = {
        {"all fields", [](FieldMap &) {}, true, acme, ServiceStatus::degraded, ServiceStatus::majorOutage},
        {"no serviceName", [](FieldMap &f) { f.remove(QStringLiteral("serviceName")); }, false, {}, {}, {}},
        {"serviceName a number", [](FieldMap &f) { f.insert(QStringLiteral("serviceName"), FieldValue::integer(7)); }, false, {}, {}, {}},
        {"no status", [](FieldMap &f) { f.remove(QStringLiteral("status")); }, false, {}, {}, {}},
        {"status a Bool", [](FieldMap &f) { f.insert(QStringLiteral("status"), FieldValue::boolean(true)); }, false, {}, {}, {}},
        {"no timestamp", [](FieldMap &f) { f.remove(QStringLiteral("timestamp")); }, false, {}, {}, {}},
        {"timestamp a text", [](FieldMap &f) { f.insert(QStringLiteral("timestamp"), FieldValue::text(QStringLiteral("2025-01-06T12:00:00Z"))); }, false, {}, {}, {}},
        {"timestamp a number", [](FieldMap &f) { f.insert(QStringLiteral("timestamp"), FieldValue::integer(1736164800)); }, false, {}, {}, {}},
        {"no serviceId: the name lowercased, spaces kept", [](FieldMap &f) { f.remove(QStringLiteral("serviceId")); }, true,
         QStringLiteral("acme cloud"), ServiceStatus::degraded, ServiceStatus::majorOutage},
        {"serviceId not a text", [](FieldMap &f) { f.insert(QStringLiteral("serviceId"), FieldValue::integer(3)); }, true,
         QStringLiteral("acme cloud"), ServiceStatus::degraded, ServiceStatus::majorOutage},
        {"no fromStatus", [](FieldMap &f) { f.remove(QStringLiteral("fromStatus")); }, true, acme, ServiceStatus::unknown,
         ServiceStatus::majorOutage},
        {"fromStatus not a text", [](FieldMap &f) { f.insert(QStringLiteral("fromStatus"), FieldValue::real(1.5)); }, true, acme,
         ServiceStatus::unknown, ServiceStatus::majorOutage},
        {"unknown status texts", [](FieldMap &f) {
             f.insert(QStringLiteral("fromStatus"), FieldValue::text(QStringLiteral("Degraded")));
             f.insert(QStringLiteral("status"), FieldValue::text(QString()));
         }, true, acme, ServiceStatus::unknown, ServiceStatus::unknown},
    };
    for (const Case &c : cases) {
        FieldMap fields = validFields();
        // Each case changes a fresh copy, so changes never leak into the next case.
        c.change(fields);
        const std::optional<IncidentRecord> read = IncidentRecord::fromDocument(document(QStringLiteral("doc-1"), fields));
        ASSERT_EQ(read.has_value(), c.kept) << c.what;
        if (!read)
            continue;
        EXPECT_EQ(read->id, QStringLiteral("doc-1")) << c.what;
        EXPECT_EQ(read->serviceName, QStringLiteral("Acme Cloud")) << c.what;
        EXPECT_EQ(read->serviceId, c.serviceId) << c.what;
        EXPECT_EQ(read->fromStatus, c.from) << c.what;
        EXPECT_EQ(read->toStatus, c.to) << c.what;
        EXPECT_EQ(read->timestamp, noon) << c.what;
        // fromDocument never sets a duration; computeDurations fills it in later.
        EXPECT_FALSE(read->duration.has_value()) << c.what;
    }
}

TEST(IncidentHistoryRulesTest, QueryAsksForTheNewest300AfterTheCutoff)
{
    // The cutoff is the reference time minus the window, compared with a strict greater-than. For
    // a day, that is noon of the day before.
    const Query query = IncidentHistoryView::historyQuery(HistoryRange::day, noon);
    EXPECT_EQ(query.collection(), QStringLiteral("global_incidents"));
    ASSERT_EQ(query.filters().size(), 1);
    EXPECT_EQ(query.filters().front().field, QStringLiteral("timestamp"));
    EXPECT_EQ(query.filters().front().op, Query::Op::greaterThan);
    EXPECT_EQ(query.filters().front().value, FieldValue::timestamp(noon.addSecs(-86400)));
    EXPECT_EQ(query.orderField(), QStringLiteral("timestamp"));
    EXPECT_EQ(query.direction(), Query::Direction::descending);
    EXPECT_EQ(query.limitCount(), 300);
    EXPECT_EQ(IncidentHistoryView::historyQuery(HistoryRange::month, noon).filters().front().value,
              FieldValue::timestamp(noon.addSecs(-2592000)));
}

TEST(IncidentHistoryRulesTest, DurationsRunToTheNextRecoveryOfTheSameService)
{
    const QDateTime t = noon;
    // Newest first, as the store returns them; two services interleaved.
    const QList<IncidentRecord> records = IncidentHistoryView::computeDurations({
        record("a-ok", "a", ServiceStatus::operational, t.addSecs(65 * 60)),
        record("b-ok", "b", ServiceStatus::operational, t.addSecs(50 * 60)),
        record("a-major", "a", ServiceStatus::majorOutage, t.addSecs(20 * 60)),
        record("b-partial", "b", ServiceStatus::partialOutage, t.addSecs(10 * 60)),
        record("a-degraded", "a", ServiceStatus::degraded, t),
        record("c-open", "c", ServiceStatus::majorOutage, t.addSecs(5 * 60)),
        record("a-unknown", "a", ServiceStatus::unknown, t.addSecs(-60)),
    });
    ASSERT_EQ(records.size(), 7);
    // The result keeps the input order even though durations are worked out in time order.
    EXPECT_EQ(records.at(0).id, QStringLiteral("a-ok")); // the order is kept
    EXPECT_EQ(records.at(6).id, QStringLiteral("a-unknown"));
    EXPECT_EQ(durationOf(records, "a-degraded"), 65 * 60.0);
    EXPECT_EQ(durationOf(records, "a-major"), 45 * 60.0); // overlapping: both end at the same recovery
    EXPECT_EQ(durationOf(records, "a-unknown"), 66 * 60.0);
    EXPECT_EQ(durationOf(records, "b-partial"), 40 * 60.0); // never a's recovery
    EXPECT_EQ(durationOf(records, "a-ok"), std::nullopt);
    EXPECT_EQ(durationOf(records, "b-ok"), std::nullopt);
    EXPECT_EQ(durationOf(records, "c-open"), std::nullopt); // still open
}

TEST(IncidentHistoryRulesTest, DurationsOfEqualTimesKeepTheListOrder)
{
    // Same second: the stable sort keeps the list order, so the recovery listed after the
    // outage counts as later, and one listed before it does not.
    const QList<IncidentRecord> after = IncidentHistoryView::computeDurations({
        record("down", "a", ServiceStatus::majorOutage, noon),
        record("up", "a", ServiceStatus::operational, noon),
    });
    // A recovery in the same second, listed after the outage, gives a duration of 0 s, not none.
    EXPECT_EQ(durationOf(after, "down"), 0.0);
    const QList<IncidentRecord> before = IncidentHistoryView::computeDurations({
        record("up", "a", ServiceStatus::operational, noon),
        record("down", "a", ServiceStatus::majorOutage, noon),
    });
    // Listed before the outage, the same recovery does not count as later, and the outage stays
    // open.
    EXPECT_EQ(durationOf(before, "down"), std::nullopt);
}

TEST(IncidentHistoryRulesTest, DurationTexts)
{
    struct Case {
        double seconds;
        const char *text;
    };
    // Under 60 s, and for any negative value, the text is empty. Minutes are truncated, so 119 s
    // gives 1m. Hours show their minutes only when these are non-zero: 3900 s is 1h 5m, 7200 s is
    // 2h. There is no day unit, so 90000 s is 25h.
    const Case cases[] = {
        {0, ""}, {59, ""}, {59.9, ""}, {60, "1m"}, {119, "1m"}, {2700, "45m"}, {3599, "59m"},
        {3600, "1h"}, {3900, "1h 5m"}, {7200, "2h"}, {7500, "2h 5m"}, {90000, "25h"}, {-120, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncidentRow::formatDuration(c.seconds), QLatin1String(c.text)) << c.seconds;
    // An operational row shows no duration even when it has one, and a row with no duration shows
    // nothing.
    EXPECT_EQ(IncidentRow::durationText(ServiceStatus::operational, 3900.0), QString());
    EXPECT_EQ(IncidentRow::durationText(ServiceStatus::majorOutage, std::nullopt), QString());
    EXPECT_EQ(IncidentRow::durationText(ServiceStatus::majorOutage, 3900.0), QStringLiteral("1h 5m"));
}

TEST(IncidentHistoryRulesTest, StatusLabelsAndColours)
{
    struct Case {
        ServiceStatus status;
        const char *label;
        const char *labelTone;
        const char *dotTone;
    };
    // unknown is the only status whose label tone and dot tone differ.
    const Case cases[] = {
        {ServiceStatus::operational, "OK", "green", "green"},
        {ServiceStatus::degraded, "Degraded", "orange", "orange"},
        {ServiceStatus::partialOutage, "Partial", "orange", "orange"},
        {ServiceStatus::majorOutage, "Major", "red", "red"},
        {ServiceStatus::unknown, "—", "secondary", "tertiary"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IncidentRow::statusLabel(c.status), QString::fromUtf8(c.label));
        EXPECT_EQ(IncidentRow::labelTone(c.status), QLatin1String(c.labelTone));
        EXPECT_EQ(IncidentRow::dotTone(c.status), QLatin1String(c.dotTone));
    }
}

// Day boundaries, titles and times in a fixed zone and en_US.
class HistoryDaysTest : public ::testing::Test
{
protected:
    // WXB5 is a POSIX zone string: five hours west of UTC, with no daylight saving.
    FixedZoneAndLocale zone{"WXB5"};
};

TEST_F(HistoryDaysTest, EitherSideOfLocalMidnightAreTwoDays)
{
    // These are local times in the fixed zone; the records hold them converted to UTC, and
    // grouping turns them back into local days.
    const QDateTime beforeMidnight(QDate(2025, 1, 5), QTime(23, 59, 59));
    const QDateTime afterMidnight(QDate(2025, 1, 6), QTime(0, 0, 1));
    const QList<IncidentRecord> records{
        record("after", "a", ServiceStatus::operational, afterMidnight.toUTC()),
        record("before", "a", ServiceStatus::majorOutage, beforeMidnight.toUTC()),
        record("before-too", "b", ServiceStatus::degraded, QDateTime(QDate(2025, 1, 5), QTime(0, 0)).toUTC()),
    };
    const auto days = IncidentHistoryView::groupByDay(records);
    ASSERT_EQ(days.size(), 2);
    // The keys are the local start of each day, in ascending order.
    EXPECT_EQ(days.firstKey(), QDateTime(QDate(2025, 1, 5), QTime(0, 0)));
    EXPECT_EQ(days.lastKey(), QDateTime(QDate(2025, 1, 6), QTime(0, 0)));
    ASSERT_EQ(days.first().size(), 2);
    // "before" is later in time than "before-too" yet comes first, because records keep their list
    // order inside a day.
    EXPECT_EQ(days.first().at(0).id, QStringLiteral("before")); // list order inside a day
    EXPECT_EQ(days.first().at(1).id, QStringLiteral("before-too"));
    EXPECT_EQ(days.last().size(), 1);
}

TEST_F(HistoryDaysTest, DayTitles)
{
    const QDateTime now(QDate(2025, 1, 6), QTime(0, 30)); // just after midnight
    struct Case {
        QDate day;
        const char *title;
    };
    // Only now's local day and the day before get words. Any other day, including a later one or
    // one in the previous year, shows its abbreviated month and day without a year.
    const Case cases[] = {
        {QDate(2025, 1, 6), "Today"},
        {QDate(2025, 1, 5), "Yesterday"},
        {QDate(2025, 1, 4), "Jan 4"},
        {QDate(2024, 12, 12), "Dec 12"},
        {QDate(2025, 1, 7), "Jan 7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncidentHistoryView::dayTitle(c.day.startOfDay(), now), QLatin1String(c.title)) << c.title;
    // "now" given in UTC is still read in the local zone: 03:00 UTC is 22:00 of the 5th here.
    EXPECT_EQ(IncidentHistoryView::dayTitle(QDate(2025, 1, 5).startOfDay(), QDateTime(QDate(2025, 1, 6), QTime(3, 0), Qt::UTC)),
              QStringLiteral("Today"));
}

TEST_F(HistoryDaysTest, TimesAreLocalWithUpperCaseMarkers)
{
    // The times use a 12-hour clock with an unpadded hour and an upper-case marker; midnight's
    // hour shows as 12.
    EXPECT_EQ(IncidentRow::timeText(QDateTime(QDate(2025, 1, 6), QTime(15, 7))), QStringLiteral("3:07 PM"));
    EXPECT_EQ(IncidentRow::timeText(QDateTime(QDate(2025, 1, 6), QTime(0, 5))), QStringLiteral("12:05 AM"));
    // 16:05 UTC is 11:05 in the zone five hours west.
    EXPECT_EQ(IncidentRow::timeText(QDateTime(QDate(2025, 1, 6), QTime(16, 5), Qt::UTC)), QStringLiteral("11:05 AM"));
}

TEST(HistoryDaylightSavingTest, ADayWhoseMidnightIsSkippedStillHasAKey)
{
    // In São Paulo, clocks went from 00:00 straight to 01:00 on 4 November 2018.
    FixedZoneAndLocale zone("America/Sao_Paulo");
    // A local midnight that the clocks skip gives an invalid QDateTime; without the zone's rules
    // installed, the test stops here.
    ASSERT_FALSE(QDateTime(QDate(2018, 11, 4), QTime(0, 0)).isValid()) << "the zone's rules are not installed";
    const QDateTime now(QDate(2018, 11, 4), QTime(18, 0));
    const QList<IncidentRecord> records{
        record("evening", "a", ServiceStatus::operational, QDateTime(QDate(2018, 11, 4), QTime(17, 0))),
        record("morning", "a", ServiceStatus::majorOutage, QDateTime(QDate(2018, 11, 4), QTime(1, 30))),
        record("night-before", "a", ServiceStatus::degraded, QDateTime(QDate(2018, 11, 3), QTime(23, 30))),
    };
    const auto days = IncidentHistoryView::groupByDay(records);
    ASSERT_EQ(days.size(), 2);
    const QDateTime key = days.lastKey();
    EXPECT_TRUE(key.isValid());
    // The day's key is its first valid local time, 01:00, not an invalid midnight.
    EXPECT_EQ(key, QDateTime(QDate(2018, 11, 4), QTime(1, 0)));
    EXPECT_EQ(days.last().size(), 2);
    // dayTitle still names the day correctly from a key that is not midnight.
    EXPECT_EQ(IncidentHistoryView::dayTitle(key, now), QStringLiteral("Today"));
    EXPECT_EQ(IncidentHistoryView::dayTitle(days.firstKey(), now), QStringLiteral("Yesterday"));
}
