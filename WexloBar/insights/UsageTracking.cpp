/*
 * Takes a feature's event name and records nothing with it.
 */
#include "WexloBar/insights/UsageTracking.h"

namespace UsageTracking {

void track(const QString &event)
{
    Q_UNUSED(event);
}

} // namespace UsageTracking
