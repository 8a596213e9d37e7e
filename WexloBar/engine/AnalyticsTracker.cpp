/*
 * Maps each AnalyticsEvent to a snake_case event name through one table, and records a use of an
 * event in a shared counter document named after it. kEventNames lists the events in the enum's
 * declaration order, and allCases, rawValue and fromRawValue all read that table. track takes the
 * signed-in user's id, builds the path from rawValue, and starts a task that merges an increment,
 * a server timestamp and the id into that document. The static_assert ties the table's length to
 * AnalyticsEvents::count.
 */
#include "WexloBar/engine/AnalyticsTracker.h"

#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"

namespace {

// Pairs one event with its stored name; raw points at a string literal, so the table holds no
// owned memory.
struct EventName {
    AnalyticsEvent event;
    const char *raw;
};

// rawValue and fromRawValue search this table from the start, so if a name or event were listed
// twice, the first entry would win.
constexpr EventName kEventNames[] = {
        {AnalyticsEvent::tabMonitor, "tab_monitor"},
        {AnalyticsEvent::tabServices, "tab_services"},
        {AnalyticsEvent::tabSettings, "tab_settings"},
        {AnalyticsEvent::incidentHistory, "incident_history"},
        {AnalyticsEvent::weeklyDigest, "weekly_digest"},
        {AnalyticsEvent::myStack, "my_stack"},
        {AnalyticsEvent::incidentPulse, "incident_pulse"},
        {AnalyticsEvent::componentDrilldown, "component_drilldown"},
        {AnalyticsEvent::openStatusPage, "open_status_page"},
        {AnalyticsEvent::copyLink, "copy_link"},
        {AnalyticsEvent::reportService, "report_service"},
        {AnalyticsEvent::manualRefresh, "manual_refresh"},
        {AnalyticsEvent::contactSupport, "contact_support"},
        {AnalyticsEvent::leaveReview, "leave_review"},
        {AnalyticsEvent::restartApp, "restart_app"},
        {AnalyticsEvent::quitApp, "quit_app"},
        {AnalyticsEvent::serviceRequestOpen, "service_request_open"},
        {AnalyticsEvent::webhookSetup, "webhook_setup"},
        {AnalyticsEvent::webhookTest, "webhook_test"},
        {AnalyticsEvent::historyRange24h, "history_range_24h"},
        {AnalyticsEvent::historyRange7d, "history_range_7d"},
        {AnalyticsEvent::historyRange30d, "history_range_30d"},
        {AnalyticsEvent::historyChatChip, "history_chat_chip"},
        {AnalyticsEvent::digestGenerate, "digest_generate"},
        {AnalyticsEvent::digestCopyTeam, "digest_copy_team"},
        {AnalyticsEvent::myStackSetup, "my_stack_setup"},
        {AnalyticsEvent::myStackEdit, "my_stack_edit"},
        {AnalyticsEvent::servicesEnableAll, "services_enable_all"},
        {AnalyticsEvent::servicesDisableAll, "services_disable_all"},
        {AnalyticsEvent::servicesSearch, "services_search"},
        {AnalyticsEvent::servicesToggle, "services_toggle"},
        {AnalyticsEvent::servicesCategoryExpand, "services_category_expand"},
        {AnalyticsEvent::serviceRequest, "service_request"},
        {AnalyticsEvent::copyForTeam, "copy_for_team"},
        {AnalyticsEvent::historyChat, "history_chat"},
        {AnalyticsEvent::featureTipShown, "feature_tip_shown"},
        {AnalyticsEvent::featureTipAction, "feature_tip_action"},
};
// Fails the build when the table and AnalyticsEvents::count differ in length, for example 36
// entries against a count of 37. It does not check that each event appears exactly once.
static_assert(std::size(kEventNames) == AnalyticsEvents::count);

} // namespace

namespace AnalyticsEvents {

const std::array<AnalyticsEvent, count> &allCases()
{
    // The lambda runs only on the first call; every later call returns the same array.
    static const std::array<AnalyticsEvent, count> cases = [] {
        std::array<AnalyticsEvent, count> all{};
        // Entry i of the table becomes element i, so the order of allCases is the table's order.
        for (std::size_t i = 0; i < count; ++i)
            all[i] = kEventNames[i].event;
        return all;
    }();
    return cases;
}

// This is a linear search over the table. An event with no entry gives the empty text.
QString rawValue(AnalyticsEvent event)
{
    for (const EventName &name : kEventNames) {
        if (name.event == event)
            return QString::fromLatin1(name.raw);
    }
    return QString();
}

std::optional<AnalyticsEvent> fromRawValue(const QString &raw)
{
    for (const EventName &name : kEventNames) {
        // The comparison is exact and case-sensitive: "Tab_Monitor" or "tab_monitor " finds
        // nothing and gives no value.
        if (raw == QLatin1String(name.raw))
            return name.event;
    }
    return std::nullopt;
}

} // namespace AnalyticsEvents

void AnalyticsTracker::track(AnalyticsEvent event)
{
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    // With no signed-in user the event is dropped, not queued for later.
    if (!userId)
        return;
    // For example, tabMonitor is written to "feature_analytics"/"tab_monitor".
    const DocumentPath path{QStringLiteral("feature_analytics"), AnalyticsEvents::rawValue(event)};
    // The store computes all three values, so taps from several installations add up instead of
    // overwriting each other. Two taps raise totalTaps by 2, and a repeated user id is not added a
    // second time.
    FieldMap fields{
        {QStringLiteral("totalTaps"), FieldValue::increment(1)},
        {QStringLiteral("lastTappedAt"), FieldValue::serverTimestamp()},
        {QStringLiteral("deviceIds"), FieldValue::arrayUnion({FieldValue::text(*userId)})},
    };
    // path and fields are captured by value, so the task keeps its own copies after track has
    // returned.
    startTaskNow([path, fields]() -> QCoro::Task<> {
        try {
            // The write is merged rather than replaced, so it adds to the counters other
            // installations have built up instead of resetting the document.
            auto write = HostedServices::documentStore().setData(path, fields, SetMode::merge, WriteDelivery::kept);
            co_await write;
        } catch (const HostedServiceError &) {
            // Counting is bookkeeping: a failed write leaves the counts as they were.
        }
    });
}
