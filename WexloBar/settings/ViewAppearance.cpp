#include "WexloBar/settings/ViewAppearance.h"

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
    m_built = true;
    // Built into a window that is already shown: that is its first appearance.
    if (m_active)
        emit appeared();
}
