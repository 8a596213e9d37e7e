/*
 * Exercises small QML pieces of the services views. It covers MarqueeText's choice between plain
 * and scrolling text, StatusDot's colours and halo, and the resting of endless animations while
 * their window is hidden. It also covers ServiceIcon's shipped logo or lettered square. The
 * marquee helpers load inline QML whose root width is the room and whose single "W" gets a letter
 * spacing chosen so the text is an exact width.
 */
#include "tests/services/ServicesTestSupport.h"
#include "WexloBar/services/MarqueeScroller.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>

namespace {

// The letter spacing that makes one "W" at 10 pixels exactly `width` wide.
qreal spacingFor(qreal width)
{
    QFont font;
    font.setFamily(QGuiApplication::font().family());
    font.setPixelSize(10);
    // The spacing adds to the single glyph's advance, so the target minus the bare advance is the
    // spacing needed; for example a 220 target with an 8 pixel W needs 212.
    return width - QFontMetricsF(font).horizontalAdvance(QStringLiteral("W"));
}

QByteArray marqueeIn(qreal room)
{
    // The room is spliced into the source as the root width, while the spacing arrives as a
    // required property when the view is loaded.
    return QByteArray(R"(
        import QtQuick
        import WexloBar.Ui
        import WexloBar.Services
        Item {
            required property real spacing
            width: )") + QByteArray::number(room) + R"(; height: 20
            MarqueeText {
                objectName: "marquee"
                width: parent.width
                text: "W"
                font: Qt.font({ family: Theme.fontFamily, pixelSize: 10, letterSpacing: parent.spacing })
                color: "white"
            }
        }
    )";
}

} // namespace

class ServicePiecesTest : public ServicesTest
{
};

TEST_F(ServicePiecesTest, MarqueeStaysStillAtTheThresholdAndScrollsJustPastItWhenItsRoomIsNarrower)
{
    struct Case { qreal textWidth; qreal room; bool scrolls; bool moves; };
    // Whether the text scrolls depends on its width alone, 220 staying plain and 220.5 switching;
    // whether it moves depends on the room, so 220.5 in 300 gets the scrolling view but no motion.
    const Case cases[] = {
        {220.0, 200, false, false},
        {220.5, 200, true, true},
        {220.5, 300, true, false}, // the scrolling view, standing still in a room it fits
    };
    for (const Case &c : cases) {
        ASSERT_NE(views().loadInline(marqueeIn(c.room), {{QStringLiteral("spacing"), spacingFor(c.textWidth)}}), nullptr);
        QQuickItem *marquee = views().item(QStringLiteral("marquee"));
        // Stops the case if the font did not produce the target width, since the threshold is
        // probed to half a pixel.
        ASSERT_DOUBLE_EQ(marquee->property("textWidth").toReal(), c.textWidth);
        EXPECT_EQ(marquee->property("scrolls").toBool(), c.scrolls) << c.textWidth;
        auto *scrolling = marquee->findChild<QQuickItem *>(QStringLiteral("scrollingMarquee"));
        EXPECT_EQ(scrolling != nullptr, c.scrolls) << c.textWidth;
        // The plain text is hidden exactly when the scrolling view exists.
        EXPECT_EQ(marquee->findChild<QQuickItem *>(QStringLiteral("plainText"))->isVisible(), !c.scrolls);
        if (!scrolling)
            continue;
        auto *scroller = scrolling->property("scroller").value<MarqueeScroller *>();
        ASSERT_NE(scroller, nullptr);
        // The moving scroller measures against the whole room given to the marquee.
        EXPECT_EQ(scroller->containerWidth(), c.room);
        EXPECT_EQ(scroller->isLooping(), c.moves) << c.textWidth << " in " << c.room;
        // The longer wait gives a moving marquee time to push its offset below zero; a resting one
        // only has to stay at zero.
        views().settle(std::chrono::milliseconds(c.moves ? 1500 : 300));
        if (c.moves)
            EXPECT_LT(scrolling->property("offset").toReal(), 0);
        else
            EXPECT_EQ(scrolling->property("offset").toReal(), 0);
    }
}

TEST_F(ServicePiecesTest, StatusDotColoursAndHalo)
{
    struct Case { const char *status; const char *color; bool halo; };
    // Degraded and partial outage share orange, every status not named falls to the unknown gray,
    // and only a major outage has the halo.
    const Case cases[] = {
        {"operational", "#30d158", false}, {"degraded", "#ff9f0a", false}, {"partial_outage", "#ff9f0a", false},
        {"major_outage", "#ff453a", true},  {"unknown", "#8e8e93", false}, {"weird", "#8e8e93", false},
    };
    for (const Case &c : cases) {
        ASSERT_NE(views().loadView(QStringLiteral("WexloBar.Services"), QStringLiteral("StatusDot"),
                                   {{QStringLiteral("status"), QString::fromLatin1(c.status)}}),
                  nullptr);
        QQuickItem *dot = views().rootItem();
        EXPECT_TRUE(colorNear(dot->property("dotColor").value<QColor>(), QColor(c.color))) << c.status;
        EXPECT_EQ(dot->property("hasHalo").toBool(), c.halo) << c.status;
        // The halo grows the dot's implicit size from 7 to 13 in both directions.
        EXPECT_EQ(dot->implicitWidth(), c.halo ? 13 : 7) << c.status;
        EXPECT_EQ(dot->implicitHeight(), c.halo ? 13 : 7) << c.status;
    }
}

TEST_F(ServicePiecesTest, EndlessAnimationsRestWhileTheirWindowIsHidden)
{
    ASSERT_NE(views().loadInline(R"(
        import QtQuick
        import WexloBar.Services
        Item {
            width: 120; height: 40
            StatusDot { objectName: "dot"; status: "major_outage" }
            MarqueeText { objectName: "marquee"; x: 20; width: 100; text: "W".repeat(80) }
        })"),
              nullptr);
    QQuickItem *halo = views().item(QStringLiteral("halo"));
    // The scroller that moves the text (the other one only measures it).
    MarqueeScroller *scroller = nullptr;
    for (MarqueeScroller *candidate : views().item(QStringLiteral("marquee"))->findChildren<MarqueeScroller *>())
        if (candidate->containerWidth() > 0)
            scroller = candidate;
    ASSERT_NE(scroller, nullptr);
    // Eighty W's are far wider than the 100 pixel room, so the scroller must already loop for the
    // hide check to mean anything.
    ASSERT_TRUE(scroller->isLooping());
    views().settle(std::chrono::milliseconds(300));
    // After 300 ms the breathing scale has left its resting value of 1.
    EXPECT_NE(halo->scale(), 1.0) << "the halo breathes while shown";

    // The popover closes: its window is hidden but its views stay.
    views().window()->hide();
    // Both stop at once: the halo returns to scale 1 and the scroller stops looping.
    views().settle(std::chrono::milliseconds(50));
    EXPECT_EQ(halo->scale(), 1.0);
    EXPECT_FALSE(scroller->isLooping());
    // A further 300 ms shows they stay at rest, with the text back at offset 0, rather than
    // passing through those values.
    views().settle(std::chrono::milliseconds(300));
    EXPECT_EQ(halo->scale(), 1.0);
    EXPECT_EQ(scroller->offset(), 0);

    // Shown again: both start afresh.
    views().window()->show();
    // Showing the window restarts both animations without any other call.
    views().settle(std::chrono::milliseconds(300));
    EXPECT_NE(halo->scale(), 1.0);
    EXPECT_TRUE(scroller->isLooping());
}

TEST_F(ServicePiecesTest, IconIsTheShippedLogoOrTheLetteredSquare)
{
    // Only "Test Logo" has a compiled file; the other names fall back to a lettered square, the
    // last one at a smaller size.
    ASSERT_NE(views().loadInline(R"(
        import QtQuick
        import WexloBar.Services
        Rectangle {
            color: "black"; width: 150; height: 30
            Row {
                x: 4; y: 4; spacing: 6
                ServiceIcon { objectName: "logo"; name: "Test Logo"; size: 22 }
                ServiceIcon { objectName: "lower"; name: "blue"; size: 22 }
                ServiceIcon { objectName: "upper"; name: "Blue"; size: 22 }
                ServiceIcon { objectName: "empty"; name: ""; size: 22 }
                ServiceIcon { objectName: "small"; name: "Zeta"; size: 13 }
            }
        }
    )"),
              nullptr);
    QQuickItem *logo = views().item(QStringLiteral("logo"));
    EXPECT_TRUE(logo->property("hasAsset").toBool());
    EXPECT_TRUE(logo->findChild<QQuickItem *>(QStringLiteral("logo"))->isVisible());
    EXPECT_FALSE(logo->findChild<QQuickItem *>(QStringLiteral("letterSquare"))->isVisible());

    struct Case { const char *item; const char *letter; };
    // The letter keeps the case as written, and an empty name still shows the square with no
    // letter.
    for (const Case &c : {Case{"lower", "b"}, Case{"upper", "B"}, Case{"empty", ""}, Case{"small", "Z"}}) {
        QQuickItem *icon = views().item(QString::fromLatin1(c.item));
        EXPECT_FALSE(icon->property("hasAsset").toBool()) << c.item;
        QQuickItem *square = icon->findChild<QQuickItem *>(QStringLiteral("letterSquare"));
        EXPECT_TRUE(square->isVisible()) << c.item;
        EXPECT_EQ(icon->findChild<QQuickItem *>(QStringLiteral("letter"))->property("text").toString().toStdString(), c.letter);
    }
    QQuickItem *lower = views().item(QStringLiteral("lower"));
    // The corner radius scales with size, 0.22 × 22 = 4.84, and at size 22 the letter is 10 pixels
    // high.
    EXPECT_DOUBLE_EQ(lower->property("cornerRadius").toReal(), 0.22 * 22);
    EXPECT_EQ(lower->width(), 22);
    EXPECT_EQ(lower->findChild<QQuickItem *>(QStringLiteral("letter"))->property("font").value<QFont>().pixelSize(), 10);
    EXPECT_EQ(views().item(QStringLiteral("small"))->width(), 13);

    // The shipped logo is drawn (the test logo is solid red).
    const QImage shot = views().grab();
    views().saveSnapshot(QStringLiteral("ServiceIcon-forms"));
    const qreal dpr = shot.devicePixelRatio();
    // The first icon spans logical 4 to 26 on both axes, so the point (15, 15), scaled by the
    // device pixel ratio, falls inside the red logo.
    EXPECT_TRUE(colorNear(shot.pixelColor(int(15 * dpr), int(15 * dpr)), Qt::red, 10));
}
