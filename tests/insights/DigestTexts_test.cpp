/*
 * Tests the texts the weekly digest shows and copies. These are FixedDecimal's locale-free
 * rounding; the health score banner's colour, ring sweep, incident count, timestamp parsing and
 * date; the copy text's layout; the top incident rows and the one-line cut; and DigestResult's
 * decoding and cache JSON. GermanLocale and FixedZoneAndLocale switch the locale or zone for a
 * scope, showing which texts follow them and which stay fixed. exampleDigest and exampleCopyText
 * are a matched pair, and later tests change the digest field by field.
 */
#include "tests/support/GermanLocale.h"
#include "tests/insights/HistoryTestSupport.h"
#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/ui/FixedDecimal.h"
#include "WexloBar/insights/HealthScoreBanner.h"
#include "WexloBar/insights/WeeklyDigestView.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

// The digest of the copy text's example: score 87.4, one incident, summary "S", one top
// incident and nothing else.
DigestResult exampleDigest()
{
    DigestResult digest;
    digest.healthScore = 87.4;
    digest.totalIncidents = 1;
    digest.summary = QStringLiteral("S");
    // The members are service, status, minutes and day. The copy text shows all of them except the
    // status.
    digest.topIncidents = {{QStringLiteral("GitHub"), QStringLiteral("major_outage"), 45, QStringLiteral("Tuesday")}};
    // The timestamp does not appear anywhere in exampleCopyText.
    digest.generatedAt = QStringLiteral("2026-03-02T09:00:00Z");
    return digest;
}

// The ten lines are: title, score, blank, summary, blank, header, one incident, blank, rule and
// footer. The score keeps one decimal, and the count says "1 incidents" with no singular form,
// unlike the banner's incidentsText below.
const QString exampleCopyText = QStringLiteral("📊 WexloBar Weekly Reliability Digest\n"
                                               "Health Score: 87.4/100 • 1 incidents\n"
                                               "\n"
                                               "S\n"
                                               "\n"
                                               "Top Incidents:\n"
                                               "  • GitHub — 45m on Tuesday\n"
                                               "\n"
                                               "---\n"
                                               "Generated via WexloBar for Linux");

} // namespace

TEST(FixedDecimalTest, RoundsLikePrintfInTheCLocale)
{
    struct Case {
        double value;
        int digits;
        const char *text;
    };
    // Rounding follows the exact binary value, as printf does. 87.25 is an exact tie and goes to
    // the even 87.2, and 86.5 likewise goes to 86. 87.35 is stored just below the tie, so it gives
    // 87.3. -0.04 keeps its sign as -0.0.
    const Case cases[] = {
        {86.5, 0, "86"},    {87.5, 0, "88"},   {87.4, 0, "87"},   {0.5, 0, "0"},      {99.5, 0, "100"},
        {87.25, 1, "87.2"}, {87.35, 1, "87.3"}, {87.4, 1, "87.4"}, {100, 1, "100.0"}, {-0.04, 1, "-0.0"},
        {1e20, 0, "100000000000000000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FixedDecimal::text(c.value, c.digits), QLatin1String(c.text)) << c.value << " with " << c.digits;
        char printed[64];
        // The second check compares each result with the C library's own output, so the table
        // cannot disagree with printf.
        std::snprintf(printed, sizeof printed, "%.*f", c.digits, c.value);
        EXPECT_EQ(FixedDecimal::text(c.value, c.digits), QLatin1String(printed)) << c.value;
    }
    // NaN prints as lower-case "nan", the same as printf.
    EXPECT_EQ(FixedDecimal::text(std::numeric_limits<double>::quiet_NaN(), 0), QStringLiteral("nan"));
    // DBL_MAX has 309 integer digits; adding the point and one decimal makes 311 characters.
    EXPECT_EQ(FixedDecimal::text(std::numeric_limits<double>::max(), 1).size(), 311);
}

TEST(FixedDecimalTest, IgnoresTheLocaleTheApplicationTakesFromLang)
{
    // The de_DE locale writes a decimal comma, so a formatter that followed the locale would give
    // 87,4.
    GermanLocale german;
    // Without the locale installed the test stops here instead of passing without having switched
    // anything.
    ASSERT_TRUE(german.active()) << "no de_DE.UTF-8 locale: install Debian's \"locales\" package (scripts/install-deps.sh)";
    EXPECT_EQ(FixedDecimal::text(87.4, 1), QStringLiteral("87.4"));
    EXPECT_EQ(FixedDecimal::text(86.5, 0), QStringLiteral("86"));
}

TEST(HealthScoreBannerTest, ScoreColourRingAndTexts)
{
    struct Case {
        const char *what;
        double score;
        const char *color;
        const char *text;
        double sweep;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Colours use the raw score: green from 95, orange from 85, red below that. So 94.9 is orange
    // even though its text rounds to 95. The sweep is score * 3.6 clamped to 0..360, giving 314.64
    // for 87.4, 360 for 120, and 0 for -5 and NaN. The text is not clamped.
    const Case cases[] = {
        {"perfect", 100, "green", "100", 360},
        {"green from 95", 95, "green", "95", 342},
        {"just below 95", 94.9, "orange", "95", 341.64},
        {"orange from 85", 85, "orange", "85", 306},
        {"just below 85", 84.9, "red", "85", 305.64},
        {"the example", 87.4, "orange", "87", 314.64},
        {"a half rounds to even", 86.5, "orange", "86", 311.4},
        {"nothing", 0, "red", "0", 0},
        {"above 100", 120, "green", "120", 360},
        {"below 0", -5, "red", "-5", 0},
        {"not a number", nan, "red", "nan", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HealthScoreBanner::scoreColor(c.score), QLatin1String(c.color)) << c.what;
        EXPECT_EQ(HealthScoreBanner::scoreText(c.score), QLatin1String(c.text)) << c.what;
        // A tolerance is needed because score * 3.6 is not exact in binary: for example, 94.9 *
        // 3.6 only comes near 341.64.
        EXPECT_NEAR(HealthScoreBanner::ringSweepDegrees(c.score), c.sweep, 1e-9) << c.what;
    }
}

TEST(HealthScoreBannerTest, IncidentCount)
{
    EXPECT_EQ(HealthScoreBanner::incidentsText(1), QStringLiteral("1 incident this week"));
    EXPECT_EQ(HealthScoreBanner::incidentsText(0), QStringLiteral("0 incidents this week"));
    EXPECT_EQ(HealthScoreBanner::incidentsText(12), QStringLiteral("12 incidents this week"));
    // The largest qint64 is printed with every digit, so the count never passes through a double.
    EXPECT_EQ(HealthScoreBanner::incidentsText(std::numeric_limits<qint64>::max()),
              QStringLiteral("9223372036854775807 incidents this week"));
}

TEST(HealthScoreBannerTest, OnlyTheTwoInternetFormsParse)
{
    struct Case {
        const char *what;
        const char *text;
        bool parses;
    };
    // Seconds and a zone are required, given either as Z or as ±hh:mm with a colon. A fraction is
    // optional and may run to six digits. A date alone, a missing zone, a space in place of T, a
    // month out of range and non-ASCII digits are all refused.
    const Case cases[] = {
        {"fractional seconds", "2026-03-02T09:00:00.250Z", true},
        {"whole seconds", "2026-03-02T09:00:00Z", true},
        {"an offset", "2026-03-02T09:00:00+01:00", true},
        {"six fraction digits", "2026-03-02T09:00:00.250123Z", true},
        {"a date alone", "2026-03-02", false},
        {"no zone", "2026-03-02T09:00:00", false},
        {"no seconds", "2026-03-02T09:00Z", false},
        {"a space for T", "2026-03-02 09:00:00Z", false},
        {"an offset without colon", "2026-03-02T09:00:00+0100", false},
        {"no such month", "2026-13-02T09:00:00Z", false},
        {"other digits", "٢٠٢٦-03-02T09:00:00Z", false},
        {"empty", "", false},
        {"text", "last Monday", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HealthScoreBanner::parseGeneratedAt(QString::fromUtf8(c.text)).has_value(), c.parses) << c.what;
    // The fraction .250 becomes 250 ms of a UTC instant.
    EXPECT_EQ(HealthScoreBanner::parseGeneratedAt(QStringLiteral("2026-03-02T09:00:00.250Z")),
              QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 250), QTimeZone::utc()));
}

TEST(HealthScoreBannerTest, DateInTheLocalZoneAndTheLocalesMediumStyle)
{
    // Used as the fallback: input that does not parse shows this instant's day.
    const QDateTime now(QDate(2025, 1, 6), QTime(12, 0), QTimeZone::utc());
    {
        // The scope pins both the zone and the locale, so the medium date style here is the
        // abbreviated month, the day and the year.
        FixedZoneAndLocale zone("UTC");
        struct Case {
            const char *what;
            const char *generatedAt;
            const char *shown;
        };
        // An instant of 23:30 at -05:00 is 04:30 UTC on the next day, so it shows that next day. A
        // bare date and an empty text fail to parse and show now's day.
        const Case cases[] = {
            {"fractional seconds", "2026-03-02T09:00:00.250Z", "Mar 2, 2026"},
            {"whole seconds", "2026-03-02T09:00:00Z", "Mar 2, 2026"},
            {"an offset past midnight UTC", "2026-03-02T23:30:00-05:00", "Mar 3, 2026"},
            {"a date alone: today", "2026-03-02", "Jan 6, 2025"},
            {"empty: today", "", "Jan 6, 2025"},
        };
        for (const Case &c : cases)
            EXPECT_EQ(HealthScoreBanner::formattedDate(QString::fromLatin1(c.generatedAt), now), QLatin1String(c.shown)) << c.what;
    }
    {
        // Five hours west of UTC: 02:00 UTC is still the day before.
        FixedZoneAndLocale zone("WXB5");
        EXPECT_EQ(HealthScoreBanner::formattedDate(QStringLiteral("2026-03-02T02:00:00Z"), now), QStringLiteral("Mar 1, 2026"));
    }
    {
        FixedZoneAndLocale zone("UTC");
        GermanLocale german;
        // The German medium style is dd.MM.yyyy, so the date follows the locale while the decimals
        // and the copy text stay fixed.
        EXPECT_EQ(HealthScoreBanner::formattedDate(QStringLiteral("2026-03-02T09:00:00Z"), now), QStringLiteral("02.03.2026"));
    }
}

TEST(DigestCopyTextTest, TheExampleCopyTextHasItsTenLines)
{
    EXPECT_EQ(WeeklyDigestView::copyText(exampleDigest()), exampleCopyText);
    // The text holds nine newlines, so splitting it yields ten parts.
    EXPECT_EQ(exampleCopyText.split(QLatin1Char('\n')).size(), 10);
}

TEST(DigestCopyTextTest, CopyTextIsTheSameUnderAGermanLocale)
{
    GermanLocale german;
    ASSERT_TRUE(german.active()) << "no de_DE.UTF-8 locale: install Debian's \"locales\" package (scripts/install-deps.sh)";
    EXPECT_EQ(WeeklyDigestView::copyText(exampleDigest()), exampleCopyText);
    // This line singles out the score line, where a German decimal comma would otherwise appear.
    EXPECT_TRUE(WeeklyDigestView::copyText(exampleDigest()).contains(QStringLiteral("Health Score: 87.4/100 • 1 incidents")));
}

TEST(DigestCopyTextTest, CopyTextWithEverySection)
{
    DigestResult digest = exampleDigest();
    // 87.25 prints as 87.2, the same result FixedDecimal gives for it above.
    digest.healthScore = 87.25;
    digest.totalIncidents = 2;
    // The summary's newline and its asterisks are copied as they stand, not rendered.
    digest.summary = QStringLiteral("**Busy** week\n- two outages");
    // An empty but present stackSummary still adds its section, with a trailing space after the
    // colon. The insight set below adds one more section, while the example, which has none, adds
    // no section.
    digest.stackSummary = QString();
    // Incidents are listed in the order of topIncidents.
    digest.topIncidents.append({QStringLiteral("Slack"), QStringLiteral("partial_outage"), 5, QStringLiteral("Friday")});
    digest.insight = QStringLiteral("Deploy on Mondays");
    EXPECT_EQ(WeeklyDigestView::copyText(digest),
              QStringLiteral("📊 WexloBar Weekly Reliability Digest\n"
                             "Health Score: 87.2/100 • 2 incidents\n"
                             "\n"
                             "**Busy** week\n"
                             "- two outages\n"
                             "\n"
                             "My Stack: \n"
                             "\n"
                             "Top Incidents:\n"
                             "  • GitHub — 45m on Tuesday\n"
                             "  • Slack — 5m on Friday\n"
                             "\n"
                             "Insight: Deploy on Mondays\n"
                             "\n"
                             "---\n"
                             "Generated via WexloBar for Linux"));
}

TEST(DigestCopyTextTest, TopIncidentRows)
{
    struct Case {
        const char *status;
        const char *color;
    };
    // Only the exact text major_outage is red. A different case, a trailing space, any other
    // status, or an empty text all give orange.
    const Case cases[] = {
        {"major_outage", "red"}, {"partial_outage", "orange"}, {"MAJOR_OUTAGE", "orange"},
        {"major_outage ", "orange"}, {"degraded", "orange"}, {"", "orange"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WeeklyDigestView::topIncidentColor(QString::fromLatin1(c.status)), QLatin1String(c.color)) << c.status;
    EXPECT_EQ(WeeklyDigestView::durationText(45), QStringLiteral("45m"));
    EXPECT_EQ(WeeklyDigestView::durationText(0), QStringLiteral("0m"));
}

TEST(DigestTextsTest, OneLineTextsAreCutAfterWhatARowShows)
{
    const QString pair = QStringLiteral("\U0001F4CA"); // one character, two UTF-16 units
    struct Case {
        const char *what;
        QString text;
        QString shown;
    };
    // The limit is 200 UTF-16 units. Of 199 a's, a pair and a b, cutting at 200 would split the
    // pair, so the cut falls at 199. With 198 a's, the pair ends exactly at unit 200 and is kept.
    const Case cases[] = {
        {"short", "Tuesday", "Tuesday"},
        {"empty", "", ""},
        {"exactly the limit", QString(200, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
        {"one more", QString(201, QLatin1Char('a')), QString(200, QLatin1Char('a')) + "…"},
        {"a megabyte", QString(1 << 20, QLatin1Char('a')), QString(200, QLatin1Char('a')) + "…"},
        // The cut never leaves half a character.
        {"a pair across the limit", QString(199, QLatin1Char('a')) + pair + "b", QString(199, QLatin1Char('a')) + "…"},
        {"a pair before the limit", QString(198, QLatin1Char('a')) + pair + "b", QString(198, QLatin1Char('a')) + pair + "…"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WeeklyDigestView::oneLineText(c.text), c.shown) << c.what;
}

TEST(DigestResultTest, SixtyFourBitFieldsKeepEveryDigit)
{
    struct Case {
        const char *what;
        const char *total;
        std::optional<qint64> decoded;
    };
    const Case cases[] = {
        {"past 2^53", "9007199254740993", 9007199254740993LL},
        {"the largest", "9223372036854775807", std::numeric_limits<qint64>::max()},
        {"the smallest", "-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"2^63", "9223372036854775808", std::nullopt},
        {"a whole number written as a fraction", "3.0", 3},
        {"a fraction", "1.5", std::nullopt},
        {"zero", "0", 0},
        {"one", "1", 1},
    };
    for (const Case &c : cases) {
        // The same number is given for totalIncidents and durationMinutes, so each case checks
        // both 64-bit fields at once.
        const QByteArray body = QByteArray(R"({"totalIncidents":)") + c.total
            + R"(,"summary":"S","topIncidents":[{"service":"G","status":"s","durationMinutes":)" + c.total
            + R"(,"day":"d"}],"healthScore":87,"generatedAt":""})";
        const auto decoded = DigestResult::decode(body);
        const DigestResult *digest = std::get_if<DigestResult>(&decoded);
        // Decoding must fail exactly where no value is expected: 2^63 is one past the qint64
        // maximum, and 1.5 is not whole, while 3.0 is accepted as 3.
        ASSERT_EQ(digest != nullptr, c.decoded.has_value()) << c.what;
        if (digest) {
            EXPECT_EQ(digest->totalIncidents, *c.decoded) << c.what;
            EXPECT_EQ(digest->topIncidents.front().durationMinutes, *c.decoded) << c.what;
            // And back through the cache's JSON unchanged.
            const std::optional<QByteArray> json = digest->toJson();
            ASSERT_TRUE(json.has_value());
            // The whole struct is compared, so any field lost or changed by toJson fails here.
            EXPECT_EQ(std::get<DigestResult>(DigestResult::decode(*json)), *digest) << c.what;
        }
    }
}

TEST(DigestResultTest, CacheJsonKeepsPresentOptionalsAndLeavesAbsentOnesOut)
{
    DigestResult digest = exampleDigest();
    digest.stackSummary = QString(); // an empty text is present
    const QByteArray json = *digest.toJson();
    // A present optional is written even though its value is an empty text.
    EXPECT_TRUE(json.contains(R"("stackSummary":"")"));
    // insight was never set, so its key is left out entirely.
    EXPECT_FALSE(json.contains("insight"));
    EXPECT_EQ(std::get<DigestResult>(DigestResult::decode(json)), digest);

    digest.healthScore = std::numeric_limits<double>::infinity();
    // JSON has no number for infinity, and toJson then gives no value at all.
    EXPECT_FALSE(digest.toJson().has_value());
}
