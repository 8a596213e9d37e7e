/*
 * Checks the flow layout at two levels: FlowGeometry's measure and place as pure functions over
 * child sizes, width and spacing, and the QML FlowLayout item whose placements the tests expect to
 * follow the same rules. A child joins a row only if its right edge stays within the width, rows
 * are as tall as their tallest child and sit spacing apart, and with no width each child takes its
 * own row. The QML tests change sizes, visibility, width, spacing and a Repeater's model, letting
 * a frame pass each time before reading positions.
 */
#include "tests/support/QmlTestHarness.h"
#include "WexloBar/ui/FlowGeometry.h"

#include <QQuickItem>

using namespace std::chrono_literals;

namespace {

TEST(FlowGeometryTest, RowsWrapStrictlyAtTheTrailingEdgeAndTheWidthIsTheOneGiven)
{
    struct Case
    {
        const char *what;
        QList<QSizeF> children;
        std::optional<qreal> width;
        qreal spacing;
        QSizeF size;
        QList<QPointF> positions;
    };
    // Fields are children, width, spacing, expected size and expected positions; in "rows are as
    // tall", 30 + 5 + 30 = 65 fits 70 but a third would not, so rows are max(5, 12) = 12 and
    // max(7, 3) = 7 tall, the second at 12 + 5 = 17, total 24.
    const Case cases[] = {
        {"one row", {{50, 10}, {40, 20}}, 100, 10, {100, 20}, {{0, 0}, {60, 0}}},
        {"one point too wide wraps", {{50, 10}, {41, 10}}, 100, 10, {100, 30}, {{0, 0}, {0, 20}}},
        {"no width: a row each", {{10, 5}, {20, 7}}, std::nullopt, 4, {0, 16}, {{0, 0}, {0, 9}}},
        {"no children", {}, 100, 10, {100, 0}, {}},
        {"a child wider than the row keeps it to itself", {{150, 8}, {10, 4}, {10, 6}}, 100, 2, {100, 16}, {{0, 0}, {0, 10}, {12, 10}}},
        {"rows are as tall as their tallest child", {{30, 5}, {30, 12}, {30, 7}, {30, 3}}, 70, 5, {70, 24}, {{0, 0}, {35, 0}, {0, 17}, {35, 17}}},
        {"zero-width children without spacing share a row", {{0, 5}, {0, 6}}, std::nullopt, 0, {0, 6}, {{0, 0}, {0, 0}}},
        {"zero-width children with spacing do not", {{0, 5}, {0, 6}}, std::nullopt, 4, {0, 15}, {{0, 0}, {0, 9}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FlowGeometry::measure(c.children, c.width, c.spacing), c.size) << c.what;
        // place gets bounds of the given width (0 when none) and no height; its positions must
        // agree with the size measure gave.
        EXPECT_EQ(FlowGeometry::place(QRectF(0, 0, c.width.value_or(0), 0), c.children, c.spacing), c.positions) << c.what;
    }
    // Placing inside bounds that do not start at the origin.
    EXPECT_EQ(FlowGeometry::place(QRectF(5, 7, 100, 50), {{50, 10}, {41, 10}}, 10), (QList<QPointF>{{5, 7}, {5, 27}}));
}

class FlowLayoutTest : public ViewTest
{
protected:
    // A layout pass runs with the next frame.
    void relayout() const { harness->settle(30ms); }
    QQuickItem *child(const char *name) const { return harness->item(QString::fromLatin1(name)); }
    QPointF at(const char *name) const { return child(name)->position(); }
};

TEST_F(FlowLayoutTest, ChildrenSitAtTheirImplicitSizesInRowsAtTheGivenWidth)
{
    QQuickItem *root = harness->loadInline(R"(
        import QtQuick
        import WexloBar.Ui
        Item {
            width: 200; height: 200
            property alias flow: flow
            FlowLayout {
                id: flow
                objectName: "flow"
                width: 100
                spacing: 10
                Rectangle { objectName: "a"; implicitWidth: 50; implicitHeight: 10; color: "red" }
                Rectangle { objectName: "hidden"; implicitWidth: 30; implicitHeight: 30; visible: false }
                Rectangle { objectName: "b"; implicitWidth: 40; implicitHeight: 20; color: "green" }
            }
            FlowLayout {
                objectName: "unsized"
                spacing: 4
                Rectangle { objectName: "c"; implicitWidth: 10; implicitHeight: 5 }
                Rectangle { objectName: "d"; implicitWidth: 20; implicitHeight: 7 }
            }
            FlowLayout { objectName: "empty"; width: 100; spacing: 10 }
        }
    )");
    ASSERT_NE(root, nullptr);
    relayout();
    QQuickItem *flow = child("flow");
    // The explicit width drives the layout; the implicit width stays 0 and only the implicit
    // height follows the rows, here max(10, 20) = 20.
    EXPECT_EQ(flow->implicitWidth(), 0);
    EXPECT_EQ(flow->implicitHeight(), 20);
    EXPECT_EQ(at("a"), QPointF(0, 0));
    EXPECT_EQ(at("b"), QPointF(60, 0));
    // Children keep their implicit sizes.
    EXPECT_EQ(child("b")->size(), QSizeF(40, 20));

    // 50 + 10 + 41 crosses 100 by one: the second child starts a row of its own.
    child("b")->setProperty("implicitWidth", 41);
    child("b")->setProperty("implicitHeight", 10);
    relayout();
    EXPECT_EQ(at("b"), QPointF(0, 20));
    // Two rows: 10 + 10 spacing + 10 = 30.
    EXPECT_EQ(flow->implicitHeight(), 30);

    // A hidden child takes no room until it shows.
    child("hidden")->setVisible(true);
    relayout();
    // The shown child takes 60 to 90 in the first row; b, 41 wide, no longer fits, so the first
    // row is 30 tall and b starts at 30 + 10 = 40, giving 50.
    EXPECT_EQ(at("hidden"), QPointF(60, 0));
    EXPECT_EQ(at("b"), QPointF(0, 40));
    EXPECT_EQ(flow->implicitHeight(), 50);

    QQuickItem *unsized = child("unsized");
    // With no width, c and d take a row each: 5 + 4 + 7 = 16, and the width stays 0.
    EXPECT_EQ(unsized->width(), 0);
    EXPECT_EQ(unsized->implicitHeight(), 16);
    QQuickItem *empty = child("empty");
    // An empty layout keeps its width and has height 0.
    EXPECT_EQ(empty->width(), 100);
    EXPECT_EQ(empty->implicitHeight(), 0);

    // A wider flow takes the rows again.
    flow->setWidth(200);
    relayout();
    // At 200 wide a (0–50), hidden (60–90) and b (100–141) share one row, as tall as the 30-point
    // hidden child.
    EXPECT_EQ(at("b"), QPointF(100, 0));
    EXPECT_EQ(flow->implicitHeight(), 30);
    flow->setProperty("spacing", 0);
    relayout();
    EXPECT_EQ(at("hidden"), QPointF(50, 0));
    // With spacing 0, hidden follows a at 50 and b follows hidden at 80.
    EXPECT_EQ(at("b"), QPointF(80, 0));
}

TEST_F(FlowLayoutTest, ARepeaterOfChangingChipsIsLaidOutAgainWithoutAWarning)
{
    QQuickItem *root = harness->loadInline(R"(
        import QtQuick
        import WexloBar.Ui
        Column {
            width: 120
            property var names: ["GitHub"]
            FlowLayout {
                objectName: "chips"
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.names
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        objectName: "chip:" + modelData
                        implicitWidth: label.implicitWidth + 12
                        implicitHeight: label.implicitHeight + 4
                        radius: 4
                        color: "#333"
                        Text { id: label; anchors.centerIn: parent; text: parent.modelData; textFormat: Text.PlainText }
                    }
                }
            }
            Rectangle { objectName: "below"; width: 10; height: 10 }
            id: root
        }
    )");
    ASSERT_NE(root, nullptr);
    relayout();
    QQuickItem *chips = child("chips");
    // One chip's row height is the unit the later checks compare against.
    const qreal oneRow = chips->implicitHeight();
    EXPECT_GT(oneRow, 0);
    EXPECT_EQ(child("below")->y(), chips->height());

    QStringList many;
    for (int i = 0; i < 12; ++i)
        many.append(QStringLiteral("Service %1").arg(i));
    root->setProperty("names", many);
    relayout();
    // Twelve chips in 120 points need more than two rows.
    EXPECT_GT(chips->implicitHeight(), 2 * oneRow);
    EXPECT_EQ(child("below")->y(), chips->height()) << "the column follows the new height";
    qreal right = 0;
    for (int i = 0; i < 12; ++i) {
        QQuickItem *chip = harness->item(QStringLiteral("chip:Service %1").arg(i));
        ASSERT_NE(chip, nullptr);
        right = std::max(right, chip->x() + chip->width());
        // No chip's right edge passes the layout's width.
        EXPECT_LE(chip->x() + chip->width(), 120) << i;
    }
    root->setProperty("names", QStringList{QStringLiteral("GitHub")});
    relayout();
    // Shrinking the model back returns to a single row with the chip at the origin.
    EXPECT_EQ(chips->implicitHeight(), oneRow);
    EXPECT_EQ(child("chip:GitHub")->position(), QPointF(0, 0));
    // Checked last, so it covers every relayout above.
    harness->checkWarnings();
}

} // namespace
