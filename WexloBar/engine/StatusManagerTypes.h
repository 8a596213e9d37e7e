#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

// The status manager's enumerations, known to Qt's meta-object system so that its
// properties carry them as they are.
namespace StatusTypes {
Q_NAMESPACE

enum class ProxyStatus { connected, unreachable, stale };
Q_ENUM_NS(ProxyStatus)

enum class RefreshInterval { twoMinutes, fiveMinutes, fifteenMinutes, thirtyMinutes };
Q_ENUM_NS(RefreshInterval)

// The popover's six destinations, in order.
enum class AppTab { monitor, services, myStack, history, digest, settings };
Q_ENUM_NS(AppTab)

} // namespace StatusTypes

using StatusTypes::AppTab;
using StatusTypes::ProxyStatus;
using StatusTypes::RefreshInterval;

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

Q_DECLARE_METATYPE(UpdateState)
Q_DECLARE_METATYPE(StackHealthScore)
