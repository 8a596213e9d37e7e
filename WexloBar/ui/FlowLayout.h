#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Places its children in rows, left to right, wrapping at its width (FlowGeometry), each at
// its implicit size. Only visible children count, and a Repeater's own item does not.
// `implicitWidth` stays 0 (it takes the width it is given); `implicitHeight` is the height the
// rows need at the current width. Laid out again in updatePolish after any change of the
// children, their sizes or visibility, the width or `spacing`.
class FlowLayout : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

signals:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    QList<QQuickItem *> laidOutChildren() const;
    void follow(QQuickItem *child);

    qreal m_spacing = 0;
};
