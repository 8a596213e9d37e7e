#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A rounded-rectangle outline stroked with a linear gradient, as the popover's hairline
// borders are drawn: colours evenly spaced from the top-leading to the bottom-trailing corner
// (diagonal) or from the top to the bottom edge.
class GradientOutline : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY appearanceChanged)
    Q_PROPERTY(bool diagonal READ diagonal WRITE setDiagonal NOTIFY appearanceChanged)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY appearanceChanged)

public:
    explicit GradientOutline(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);
    bool diagonal() const { return m_diagonal; }
    void setDiagonal(bool diagonal);
    QVariantList colors() const;
    void setColors(const QVariantList &colors);

    void paint(QPainter *painter) override;

signals:
    void appearanceChanged();

private:
    qreal m_radius = 0;
    qreal m_lineWidth = 0.5;
    bool m_diagonal = true;
    QList<QColor> m_colors;
};
