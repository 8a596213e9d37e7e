#include "WexloBar/shell/PopoverPlacement.h"

#include <algorithm>

namespace PopoverPlacement {

QPoint place(const std::optional<QRect> &iconGeometry, QPoint cursor, QSize windowSize, const QRect &available, int gap)
{
    QPoint anchorTop;    // where the window would hang from
    QPoint anchorBottom; // where it would stand on, when there is no room below
    if (iconGeometry && iconGeometry->isValid() && !iconGeometry->isEmpty()) {
        const int centreX = iconGeometry->center().x();
        anchorTop = QPoint(centreX, iconGeometry->bottom() + 1 + gap);
        anchorBottom = QPoint(centreX, iconGeometry->top() - gap);
    } else {
        anchorTop = QPoint(cursor.x(), cursor.y() + gap);
        anchorBottom = QPoint(cursor.x(), cursor.y() - gap);
    }

    int x = anchorTop.x() - windowSize.width() / 2;
    int y = anchorTop.y();
    // A panel at the bottom of the screen: open upwards.
    if (y + windowSize.height() > available.bottom() + 1 && anchorBottom.y() - windowSize.height() >= available.top())
        y = anchorBottom.y() - windowSize.height();

    // Keep inside the free area; a window larger than the area keeps its top-left corner in it.
    x = std::max(available.left(), std::min(x, available.right() + 1 - windowSize.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - windowSize.height()));
    return {x, y};
}

} // namespace PopoverPlacement
