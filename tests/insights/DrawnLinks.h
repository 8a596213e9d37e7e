#pragma once

#include "tests/support/QmlTestHarness.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QRect>

// The theme's link colour, and the pure blue rich text draws its links in when nothing else
// gives them a colour.
inline const QColor themeLinkColor("#0a84ff");
inline const QColor unstyledLinkColor("#0000ff");

// What a grab of the window shows of links over one item: its pixels drawn in the theme's
// link colour, and those in the unstyled links' blue.
struct DrawnLinks
{
    int themed = 0;
    int unstyled = 0;
};

inline DrawnLinks drawnLinks(const QImage &grab, const QQuickItem *item)
{
    DrawnLinks drawn;
    const qreal ratio = grab.devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect().intersected(grab.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = grab.pixelColor(x, y);
            if (colorNear(pixel, themeLinkColor, 8))
                ++drawn.themed;
            if (colorNear(pixel, unstyledLinkColor, 60))
                ++drawn.unstyled;
        }
    }
    return drawn;
}
