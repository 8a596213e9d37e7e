/*
 * A Quick item that lays out its visible children in flow rows at their implicit sizes. Any change
 * that could move a child (spacing, width, a child's implicit size or visibility, children added
 * or removed) only schedules a polish. updatePolish then places the children through FlowGeometry
 * and sets the implicit height, so the parent can size the item. The item's own height does not
 * limit placement.
 */
#include "WexloBar/ui/FlowLayout.h"

#include "WexloBar/ui/FlowGeometry.h"

FlowLayout::FlowLayout(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    emit spacingChanged();
    polish();
}

void FlowLayout::componentComplete()
{
    QQuickItem::componentComplete();
    // Ensures a first layout even when no property changes after creation.
    polish();
}

QList<QQuickItem *> FlowLayout::laidOutChildren() const
{
    QList<QQuickItem *> children;
    for (QQuickItem *child : childItems()) {
        // A Repeater is an item of its own that places its delegates beside it.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            children.append(child);
    }
    return children;
}

void FlowLayout::follow(QQuickItem *child)
{
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        follow(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops the connections follow made, so a child reparented elsewhere no longer polishes
        // this layout.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width moves children; the height is what they make it.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void FlowLayout::updatePolish()
{
    const QList<QQuickItem *> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (QQuickItem *child : children)
        sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));

    const qreal available = width();
    const QList<QPointF> positions = FlowGeometry::place(QRectF(0, 0, available, height()), sizes, m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children.at(i)->setPosition(positions.at(i));
        // Children are sized to their implicit size, which overwrites any size set on a child.
        children.at(i)->setSize(sizes.at(i));
    }
    // No width given is measured as none (0), as a layout proposal without a width is.
    const QSizeF needed = FlowGeometry::measure(sizes, available > 0 ? std::optional<qreal>(available) : std::nullopt, m_spacing);
    // Only the height is set; the implicit width is left to whoever sizes this item.
    setImplicitHeight(needed.height());
}
