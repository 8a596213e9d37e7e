/*
 * Serves the popover's navigation data to QML as a singleton. Tabs and slots arrive from QML as
 * plain integers, and each is range-checked before it indexes a table. Tab data comes from
 * PopoverTabs. Slot views come from a fixed list or from an installed resolver, and both pass
 * through PopoverTabs::existingView. Usage events go to an installed counter when one is set, else
 * to AnalyticsTracker. The resolver and counter are process-wide statics, shared by every
 * instance.
 */
#include "WexloBar/shell/PopoverNavigation.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/shell/FeatureTipButton.h"
#include "WexloBar/shell/PopoverTabs.h"
#include "WexloBar/shell/TipActionRouting.h"

#include <QQmlEngine>

#include <iterator>

// Fails the build if the QML Tab enum and AppTab drift apart, since tabs are cast between the two
// by value.
static_assert(int(PopoverNavigation::Settings) == int(AppTab::settings) && PopoverTabs::count == 6,
              "PopoverNavigation::Tab mirrors AppTab");

namespace {

// Function-local statics are built on first use and start empty, so the defaults apply until a
// setter is called.
PopoverNavigation::UsageCounter &installedCounter()
{
    static PopoverNavigation::UsageCounter counter;
    return counter;
}

void countWithTracker(const QString &eventName)
{
    // Names that do not map to an AnalyticsEvent are dropped without a count.
    if (const std::optional<AnalyticsEvent> event = AnalyticsEvents::fromRawValue(eventName))
        AnalyticsTracker::track(*event);
}

// The order must follow the Slot enum (ReviewCard, PermissionTip, FeatureTip), because the slot
// value indexes this array.
constexpr const char *slotViews[] = {
    "qrc:/WexloBar/Shell/ReviewSheet.qml",
    "qrc:/WexloBar/Shell/NotificationPermissionTip.qml",
    "qrc:/WexloBar/Shell/FeatureTipCard.qml",
};

PopoverNavigation::SlotUrlResolver &installedSlotResolver()
{
    static PopoverNavigation::SlotUrlResolver resolver;
    return resolver;
}

} // namespace

PopoverNavigation::PopoverNavigation(QObject *parent)
    : QObject(parent)
{
}

PopoverNavigation *PopoverNavigation::create(QQmlEngine *, QJSEngine *)
{
    return new PopoverNavigation;
}

bool PopoverNavigation::isTab(int tab)
{
    // Valid tabs are 0 to 5. Every accessor returns an empty or false value outside that range;
    // for example, title(6) gives an empty string.
    return tab >= 0 && tab < int(PopoverTabs::count);
}

int PopoverNavigation::tabCount() const
{
    return int(PopoverTabs::count);
}

QString PopoverNavigation::title(int tab) const
{
    return isTab(tab) ? QString::fromLatin1(PopoverTabs::info(AppTab(tab)).title) : QString();
}

QString PopoverNavigation::icon(int tab) const
{
    return isTab(tab) ? QString::fromLatin1(PopoverTabs::info(AppTab(tab)).icon) : QString();
}

bool PopoverNavigation::isAccent(int tab) const
{
    return isTab(tab) && PopoverTabs::info(AppTab(tab)).accent;
}

QString PopoverNavigation::caseName(int tab) const
{
    return isTab(tab) ? QString::fromLatin1(PopoverTabs::info(AppTab(tab)).caseName) : QString();
}

QUrl PopoverNavigation::viewSource(int tab) const
{
    return isTab(tab) ? PopoverTabs::viewSource(AppTab(tab)) : QUrl();
}

QUrl PopoverNavigation::slotSource(int slot) const
{
    // Slot 3 or -1 returns an empty URL before the array is indexed.
    if (slot < 0 || slot >= int(std::size(slotViews)))
        return QUrl();
    const SlotUrlResolver &resolver = installedSlotResolver();
    // A resolver's URL is also checked for existence, so a missing file still gives an empty URL.
    return PopoverTabs::existingView(resolver ? resolver(Slot(slot)) : QUrl(QString::fromLatin1(slotViews[slot])));
}

void PopoverNavigation::setSlotUrlResolver(SlotUrlResolver resolver)
{
    installedSlotResolver() = std::move(resolver);
}

int PopoverNavigation::tabForTipAction(const QString &action) const
{
    const std::optional<AppTab> tab = TipActionRouting::destination(action);
    return tab ? int(*tab) : noTab;
}

QString PopoverNavigation::tipButtonLabel(const QString &action) const
{
    return FeatureTipButton::label(action);
}

void PopoverNavigation::recordTabSelection(int tab) const
{
    // An out-of-range tab records nothing at all, neither a log line nor a count.
    if (!isTab(tab))
        return;
    const PopoverTabs::TabInfo &info = PopoverTabs::info(AppTab(tab));
    CrashReporter::shared().log(QStringLiteral("Tab: ") + QString::fromLatin1(info.caseName));
    countUsage(QString::fromLatin1(info.usageEvent));
}

void PopoverNavigation::countUsage(const QString &eventName) const
{
    // An installed counter takes the place of the tracker completely.
    if (const UsageCounter &counter = installedCounter())
        counter(eventName);
    else
        countWithTracker(eventName);
}

void PopoverNavigation::setUsageCounter(UsageCounter counter)
{
    installedCounter() = std::move(counter);
}
