/*
 * Maps each refresh interval to its stored text and its timer period, and maps text back to an
 * interval by scanning allCases.
 */
#include "WexloBar/engine/StatusManagerTypes.h"

namespace RefreshIntervals {

const std::array<RefreshInterval, 4> &allCases()
{
    static const std::array<RefreshInterval, 4> cases{RefreshInterval::twoMinutes, RefreshInterval::fiveMinutes,
                                                      RefreshInterval::fifteenMinutes, RefreshInterval::thirtyMinutes};
    return cases;
}

QString rawValue(RefreshInterval interval)
{
    switch (interval) {
    // These are the stored settings texts, and fromRawValue accepts exactly these four.
    case RefreshInterval::twoMinutes: return QStringLiteral("2m");
    case RefreshInterval::fiveMinutes: return QStringLiteral("5m");
    case RefreshInterval::fifteenMinutes: return QStringLiteral("15m");
    case RefreshInterval::thirtyMinutes: return QStringLiteral("30m");
    }
    // Only out-of-range values reach this five-minute fallback, which matches period's fallback.
    return QStringLiteral("5m");
}

std::optional<RefreshInterval> fromRawValue(const QString &raw)
{
    // An unrecognised or empty stored text gives no value, leaving the choice of default to the
    // caller.
    for (RefreshInterval i : allCases()) {
        if (rawValue(i) == raw)
            return i;
    }
    return std::nullopt;
}

std::chrono::seconds period(RefreshInterval interval)
{
    switch (interval) {
    // Each interval's period in seconds, for example fifteenMinutes gives 900.
    case RefreshInterval::twoMinutes: return std::chrono::seconds(120);
    case RefreshInterval::fiveMinutes: return std::chrono::seconds(300);
    case RefreshInterval::fifteenMinutes: return std::chrono::seconds(900);
    case RefreshInterval::thirtyMinutes: return std::chrono::seconds(1800);
    }
    return std::chrono::seconds(300);
}

} // namespace RefreshIntervals
