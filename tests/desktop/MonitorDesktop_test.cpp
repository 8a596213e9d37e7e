// The Monitor tab on a real desktop (scripts/desktop-runner.sh): the application's own start-up
// against the local stand-in for the status proxy, a tray host and a notification server.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/shell/AlertPopover.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/MenuBarIconView.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>

using namespace std::chrono_literals;

namespace {

using namespace DesktopTest;

// Notifications the notification server has shown or kept.
int notificationsSeen()
{
    int total = 0;
    for (const char *which : {"displayed", "history", "waiting"}) {
        QProcess dunstctl;
        dunstctl.start(QStringLiteral("dunstctl"), {QStringLiteral("count"), QString::fromLatin1(which)});
        dunstctl.waitForFinished(3000);
        total += QString::fromUtf8(dunstctl.readAllStandardOutput()).trimmed().toInt();
    }
    return total;
}

void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : root->childItems()) {
        out.append(child);
        collect(child, out);
    }
}

class MonitorDesktopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        ASSERT_TRUE(standin.start({QStringLiteral("--step"), QStringLiteral("1"), QStringLiteral("--variant"), QStringLiteral("7")}));

        AppDelegate::Options options;
        options.services = &services;
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        if (delegate) {
            StatusManager *m = delegate->monitor();
            waitUntil([m] { return !m->isRefreshing(); }, 5s);
        }
        delegate.reset();
        standin.stop();
        IsolatedTest::TearDown();
    }

    HostedStartupServices services;
    StandIn standin;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(MonitorDesktopTest, MonitorTabListsTheWatchedServicesAndAnOutageRaisesEverything)
{
    StatusManager *monitor = delegate->monitor();
    ASSERT_TRUE(waitUntil([&] { return !monitor->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";

    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickView *window = delegate->popover()->window();
    QQuickItem *list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = window->rootObject()->findChild<QQuickItem *>(QStringLiteral("serviceList"));
            return list && list->property("count").toInt() > 0;
        },
        5s))
        << "the Monitor tab shows no list";
    EXPECT_EQ(list->property("count").toInt(), monitor->activeServices().size());
    spinEventLoop(500ms);

    // The cards on screen: one per watched service from the top, each with its dot.
    QList<QQuickItem *> items;
    collect(list, items);
    int cards = 0;
    for (QQuickItem *item : items) {
        if (!item->objectName().startsWith(QLatin1String("card:")))
            continue;
        ++cards;
        auto *dot = item->findChild<QQuickItem *>(QStringLiteral("statusDot"));
        ASSERT_NE(dot, nullptr);
        EXPECT_TRUE(dot->isVisible());
        EXPECT_TRUE(dot->property("dotColor").value<QColor>().isValid());
    }
    EXPECT_GE(cards, std::min<qsizetype>(5, monitor->activeServices().size()));
    snapshot(QStringLiteral("monitor-popover"));

    // The stand-in's schedule brings an outage within a few steps: refresh once a step until a
    // watched service is in a major outage and alerted.
    QStringList alerts;
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, delegate.get(),
                     [&](const QString &name, const QVariantMap &info) {
                         if (name == NotificationCenter::alertName)
                             alerts.append(info.value(QStringLiteral("serviceName")).toString());
                     });
    const int notificationsBefore = notificationsSeen();
    const bool outage = waitUntil(
        [&] {
            if (!monitor->isRefreshing())
                runTask(monitor->refresh());
            spinEventLoop(300ms);
            return !alerts.isEmpty() && monitor->menuBarStatus() == ServiceStatus::majorOutage;
        },
        60s);
    ASSERT_TRUE(outage) << "no major outage of a watched service in the stand-in's schedule";
    ASSERT_TRUE(waitUntil([&] { return delegate->alertPopover() && delegate->alertPopover()->isShown(); }, 5s));
    EXPECT_EQ(delegate->iconView()->style().tint, MenuBarIconStyle::Tint::red);
    EXPECT_TRUE(waitUntil([&] { return notificationsSeen() > notificationsBefore; }, 5s)) << "no desktop notification";

    // The alerted service's card shows its red dot.
    const QString alerted = alerts.last();
    QQuickItem *card = nullptr;
    waitUntil(
        [&] {
            QList<QQuickItem *> now;
            collect(list, now);
            for (QQuickItem *item : now)
                if (item->objectName() == QStringLiteral("card:") + alerted)
                    card = item;
            if (!card)
                list->setProperty("contentY", list->property("contentY").toReal() + 60);
            return card != nullptr;
        },
        5s);
    ASSERT_NE(card, nullptr) << "the alerted service's card never showed: " << alerted.toStdString();
    auto *dot = card->findChild<QQuickItem *>(QStringLiteral("statusDot"));
    ASSERT_NE(dot, nullptr);
    for (const ProxyService &s : monitor->activeServices()) {
        if (s.name == alerted && s.serviceStatus() == ServiceStatus::majorOutage) {
            EXPECT_TRUE(dot->property("hasHalo").toBool());
        }
    }
    spinEventLoop(300ms);
    snapshot(QStringLiteral("monitor-outage"));
}

} // namespace
