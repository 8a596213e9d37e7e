/*
 * Checks ChangeDetector::detect, which takes the proxy's service list, the names switched off, the
 * last remembered status per name, a flag about the previous refresh, whether alerts are on and a
 * time, and returns status-change events, alerts and the updated memory. A parameterised table
 * drives one service through each rule in a single test body; the plain tests cover switched-off
 * and vanished services, list order, per-event ids and a name listed twice.
 */
#include "WexloBar/engine/ChangeDetector.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Message and incidentURL are derived from the name so an alert can be checked to carry the whole
// service record, not only its status.
ProxyService service(const QString &name, const QString &status)
{
    ProxyService s;
    s.name = name;
    s.status = status;
    s.message = QStringLiteral("message of ") + name;
    s.incidentURL = QStringLiteral("https://status.example.com/") + name;
    return s;
}

// Fixed time that every event's date must equal.
const QDateTime detectedAt(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC);

struct Case
{
    const char *what;
    std::optional<ServiceStatus> previous; // none: never seen
    QString current;                       // raw status text
    // Set for the rows described as following an unreachable or stale refresh; it silences both
    // events and alerts.
    bool degradedBefore;
    bool notificationsEnabled;
    // event and alert are the expected counts: 1 when true, 0 when false.
    bool event;
    bool alert;
};

// Lets gtest label a failing parameter with its description instead of the struct's bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class ChangeDetectorCases : public ::testing::TestWithParam<Case> {};

TEST_P(ChangeDetectorCases, DecidesEventAndAlert)
{
    const Case c = GetParam();
    const QList<ProxyService> services{service(QStringLiteral("A"), c.current)};
    const QSet<QString> disabled;
    QHash<QString, ServiceStatus> previous;
    // Leaving A out of the map is how a first sighting is set up.
    if (c.previous)
        previous.insert(QStringLiteral("A"), *c.previous);

    const auto result = ChangeDetector::detect({services, disabled, previous, c.degradedBefore, c.notificationsEnabled, detectedAt});

    // Parsing the same text gives the expected status, so unlisted text is expected as unknown.
    const ServiceStatus now = ServiceStatuses::parse(c.current);
    ASSERT_EQ(result.events.size(), c.event ? 1 : 0) << c.what;
    if (c.event) {
        EXPECT_EQ(result.events[0].serviceName, QStringLiteral("A"));
        // Dereferencing holds since every row expecting an event has a previous status.
        EXPECT_EQ(result.events[0].from, *c.previous);
        EXPECT_EQ(result.events[0].to, now);
        EXPECT_EQ(result.events[0].date, detectedAt);
        EXPECT_FALSE(result.events[0].id.isNull());
    }
    ASSERT_EQ(result.alerts.size(), c.alert ? 1 : 0) << c.what;
    if (c.alert) {
        EXPECT_EQ(result.alerts[0].svc.name, QStringLiteral("A"));
        EXPECT_EQ(result.alerts[0].svc.incidentURL, QStringLiteral("https://status.example.com/A"));
        // A first sighting reports its alert as coming from unknown.
        EXPECT_EQ(result.alerts[0].from, c.previous.value_or(ServiceStatus::unknown));
        EXPECT_EQ(result.alerts[0].to, now);
    }
    // The status seen is remembered on every path, silent refreshes included.
    EXPECT_EQ(result.previousStatuses.value(QStringLiteral("A")), now) << c.what;
}

using S = ServiceStatus;
// Reading the rows, with alerts on and degradedBefore false: an alert fires on entering major
// outage from anything but partial or major outage, or on entering partial outage from operational
// only; an event needs a known previous status that differs, so unknown as the old value yields
// none; parsing is case-sensitive, so Major_Outage becomes unknown.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChangeDetectorCases,
    ::testing::Values(
        Case{"first seen in a major outage alerts", std::nullopt, "major_outage", false, true, false, true},
        Case{"first seen in a partial outage stays quiet", std::nullopt, "partial_outage", false, true, false, false},
        Case{"first seen operational stays quiet", std::nullopt, "operational", false, true, false, false},
        Case{"recovery is an event without alert", S::majorOutage, "operational", false, true, true, false},
        Case{"partial to major worsens without a new alert", S::partialOutage, "major_outage", false, true, true, false},
        Case{"major to partial eases without alert", S::majorOutage, "partial_outage", false, true, true, false},
        Case{"operational to partial alerts", S::operational, "partial_outage", false, true, true, true},
        Case{"operational to major alerts", S::operational, "major_outage", false, true, true, true},
        Case{"degraded to major alerts", S::degraded, "major_outage", false, true, true, true},
        Case{"degraded to partial does not alert", S::degraded, "partial_outage", false, true, true, false},
        Case{"operational to degraded is an event only", S::operational, "degraded", false, true, true, false},
        Case{"remembered unknown to major alerts without event", S::unknown, "major_outage", false, true, false, true},
        Case{"unknown to partial does nothing", S::unknown, "partial_outage", false, true, false, false},
        Case{"operational to an unlisted text is an event to unknown", S::operational, "Major_Outage", false, true, true, false},
        Case{"no change, no event", S::majorOutage, "major_outage", false, true, false, false},
        Case{"alerts switched off: event only", S::operational, "major_outage", false, false, true, false},
        Case{"after an unreachable or stale refresh: silent", S::operational, "major_outage", true, true, false, false},
        Case{"silent also for a first sighting", std::nullopt, "major_outage", true, true, false, false}));

// Off goes operational to major yet yields nothing and keeps operational, so switched-off services
// are neither reported nor updated; Gone, absent from the list, keeps degraded.
TEST(ChangeDetector, SkipsSwitchedOffServicesAndKeepsTheirMemory)
{
    const QList<ProxyService> services{service(QStringLiteral("Off"), QStringLiteral("major_outage")),
                                       service(QStringLiteral("On"), QStringLiteral("major_outage"))};
    const QSet<QString> disabled{QStringLiteral("Off")};
    const QHash<QString, ServiceStatus> previous{{QStringLiteral("Off"), S::operational},
                                                 {QStringLiteral("On"), S::operational},
                                                 {QStringLiteral("Gone"), S::degraded}};

    const auto result = ChangeDetector::detect({services, disabled, previous, false, true, detectedAt});

    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].serviceName, QStringLiteral("On"));
    ASSERT_EQ(result.alerts.size(), 1);
    EXPECT_EQ(result.alerts[0].svc.name, QStringLiteral("On"));
    EXPECT_EQ(result.previousStatuses.value(QStringLiteral("Off")), S::operational);
    // Entries of services the proxy no longer lists stay as they are.
    EXPECT_EQ(result.previousStatuses.value(QStringLiteral("Gone")), S::degraded);
}

// Input order C, A, B must come back unchanged in events and alerts, with distinct event ids.
TEST(ChangeDetector, KeepsListOrderAndGivesEveryEventItsOwnId)
{
    const QList<ProxyService> services{service(QStringLiteral("C"), QStringLiteral("major_outage")),
                                       service(QStringLiteral("A"), QStringLiteral("partial_outage")),
                                       service(QStringLiteral("B"), QStringLiteral("major_outage"))};
    const QSet<QString> disabled;
    const QHash<QString, ServiceStatus> previous{
        {QStringLiteral("A"), S::operational}, {QStringLiteral("B"), S::operational}, {QStringLiteral("C"), S::operational}};

    const auto result = ChangeDetector::detect({services, disabled, previous, false, true, detectedAt});

    ASSERT_EQ(result.events.size(), 3);
    EXPECT_EQ(result.events[0].serviceName, QStringLiteral("C"));
    EXPECT_EQ(result.events[1].serviceName, QStringLiteral("A"));
    EXPECT_EQ(result.events[2].serviceName, QStringLiteral("B"));
    EXPECT_NE(result.events[0].id, result.events[1].id);
    ASSERT_EQ(result.alerts.size(), 3);
    EXPECT_EQ(result.alerts[1].svc.name, QStringLiteral("A"));
}

TEST(ChangeDetector, AServiceListedTwiceSharesOneMemory)
{
    const QList<ProxyService> services{service(QStringLiteral("A"), QStringLiteral("operational")),
                                       service(QStringLiteral("A"), QStringLiteral("major_outage"))};
    const QSet<QString> disabled;
    // With empty memory the first A is a quiet first sighting that records operational; the second
    // then sees operational to major, hence one event, and the memory ends at major.
    const auto result = ChangeDetector::detect({services, disabled, {}, false, true, detectedAt});

    // The second entry compares with what the first one left.
    ASSERT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.events[0].from, S::operational);
    EXPECT_EQ(result.previousStatuses.value(QStringLiteral("A")), S::majorOutage);
}

} // namespace
