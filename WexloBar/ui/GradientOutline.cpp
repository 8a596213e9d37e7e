/*
 * Stores the outline's look and paints it. Each setter saves its value, emits the shared
 * appearanceChanged signal and schedules a repaint. paint() then builds a linear gradient from the
 * stored colours and strokes a rounded rectangle with it.
 */
#include "WexloBar/ui/GradientOutline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

GradientOutline::GradientOutline(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Purely decorative: clicks go to what lies under it.
    setAcceptedMouseButtons(Qt::NoButton);
}

void GradientOutline::setRadius(qreal radius)
{
    m_radius = radius;
    emit appearanceChanged();
    update();
}

void GradientOutline::setLineWidth(qreal width)
{
    m_lineWidth = width;
    emit appearanceChanged();
    update();
}

void GradientOutline::setDiagonal(bool diagonal)
{
    m_diagonal = diagonal;
    emit appearanceChanged();
    update();
}

QVariantList GradientOutline::colors() const
{
    QVariantList list;
    for (const QColor &color : m_colors)
        list.append(color);
    return list;
}

void GradientOutline::setColors(const QVariantList &colors)
{
    m_colors.clear();
    for (const QVariant &value : colors)
        m_colors.append(value.value<QColor>());
    emit appearanceChanged();
    update();
}

void GradientOutline::paint(QPainter *painter)
{
    // Nothing is drawn without colours or when the item has no area.
    if (m_colors.isEmpty() || width() <= 0 || height() <= 0)
        return;
    // In diagonal mode the gradient runs corner to corner. Otherwise it runs down the left edge,
    // so colour changes only vertically.
    const QPointF end = m_diagonal ? QPointF(width(), height()) : QPointF(0, height());
    QLinearGradient gradient(QPointF(0, 0), end);
    // A single colour is set at both ends so the stroke is solid, since the spacing formula below
    // would divide by zero.
    if (m_colors.size() == 1) {
        gradient.setColorAt(0, m_colors.first());
        gradient.setColorAt(1, m_colors.first());
    } else {
        // Stops are evenly spaced: for example, three colours sit at 0, 0.5 and 1.
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(m_colors.size() - 1), m_colors.at(i));
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QBrush(gradient), m_lineWidth));
    painter->setBrush(Qt::NoBrush);
    // The stroke straddles its path, so pulling the rectangle in by half the line width keeps it
    // inside the item. A width of 0.5 insets 0.25 on each side.
    const qreal inset = m_lineWidth / 2;
    const QRectF rect = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    painter->drawRoundedRect(rect, m_radius, m_radius);
}
