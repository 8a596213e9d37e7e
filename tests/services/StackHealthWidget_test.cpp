/*
 * Tests pin down the stack-health card: StackHealthPresenter's static helpers for tone, number,
 * ring fraction, detail line and title, the StackHealthScoreValue that carries a StackHealthScore
 * into QML, and the StackHealthWidget loaded inside an inline QML wrapper. The widget tests set
 * the wrapper's `score` the way the tab does, settle the view, then read named items (healthRing,
 * ringArc, ringNumber, healthDetail, healthTitle) and sample pixels grabbed from the window. The
 * presenter tables and the widget tables use the same band edges, so moving an edge means changing
 * both. The animation tests sample over time and require the number, arc and detail line to pass
 * through values between the old and new score before ending exactly on the new one.
 */
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/Samples.h"
#include "WexloBar/services/StackHealthPresenter.h"
#include "WexloBar/services/StackHealthScoreValue.h"

#include <QImage>
#include <QQuickItem>
#include <QRegularExpression>

namespace {

// Reference tones for the ring and the detail text, always compared through colorNear so small
// rendering differences still match.
const QColor green("#30d158");
const QColor yellow("#ffd60a");
const QColor orange("#ff9f0a");
const QColor red("#ff453a");
// The detail line's colour whenever the week is not perfect: white at 55% alpha.
const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55);

// Sets only the fields these tests vary; periodDays and anything else keep the struct's defaults.
// A nullopt worst service means there is none, which is not the same as an empty name.
StackHealthScore scoreOf(double score, int totalMinutes = 0, std::optional<QString> worst = std::nullopt, int worstMinutes = 0)
{
    StackHealthScore s;
    s.score = score;
    s.totalMinutesDown = totalMinutes;
    s.worstService = std::move(worst);
    s.worstMinutes = worstMinutes;
    return s;
}

// The card in a wrapper whose `score` the test sets, as the tab hands it over.
const QByteArray widgetInWrapper = R"(
    import QtQuick
    import WexloBar.Services
    Item {
        property stackHealthScore score
        width: 286; height: 80
        StackHealthWidget {
            objectName: "widget"
            width: parent.width
            score: parent.score
        }
    }
)";

} // namespace

// Each band includes its lower edge. 99.49 is yellow even though it prints as 99.5, so tone has to
// be decided from the raw double and not from the formatted text.
TEST(StackHealthPresenterTest, TheRingsColourFollowsTheUnroundedScore)
{
    const struct { const char *what; double score; const char *tone; } cases[] = {
        {"a hundred", 100, "green"},
        {"exactly 99.5", 99.5, "green"},
        {"99.4", 99.4, "yellow"},
        {"99.49, shown as 99.5", 99.49, "yellow"},
        {"exactly 97", 97, "yellow"},
        {"96.9", 96.9, "orange"},
        {"exactly 95", 95, "orange"},
        {"94.9", 94.9, "red"},
        {"nothing left", 0, "red"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StackHealthPresenter::tone(c.score), QLatin1String(c.tone)) << c.what;
}

// For example, two hours in a one-service week gives (1 - 120/10080) * 100 = 98.8095…, which is
// shown as 98.8. And 99.97 rounds up to "100.0", although the ring does not close.
TEST(StackHealthPresenterTest, TheNumberHasOneDecimalAsPrintfRoundsIt)
{
    const struct { const char *what; double score; const char *text; } cases[] = {
        {"a hundred", 100, "100.0"},
        {"nothing", 0, "0.0"},
        {"just short of a hundred rounds up", 99.97, "100.0"},
        {"two hours in a one-service week", (1 - 120.0 / 10080) * 100, "98.8"},
        // Exact binary halves go to the even digit, where Qt's own formatting rounds them up.
        {"an exact half below", 98.25, "98.2"},
        {"an exact half above", 98.75, "98.8"},
        {"a quarter", 0.25, "0.2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StackHealthPresenter::formatScore(c.score), QLatin1String(c.text)) << c.what;
}

TEST(StackHealthPresenterTest, TheNumberKeepsItsDecimalPointUnderAGermanLocale)
{
    // Under de_DE a locale-aware formatter would write "98,8". The assertion fails rather than
    // silently passing when that locale is not installed.
    GermanLocale german;
    ASSERT_TRUE(german.active()) << "no de_DE.UTF-8 locale: install Debian's \"locales\" package (scripts/install-deps.sh)";
    EXPECT_EQ(StackHealthPresenter::formatScore((1 - 120.0 / 10080) * 100), QStringLiteral("98.8"));
}

// fractionOf is the score over 100, clamped to [0, 1]: 140 gives 1.0, -3 gives 0.0. 99.97 stays
// 0.9997, so the arc stays open while the number already reads 100.0.
TEST(StackHealthPresenterTest, TheRingIsDrawnToTheScoreAndNotPastItsEnds)
{
    EXPECT_DOUBLE_EQ(StackHealthPresenter::fractionOf(100), 1.0);
    EXPECT_DOUBLE_EQ(StackHealthPresenter::fractionOf(0), 0.0);
    EXPECT_LT(StackHealthPresenter::fractionOf(99.97), 1.0);
    EXPECT_DOUBLE_EQ(StackHealthPresenter::fractionOf(99.97), 0.9997);
    EXPECT_DOUBLE_EQ(StackHealthPresenter::fractionOf(140), 1.0);
    EXPECT_DOUBLE_EQ(StackHealthPresenter::fractionOf(-3), 0.0);
}

TEST(StackHealthPresenterTest, TheDetailLineIsThePerfectWeekTheWorstServiceOrNothing)
{
    using P = StackHealthPresenter;
    // Zero totalMinutesDown is Perfect whatever the worst service is. Downtime with no worst
    // service gives NoDetail and empty text. Otherwise the text uses worstMinutes, not the total:
    // 5 minutes down in total but "0m" for Vercel. Names are copied verbatim, markup included.
    const struct { const char *what; StackHealthScore score; P::Detail detail; const char *text; } cases[] = {
        {"no downtime, even with a worst service", scoreOf(100, 0, QStringLiteral("Vercel"), 0), P::Perfect,
         "Perfect — zero downtime across your stack"},
        {"no downtime and no worst service", scoreOf(100), P::Perfect, "Perfect — zero downtime across your stack"},
        {"downtime without a worst service: the title alone", scoreOf(99.9, 5), P::NoDetail, ""},
        {"a worst service with less than a minute", scoreOf(99.9, 5, QStringLiteral("Vercel"), 0), P::Downtime,
         "Vercel had 0m of downtime"},
        {"two hours", scoreOf(98.8, 120, QStringLiteral("A"), 120), P::Downtime, "A had 120m of downtime"},
        {"a name with markup stays as written", scoreOf(90, 9, QStringLiteral("<b>X</b>"), 9), P::Downtime,
         "<b>X</b> had 9m of downtime"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(P::detail(c.score), c.detail) << c.what;
        EXPECT_EQ(P::detailText(c.score), QString::fromUtf8(c.text)) << c.what;
    }
}

TEST(StackHealthPresenterTest, TheTitleAlwaysSpeaksOfSevenDays)
{
    // A three-day period still gets a seven-day title, while score() hands back periodDays
    // unchanged.
    StackHealthScore three = scoreOf(100);
    three.periodDays = 3;
    StackHealthPresenter presenter;
    presenter.setScore(StackHealthScoreValue(three));
    EXPECT_EQ(presenter.title(), QStringLiteral("Stack Health · Last 7 days"));
    EXPECT_EQ(presenter.score().periodDays, 3);
}

// The round trip must be lossless. hasWorstService is false only for nullopt; an empty QString has
// to come back as a present but empty name.
TEST(StackHealthScoreValueTest, CarriesEveryFieldBothWays)
{
    const StackHealthScore withWorst = scoreOf(97.5, 252, QStringLiteral("Acme"), 200);
    EXPECT_EQ(StackHealthScoreValue(withWorst).toScore(), withWorst);
    const StackHealthScore without = scoreOf(100);
    const StackHealthScoreValue value(without);
    EXPECT_FALSE(value.hasWorstService);
    EXPECT_EQ(value.toScore(), without);
    // An empty name is still a name.
    const StackHealthScore emptyName = scoreOf(99, 3, QString(), 3);
    EXPECT_EQ(StackHealthScoreValue(emptyName).toScore(), emptyName);
}

// Each load replaces the harness root, and setScore writes to whichever root is current, so
// setScore needs a load before it.
class StackHealthWidgetTest : public ServicesTest
{
protected:
    QQuickItem *load(const StackHealthScore &score)
    {
        // Made with its first score, as the tab makes it.
        QQuickItem *root = views().loadInline(widgetInWrapper, {{QStringLiteral("score"), QVariant::fromValue(StackHealthScoreValue(score))}},
                                              QSize(286, 80));
        views().settle();
        return root;
    }
    void setScore(const StackHealthScore &score)
    {
        // Writes the wrapper's `score`, which reaches the widget through the same binding the tab
        // uses. Settling afterwards lets the assertions see the finished state.
        harness->rootObject()->setProperty("score", QVariant::fromValue(StackHealthScoreValue(score)));
        views().settle();
    }
    QQuickItem *ring() const { return harness->item(QStringLiteral("healthRing")); }
    QColor ringColor() const { return harness->property(QStringLiteral("widget"), "ringColor").value<QColor>(); }
    // This is the ring's animated value, so reading it mid-transition gives an intermediate
    // fraction.
    double shownFraction() const { return ring()->property("fraction").toDouble(); }
    // The colour drawn on the ring's line at `degrees` clockwise from the top.
    QColor onRing(double degrees)
    {
        const QImage image = views().grab();
        QQuickItem *r = ring();
        const double radians = qDegreesToRadians(degrees);
        const QPointF centre = r->mapToScene(QPointF(18, 18));
        // Scene y grows downwards, hence sin for x and -cos for y. At 90° the point is (centre.x +
        // 18, centre.y), the right-hand side of the ring.
        const QPointF at = centre + QPointF(18 * std::sin(radians), -18 * std::cos(radians));
        const qreal dpr = harness->window()->devicePixelRatio();
        // The grab is in device pixels, so scene coordinates are scaled by the device pixel ratio
        // before sampling.
        return image.pixelColor((at * dpr).toPoint());
    }
};

TEST_F(StackHealthWidgetTest, ColoursNumbersAndTheRing)
{
    const struct { const char *what; double score; QColor colour; const char *number; } cases[] = {
        {"99.5 is green", 99.5, green, "99.5"},     {"99.4 is yellow", 99.4, yellow, "99.4"},
        {"97 is yellow", 97, yellow, "97.0"},       {"96.9 is orange", 96.9, orange, "96.9"},
        {"95 is orange", 95, orange, "95.0"},       {"94.9 is red", 94.9, red, "94.9"},
    };
    // Each case reloads the card. Both the widget's ringColor and the ring item's own color must
    // match the band, and the arc must be visible.
    for (const auto &c : cases) {
        ASSERT_NE(load(scoreOf(c.score)), nullptr);
        EXPECT_TRUE(colorNear(ringColor(), c.colour)) << c.what;
        EXPECT_TRUE(colorNear(ring()->property("color").value<QColor>(), c.colour)) << c.what;
        EXPECT_TRUE(views().item(QStringLiteral("ringArc"))->isVisible()) << c.what;
        EXPECT_EQ(views().text(QStringLiteral("ringNumber")), QLatin1String(c.number)) << c.what;
    }

    // A hundred: the whole ring in green, "100.0" in its middle.
    ASSERT_NE(load(scoreOf(100)), nullptr);
    EXPECT_EQ(views().text(QStringLiteral("ringNumber")), QStringLiteral("100.0"));
    EXPECT_DOUBLE_EQ(ring()->property("sweep").toDouble(), 360);
    EXPECT_TRUE(views().item(QStringLiteral("ringArc"))->isVisible());
    // Sampling at 355° rather than 360° checks the part just before the top without landing on the
    // start point again.
    for (double degrees : {0.0, 90.0, 180.0, 270.0, 355.0})
        EXPECT_TRUE(colorNear(onRing(degrees), green, 40)) << degrees << "° on a closed ring";
    views().saveSnapshot(QStringLiteral("StackHealthWidget-100"));

    // Nothing left: the track alone and "0.0".
    ASSERT_NE(load(scoreOf(0, 20160, QStringLiteral("Acme"), 20160)), nullptr);
    EXPECT_EQ(views().text(QStringLiteral("ringNumber")), QStringLiteral("0.0"));
    EXPECT_FALSE(views().item(QStringLiteral("ringArc"))->isVisible());
    EXPECT_TRUE(views().item(QStringLiteral("ringTrack"))->isVisible());
    for (double degrees : {0.0, 90.0, 270.0}) {
        const QColor drawn = onRing(degrees);
        EXPECT_FALSE(colorNear(drawn, red, 60)) << degrees << "° shows an arc";
        EXPECT_LT(drawn.redF() - drawn.blueF(), 0.1) << degrees << "°: only the grey track";
    }
    views().saveSnapshot(QStringLiteral("StackHealthWidget-0"));

    // 99.97: the number rounds up, the arc does not close.
    ASSERT_NE(load(scoreOf(99.97)), nullptr);
    EXPECT_EQ(views().text(QStringLiteral("ringNumber")), QStringLiteral("100.0"));
    // 0.9997 × 360 = 359.892, inside the bounds (359.8, 360).
    EXPECT_LT(ring()->property("sweep").toDouble(), 360);
    EXPECT_GT(ring()->property("sweep").toDouble(), 359.8);
    EXPECT_TRUE(colorNear(ringColor(), green));
}

TEST_F(StackHealthWidgetTest, TheDetailLineAndTheTitle)
{
    // A worst service with zero minutes is still Perfect, and that line is drawn in green.
    ASSERT_NE(load(scoreOf(100, 0, QStringLiteral("Vercel"), 0)), nullptr);
    EXPECT_EQ(views().text(QStringLiteral("healthTitle")), QStringLiteral("Stack Health · Last 7 days"));
    EXPECT_TRUE(views().item(QStringLiteral("healthDetail"))->isVisible());
    EXPECT_EQ(views().text(QStringLiteral("healthDetail")), QStringLiteral("Perfect — zero downtime across your stack"));
    EXPECT_TRUE(colorNear(views().property(QStringLiteral("healthDetail"), "color").value<QColor>(), green));
    views().saveSnapshot(QStringLiteral("StackHealthWidget-perfect"));

    // Downtime with no worst service hides the detail line entirely and leaves the title alone.
    setScore(scoreOf(99.95, 5));
    EXPECT_FALSE(views().item(QStringLiteral("healthDetail"))->isVisible());
    EXPECT_TRUE(views().item(QStringLiteral("healthTitle"))->isVisible());

    setScore(scoreOf(99.95, 5, QStringLiteral("Vercel"), 0));
    EXPECT_TRUE(views().item(QStringLiteral("healthDetail"))->isVisible());
    EXPECT_EQ(views().text(QStringLiteral("healthDetail")), QStringLiteral("Vercel had 0m of downtime"));
    // Downtime text uses the secondary colour, not a band colour.
    EXPECT_TRUE(colorNear(views().property(QStringLiteral("healthDetail"), "color").value<QColor>(), secondary));

    // The worst service's name comes from the shared log: shown as written.
    setScore(scoreOf(96, 400, QStringLiteral("<i>Acme</i>"), 400));
    EXPECT_EQ(views().text(QStringLiteral("healthDetail")), QStringLiteral("<i>Acme</i> had 400m of downtime"));
    // All three texts use PlainText, so tags in a service name are shown as characters instead of
    // styling the text.
    EXPECT_EQ(views().property(QStringLiteral("healthDetail"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(views().property(QStringLiteral("healthTitle"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(views().property(QStringLiteral("ringNumber"), "textFormat").toInt(), int(Qt::PlainText));

    StackHealthScore three = scoreOf(100);
    three.periodDays = 3;
    setScore(three);
    EXPECT_EQ(views().text(QStringLiteral("healthTitle")), QStringLiteral("Stack Health · Last 7 days"));
}

// From 100.0 to 94.0: the number counts down with the arc, one decimal at every step, and
// ends on the new score exactly; the new line fades in meanwhile.
TEST_F(StackHealthWidgetTest, ANewScoreCountsTheNumberDownWithTheArc)
{
    ASSERT_NE(load(scoreOf(100)), nullptr);
    QQuickItem *detail = views().item(QStringLiteral("healthDetail"));
    // Written directly, without settling, so the samples begin at the start of the transition.
    harness->rootObject()->setProperty("score", QVariant::fromValue(StackHealthScoreValue(scoreOf(94, 605, QStringLiteral("Acme"), 605))));
    struct Sample
    {
        QString number;
        double fraction, detailOpacity;
    };
    // The 600 ms window is longer than the roughly 0.4 s transition, so the last sample shows the
    // settled state.
    const std::vector<Sample> samples = samplesOver(views(), std::chrono::milliseconds(600), [&] {
        return Sample{views().text(QStringLiteral("ringNumber")), shownFraction(), detail->opacity()};
    });
    // Two or three digits, a point, one digit. This catches intermediate values that are shown
    // with more decimals or none.
    const QRegularExpression oneDecimal(QStringLiteral("^\\d{2,3}\\.\\d$"));
    double previous = 100.0;
    bool numberBetween = false, arcBetween = false, lineFading = false;
    for (const Sample &sample : samples) {
        EXPECT_TRUE(oneDecimal.match(sample.number).hasMatch()) << sample.number.toStdString();
        const double number = sample.number.toDouble();
        // The number must never rise on the way down.
        EXPECT_LE(number, previous) << "it counts one way";
        previous = number;
        // Each flag needs only one sample strictly between the old and new values; the start and
        // end values do not count.
        numberBetween = numberBetween || (number > 94.0 && number < 100.0);
        arcBetween = arcBetween || (sample.fraction > 0.94 && sample.fraction < 1.0);
        lineFading = lineFading || (sample.detailOpacity > 0 && sample.detailOpacity < 1);
    }
    EXPECT_TRUE(numberBetween);
    EXPECT_TRUE(arcBetween);
    EXPECT_TRUE(lineFading);
    EXPECT_EQ(samples.back().number, QStringLiteral("94.0"));
    EXPECT_DOUBLE_EQ(samples.back().fraction, 0.94);
    EXPECT_DOUBLE_EQ(samples.back().detailOpacity, 1.0);
    EXPECT_EQ(views().text(QStringLiteral("healthDetail")), QStringLiteral("Acme had 605m of downtime"));
    EXPECT_TRUE(colorNear(ring()->property("color").value<QColor>(), red));
}

TEST_F(StackHealthWidgetTest, ANewScoreMovesTheRingAndOtherMinutesShowAtOnce)
{
    ASSERT_NE(load(scoreOf(100)), nullptr);
    // Shown at once when it is first given.
    EXPECT_DOUBLE_EQ(shownFraction(), 1.0);

    // A new number: the arc and its colour move over about 0.4 s with the number.
    setScore(scoreOf(50, 5040, QStringLiteral("A"), 5040));
    // After 120 ms the transition is still running, so the fraction lies strictly between 0.5 and
    // 1.0.
    views().settle(std::chrono::milliseconds(120));
    EXPECT_GT(shownFraction(), 0.5);
    EXPECT_LT(shownFraction(), 1.0);
    views().settle(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(shownFraction(), 0.5);
    EXPECT_TRUE(colorNear(ring()->property("color").value<QColor>(), red));

    // The same number with other minutes and another worst service: nothing moves, the line
    // is new at once.
    setScore(scoreOf(50, 5040, QStringLiteral("B"), 3000));
    EXPECT_EQ(views().text(QStringLiteral("healthDetail")), QStringLiteral("B had 3000m of downtime"));
    EXPECT_DOUBLE_EQ(shownFraction(), 0.5);
    EXPECT_TRUE(colorNear(ring()->property("color").value<QColor>(), red));

    // While its window is hidden a new score is simply there when it shows again.
    harness->window()->hide();
    setScore(scoreOf(99.9));
    harness->window()->show();
    views().settle();
    EXPECT_DOUBLE_EQ(shownFraction(), 0.999);
}
