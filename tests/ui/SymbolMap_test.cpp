/*
 * Checks SymbolMap's name-to-glyph lookup. Known names give fixed code points. Any other name
 * gives the fallback, whether empty, differently cased, padded, path-like or carrying an extra
 * character. Every name the views use must be mapped. Every mapped code point and the fallback
 * must exist in the icon font embedded as a Qt resource, which is opened directly with QRawFont.
 */
#include "WexloBar/ui/SymbolMap.h"

#include <QFile>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// fromUcs4 turns a code point above U+FFFF into a surrogate pair, so this helper works for any
// code point.
QString glyph(char32_t codepoint)
{
    return QString::fromUcs4(&codepoint, 1);
}

} // namespace

TEST(SymbolMap, KnownNamesGiveTheirGlyph)
{
    EXPECT_EQ(SymbolMap::glyphFor(u"arrow.clockwise"), glyph(0xe5d5));       // refresh
    EXPECT_EQ(SymbolMap::glyphFor(u"sparkles"), glyph(0xe65f));              // auto_awesome
    EXPECT_EQ(SymbolMap::glyphFor(u"exclamationmark.triangle.fill"), glyph(0xe002)); // warning
    EXPECT_EQ(SymbolMap::glyphFor(u"xmark"), glyph(0xe5cd));                 // close
    EXPECT_TRUE(SymbolMap::isKnown(u"doc.on.doc"));
}

TEST(SymbolMap, UnknownOrMalformedNamesGiveTheFallback)
{
    // Lookup is exact: a capital letter, a trailing space or one extra accented letter is already
    // enough to miss.
    for (const QString &name : {QString(), QStringLiteral("no.such.symbol"), QStringLiteral("Sparkles"),
                                QStringLiteral("sparkles "), QStringLiteral("../../etc/passwd"),
                                QStringLiteral("arrow.clockwise\u00e9"), QStringLiteral("qrc:/WexloBar/Ui/Theme.qml")}) {
        EXPECT_FALSE(SymbolMap::isKnown(name)) << name.toStdString();
        EXPECT_EQ(SymbolMap::glyphFor(name), SymbolMap::fallbackGlyph()) << name.toStdString();
    }
    EXPECT_EQ(SymbolMap::fallbackGlyph(), glyph(SymbolMap::fallbackCodepoint));
}

TEST(SymbolMap, EverySymbolTheViewsUseIsMapped)
{
    const char *used[] = {
        "arrow.clockwise", "arrow.down.circle.fill", "arrow.down.to.line", "arrow.right", "arrow.up.circle.fill",
        "arrow.up.left.and.arrow.down.right", "arrow.up.right.square", "bell.badge.fill", "calendar.badge.clock",
        "chart.line.uptrend.xyaxis", "checklist", "checkmark", "checkmark.circle.fill", "checkmark.seal.fill",
        "checkmark.square.fill", "chevron.down", "chevron.right", "chevron.up", "circle", "clock",
        "clock.arrow.circlepath", "clock.badge.exclamationmark", "doc.on.clipboard", "doc.on.doc",
        "dot.radiowaves.left.and.right", "ellipsis", "ellipsis.circle.fill", "envelope",
        "exclamationmark.circle.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill", "flag",
        "gearshape", "gearshape.fill", "lightbulb", "list.bullet.indent", "lock.fill", "magnifyingglass",
        "paperplane", "pencil", "plus", "plus.circle", "plus.circle.fill", "power", "questionmark.circle.fill",
        "sparkle", "sparkles", "square", "square.stack.3d.up.fill", "star", "star.fill", "text.alignleft",
        "text.document.fill", "thermometer.sun.fill", "timer", "tray.and.arrow.up.fill", "waveform.path.ecg",
        "wifi.slash", "xmark", "xmark.circle.fill",
    };
    // Every unmapped name is printed, so a single run lists all of them.
    for (const char *name : used)
        EXPECT_TRUE(SymbolMap::isKnown(QString::fromLatin1(name))) << name;
}

TEST(SymbolMap, EveryGlyphIsInTheEmbeddedFont)
{
    // Without the font registered, the family name and the glyph checks below would mean nothing.
    ASSERT_TRUE(SymbolMap::fontLoaded());
    EXPECT_EQ(SymbolMap::fontFamily(), QStringLiteral("Material Icons"));

    QFile file(QStringLiteral(":/WexloBar/Ui/fonts/MaterialIcons-Regular.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // QRawFont reads the font file straight from the resource. supportsCharacter then checks its
    // character map for each code point, whatever family Qt would resolve.
    const QRawFont font(file.readAll(), 24);
    ASSERT_TRUE(font.isValid());
    // On failure, the entry's symbol and material names are printed to identify the missing glyph.
    for (const SymbolMap::Entry &entry : SymbolMap::entries())
        EXPECT_TRUE(font.supportsCharacter(entry.codepoint)) << entry.symbol << " -> " << entry.material;
    EXPECT_TRUE(font.supportsCharacter(SymbolMap::fallbackCodepoint));
}
