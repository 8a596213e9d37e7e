/*
 * Maps a tip's action text to a tab by scanning a fixed table, so several texts can share one tab.
 */
#include "WexloBar/shell/TipActionRouting.h"

#include <QString>

#include <array>

namespace TipActionRouting {

namespace {

struct Route
{
    QLatin1String action;
    AppTab tab;
};

// First match wins.
const std::array<Route, 7> routes{{
    {QLatin1String("navigate:settings"), AppTab::settings},
    {QLatin1String("navigate:myStack"), AppTab::myStack},
    {QLatin1String("my_stack"), AppTab::myStack},
    {QLatin1String("navigate:history"), AppTab::history},
    {QLatin1String("history"), AppTab::history},
    {QLatin1String("navigate:digest"), AppTab::digest},
    {QLatin1String("webhooks"), AppTab::settings},
}};

} // namespace

std::optional<AppTab> destination(QStringView action)
{
    for (const Route &route : routes) {
        // QStringView against QLatin1String compares exactly, case included: "navigate:Settings"
        // does not match.
        if (action == route.action)
            return route.tab;
    }
    // Unknown text, the empty text included, gives no destination.
    return std::nullopt;
}

} // namespace TipActionRouting
