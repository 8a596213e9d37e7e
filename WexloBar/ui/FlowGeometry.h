#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Rows of children, left to right, like words in the lines of a paragraph: a child starts a
// new row when it would cross the trailing edge, unless it is the first of its row. `spacing`
// separates the children of a row and the rows. Children are given at their own sizes.
namespace FlowGeometry {

// The size the children need at `width` (none: no width given, taken as 0): that width itself,
// not the widest row's, and the height of the rows.
QSizeF measure(const QList<QSizeF> &children, std::optional<qreal> width, qreal spacing);

// Where each child's top-leading corner goes inside `bounds`, in order.
QList<QPointF> place(const QRectF &bounds, const QList<QSizeF> &children, qreal spacing);

} // namespace FlowGeometry
