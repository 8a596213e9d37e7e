/*
 * Chooses the Incident Pulse sheet's stack badge and builds its shareable text from a result.
 */
#include "WexloBar/insights/IncidentPulseView.h"

#include "WexloBar/insights/PlatformName.h"

namespace IncidentPulseView {

StackBadge stackBadge(const QSet<QString> &myStack, const QString &serviceName)
{
    // An empty stack gives no badge whatever the name. Otherwise QSet::contains matches the exact,
    // case-sensitive service name.
    if (myStack.isEmpty())
        return StackBadge::none;
    return myStack.contains(serviceName) ? StackBadge::personalized : StackBadge::stackAware;
}

QString stackBadgeText(StackBadge badge)
{
    switch (badge) {
    case StackBadge::personalized:
        return QStringLiteral("Personalized");
    case StackBadge::stackAware:
        return QStringLiteral("Stack-aware");
    case StackBadge::none:
        break;
    }
    // The none badge has no text, so an empty string is returned.
    return {};
}

QString copyText(const QString &serviceName, const PulseResult &result)
{
    // The result's four texts go in as they are, one bullet line each, followed by a footer naming
    // the current platform.
    return QStringLiteral("🚨 WexloBar Incident Pulse: ") + serviceName
        + QStringLiteral("\n• Status: ") + result.summary
        + QStringLiteral("\n• Pattern: ") + result.analysis
        + QStringLiteral("\n• ETA: ") + result.eta
        + QStringLiteral("\n• Advice: ") + result.advice
        + QStringLiteral("\n---\nGenerated via WexloBar for ") + PlatformName::current();
}

} // namespace IncidentPulseView
