/*
 * Loads the sparkle view at size 11, checks its fixed settings, then after 300 ms of animation
 * checks that opacity and scale lie inside the breathing ranges.
 */
#include "tests/support/QmlTestHarness.h"

#include <QColor>
#include <QFont>
#include <QQuickItem>

using namespace std::chrono_literals;

namespace {

using BreathingSparkleTest = ViewTest;

TEST_F(BreathingSparkleTest, BreathesInPurple)
{
    QQuickItem *sparkle = harness->loadView(QStringLiteral("WexloBar.Ui"), QStringLiteral("BreathingSparkle"), {{"size", 11}});
    ASSERT_NE(sparkle, nullptr);
    EXPECT_TRUE(sparkle->property("breathe").toBool());
    EXPECT_EQ(sparkle->property("name").toString(), QStringLiteral("sparkles"));
    EXPECT_TRUE(sparkle->property("known").toBool());
    EXPECT_EQ(sparkle->property("color").value<QColor>(), QColor(QStringLiteral("#bf5af2")));
    EXPECT_EQ(sparkle->property("font").value<QFont>().pixelSize(), 11);

    harness->settle(300ms);
    EXPECT_GT(sparkle->opacity(), 0.46);
    EXPECT_LE(sparkle->opacity(), 1.0);
    EXPECT_GT(sparkle->scale(), 1.0);
    // 1e-9 absorbs floating-point error at the top of the scale range.
    EXPECT_LE(sparkle->scale(), 1.12 + 1e-9);
}

} // namespace
