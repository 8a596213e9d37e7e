#include "WexloBar/ui/ViewAppearance.h"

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
    EXPECT_EQ(hiddenAppeared.count(), 0);
    hidden.setActive(true);
    EXPECT_EQ(hiddenAppeared.count(), 1);

    // Built while it shows: once, when QML has set it up.
    ViewAppearance shown;
    QSignalSpy shownAppeared(&shown, &ViewAppearance::appeared);
    shown.classBegin();
    shown.setActive(true);
    EXPECT_EQ(shownAppeared.count(), 0);
    shown.componentComplete();
    EXPECT_EQ(shownAppeared.count(), 1);

    // Hidden and shown again: once more; hiding is no appearance.
    shown.setActive(false);
    EXPECT_EQ(shownAppeared.count(), 1);
    shown.setActive(true);
    EXPECT_EQ(shownAppeared.count(), 2);
}
