/*
 * Checks PopoverPlacement::place against a table of cases for a 380 by 500 popover. The popover
 * hangs 4 pixels below or above the tray icon's centre. When the icon geometry is missing or empty
 * it uses the cursor instead, and it is kept inside the free area.
 */
#include "WexloBar/shell/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(PopoverPlacementTest, HangsUnderTheIconOrTheCursorInsideTheFreeArea)
{
    const QSize size(380, 500);
    const QRect screen(0, 24, 1920, 1056); // a top panel of 24 pixels
    struct Case
    {
        const char *name;
        std::optional<QRect> icon;
        QPoint cursor;
        QRect available;
        QPoint expected;
    };
    // For underTheIcon, QRect(1000, 0, 24, 24) has centre x (1000 + 1023) / 2 = 1011, and
    // subtracting half the width, 190, gives x 821. The y value is the panel's bottom edge, 24,
    // plus the 4-pixel gap. In the cursor cases, a cursor at y 10 is pulled down to the area's
    // top, 24, while one at y 40 gives 44.
    const Case cases[] = {
        {"underTheIcon", QRect(1000, 0, 24, 24), {}, screen, {1011 - 190, 24 + 4}},
        {"iconAtTheRightEdge", QRect(1890, 0, 24, 24), {}, screen, {1920 - 380, 28}},
        {"iconAtTheLeftEdge", QRect(0, 0, 24, 24), {}, screen, {0, 28}},
        {"bottomPanelOpensUpwards", QRect(1000, 1056, 24, 24), {}, QRect(0, 0, 1920, 1056), {821, 1056 - 4 - 500}},
        {"noGeometryUsesTheCursor", std::nullopt, {600, 10}, screen, {410, 24}},
        {"emptyGeometryUsesTheCursor", QRect(), {600, 40}, screen, {410, 44}},
        {"cursorNearTheRightEdge", std::nullopt, {1915, 12}, screen, {1540, 24}},
        {"cursorAtTheBottom", std::nullopt, {700, 1070}, screen, {510, 1070 - 4 - 500}},
        {"screenSmallerThanTheWindow", std::nullopt, {100, 100}, QRect(0, 0, 300, 400), {0, 0}},
    };
    for (const Case &c : cases) {
        const QPoint at = PopoverPlacement::place(c.icon, c.cursor, size, c.available);
        EXPECT_EQ(at, c.expected) << c.name << ": " << at.x() << "," << at.y();
        // Containment is checked only when the area can hold the window;
        // screenSmallerThanTheWindow is pinned to the area's top-left corner instead.
        if (c.available.width() >= size.width() && c.available.height() >= size.height()) {
            EXPECT_TRUE(c.available.contains(QRect(at, size))) << c.name;
        }
    }
}

} // namespace
