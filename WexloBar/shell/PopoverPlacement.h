#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a window anchored to the tray icon goes.
namespace PopoverPlacement {

// The window's top-left corner: centred under the icon's geometry when the tray gives one
// (above it when the icon sits at the bottom of the screen), else just below and centred on the
// cursor; always moved inside `available` (the screen's free area) as far as the size allows.
QPoint place(const std::optional<QRect> &iconGeometry, QPoint cursor, QSize windowSize, const QRect &available,
             int gap = 4);

} // namespace PopoverPlacement
