/*
 * Checks two engine helpers against fixed inputs. ProxyFreshness judges a last-updated text as
 * connected or stale against a given instant, and ServiceOrder puts saved service names first. The
 * freshness cases pin the boundary at 300 seconds and show that offsets are applied before
 * comparing. They also show that any text the strict parser rejects, including the empty string,
 * is reported as connected rather than stale. The ordering test builds services that differ only
 * by name and compares the resulting name lists.
 */
#include "WexloBar/engine/ProxyFreshness.h"
#include "WexloBar/engine/ServiceOrder.h"

#include <gtest/gtest.h>

namespace {

// A fixed noon UTC gives each case an exact age. For example, 11:54:59Z is 301 s old.
const QDateTime now(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC);

struct FreshnessCase
{
    const char *text;
    ProxyStatus expected;
};

// Lets gtest show a failing parameter as its quoted text instead of raw bytes.
void PrintTo(const FreshnessCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ProxyFreshnessCases : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(ProxyFreshnessCases, JudgesTheTimeStamp)
{
    const FreshnessCase c = GetParam();
    EXPECT_EQ(ProxyFreshness::stateFor(QString::fromLatin1(c.text), now), c.expected) << c.text;
}

// Offsets are converted before the age is taken. 12:54:59+01:00 is 11:54:59 UTC, 301 s old, so it
// is stale. 06:55:00-05:00 is 11:55 UTC, exactly 300 s, so it is connected. Each rejected form
// below is days older than now, yet it still counts as connected.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProxyFreshnessCases,
    ::testing::Values(
        FreshnessCase{"2025-01-06T12:00:00Z", ProxyStatus::connected},
        FreshnessCase{"2025-01-06T11:55:00Z", ProxyStatus::connected},       // exactly 300 s
        FreshnessCase{"2025-01-06T11:54:59Z", ProxyStatus::stale},           // 301 s
        FreshnessCase{"2025-01-06T13:00:00Z", ProxyStatus::connected},       // future
        FreshnessCase{"2025-01-06T12:54:59+01:00", ProxyStatus::stale},      // offset honoured
        FreshnessCase{"2025-01-06T06:55:00-05:00", ProxyStatus::connected},  // 300 s via offset
        // Forms Qt's ISO parser accepts but an internet date-time to the second does not:
        FreshnessCase{"2025-01-01T10:00:00.123Z", ProxyStatus::connected},
        FreshnessCase{"2025-01-01T10:00:00", ProxyStatus::connected},
        FreshnessCase{"2025-01-01 10:00:00Z", ProxyStatus::connected},
        FreshnessCase{"2025-01-01T10:00:00+0100", ProxyStatus::connected},
        FreshnessCase{"2025-01-01T10:00Z", ProxyStatus::connected},
        FreshnessCase{"2025-01-01", ProxyStatus::connected},
        FreshnessCase{"2025-02-30T10:00:00Z", ProxyStatus::connected},
        FreshnessCase{"2025-01-01T24:00:00Z", ProxyStatus::connected},
        FreshnessCase{" 2025-01-01T10:00:00Z", ProxyStatus::connected},
        FreshnessCase{"yesterday", ProxyStatus::connected},
        FreshnessCase{"", ProxyStatus::connected}));

TEST(ProxyFreshness, ParsesTheInstantWithItsZone)
{
    // 13:30:15 at +01:30 is 12:00:15 UTC, which the comparison after toUTC checks.
    const auto parsed = ProxyFreshness::parseInternetDateTime(QStringLiteral("2025-01-06T13:30:15+01:30"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toUTC(), QDateTime(QDate(2025, 1, 6), QTime(12, 0, 15), Qt::UTC));
}

// Every service gets the same status, so ordering can depend only on the name.
ProxyService named(const QString &name)
{
    ProxyService s;
    s.name = name;
    s.status = QStringLiteral("operational");
    return s;
}

QStringList names(const QList<ProxyService> &services)
{
    QStringList list;
    for (const auto &s : services)
        list.append(s.name);
    return list;
}

TEST(ServiceOrder, SavedNamesLeadThenTheReplyOrder)
{
    const QList<ProxyService> reply{named("A"), named("AWS"), named("B"), named("Stripe"), named("C")};
    EXPECT_EQ(names(ServiceOrder::arrange(reply, {})), (QStringList{"A", "AWS", "B", "Stripe", "C"}));
    // Stripe and AWS lead in saved order. The saved name "Missing" matches nothing and is skipped.
    // A, B and C follow in reply order.
    EXPECT_EQ(names(ServiceOrder::arrange(reply, {"Stripe", "Missing", "AWS"})),
              (QStringList{"Stripe", "AWS", "A", "B", "C"}));
    // A name saved twice still places its service once.
    EXPECT_EQ(names(ServiceOrder::arrange(reply, {"C", "C"})), (QStringList{"C", "A", "AWS", "B", "Stripe"}));
}

} // namespace
