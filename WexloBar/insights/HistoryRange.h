#pragma once

#include "WexloBar/engine/AnalyticsTracker.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The window of the incident history. The raw value is what the picker shows, what the empty
// state quotes and what the incident chat sends as "range".
enum class HistoryRange { day, week, month };

namespace HistoryRanges {

// day, week, month: the picker's order.
const std::array<HistoryRange, 3> &allCases();
// "24h", "7d", "30d".
QString rawValue(HistoryRange range);
QStringList rawValues();
// Exact; no value for any other text.
std::optional<HistoryRange> fromRawValue(const QString &raw);
// 86 400, 604 800 or 2 592 000.
qint64 windowSeconds(HistoryRange range);
// "history_range_24h", "history_range_7d" or "history_range_30d".
AnalyticsEvent usageEvent(HistoryRange range);

} // namespace HistoryRanges
