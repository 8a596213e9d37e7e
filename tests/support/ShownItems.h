#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

// The first visible item with this objectName at or below `root`, searched breadth first
// through the visual tree (list delegates and a window's overlay, where popups live, are
// visual children only); nullptr when there is none.
inline QQuickItem *findShownItem(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> pending;
    if (root)
        pending.append(root);
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == objectName && item->isVisible())
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}
