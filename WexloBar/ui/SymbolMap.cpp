/*
 * Maps symbol names to glyphs of the embedded icon font through a constant table that is sorted by
 * name and searched by binary search. glyphFor, isKnown and glyph lookups all go through find;
 * glyphFor and fallbackGlyph turn a codepoint into a one-character string with glyphOf. The font
 * is registered lazily, once, behind a function-local static that fontFamily and fontLoaded share.
 * create gives each QML engine its own instance, while every other member is static and works on
 * the same table.
 */
#include "WexloBar/ui/SymbolMap.h"

#include <QDebug>
#include <QFontDatabase>
#include <QQmlEngine>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Sorted by symbol name (checked once at start); look-ups are a binary search.
constexpr std::array table = std::to_array<SymbolMap::Entry>({
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"arrow.down.circle", "arrow_circle_down", 0xf181},
    {"arrow.down.circle.fill", "download_for_offline", 0xf000},
    {"arrow.down.to.line", "download", 0xf090},
    {"arrow.right", "arrow_forward", 0xe5c8},
    {"arrow.up.circle.fill", "arrow_circle_up", 0xf182},
    {"arrow.up.left.and.arrow.down.right", "open_in_full", 0xf1ce},
    {"arrow.up.right.square", "open_in_new", 0xe89e},
    {"bell.badge.fill", "notifications_active", 0xe7f7},
    {"bell.slash", "notifications_off", 0xe7f6},
    {"calendar.badge.clock", "event_repeat", 0xeb7b},
    {"chart.line.uptrend.xyaxis", "trending_up", 0xe8e5},
    {"checklist", "checklist", 0xe6b1},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"checkmark.seal.fill", "verified", 0xef76},
    {"checkmark.square.fill", "check_box", 0xe834},
    {"chevron.down", "expand_more", 0xe5cf},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"chevron.up", "expand_less", 0xe5ce},
    {"circle", "radio_button_unchecked", 0xe836},
    {"clock", "schedule", 0xe8b5},
    {"clock.arrow.circlepath", "history", 0xe889},
    {"clock.badge.exclamationmark", "history_toggle_off", 0xf17d},
    {"doc.on.clipboard", "content_paste", 0xe14f},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"dot.radiowaves.left.and.right", "sensors", 0xe51e},
    {"ellipsis", "more_horiz", 0xe5d3},
    {"ellipsis.circle.fill", "pending", 0xef64},
    {"envelope", "mail_outline", 0xe0e1},
    {"exclamationmark.circle.fill", "error", 0xe000},
    {"exclamationmark.triangle", "warning_amber", 0xf083},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"flag", "outlined_flag", 0xe16e},
    {"flag.fill", "flag", 0xe153},
    {"gearshape", "settings", 0xe8b8},
    {"gearshape.fill", "settings", 0xe8b8},
    {"lightbulb", "lightbulb", 0xe0f0},
    {"link", "link", 0xe157},
    {"list.bullet", "format_list_bulleted", 0xe241},
    {"list.bullet.indent", "format_indent_increase", 0xe23e},
    {"lock.fill", "lock", 0xe897},
    {"magnifyingglass", "search", 0xe8b6},
    {"newspaper", "newspaper", 0xeb81},
    {"paperplane", "send", 0xe163},
    {"pencil", "edit", 0xe3c9},
    {"plus", "add", 0xe145},
    {"plus.circle", "add_circle_outline", 0xe148},
    {"plus.circle.fill", "add_circle", 0xe147},
    {"power", "power_settings_new", 0xe8ac},
    {"questionmark.circle.fill", "help", 0xe887},
    {"safari", "explore", 0xe87a},
    {"server.rack", "dns", 0xe875},
    {"sparkle", "flare", 0xe3e4},
    {"sparkles", "auto_awesome", 0xe65f},
    {"square", "check_box_outline_blank", 0xe835},
    {"square.and.arrow.up", "ios_share", 0xe6b8},
    {"square.stack.3d.up", "layers", 0xe53b},
    {"square.stack.3d.up.fill", "layers", 0xe53b},
    {"star", "star_border", 0xe83a},
    {"star.fill", "star", 0xe838},
    {"text.alignleft", "format_align_left", 0xe236},
    {"text.document.fill", "description", 0xe873},
    {"thermometer.sun.fill", "thermostat", 0xf076},
    {"timer", "timer", 0xe425},
    {"tray.and.arrow.up.fill", "outbox", 0xef5f},
    {"waveform.path.ecg", "monitor_heart", 0xeaa2},
    {"wifi.slash", "wifi_off", 0xe648},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
});

// Compares neighbours as string_view, so ">=" rejects both out-of-order and repeated names;
// "gearshape" before "gearshape.fill" passes because a prefix sorts first.
constexpr bool tableIsSorted()
{
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (std::string_view(table[i - 1].symbol) >= std::string_view(table[i].symbol))
            return false;
    }
    return true;
}
// Evaluated at compile time: an unsorted or duplicated table fails the build rather than breaking
// the binary search at run time.
static_assert(tableIsSorted(), "the symbol table must stay sorted and free of duplicates");

const SymbolMap::Entry *find(QStringView name)
{
    // Symbol names are plain ASCII; anything else cannot be in the table.
    const QByteArray key = name.toLatin1();
    if (key.size() != name.size())
        return nullptr;
    // Returns the first entry whose symbol is not less than the key, compared with strcmp against
    // the key's NUL-terminated bytes; the comparator's argument order matches what lower_bound
    // passes.
    const auto it = std::lower_bound(table.begin(), table.end(), key, [](const SymbolMap::Entry &e, const QByteArray &k) {
        return std::strcmp(e.symbol, k.constData()) < 0;
    });
    // lower_bound only gives the insertion point, so equality is checked too: "gear" lands on
    // "gearshape" and yields nullptr, and a name after the last entry lands on end().
    if (it == table.end() || key != it->symbol)
        return nullptr;
    // Points into the static table, so it stays valid for the whole run.
    return &*it;
}

QString glyphOf(char32_t codepoint)
{
    // Every codepoint in the table and the fallback lies below 0x10000, so the result is a single
    // UTF-16 unit.
    return QString::fromUcs4(&codepoint, 1);
}

struct EmbeddedFont
{
    // Stays -1 when the font database refused the file; fontLoaded reads only this.
    int id = -1;
    QString family;
};

const EmbeddedFont &embeddedFont()
{
    // Initialized on the first call only, with thread-safe static initialization, so the font is
    // added to the database at most once.
    static const EmbeddedFont font = [] {
        EmbeddedFont f;
        f.id = QFontDatabase::addApplicationFont(QStringLiteral(":/WexloBar/Ui/fonts/MaterialIcons-Regular.ttf"));
        // A failed registration skips the family query and takes the fallback branch below.
        const QStringList families = f.id >= 0 ? QFontDatabase::applicationFontFamilies(f.id) : QStringList();
        if (families.isEmpty()) {
            qWarning().noquote() << "[SymbolMap] the embedded icon font could not be loaded";
            // Gives views a family name even without the file; fontLoaded still decides on the id
            // alone.
            f.family = QStringLiteral("Material Icons");
        } else {
            f.family = families.first();
        }
        return f;
    }();
    return font;
}

} // namespace

SymbolMap::SymbolMap(QObject *parent)
    : QObject(parent)
{
}

SymbolMap *SymbolMap::create(QQmlEngine *, QJSEngine *)
{
    // One per engine, owned by it.
    auto *map = new SymbolMap;
    // No parent is set, so the engine's garbage collector decides when the instance is deleted.
    QQmlEngine::setObjectOwnership(map, QQmlEngine::JavaScriptOwnership);
    return map;
}

QString SymbolMap::glyphFor(QStringView symbolName)
{
    const Entry *entry = find(symbolName);
    // Unknown and empty names both get fallbackCodepoint, so the view always draws one glyph from
    // the font.
    return glyphOf(entry ? entry->codepoint : fallbackCodepoint);
}

bool SymbolMap::isKnown(QStringView symbolName)
{
    return find(symbolName) != nullptr;
}

QString SymbolMap::fallbackGlyph()
{
    return glyphOf(fallbackCodepoint);
}

std::span<const SymbolMap::Entry> SymbolMap::entries()
{
    // Views the static array without copying it; the span stays valid for the program's lifetime.
    return table;
}

QString SymbolMap::fontFamily()
{
    // The first call here or in fontLoaded registers the font.
    return embeddedFont().family;
}

bool SymbolMap::fontLoaded()
{
    return embeddedFont().id >= 0;
}
