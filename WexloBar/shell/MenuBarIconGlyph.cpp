#include "WexloBar/shell/MenuBarIconGlyph.h"

#include <QPainterPathStroker>

namespace MenuBarIconGlyph {

static QPainterPath buildPath()
{
    // The ring.
    QPainterPath ring;
    ring.addEllipse(QPointF(9, 9), 8.2, 8.2);
    QPainterPath hole;
    hole.addEllipse(QPointF(9, 9), 6.6, 6.6);
    ring = ring.subtracted(hole);

    // The pulse line: flat, one beat up and down, flat again.
    QPainterPath beat;
    beat.moveTo(2.6, 9.6);
    beat.lineTo(5.8, 9.6);
    beat.lineTo(7.4, 5.0);
    beat.lineTo(10.2, 13.4);
    beat.lineTo(11.8, 8.4);
    beat.lineTo(15.4, 8.4);
    QPainterPathStroker stroker;
    stroker.setWidth(1.7);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath line = stroker.createStroke(beat);

    // The boolean operations give an odd-even path: the ring keeps its hole.
    return ring.united(line);
}

const QPainterPath &path()
{
    static const QPainterPath glyph = buildPath();
    return glyph;
}

} // namespace MenuBarIconGlyph
