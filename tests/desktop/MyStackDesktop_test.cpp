// The My Stack tab on a real desktop (scripts/desktop-runner.sh): the application's first run
// against the local stand-in, a fresh store, and xdotool for the clicks and the wheel.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QQuickItem>
#include <QQuickView>

using namespace std::chrono_literals;

namespace {

QString snapshot(const QString &name)
{
    return saveScreenshot(QStringLiteral("mystack-") + name);
}

class MyStackDesktopTest : public StandinDesktopTest
{
protected:
    // Nothing changes in the stand-in's schedule while the test runs: no outage reaches the log.
    QStringList standinOptions() const override { return {QStringLiteral("--step"), QStringLiteral("3600")}; }

    // Turns the wheel over the sheet's list until the service's row lies wholly inside it.
    QQuickItem *scrollToRow(const QString &service)
    {
        QQuickItem *list = find(QStringLiteral("stackList"));
        if (!list)
            return nullptr;
        const QRectF room = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        for (int turn = 0; turn < 60; ++turn) {
            QQuickItem *row = find(QStringLiteral("stackRow:") + service);
            // A pinned header covers the top of the list: leave room for it.
            if (row) {
                const QRectF at = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
                if (at.top() >= room.top() + 24 && at.bottom() <= room.bottom())
                    return row;
            }
            const QPoint middle = list->mapToGlobal(QPointF(list->width() / 2, list->height() / 2)).toPoint();
            xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("click"),
                     QStringLiteral("5")});
            spinEventLoop(150ms);
        }
        return nullptr;
    }
};

TEST_F(MyStackDesktopTest, TwoServicesChosenInTheSheetBecomeChipsAndAPerfectWeek)
{
    StatusManager *monitor = delegate->monitor();
    ASSERT_TRUE(waitUntil([&] { return !monitor->services().isEmpty(); }, 15s)) << "no reply from the stand-in";
    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->window()->isActive(); }, 5s)) << "the popover never got the focus";
    spinEventLoop(500ms);
    closeNotifications();

    // "My Stack" in the sidebar, then "Set up My Stack".
    click(waitFor(QStringLiteral("sidebarButton_myStack")));
    QQuickItem *setUp = waitFor(QStringLiteral("setUpButton"));
    ASSERT_NE(setUp, nullptr) << "the My Stack tab did not open";
    EXPECT_EQ(find(QStringLiteral("healthCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("poweredCard")), nullptr);
    snapshot(QStringLiteral("empty"));
    closeNotifications();
    click(setUp);
    ASSERT_NE(waitFor(QStringLiteral("stackList")), nullptr) << "the sheet did not open with the catalogue";
    EXPECT_EQ(find(QStringLiteral("selectedBadge")), nullptr);
    snapshot(QStringLiteral("sheet"));

    // GitHub and Stripe, clicked for real.
    for (const QString &service : {QStringLiteral("GitHub"), QStringLiteral("Stripe")}) {
        QQuickItem *row = scrollToRow(service);
        ASSERT_NE(row, nullptr) << service.toStdString() << " never came into the list's view";
        closeNotifications();
        click(row);
        ASSERT_TRUE(waitUntil([&] { return monitor->myStack().contains(service); }, 5s)) << service.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return textOf(QStringLiteral("selectedText")) == QStringLiteral("2 selected"); }, 5s))
        << textOf(QStringLiteral("selectedText")).toStdString();
    spinEventLoop(300ms);
    snapshot(QStringLiteral("two-selected"));

    // Done: the chips, the count and the health card of a week without downtime.
    click(find(QStringLiteral("doneButton")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("stackList")) == nullptr; }, 5s)) << "the sheet did not close";
    ASSERT_NE(waitFor(QStringLiteral("chip:GitHub")), nullptr);
    ASSERT_NE(find(QStringLiteral("chip:Stripe")), nullptr);
    EXPECT_LT(find(QStringLiteral("chip:GitHub"))->x(), find(QStringLiteral("chip:Stripe"))->x());
    EXPECT_EQ(textOf(QStringLiteral("editText")), QStringLiteral("Edit (2 selected)"));
    ASSERT_NE(waitFor(QStringLiteral("healthCard")), nullptr) << "no stack-health card";
    EXPECT_TRUE(waitUntil([&] { return textOf(QStringLiteral("ringNumber")) == QStringLiteral("100.0"); }, 5s))
        << textOf(QStringLiteral("ringNumber")).toStdString();
    EXPECT_EQ(textOf(QStringLiteral("healthDetail")), QStringLiteral("Perfect — zero downtime across your stack"));
    EXPECT_NE(find(QStringLiteral("poweredCard")), nullptr);
    QStringList stored = storedList(SettingsKeys::myStack);
    stored.sort();
    EXPECT_EQ(stored, QStringList({"GitHub", "Stripe"}));
    spinEventLoop(500ms);
    snapshot(QStringLiteral("chips-and-health"));
}

} // namespace
