// The Services tab on a real desktop (scripts/desktop-runner.sh): the application's first run
// against the local stand-in, driven by xdotool clicks and keys.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/services/ServiceResultsModel.h"
#include "WexloBar/services/ServicesController.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QQuickItem>
#include <QQuickView>

using namespace std::chrono_literals;

namespace {

// Every screenshot of this file gets the "services-" prefix; the result is whatever saveScreenshot
// returns for that name.
QString snapshot(const QString &name)
{
    return saveScreenshot(QStringLiteral("services-") + name);
}

class ServicesDesktopTest : public StandinDesktopTest
{
protected:
    // Looked up again on each call, so it returns null until the Services tab's view exists, and
    // also when the view's controller property holds no ServicesController; the test waits on that
    // null to know the tab opened.
    ServicesController *controller() const
    {
        QQuickItem *view = find(QStringLiteral("servicesView"));
        return view ? qobject_cast<ServicesController *>(view->property("controller").value<QObject *>()) : nullptr;
    }
};

TEST_F(ServicesDesktopTest, FirstRunWatchesTheDefaultsAndASwitchInTheResultsAddsOne)
{
    StatusManager *monitor = delegate->monitor();
    // The catalogue comes from the local server's first reply, so the popover is opened only once
    // the monitor lists any services; 15 s allows for a slow first request.
    ASSERT_TRUE(waitUntil([&] { return !monitor->services().isEmpty(); }, 15s)) << "no reply from the stand-in";
    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    // The keys typed later go to the active window, so the popover must hold the focus before any
    // clicks or typing.
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->window()->isActive(); }, 5s)) << "the popover never got the focus";
    spinEventLoop(500ms);

    // The sidebar's "Services" button, clicked for real.
    QQuickItem *tab = find(QStringLiteral("sidebarButton_services"));
    ASSERT_NE(tab, nullptr);
    clickAt(centreOnScreen(tab));
    ASSERT_TRUE(waitUntil([&] { return controller() != nullptr; }, 5s)) << "the Services tab did not open";
    spinEventLoop(600ms);
    // Fifteen services are watched at first run; switching GitLab on below makes it sixteen.
    EXPECT_EQ(textOf(QStringLiteral("watching")), QStringLiteral("Watching 15 services"));
    EXPECT_EQ(find(QStringLiteral("minimumNote")), nullptr) << "the minimum note shows";
    QQuickItem *cloud = find(QStringLiteral("section:Cloud & Hosting"));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->findChild<QQuickItem *>(QStringLiteral("count"))->property("text").toString(), QStringLiteral("3 / 11"));
    EXPECT_EQ(controller()->expandedCategory(), QStringLiteral("Cloud & Hosting"));
    EXPECT_NE(find(QStringLiteral("row:AWS")), nullptr);
    closeNotifications();
    snapshot(QStringLiteral("catalogue"));

    // Typing into the search field, with real keys.
    closeNotifications();
    QQuickItem *field = find(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    // Notifications are closed just before this, since one left on screen could sit over the field
    // and take the click.
    clickAt(centreOnScreen(field));
    spinEventLoop(200ms);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("git")});
    // Keys arrive 60 ms apart, so the controller sees "g", "gi" and "git" in turn; waiting for the
    // whole word keeps the results check from seeing a partial search.
    ASSERT_TRUE(waitUntil([&] { return controller()->searchText() == QStringLiteral("git"); }, 5s))
        << "the field holds \"" << controller()->searchText().toStdString() << "\"";
    spinEventLoop(300ms);
    // DigitalOcean matches because "Digit" contains "git"; the expected list puts it after both
    // names that start with the text.
    EXPECT_EQ(controller()->results()->names(), QStringList({"GitHub", "GitLab", "DigitalOcean"}));
    for (const char *name : {"GitHub", "GitLab", "DigitalOcean"})
        EXPECT_NE(find(QStringLiteral("result:") + QLatin1String(name)), nullptr) << name;
    snapshot(QStringLiteral("search"));

    // GitLab starts switched off; its switch turns it on and saves the selection.
    ASSERT_TRUE(storedList(SettingsKeys::disabledServiceNames).contains(QStringLiteral("GitLab")));
    QQuickItem *gitlab = find(QStringLiteral("result:GitLab"));
    ASSERT_NE(gitlab, nullptr);
    QQuickItem *toggle = gitlab->findChild<QQuickItem *>(QStringLiteral("switch"));
    ASSERT_NE(toggle, nullptr);
    closeNotifications();
    clickAt(centreOnScreen(toggle));
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("watching")) == QStringLiteral("Watching 16 services"); }, 5s))
        << textOf(QStringLiteral("watching")).toStdString();
    EXPECT_FALSE(monitor->disabledNames().contains(QStringLiteral("GitLab")));
    const QStringList stored = storedList(SettingsKeys::disabledServiceNames);
    EXPECT_FALSE(stored.contains(QStringLiteral("GitLab")));
    // Every known service that is not watched stays in the stored list: with N services known, N −
    // 16 names remain disabled.
    EXPECT_EQ(stored.size(), monitor->services().size() - 16);
    spinEventLoop(400ms);
    snapshot(QStringLiteral("gitlab-on"));
}

} // namespace
