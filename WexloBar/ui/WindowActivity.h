#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Whether anyone can see an item: `WindowActivity.active` is true while the item's window is
// shown. A hidden popover keeps its views; their endless animations and C++ loops bind to
// this and rest until it shows again.
class WindowActivity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowActivity is an attached property.")
    QML_ATTACHED(WindowActivity)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit WindowActivity(QObject *attachee);
    static WindowActivity *qmlAttachedProperties(QObject *attachee);

    bool isActive() const { return m_active; }

signals:
    void activeChanged();

private:
    void followWindow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
};
