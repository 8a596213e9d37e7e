/*
 * Holds the popover's tab table and resolves each tab's view. The table is a constexpr array whose
 * rows follow AppTab order, checked at compile time, so info() can index it directly with the
 * tab's value. viewSource() takes its URL from an installed resolver, or from the table when none
 * is set. It then returns that URL only if the file exists, in the resource system or on disk.
 */
#include "WexloBar/shell/PopoverTabs.h"

#include <QFile>

namespace PopoverTabs {

namespace {

// Row i must describe the AppTab with value i.
constexpr std::array<TabInfo, count> table{{
    {AppTab::monitor, "monitor", "Monitor", "dot.radiowaves.left.and.right", false, "tab_monitor",
     "qrc:/WexloBar/Services/MonitorView.qml"},
    {AppTab::services, "services", "Services", "checklist", false, "tab_services",
     "qrc:/WexloBar/Services/ServicesView.qml"},
    {AppTab::myStack, "myStack", "My Stack", "square.stack.3d.up.fill", true, "my_stack",
     "qrc:/WexloBar/Services/MyStackTabView.qml"},
    {AppTab::history, "history", "History", "clock.arrow.circlepath", true, "incident_history",
     "qrc:/WexloBar/Insights/IncidentHistoryView.qml"},
    {AppTab::digest, "digest", "Digest", "text.document.fill", true, "weekly_digest",
     "qrc:/WexloBar/Insights/WeeklyDigestTabView.qml"},
    {AppTab::settings, "settings", "Settings", "gearshape", false, "tab_settings",
     "qrc:/WexloBar/Settings/SettingsView.qml"},
}};

constexpr bool tableFollowsTabOrder()
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::size_t(table[i].tab) != i)
            return false;
    }
    return true;
}
// A misordered or missing row fails the build instead of showing the wrong tab.
static_assert(tableFollowsTabOrder(), "the tab table must list every tab once, in AppTab order");

// Empty until setViewUrlResolver is called, which means the table's URLs are used.
PopoverTabs::ViewUrlResolver &installedResolver()
{
    static PopoverTabs::ViewUrlResolver resolver;
    return resolver;
}

// For example, "qrc:/WexloBar/Services/MonitorView.qml" is checked as
// ":/WexloBar/Services/MonitorView.qml". Any scheme other than qrc or file gives false.
bool fileIsThere(const QUrl &url)
{
    // qrc:/X lives at :/X in the resource file system.
    if (url.scheme() == QLatin1String("qrc"))
        return QFile::exists(QLatin1Char(':') + url.path());
    if (url.isLocalFile())
        return QFile::exists(url.toLocalFile());
    return false;
}

} // namespace

const std::array<TabInfo, count> &all()
{
    return table;
}

const TabInfo &info(AppTab tab)
{
    // There is no bounds check here: the tab must be one of the six AppTab values.
    return table[std::size_t(tab)];
}

QUrl viewSource(AppTab tab)
{
    const ViewUrlResolver &resolver = installedResolver();
    const QUrl url = resolver ? resolver(tab) : QUrl(QString::fromLatin1(info(tab).viewUrl));
    return existingView(url);
}

QUrl existingView(const QUrl &url)
{
    return fileIsThere(url) ? url : QUrl();
}

void setViewUrlResolver(ViewUrlResolver resolver)
{
    installedResolver() = std::move(resolver);
}

} // namespace PopoverTabs
