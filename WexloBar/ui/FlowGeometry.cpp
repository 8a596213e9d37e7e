/*
 * Computes flow rows twice with one wrapping rule: measure gives the needed height, place gives
 * each child's position.
 */
#include "WexloBar/ui/FlowGeometry.h"

#include <algorithm>

namespace FlowGeometry {

QSizeF measure(const QList<QSizeF> &children, std::optional<qreal> width, qreal spacing)
{
    const qreal available = width.value_or(0);
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF &child : children) {
        // The x > 0 check keeps an oversized child alone on its row; width 100, children 60 and
        // 60, spacing 8: the second sees 68 + 60 > 100 and wraps.
        if (x + child.width() > available && x > 0) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    // Trailing spacing stays in x, never in the height; with no children the result is (width, 0).
    return QSizeF(available, y + rowHeight);
}

QList<QPointF> place(const QRectF &bounds, const QList<QSizeF> &children, qreal spacing)
{
    QList<QPointF> positions;
    positions.reserve(children.size());
    qreal x = bounds.left();
    qreal y = bounds.top();
    qreal rowHeight = 0;
    for (const QSizeF &child : children) {
        if (x + child.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        positions.append(QPointF(x, y));
        x += child.width() + spacing;
        rowHeight = std::max(rowHeight, child.height());
    }
    return positions;
}

} // namespace FlowGeometry
