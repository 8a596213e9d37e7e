/*
 * Tests of the popover's tab table, its view URLs, the routing of tip actions to tabs, tab
 * selection logging and counting, the last data time text, update dismissal, the proxy banner
 * state, download links, and restart and quit. Most tests use the PopoverTest fixture, whose
 * recorders (crashReporter, usage, opener, quitRequests) collect what the code under test sends
 * out. The last test swaps in HostedServicesTest, so that a tab selection is checked all the way
 * to a stored usage document.
 */
#include "PopoverTestSupport.h"

#include "tests/support/TestHostedServices.h"

#include "WexloBar/shell/MainPopoverModel.h"
#include "WexloBar/shell/TipActionRouting.h"
#include "WexloBar/ui/SymbolMap.h"

#include <QLocale>
#include <QSignalSpy>

#include "WexloBar/platform/NotificationCenter.h"

namespace {

// Adds nothing to PopoverTest; it only gives these tests their own suite name.
class PopoverNavigationTest : public PopoverTest
{
};

TEST_F(PopoverNavigationTest, TheTabTableListsTheSixTabsInOrder)
{
    struct Expected
    {
        AppTab tab;
        const char *caseName;
        const char *title;
        const char *icon;
        bool accent;
        const char *usageEvent;
    };
    // The row order is the order PopoverTabs::all() must keep, and row i is also the index that
    // PopoverNavigation::title and isAccent take.
    const Expected expected[] = {
        {AppTab::monitor, "monitor", "Monitor", "dot.radiowaves.left.and.right", false, "tab_monitor"},
        {AppTab::services, "services", "Services", "checklist", false, "tab_services"},
        {AppTab::myStack, "myStack", "My Stack", "square.stack.3d.up.fill", true, "my_stack"},
        {AppTab::history, "history", "History", "clock.arrow.circlepath", true, "incident_history"},
        {AppTab::digest, "digest", "Digest", "text.document.fill", true, "weekly_digest"},
        {AppTab::settings, "settings", "Settings", "gearshape", false, "tab_settings"},
    };
    ASSERT_EQ(PopoverTabs::all().size(), std::size(expected));
    PopoverNavigation navigation;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].caseName);
        const PopoverTabs::TabInfo &info = PopoverTabs::all()[i];
        EXPECT_EQ(info.tab, expected[i].tab);
        EXPECT_STREQ(info.caseName, expected[i].caseName);
        EXPECT_STREQ(info.title, expected[i].title);
        EXPECT_STREQ(info.icon, expected[i].icon);
        EXPECT_EQ(info.accent, expected[i].accent);
        EXPECT_STREQ(info.usageEvent, expected[i].usageEvent);
        // Every tab icon must be a symbol that SymbolMap can draw.
        EXPECT_TRUE(SymbolMap::isKnown(QString::fromLatin1(info.icon)));
        EXPECT_EQ(navigation.title(int(i)), QString::fromLatin1(expected[i].title));
        EXPECT_EQ(navigation.isAccent(int(i)), expected[i].accent);
    }
    // Indexes past the six tabs, or below zero, give an empty title rather than failing.
    EXPECT_EQ(navigation.title(6), QString());
    EXPECT_EQ(navigation.title(-1), QString());
}

TEST_F(PopoverNavigationTest, TabViewsAreTheCompiledInFilesOfTheirModules)
{
    // Each tab's built-in view is a qrc file inside its own module's folder, in table order.
    const char *urls[] = {
        "qrc:/WexloBar/Services/MonitorView.qml",         "qrc:/WexloBar/Services/ServicesView.qml",
        "qrc:/WexloBar/Services/MyStackTabView.qml",      "qrc:/WexloBar/Insights/IncidentHistoryView.qml",
        "qrc:/WexloBar/Insights/WeeklyDigestTabView.qml", "qrc:/WexloBar/Settings/SettingsView.qml",
    };
    for (std::size_t i = 0; i < std::size(urls); ++i)
        EXPECT_STREQ(PopoverTabs::all()[i].viewUrl, urls[i]);

    // Only a file that is there is handed out.
    PopoverTabs::setViewUrlResolver([](AppTab tab) {
        // Each tab maps to a different kind of URL: an existing qrc file, the probe URL, a missing
        // qrc file, a missing local file, and a remote https URL for the rest. Only the first two
        // should be handed out.
        switch (tab) {
        case AppTab::monitor:
            return QUrl(QStringLiteral("qrc:/WexloBar/Shell/MainPopoverView.qml"));
        case AppTab::services:
            return tabProbeUrl();
        case AppTab::myStack:
            return QUrl(QStringLiteral("qrc:/WexloBar/Services/NoSuchView.qml"));
        case AppTab::history:
            return QUrl::fromLocalFile(QStringLiteral("/nonexistent/View.qml"));
        default:
            return QUrl(QStringLiteral("https://127.0.0.1/View.qml"));
        }
    });
    // When the file exists, viewSource returns the resolver's URL unchanged.
    EXPECT_EQ(PopoverTabs::viewSource(AppTab::monitor), QUrl(QStringLiteral("qrc:/WexloBar/Shell/MainPopoverView.qml")));
    EXPECT_EQ(PopoverTabs::viewSource(AppTab::services), tabProbeUrl());
    EXPECT_TRUE(PopoverTabs::viewSource(AppTab::myStack).isEmpty());
    EXPECT_TRUE(PopoverTabs::viewSource(AppTab::history).isEmpty());
    // Digest falls to the default branch, so a remote URL is refused just like a missing file.
    EXPECT_TRUE(PopoverTabs::viewSource(AppTab::digest).isEmpty());
}

TEST_F(PopoverNavigationTest, TipActionsLandOnTheirTabsAndOthersNowhere)
{
    // Each action string is paired with the tab it must reach, or nullopt. Aliases such as
    // "my_stack", "history" and "webhooks" route too, but a bare "digest" does not.
    const std::pair<const char *, std::optional<AppTab>> cases[] = {
        {"navigate:settings", AppTab::settings},
        {"navigate:myStack", AppTab::myStack},
        {"my_stack", AppTab::myStack},
        {"navigate:history", AppTab::history},
        {"history", AppTab::history},
        {"navigate:digest", AppTab::digest},
        {"webhooks", AppTab::settings},
        // Exact and case-sensitive; no other tab is reachable.
        {"navigate:Settings", std::nullopt},
        {"navigate:mystack", std::nullopt},
        {" history", std::nullopt},
        {"history ", std::nullopt},
        {"navigate:monitor", std::nullopt},
        {"navigate:services", std::nullopt},
        {"digest", std::nullopt},
        {"", std::nullopt},
    };
    PopoverNavigation navigation;
    for (const auto &[action, tab] : cases) {
        SCOPED_TRACE(action);
        EXPECT_EQ(TipActionRouting::destination(QString::fromLatin1(action)), tab);
        // The navigation object reports the tab as its integer index, and noTab whenever routing
        // finds none.
        EXPECT_EQ(navigation.tabForTipAction(QString::fromLatin1(action)), tab ? int(*tab) : PopoverNavigation::noTab);
    }
}

TEST_F(PopoverNavigationTest, ATabSelectionIsLoggedAndCountedEveryTime)
{
    PopoverNavigation navigation;
    // Each selection logs "Tab: " plus the tab's caseName and counts its usageEvent. Repeats are
    // recorded every time, and index 7 records nothing.
    navigation.recordTabSelection(PopoverNavigation::MyStack);
    navigation.recordTabSelection(PopoverNavigation::Monitor);
    navigation.recordTabSelection(PopoverNavigation::Monitor);
    navigation.recordTabSelection(7); // not a tab: nothing
    EXPECT_EQ(crashReporter.lines, (QStringList{QStringLiteral("Tab: myStack"), QStringLiteral("Tab: monitor"),
                                                QStringLiteral("Tab: monitor")}));
    EXPECT_EQ(usage, (QStringList{QStringLiteral("my_stack"), QStringLiteral("tab_monitor"), QStringLiteral("tab_monitor")}));
}

TEST_F(PopoverNavigationTest, LastDataTimeIsTheTimeOfDayOnATwentyFourHourClock)
{
    // The current default locale is kept so it can be restored. en_US formats 12-hour times, so
    // the 24-hour results below show that the format does not follow the locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // prefers AM/PM
    const QDate today = QDate::currentDate();
    // No time and an invalid QDateTime both read "unknown".
    EXPECT_EQ(MainPopoverModel::lastDataTime(std::nullopt), QStringLiteral("unknown"));
    EXPECT_EQ(MainPopoverModel::lastDataTime(QDateTime()), QStringLiteral("unknown"));
    EXPECT_EQ(MainPopoverModel::lastDataTime(QDateTime(today, QTime(21, 7))), QStringLiteral("21:07"));
    EXPECT_EQ(MainPopoverModel::lastDataTime(QDateTime(today.addDays(-1), QTime(8, 0))), QStringLiteral("08:00"));
    // The date is dropped and seconds are cut, not rounded: 00:05:59 becomes "00:05", even forty
    // days back.
    EXPECT_EQ(MainPopoverModel::lastDataTime(QDateTime(today.addDays(-40), QTime(0, 5, 59))), QStringLiteral("00:05"));
    // A time kept in UTC is shown in the local zone.
    const QDateTime local(today, QTime(13, 45));
    // A UTC value of 13:45 local time converts back and reads "13:45".
    EXPECT_EQ(MainPopoverModel::lastDataTime(local.toUTC()), QStringLiteral("13:45"));
    QLocale::setDefault(previous);
}

TEST_F(PopoverNavigationTest, DismissingTheUpdateSetsOnlyAnAvailableOneAside)
{
    StatusManager &monitor = harness->monitor();
    MainPopoverModel model;
    model.setMonitor(&monitor);
    QSignalSpy changes(&model, &MainPopoverModel::updateStateChanged);

    // An available update carries notes. Dismissing it resets the monitor to upToDate.
    monitor.setUpdateState(UpdateState::available(QStringLiteral("https://example.com/dl"), QStringLiteral("Bug fixes")));
    EXPECT_EQ(model.updateKind(), MainPopoverModel::UpdateAvailable);
    EXPECT_EQ(model.updateNotes(), QStringLiteral("Bug fixes"));
    model.dismissUpdate();
    EXPECT_EQ(monitor.updateState(), UpdateState::upToDate());
    EXPECT_EQ(model.updateKind(), MainPopoverModel::UpToDate);

    const UpdateState required = UpdateState::required(QStringLiteral("https://example.com/dl"), QString());
    monitor.setUpdateState(required);
    model.dismissUpdate();
    // A required update survives dismissal.
    EXPECT_EQ(monitor.updateState(), required);
    EXPECT_EQ(model.updateKind(), MainPopoverModel::UpdateRequired);
    // Three changes are counted: the available state, its dismissal and the required state. So
    // dismissing the required update adds no signal.
    EXPECT_EQ(changes.count(), 3);

    monitor.setUpdateState(UpdateState::upToDate());
    // Dismissing when already up to date leaves the state as it is.
    model.dismissUpdate();
    EXPECT_EQ(monitor.updateState(), UpdateState::upToDate());
}

TEST_F(PopoverNavigationTest, ProxyStateReadsAsTheBannerShowsIt)
{
    StatusManager &monitor = harness->monitor();
    MainPopoverModel model;
    model.setMonitor(&monitor);
    // A fresh monitor shows no banner and, with no refresh yet, "unknown".
    EXPECT_FALSE(model.showsProxyBanner());
    EXPECT_EQ(model.lastDataTime(), QStringLiteral("unknown"));

    QSignalSpy changes(&model, &MainPopoverModel::proxyStateChanged);
    StatusManagerTestAccess::setProxyStatus(monitor, ProxyStatus::stale);
    EXPECT_TRUE(model.showsProxyBanner());
    EXPECT_TRUE(model.proxyIsStale());
    // Both stale and unreachable show the banner, but only stale reads as stale.
    StatusManagerTestAccess::setProxyStatus(monitor, ProxyStatus::unreachable);
    EXPECT_TRUE(model.showsProxyBanner());
    EXPECT_FALSE(model.proxyIsStale());
    StatusManagerTestAccess::setLastSuccessfulRefresh(monitor, QDateTime(QDate::currentDate(), QTime(21, 7)));
    EXPECT_EQ(model.lastDataTime(), QStringLiteral("21:07"));
    // At least one change per step; more are allowed.
    EXPECT_GE(changes.count(), 3);
}

TEST_F(PopoverNavigationTest, OnlyWellFormedWebLinksAreOpenedForADownload)
{
    PopoverActions actions;
    // Only http and https links with a valid host open, and the scheme match ignores case. Other
    // schemes, an empty host, spaces in the host and empty text are refused.
    const std::pair<const char *, bool> cases[] = {
        {"https://example.com/WexloBar-2.0.tar.gz", true},
        {"http://example.com/download", true},
        {"HTTPS://example.com/upper", true},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"wexlobar://update", false},
        {"https://", false},
        {"not a url", false},
        {"https://exa mple.com/", false},
        {"", false},
    };
    for (const auto &[text, opens] : cases) {
        SCOPED_TRACE(text);
        // Cleared per case, so the size counts only this case's opening.
        opener.opened.clear();
        EXPECT_EQ(actions.openDownload(QString::fromLatin1(text)), opens);
        EXPECT_EQ(opener.opened.size(), opens ? 1 : 0);
    }
}

TEST_F(PopoverNavigationTest, RestartAndQuitGoThroughTheApplicationsPaths)
{
    PopoverActions actions;
    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
    // Restart is requested by posting "WexloBarRestart" on the shared NotificationCenter with an
    // empty info map, not by acting directly.
    actions.requestRestart();
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("WexloBarRestart"));
    EXPECT_TRUE(posted.at(0).at(1).toMap().isEmpty());

    // Quit goes through the fixture's quit path, which counts one request.
    actions.quitApplication();
    EXPECT_EQ(quitRequests, 1);
}

// Without a counter of its own the popover counts through the usage tracker.
class PopoverUsageTest : public HostedServicesTest
{
};

TEST_F(PopoverUsageTest, ATabSelectionReachesTheUsageCounts)
{
    // A signed-in user is needed for counts to reach the store.
    signIn(QStringLiteral("user-1"));
    PopoverNavigation navigation;
    navigation.recordTabSelection(PopoverNavigation::History);
    // An event name that no tab uses must not add a write.
    navigation.countUsage(QStringLiteral("no_such_event"));
    ASSERT_TRUE(waitUntil([&] { return store->writeCalls >= 1; }));
    // The event loop runs a while longer, so a late second write would show before exactly one is
    // asserted.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(store->writeCalls, 1);
    // Counts are stored per usage event, here the History tab's "incident_history" in
    // "feature_analytics".
    const DocumentSnapshot counts = storedDocument(QStringLiteral("feature_analytics"), QStringLiteral("incident_history"));
    EXPECT_EQ(counts.data.value(QStringLiteral("totalTaps")), FieldValue::integer(1));
    EXPECT_EQ(crashReporter.lines, QStringList{QStringLiteral("Tab: history")});
}

} // namespace
