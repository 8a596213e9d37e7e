#pragma once

#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <functional>

// An AI text of `count` bullet lines, "- Point 1 of seventy." and on, as a reply's JSON text
// holds it (its line breaks escaped).
inline QByteArray numberedPointsJson(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "- Point " + QByteArray::number(i) + " of seventy.\\n";
    return text;
}

// The item itself or its nearest ancestor that scrolls its content (a Flickable or a list).
inline QQuickItem *scrollerAround(QQuickItem *item)
{
    while (item && !item->inherits("QQuickFlickable"))
        item = item->parentItem();
    return item;
}

// The part of the scene a scrolling view shows.
inline QRectF viewportOf(QQuickItem *scroller)
{
    return scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
}

// Turns the mouse wheel over `scroller` a notch at a time, as a user reads on, until it is at
// its end; `eachStep` looks at what shows after every notch (and before the first). False
// when the end was not reached within `maxNotches`.
inline bool wheelToEnd(QmlTestHarness &harness, QQuickItem *scroller, const std::function<void()> &eachStep = {}, int maxNotches = 600)
{
    if (eachStep)
        eachStep();
    for (int notch = 0; notch < maxNotches; ++notch) {
        if (scroller->property("atYEnd").toBool())
            return true;
        const QPointF at = scroller->mapToScene(QPointF(scroller->width() / 2, scroller->height() / 2));
        QWheelEvent wheel(at, harness.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Flickable reads the wheel's speed from the events' times.
        wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
        QGuiApplication::sendEvent(harness.window(), &wheel);
        harness.settle(std::chrono::milliseconds(30));
        if (eachStep)
            eachStep();
    }
    // The last notch's movement may still be running out.
    harness.settle(std::chrono::milliseconds(300));
    return scroller->property("atYEnd").toBool();
}

// Pixels of text drawn inside `sceneRect`: the theme draws text light on its dark materials,
// so a pixel brighter than any of their tints is ink.
inline int inkIn(const QImage &grab, const QRectF &sceneRect)
{
    const qreal ratio = grab.devicePixelRatio();
    const QRect area = QRectF(sceneRect.topLeft() * ratio, sceneRect.size() * ratio).toAlignedRect().intersected(grab.rect());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(grab.pixel(x, y)) > 150)
                ++ink;
        }
    }
    return ink;
}

// Whether the bottom `height` of `item` (a text's last line; all of it when it is lower)
// lies wholly inside the scroller's viewport and shows ink in the grab.
inline bool bottomDrawn(const QImage &grab, QQuickItem *scroller, QQuickItem *item, qreal height)
{
    if (!item || !item->isVisible() || item->height() <= 0)
        return false;
    height = std::min(height, item->height());
    const QRectF last = item->mapRectToScene(QRectF(0, item->height() - height, item->width(), height));
    return viewportOf(scroller).contains(last) && inkIn(grab, last) > 10;
}

// The shown rich texts of AI lines below `root` ("markdownDocument"), whose text holds `what`.
inline QQuickItem *shownTextHolding(QQuickItem *root, const QString &what)
{
    for (QQuickItem *item : itemsNamed(root, QStringLiteral("markdownDocument")))
        if (item->isVisible() && item->property("text").toString().contains(what))
            return item;
    return nullptr;
}

// The last "Point N" of the shown rich texts below `root`, with what follows it on its line
// (an ellipsis, when the text was cut): for a failure's message.
inline QString lastPointShown(QQuickItem *root)
{
    int last = 0;
    QString ending;
    for (QQuickItem *item : itemsNamed(root, QStringLiteral("markdownDocument"))) {
        const QString text = item->property("text").toString();
        for (qsizetype at = text.indexOf(QLatin1String("Point ")); at >= 0; at = text.indexOf(QLatin1String("Point "), at + 1)) {
            const int n = text.mid(at + 6, 3).split(QLatin1Char(' ')).value(0).toInt();
            if (n > last) {
                last = n;
                ending = text.mid(at, text.indexOf(QLatin1Char('<'), at) - at);
            }
        }
    }
    return last ? ending : QStringLiteral("<no point shown>");
}
