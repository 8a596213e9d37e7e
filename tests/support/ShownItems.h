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

// Every item drawn below `root`, by the visual tree (popups, tooltips, list delegates and
// repeated items included, which are not always QObject children), `root` left out.
inline QList<QQuickItem *> itemsBelow(QQuickItem *root)
{
    QList<QQuickItem *> all;
    if (root)
        all = root->childItems();
    for (qsizetype i = 0; i < all.size(); ++i)
        all.append(all.at(i)->childItems());
    return all;
}

// The items below `root` with this objectName, shown or not.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> named;
    for (QQuickItem *item : itemsBelow(root))
        if (item->objectName() == objectName)
            named.append(item);
    return named;
}

// The first of them; nullptr when there is none.
inline QQuickItem *itemNamed(QQuickItem *root, const QString &objectName)
{
    const QList<QQuickItem *> named = itemsNamed(root, objectName);
    return named.isEmpty() ? nullptr : named.first();
}
