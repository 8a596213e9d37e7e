// The Monitor tab on a real desktop (scripts/desktop-runner.sh): the application's own start-up
// against the local stand-in for the status proxy, a tray host and a notification server.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/shell/AlertPopover.h"
#include "WexloBar/shell/MenuBarIconView.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QQuickItem>
#include <QQuickView>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The "monitor-" prefix keeps these screenshots apart from other tabs' shots that use the same
// short names.
QString snapshot(const QString &name)
{
    return saveScreenshot(QStringLiteral("monitor-") + name);
}

// Notifications the notification server has shown or kept.
int notificationsSeen()
{
    // Sums dunstctl's displayed, history and waiting counts, so a notification counts whether it
    // is on screen, already closed or still queued. trimmed() drops the trailing newline before
    // toInt(), which gives 0 for output it cannot parse.
    int total = 0;
    for (const char *which : {"displayed", "history", "waiting"})
        total += runProgram(QStringLiteral("dunstctl"), {QStringLiteral("count"), QString::fromLatin1(which)}).trimmed().toInt();
    return total;
}

// Pre-order, depth-first walk: each child is appended before its own descendants, so cards inside
// a list's content item and their dots are all reached. Only items that currently exist are found,
// so list rows not yet created are missed.
void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : root->childItems()) {
        out.append(child);
        collect(child, out);
    }
}

class MonitorDesktopTest : public StandinDesktopTest
{
protected:
    // The first argument pair is one change every second, and the second picks the schedule with
    // outages. Both tests below depend on an outage arriving within their waits.
    QStringList standinOptions() const override
    {
        return {QStringLiteral("--step"), QStringLiteral("1"), QStringLiteral("--variant"), QStringLiteral("7")};
    }
};

TEST_F(MonitorDesktopTest, MonitorTabListsTheWatchedServicesAndAnOutageRaisesEverything)
{
    StatusManager *monitor = delegate->monitor();
    // The wait is for the first non-empty service list, so the popover opens with rows to show.
    ASSERT_TRUE(waitUntil([&] { return !monitor->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";

    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickView *window = delegate->popover()->window();
    QQuickItem *list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = window->rootObject()->findChild<QQuickItem *>(QStringLiteral("serviceList"));
            // The count is checked inside the wait because the list's model can fill after the
            // window is shown.
            return list && list->property("count").toInt() > 0;
        },
        5s))
        << "the Monitor tab shows no list";
    // One row per watched service: the list's count must equal the number of active services.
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
    // Only rows the list has created can be counted, so the floor is five, or every service when
    // there are fewer. For example, 12 services need at least 5 cards and 3 services need all 3.
    EXPECT_GE(cards, std::min<qsizetype>(5, monitor->activeServices().size()));
    snapshot(QStringLiteral("popover"));

    // The stand-in's schedule brings an outage within a few steps: refresh once a step until a
    // watched service is in a major outage and alerted.
    QStringList alerts;
    // The connection is made before the baseline count and the refreshes, so no alert posted
    // during the wait is missed. Using the delegate as the context object ends the connection with
    // it.
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, delegate.get(),
                     [&](const QString &name, const QVariantMap &info) {
                         if (name == NotificationCenter::alertName)
                             alerts.append(info.value(QStringLiteral("serviceName")).toString());
                     });
    // This baseline is taken before any refresh, so the later comparison counts only notifications
    // raised by the outage.
    const int notificationsBefore = notificationsSeen();
    const bool outage = waitUntil(
        [&] {
            // A refresh starts only when none is running, so refreshes never overlap. Each pass
            // gives 300 ms for results to arrive, and the wait needs both an alert and a red
            // menu-bar status.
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
    // waitUntil's result is ignored here; the assertion on card below decides. Each pass scrolls
    // 60 px, because the alerted card may sit below the rows that exist so far.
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
    // The halo is expected only if the alerted service is still in major outage now, since a later
    // refresh may have changed its status.
    for (const ProxyService &s : monitor->activeServices()) {
        if (s.name == alerted && s.serviceStatus() == ServiceStatus::majorOutage) {
            EXPECT_TRUE(dot->property("hasHalo").toBool());
        }
    }
    spinEventLoop(300ms);
    snapshot(QStringLiteral("outage"));
}

TEST_F(MonitorDesktopTest, TheIncidentPulseSheetIsItsFullWidthInsideThePopover)
{
    StatusManager *monitor = delegate->monitor();
    ASSERT_TRUE(waitUntil([&] { return !monitor->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";
    closeNotifications();
    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickView *window = delegate->popover()->window();
    QQuickItem *list = waitFor(QStringLiteral("serviceList"));
    ASSERT_NE(list, nullptr);

    // A failing service's Incident Pulse button inside the list's view: down the list a card
    // at a time, and a new refresh from the top when none is there.
    QQuickItem *pulseButton = nullptr;
    const bool found = waitUntil(
        [&] {
            QList<QQuickItem *> items;
            collect(list, items);
            // This is the list's visible area in scene coordinates. A button must lie wholly
            // inside it, so a click at its centre reaches it and not the clipped edge.
            const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            for (QQuickItem *item : items) {
                if (item->objectName() == QLatin1String("pulseButton") && item->isVisible()
                    && shown.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())))) {
                    pulseButton = item;
                    return true;
                }
            }
            // bottom is the largest contentY: with content 1000 high and a 400-high list, it is
            // 600. The list scrolls 60 px at a time, capped at bottom. Once it reaches bottom, it
            // jumps back to the top and refreshes, so new failing statuses can appear.
            const qreal bottom = list->property("contentHeight").toReal() - list->height();
            if (list->property("contentY").toReal() < bottom) {
                list->setProperty("contentY", std::min(bottom, list->property("contentY").toReal() + 60));
            } else {
                list->setProperty("contentY", 0);
                if (!monitor->isRefreshing())
                    runTask(monitor->refresh());
            }
            spinEventLoop(200ms);
            return false;
        },
        60s);
    ASSERT_TRUE(found) << "no failing service in the stand-in's schedule";
    // Nothing of the outages' own lies over the button.
    closeNotifications();
    if (delegate->alertPopover())
        delegate->alertPopover()->close();
    spinEventLoop(300ms);
    click(pulseButton);

    QQuickItem *pulseView = waitFor(QStringLiteral("incidentPulseView"));
    ASSERT_NE(pulseView, nullptr) << "the Incident Pulse sheet did not open";
    spinEventLoop(500ms); // its opening and the analysis
    snapshot(QStringLiteral("pulse-sheet"));

    // The sheet as drawn, in the popover window: 340 wide, wholly inside the 380 of the popover.
    auto *sheet = window->rootObject()->findChild<QObject *>(QStringLiteral("pulseSheet"));
    ASSERT_NE(sheet, nullptr);
    // The sheet is looked up as a QObject and its geometry is read through properties. Its x and y
    // are relative to its parent item, which maps them into the scene.
    auto *sheetParent = sheet->property("parent").value<QQuickItem *>();
    ASSERT_NE(sheetParent, nullptr);
    const QRectF frame = sheetParent->mapRectToScene(QRectF(sheet->property("x").toReal(), sheet->property("y").toReal(),
                                                            sheet->property("width").toReal(), sheet->property("height").toReal()));
    const QRectF popover(0, 0, window->width(), window->height());
    // 340 wide inside a 380-wide window leaves 40 px for margins. The sheet's frame must fit
    // entirely within the window.
    EXPECT_EQ(window->width(), 380);
    EXPECT_DOUBLE_EQ(frame.width(), 340);
    EXPECT_TRUE(popover.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    const QRectF content = pulseView->mapRectToScene(QRectF(0, 0, pulseView->width(), pulseView->height()));
    // The pulse view's left edge and width must match the sheet's frame, so the content fills the
    // sheet's full width without an inset.
    EXPECT_DOUBLE_EQ(content.left(), frame.left());
    EXPECT_DOUBLE_EQ(content.width(), 340);
}

} // namespace
