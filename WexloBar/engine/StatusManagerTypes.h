#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QMetaType>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

enum class ProxyStatus { connected, unreachable, stale };

enum class RefreshInterval { twoMinutes, fiveMinutes, fifteenMinutes, thirtyMinutes };

namespace RefreshIntervals {
const std::array<RefreshInterval, 4> &allCases();
std::optional<RefreshInterval> fromRawValue(const QString &raw); // "2m", "5m", "15m", "30m"
QString rawValue(RefreshInterval interval);
std::chrono::seconds period(RefreshInterval interval);
} // namespace RefreshIntervals

// Result of a version check.
struct UpdateState
{
    enum class Kind { upToDate, updateAvailable, updateRequired };
    Kind kind = Kind::upToDate;
    QString downloadURL;
    QString notes;

    static UpdateState upToDate() { return {}; }
    static UpdateState available(QString url, QString notes) { return {Kind::updateAvailable, std::move(url), std::move(notes)}; }
    static UpdateState required(QString url, QString notes) { return {Kind::updateRequired, std::move(url), std::move(notes)}; }
    bool operator==(const UpdateState &) const = default;
};

// Seven-day health of the user's stack.
struct StackHealthScore
{
    double score = 100.0; // 0–100
    int totalMinutesDown = 0;
    int periodDays = 7;
    std::optional<QString> worstService;
    int worstMinutes = 0;
    bool operator==(const StackHealthScore &) const = default;
};

// One alert handed from the refresh to the alert fan-out.
struct AlertPayload
{
    ProxyService svc;
    ServiceStatus from = ServiceStatus::unknown;
    ServiceStatus to = ServiceStatus::unknown;
};

// The popover's six destinations, in order.
enum class AppTab { monitor, services, myStack, history, digest, settings };

Q_DECLARE_METATYPE(ProxyStatus)
Q_DECLARE_METATYPE(RefreshInterval)
Q_DECLARE_METATYPE(UpdateState)
Q_DECLARE_METATYPE(StackHealthScore)
