/*
 * Maps each history range to its raw text, window length and usage event through one table indexed
 * by the enum's value.
 */
#include "WexloBar/insights/HistoryRange.h"

namespace HistoryRanges {

namespace {

struct RangeInfo
{
    HistoryRange range;
    const char *raw;
    qint64 seconds;
    AnalyticsEvent event;
};

// Rows must stay in enum order, since info indexes by the enum's integer value: week is 1 and
// picks the "7d" row. The seconds are 1, 7 and 30 days of 86 400 s.
constexpr std::array<RangeInfo, 3> table{{
    {HistoryRange::day, "24h", 86400, AnalyticsEvent::historyRange24h},
    {HistoryRange::week, "7d", 604800, AnalyticsEvent::historyRange7d},
    {HistoryRange::month, "30d", 2592000, AnalyticsEvent::historyRange30d},
}};

const RangeInfo &info(HistoryRange range)
{
    return table[std::size_t(range)];
}

} // namespace

const std::array<HistoryRange, 3> &allCases()
{
    static constexpr std::array<HistoryRange, 3> cases{HistoryRange::day, HistoryRange::week, HistoryRange::month};
    return cases;
}

QString rawValue(HistoryRange range)
{
    return QString::fromLatin1(info(range).raw);
}

QStringList rawValues()
{
    QStringList values;
    for (HistoryRange range : allCases())
        values.append(rawValue(range));
    return values;
}

std::optional<HistoryRange> fromRawValue(const QString &raw)
{
    // The comparison is exact and case-sensitive, so "7D" or " 7d" gives none.
    for (const RangeInfo &entry : table) {
        if (raw == QLatin1String(entry.raw))
            return entry.range;
    }
    return std::nullopt;
}

qint64 windowSeconds(HistoryRange range)
{
    return info(range).seconds;
}

AnalyticsEvent usageEvent(HistoryRange range)
{
    return info(range).event;
}

} // namespace HistoryRanges
