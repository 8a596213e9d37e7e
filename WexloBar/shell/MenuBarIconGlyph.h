#pragma once

#include <QPainterPath>

// The "MenuBarIcon" template glyph: a ring crossed by a pulse line, drawn in an 18 × 18 box.
// Only its shape matters; the tray icon tints it per state.
namespace MenuBarIconGlyph {

constexpr double boxSize = 18.0;
// How far the dark edge drawn around the glyph reaches out from its outline, in box units.
constexpr double edgeWidth = 0.8;

// A filled outline in box coordinates (0…18).
const QPainterPath &path();

} // namespace MenuBarIconGlyph
