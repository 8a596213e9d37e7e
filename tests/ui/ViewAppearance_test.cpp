#include "WexloBar/ui/ViewAppearance.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

// QML sets a view up between classBegin() and componentComplete(), with `active` bound to
// whether its window shows.
TEST(ViewAppearanceTest, AViewAppearsOnceWhenBuiltShownAndAgainAtEachShowing)
{
    // Built while its window is hidden: nothing until it shows.
    ViewAppearance hidden;
    QSignalSpy hiddenAppeared(&hidden, &ViewAppearance::appeared);
    hidden.classBegin();
    hidden.componentComplete();
    QCoreApplication::processEvents();
    EXPECT_EQ(hiddenAppeared.count(), 0);
    hidden.setActive(true);
    EXPECT_EQ(hiddenAppeared.count(), 1);

    // Built while it shows: once, after QML has set it up and finished the creation.
    ViewAppearance shown;
    QSignalSpy shownAppeared(&shown, &ViewAppearance::appeared);
    shown.classBegin();
    shown.setActive(true);
    EXPECT_EQ(shownAppeared.count(), 0);
    shown.componentComplete();
    EXPECT_EQ(shownAppeared.count(), 0) << "not while the objects made with it are completed";
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAppeared.count(), 1);

    // Hidden and shown again: once more; hiding is no appearance.
    shown.setActive(false);
    EXPECT_EQ(shownAppeared.count(), 1);
    shown.setActive(true);
    EXPECT_EQ(shownAppeared.count(), 2);

    // Shown right after its creation, before the event loop ran: still once.
    ViewAppearance early;
    QSignalSpy earlyAppeared(&early, &ViewAppearance::appeared);
    early.classBegin();
    early.componentComplete();
    early.setActive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(earlyAppeared.count(), 1);
}
