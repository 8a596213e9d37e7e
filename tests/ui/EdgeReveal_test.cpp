/*
 * Checks the EdgeReveal QML item through an inline column in which a 40-point block sits in a
 * reveal above a 10-point marker. Showing and hiding are sampled over 300 ms, longer than the 200
 * ms duration, so both in-between frames and the final state are seen. A second test hides the
 * window to check that a change then lands on its end value.
 */
#include "tests/support/QmlTestHarness.h"
#include "tests/support/Samples.h"

#include <QQuickItem>

using namespace std::chrono_literals;

namespace {

using EdgeRevealTest = ViewTest;

// A 40-point block in a reveal, over a marker that follows it in a column.
constexpr const char *revealInColumn = R"(
import QtQuick
import WexloBar.Ui
Column {
    width: 200
    property alias shown: reveal.shown
    property alias edge: reveal.edge
    EdgeReveal {
        id: reveal
        objectName: "reveal"
        width: parent.width
        duration: 200
        Rectangle { objectName: "block"; width: parent.width; height: 40; color: "red" }
    }
    Item { objectName: "below"; width: 10; height: 10 }
}
)";

TEST_F(EdgeRevealTest, ComesAndGoesFadingAndMovingFromItsEdgeWhileWhatFollowsMoves)
{
    // Both edges run the same checks, each reloading the QML with the edge passed in.
    for (int edge : {int(Qt::TopEdge), int(Qt::BottomEdge)}) {
        SCOPED_TRACE(edge == Qt::TopEdge ? "top" : "bottom");
        ASSERT_TRUE(harness->loadInline(revealInColumn, {{QStringLiteral("edge"), edge}}, QSize(200, 120)));
        QQuickItem *reveal = harness->item(QStringLiteral("reveal"));
        QQuickItem *block = harness->item(QStringLiteral("block"));
        QQuickItem *below = harness->item(QStringLiteral("below"));
        EXPECT_FALSE(reveal->isVisible());
        EXPECT_DOUBLE_EQ(below->y(), 0);

        struct Sample
        {
            double opacity, offset, below;
        };
        const auto read = [&] {
            // Opacity is read from the block's parent; offset is the block's top in the reveal's
            // coordinates.
            const double opacity = block->parentItem()->opacity();
            return Sample{opacity, block->mapToItem(reveal, QPointF(0, 0)).y(), below->y()};
        };
        harness->rootObject()->setProperty("shown", true);
        const std::vector<Sample> coming = samplesOver(*harness, 300ms, read);
        bool between = false;
        for (const Sample &s : coming) {
            // From the top the block starts above the reveal (offset between -40 and 0); from the
            // bottom it starts below (between 0 and 40).
            const bool fromItsEdge = edge == Qt::TopEdge ? (s.offset < 0 && s.offset > -40) : (s.offset > 0 && s.offset < 40);
            // One sample must be at once part-faded, part-moved and with the marker part-pushed,
            // so the three changes overlap rather than run one after another.
            between = between || (s.opacity > 0 && s.opacity < 1 && fromItsEdge && s.below > 0 && s.below < 40);
        }
        EXPECT_TRUE(between);
        EXPECT_DOUBLE_EQ(coming.back().opacity, 1.0);
        EXPECT_DOUBLE_EQ(coming.back().offset, 0.0);
        // At the end the marker sits under the full 40-point block.
        EXPECT_DOUBLE_EQ(coming.back().below, 40.0);

        harness->rootObject()->setProperty("shown", false);
        const std::vector<Sample> going = samplesOver(*harness, 300ms, read);
        between = false;
        for (const Sample &s : going)
            between = between || (s.opacity > 0 && s.opacity < 1 && s.below > 0 && s.below < 40);
        EXPECT_TRUE(between);
        EXPECT_FALSE(reveal->isVisible());
        EXPECT_DOUBLE_EQ(below->y(), 0);
        // It keeps its content while hidden.
        EXPECT_EQ(harness->findItem(QStringLiteral("block")), block);
    }
}

TEST_F(EdgeRevealTest, WhileItsWindowIsHiddenAChangeIsSimplyThere)
{
    ASSERT_TRUE(harness->loadInline(revealInColumn, {}, QSize(200, 120)));
    harness->window()->hide();
    harness->rootObject()->setProperty("shown", true);
    // presence is already 1 with no settling in between.
    EXPECT_DOUBLE_EQ(harness->item(QStringLiteral("reveal"))->property("presence").toDouble(), 1.0);
    harness->window()->show();

    // Hidden half-way: it ends where it was going.
    harness->rootObject()->setProperty("shown", false);
    // 50 ms is a quarter of the 200 ms duration, so the animation is part-way when the window
    // hides.
    harness->settle(50ms);
    harness->window()->hide();
    harness->settle();
    // Settling while hidden still ends at 0, where it was going.
    EXPECT_DOUBLE_EQ(harness->item(QStringLiteral("reveal"))->property("presence").toDouble(), 0.0);
}

} // namespace
