#pragma once

#include <QString>

#include <array>
#include <optional>

// A feature use that is counted; the raw value is the event name.
enum class AnalyticsEvent {
    tabMonitor,
    tabServices,
    tabSettings,
    incidentHistory,
    weeklyDigest,
    myStack,
    incidentPulse,
    componentDrilldown,
    openStatusPage,
    copyLink,
    reportService,
    manualRefresh,
    contactSupport,
    leaveReview,
    restartApp,
    quitApp,
    serviceRequestOpen,
    webhookSetup,
    webhookTest,
    historyRange24h,
    historyRange7d,
    historyRange30d,
    historyChatChip,
    digestGenerate,
    digestCopyTeam,
    myStackSetup,
    myStackEdit,
    servicesEnableAll,
    servicesDisableAll,
    servicesSearch,
    servicesToggle,
    servicesCategoryExpand,
    serviceRequest,
    copyForTeam,
    historyChat,
    featureTipShown,
    featureTipAction,
};

namespace AnalyticsEvents {
inline constexpr std::size_t count = 37;
// Every event, in declaration order.
const std::array<AnalyticsEvent, count> &allCases();
QString rawValue(AnalyticsEvent event);
std::optional<AnalyticsEvent> fromRawValue(const QString &raw);
} // namespace AnalyticsEvents

// Counts feature uses across installations in "feature_analytics"/<event name>: a server-side
// increment of "totalTaps", the server time in "lastTappedAt" and the user's id added to
// "deviceIds". Nothing is counted while no user is signed in; a failed write is not retried.
class AnalyticsTracker
{
public:
    AnalyticsTracker() = delete;

    // Returns at once; the write runs on by itself.
    static void track(AnalyticsEvent event);
};
