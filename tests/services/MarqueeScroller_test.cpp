/*
 * Checks MarqueeScroller's static rules, for when text scrolls and how far and how long one cycle
 * runs, then its measuring with a given font, and then its live loop on a fixture whose text is
 * always wider than the threshold. The loop tests wait in real time with spinEventLoop, timed
 * around the first pause of 1.2 s: before it the offset is still 0, and after it the offset is
 * negative.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/services/MarqueeScroller.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

TEST(MarqueeRulesTest, ScrollsOnlyPastTheThresholdAndWiderThanItsRoom)
{
    // The threshold is strict: exactly 220 points does not count as past it.
    EXPECT_FALSE(MarqueeScroller::exceedsThreshold(220.0));
    EXPECT_TRUE(MarqueeScroller::exceedsThreshold(220.5));
    EXPECT_FALSE(MarqueeScroller::exceedsThreshold(0));

    // Scrolling needs text past the threshold and a positive room narrower than the text; equal
    // widths fit, and a room of 0 or -1 never scrolls.
    struct Case { qreal text; qreal room; bool scrolls; };
    const Case cases[] = {
        {220.5, 200, true}, {220.5, 220.5, false}, {220.5, 300, false}, {220.5, 0, false}, {300, -1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarqueeScroller::needsScroll(c.text, c.room), c.scrolls) << c.text << " in " << c.room;
}

TEST(MarqueeRulesTest, ACycleMovesTheTextAndTheGapAtFortyTwoPointsPerSecond)
{
    EXPECT_DOUBLE_EQ(MarqueeScroller::cycleDistance(220.5), 252.5);
    EXPECT_EQ(MarqueeScroller::cycleDurationMs(220.5), 6012); // 252.5 / 42 s
    // The gap is 32 points, as 252.5 − 220.5 shows, so 10 + 32 = 42 points at 42 points a second
    // takes exactly 1000 ms.
    EXPECT_EQ(MarqueeScroller::cycleDurationMs(10), 1000);
}

TEST(MarqueeRulesTest, MeasuresWithItsFont)
{
    QFont font;
    font.setPixelSize(10);
    MarqueeScroller scroller;
    scroller.setFont(font);
    scroller.setText(QStringLiteral("A status message"));
    EXPECT_DOUBLE_EQ(scroller.textWidth(), QFontMetricsF(font).horizontalAdvance(QStringLiteral("A status message")));
    EXPECT_GT(scroller.textWidth(), 0);
    EXPECT_GT(scroller.capHeight(), 0);
}

class MarqueeLoopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        QFont font;
        font.setPixelSize(10);
        scroller.setFont(font);
        scroller.setText(QString(80, QLatin1Char('W'))); // far wider than 220 points
        // Every loop test starts from text that would scroll in a narrow enough room.
        ASSERT_TRUE(scroller.widerThanThreshold());
    }
    MarqueeScroller scroller;
};

TEST_F(MarqueeLoopTest, StaysStillWithoutAMeasuredRoomOrWhenTheTextFits)
{
    EXPECT_FALSE(scroller.isLooping()); // room 0: nothing to scroll in
    scroller.setContainerWidth(scroller.textWidth() + 1);
    EXPECT_FALSE(scroller.isLooping());
    spinEventLoop(std::chrono::milliseconds(1400));
    EXPECT_EQ(scroller.offset(), 0);
}

TEST_F(MarqueeLoopTest, PausesThenSlidesLeftAndSnapsBackOnATextChange)
{
    scroller.setContainerWidth(200);
    EXPECT_TRUE(scroller.isLooping());
    spinEventLoop(std::chrono::milliseconds(1000));
    EXPECT_EQ(scroller.offset(), 0); // still in the first pause of 1.2 s
    spinEventLoop(std::chrono::milliseconds(500));
    const qreal moved = scroller.offset();
    EXPECT_LT(moved, 0);
    EXPECT_GT(moved, -0.6 * MarqueeScroller::pointsPerSecond); // about 0.3 s at 42 points a second

    // Ninety M's are still wider than 200, so the loop keeps running but restarts from offset 0.
    scroller.setText(QString(90, QLatin1Char('M')));
    EXPECT_EQ(scroller.offset(), 0);
    EXPECT_TRUE(scroller.isLooping());

    // A new room restarts the loop from the start with its pause; a cancelled cycle keeps
    // nothing running.
    scroller.setContainerWidth(scroller.textWidth() + 10);
    EXPECT_FALSE(scroller.isLooping());
    EXPECT_EQ(scroller.offset(), 0);
}

TEST_F(MarqueeLoopTest, AnInactiveScrollerStandsStillAndStartsAfreshWhenActiveAgain)
{
    scroller.setContainerWidth(200);
    spinEventLoop(std::chrono::milliseconds(1500));
    ASSERT_LT(scroller.offset(), 0);
    scroller.setActive(false);
    EXPECT_FALSE(scroller.isLooping());
    EXPECT_EQ(scroller.offset(), 0);
    spinEventLoop(std::chrono::milliseconds(1400));
    EXPECT_EQ(scroller.offset(), 0);

    // The loop starts over with its pause rather than resuming from the old position.
    scroller.setActive(true);
    EXPECT_TRUE(scroller.isLooping());
    spinEventLoop(std::chrono::milliseconds(1500)); // past the first pause again
    EXPECT_LT(scroller.offset(), 0);
}
