#include "WexloBar/ui/ViewAppearance.h"

ViewAppearance::ViewAppearance(QObject *parent)
    : QObject(parent)
{
}

void ViewAppearance::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (m_active && m_built)
        emit appeared();
}

void ViewAppearance::componentComplete()
{
    // The view counts as built once everything made with it is complete, not while QML is
    // still completing its objects: a view that reloads here would change what its layouts
    // hold while they are half made, and a layout that is changed then is never placed again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_built = true;
            // Built into a window that is already shown: that is its first appearance.
            if (m_active)
                emit appeared();
        },
        Qt::QueuedConnection);
}
