/*
 * Loads the Theme singleton through a small QML item and checks its values: the system colours,
 * white text styles at falling opacity, material colours growing more opaque from ultra-thin to
 * regular, and the font() and withOpacity() helpers. loadTheme puts Theme and a few helper results
 * on the root as properties, which the tests read back through QObject::property.
 */
#include "tests/support/QmlTestHarness.h"

#include <QColor>
#include <QFont>

namespace {

QObject *loadTheme(QmlTestHarness &harness)
{
    // The helpers are called from QML, as views call them, and their results are kept as
    // properties on the root.
    QQuickItem *root = harness.loadInline(R"(
        import QtQuick
        import WexloBar.Ui
        Item {
            width: 10; height: 10
            readonly property QtObject theme: Theme
            readonly property font semibold12: Theme.font(12, Theme.semibold)
            readonly property font regular9: Theme.font(9)
            readonly property color purpleAt08: Theme.withOpacity(Theme.purple, 0.8)
        }
    )");
    // Returns null when loading failed, so each test asserts on it before touching the theme.
    return root ? root->property("theme").value<QObject *>() : nullptr;
}

QColor color(QObject *theme, const char *name)
{
    // A missing property converts to an invalid QColor, which then fails the comparison.
    return theme->property(name).value<QColor>();
}

} // namespace

class ThemeTest : public ViewTest
{
};

TEST_F(ThemeTest, SystemColoursAreTheDarkAppearanceOnes)
{
    QObject *theme = loadTheme(*harness);
    ASSERT_NE(theme, nullptr);
    const std::pair<const char *, const char *> expected[] = {
        {"purple", "#bf5af2"}, {"green", "#30d158"}, {"yellow", "#ffd60a"}, {"orange", "#ff9f0a"},
        {"red", "#ff453a"},    {"indigo", "#5e5ce6"}, {"blue", "#0a84ff"},  {"gray", "#8e8e93"},
        {"white", "#ffffff"},
    };
    for (const auto &[name, hex] : expected)
        EXPECT_EQ(color(theme, name), QColor(QLatin1String(hex))) << name;
}

TEST_F(ThemeTest, TextStylesAreWhiteAtFallingOpacities)
{
    QObject *theme = loadTheme(*harness);
    ASSERT_NE(theme, nullptr);
    double previous = 1.0;
    for (const char *name : {"primary", "secondary", "tertiary", "quaternary"}) {
        const QColor c = color(theme, name);
        // rgb() ignores alpha, so only the colour has to be white. Each alpha must be below the
        // one before, starting under 1.0.
        EXPECT_EQ(c.rgb(), QColor(Qt::white).rgb()) << name;
        EXPECT_LT(c.alphaF(), previous) << name;
        EXPECT_GT(c.alphaF(), 0.0) << name;
        previous = c.alphaF();
    }
    // The 0.01 margin absorbs rounding of the colour's alpha channel.
    EXPECT_NEAR(color(theme, "secondary").alphaF(), theme->property("secondaryOpacity").toDouble(), 0.01);
}

TEST_F(ThemeTest, MaterialsAreTranslucentAndThickenInOrder)
{
    QObject *theme = loadTheme(*harness);
    ASSERT_NE(theme, nullptr);
    const double ultraThin = color(theme, "ultraThinMaterial").alphaF();
    const double thin = color(theme, "thinMaterial").alphaF();
    const double regular = color(theme, "regularMaterial").alphaF();
    EXPECT_GT(ultraThin, 0.0);
    EXPECT_LT(ultraThin, thin);
    EXPECT_LT(thin, regular);
    EXPECT_LT(regular, 1.0);
    EXPECT_NEAR(thin, theme->property("thinMaterialOpacity").toDouble(), 0.01);
}

TEST_F(ThemeTest, FontsTakeThePointSizeAsPixels)
{
    ASSERT_NE(loadTheme(*harness), nullptr);
    const QFont semibold = harness->rootItem()->property("semibold12").value<QFont>();
    // font(12, …) sets a pixel size of 12, not a point size. Without a weight argument the weight
    // is Normal, as regular9 shows.
    EXPECT_EQ(semibold.pixelSize(), 12);
    EXPECT_EQ(semibold.weight(), QFont::DemiBold);
    const QFont regular = harness->rootItem()->property("regular9").value<QFont>();
    EXPECT_EQ(regular.pixelSize(), 9);
    EXPECT_EQ(regular.weight(), QFont::Normal);

    const QColor purple = harness->rootItem()->property("purpleAt08").value<QColor>();
    EXPECT_EQ(purple.rgb(), QColor(QStringLiteral("#bf5af2")).rgb());
    EXPECT_NEAR(purple.alphaF(), 0.8, 0.01);
}
