/*
 * Converts between the status manager's score, whose worst service is optional, and the flat value
 * the views hold.
 */
#include "WexloBar/services/StackHealthScoreValue.h"

StackHealthScoreValue::StackHealthScoreValue(const StackHealthScore &from)
    : score(from.score), totalMinutesDown(from.totalMinutesDown), periodDays(from.periodDays),
      hasWorstService(from.worstService.has_value()), worstService(from.worstService.value_or(QString())),
      worstMinutes(from.worstMinutes)
{
}

StackHealthScore StackHealthScoreValue::toScore() const
{
    StackHealthScore out;
    out.score = score;
    out.totalMinutesDown = totalMinutesDown;
    out.periodDays = periodDays;
    // Only the flag restores the optional, so a flagged empty name comes back as a present empty
    // text.
    if (hasWorstService)
        out.worstService = worstService;
    out.worstMinutes = worstMinutes;
    return out;
}
