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
    // hold while the outer ones are not complete yet, and an inner layout changed then can
    // stay unplaced for good (a list shown at that moment was never drawn).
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
