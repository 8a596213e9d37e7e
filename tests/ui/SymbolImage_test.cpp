/*
 * Checks the SymbolImage QML item. For a known name it must show the SymbolMap glyph in the map's
 * font, at the requested pixel size, as plain text. It must show the fallback for unknown names,
 * follow a change of name, and really draw something. The drawing tests put red symbols on black
 * and count reddish pixels. One does this for two symbols in a 40×40 scene, the other per cell of
 * a grid holding every mapped symbol plus one unknown name. Both images are also saved to disk.
 */
#include "tests/support/QmlTestHarness.h"

#include "WexloBar/ui/SymbolMap.h"

#include <QColor>
#include <QFont>
#include <QImage>

namespace {

// Pixels of the image close to `color`.
int countNear(const QImage &image, QColor color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (colorNear(image.pixelColor(x, y), color, 40))
                ++count;
        }
    }
    return count;
}

QByteArray symbolOnBlack(const char *name)
{
    // Builds a black 40×40 scene with a red 32-pixel symbol of the given name centred in it; the
    // name is placed straight into the QML source.
    return QByteArray(R"(
        import QtQuick
        import WexloBar.Ui
        Rectangle {
            width: 40; height: 40
            color: "black"
            SymbolImage { objectName: "symbol"; anchors.centerIn: parent; name: ")") + name + R"("; size: 32; color: "#ff0000" }
        }
    )";
}

} // namespace

class SymbolImageTest : public ViewTest
{
};

TEST_F(SymbolImageTest, DrawsAKnownNameWithItsGlyphInTheIconFont)
{
    // loadView makes the module's SymbolImage itself the root, so rootItem() exposes its text,
    // known, font and textFormat properties directly.
    ASSERT_NE(harness->loadView(QStringLiteral("WexloBar.Ui"), QStringLiteral("SymbolImage"),
                                {{QStringLiteral("name"), QStringLiteral("arrow.clockwise")},
                                 {QStringLiteral("size"), 15}}),
              nullptr);
    QQuickItem *symbol = harness->rootItem();
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyphFor(u"arrow.clockwise"));
    EXPECT_TRUE(symbol->property("known").toBool());
    const QFont font = symbol->property("font").value<QFont>();
    EXPECT_EQ(font.family(), SymbolMap::fontFamily());
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(symbol->property("textFormat").toInt(), int(Qt::PlainText));
}

TEST_F(SymbolImageTest, DrawsTheFallbackForAnUnknownName)
{
    // A name wrapped in markup is simply not a known name, so the item shows the fallback glyph
    // and reports known as false.
    ASSERT_NE(harness->loadView(QStringLiteral("WexloBar.Ui"), QStringLiteral("SymbolImage"),
                                {{QStringLiteral("name"), QStringLiteral("<b>not.a.symbol</b>")}}),
              nullptr);
    EXPECT_EQ(harness->rootItem()->property("text").toString(), SymbolMap::fallbackGlyph());
    EXPECT_FALSE(harness->rootItem()->property("known").toBool());
}

TEST_F(SymbolImageTest, FollowsAChangeOfName)
{
    ASSERT_NE(harness->loadView(QStringLiteral("WexloBar.Ui"), QStringLiteral("SymbolImage"),
                                {{QStringLiteral("name"), QStringLiteral("chevron.down")}}),
              nullptr);
    // The new name changes text at once, with no settle step before the read.
    harness->rootItem()->setProperty("name", QStringLiteral("chevron.up"));
    EXPECT_EQ(harness->rootItem()->property("text").toString(), SymbolMap::glyphFor(u"chevron.up"));
}

TEST_F(SymbolImageTest, RendersGlyphsNotBoxes)
{
    // A glyph covers part of its square; distinct symbols cover it differently.
    ASSERT_NE(harness->loadInline(symbolOnBlack("checkmark")), nullptr);
    const QImage check = harness->grab();
    harness->saveSnapshot(QStringLiteral("SymbolImage-checkmark"));
    ASSERT_NE(harness->loadInline(symbolOnBlack("xmark")), nullptr);
    const QImage cross = harness->grab();

    // For the 40×40 grab the area is 1600, so the checkmark needs more than 40 and fewer than 800
    // red pixels: enough to be ink, too little to be a filled square.
    const int area = check.width() * check.height();
    const int checkRed = countNear(check, Qt::red);
    const int crossRed = countNear(cross, Qt::red);
    EXPECT_GT(checkRed, area / 40);
    EXPECT_LT(checkRed, area / 2);
    EXPECT_GT(crossRed, area / 40);
    // Differing images show the two names draw different shapes.
    EXPECT_NE(check, cross);
}

TEST_F(SymbolImageTest, EveryMappedSymbolDrawsInk)
{
    QStringList names;
    for (const SymbolMap::Entry &entry : SymbolMap::entries())
        names.append(QString::fromLatin1(entry.symbol));
    names.append(QStringLiteral("unknown.symbol"));
    constexpr int cell = 24;
    constexpr int columns = 10;
    // Rows round up, so 21 names in 10 columns need 3 rows.
    const int rows = int((names.size() + columns - 1) / columns);
    // The names go in as the required property, and the scene size is given explicitly so the grab
    // is exactly columns × cell by rows × cell.
    ASSERT_NE(harness->loadInline(R"(
        import QtQuick
        import WexloBar.Ui
        Rectangle {
            required property var names
            color: "black"
            Grid {
                columns: 10
                Repeater {
                    model: names
                    Item {
                        required property string modelData
                        width: 24; height: 24
                        SymbolImage { anchors.centerIn: parent; name: parent.modelData; size: 20; color: "#ff0000" }
                    }
                }
            }
        }
    )",
                                  {{QStringLiteral("names"), names}}, QSize(columns * cell, rows * cell)),
              nullptr);
    const QImage sheet = harness->grab();
    harness->savePng(sheet, QStringLiteral("SymbolMap-sheet"));
    ASSERT_EQ(sheet.size(), QSize(columns * cell, rows * cell));
    for (int i = 0; i < names.size(); ++i) {
        // Cell i sits at column i % 10 and row i / 10, matching the Grid's left-to-right fill; i =
        // 23 is the cell at x 72, y 48.
        const QImage glyph = sheet.copy((i % columns) * cell, (i / columns) * cell, cell, cell);
        int ink = 0;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x)
                ink += glyph.pixelColor(x, y).red() > 80 ? 1 : 0;
        // Each 24×24 cell must have more than 12 pixels whose red exceeds 80, and this includes
        // the unknown name's fallback.
        EXPECT_GT(ink, 12) << names.at(i).toStdString();
    }
}
