/*
 * Attached object that follows whether its item's window is shown: the constructor and
 * windowChanged both go through followWindow, which moves the visibleChanged connection to the new
 * window, and update emits only on a real change.
 */
#include "WexloBar/ui/WindowActivity.h"

#include <QQuickItem>
#include <QQuickWindow>

WindowActivity::WindowActivity(QObject *attachee)
    : QObject(attachee)
    , m_item(qobject_cast<QQuickItem *>(attachee))
{
    if (!m_item)
        return; // only items are shown in windows; anything else is never active
    connect(m_item, &QQuickItem::windowChanged, this, &WindowActivity::followWindow);
    followWindow(m_item->window());
}

WindowActivity *WindowActivity::qmlAttachedProperties(QObject *attachee)
{
    return new WindowActivity(attachee);
}

void WindowActivity::followWindow(QQuickWindow *window)
{
    // Cuts every connection from the old window, so its visibility stops counting.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window)
        connect(m_window, &QWindow::visibleChanged, this, &WindowActivity::update);
    update();
}

void WindowActivity::update()
{
    // The QPointer reads null once the window is destroyed, which counts as inactive.
    const bool active = m_window && m_window->isVisible();
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}
