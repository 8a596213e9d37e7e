#include "WexloBar/shell/PopoverWindow.h"

#include "WexloBar/shell/PopoverPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

PopoverWindow::PopoverWindow(EngineSource engine, QUrl source, QVariantMap initialProperties, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_source(std::move(source))
    , m_initialProperties(std::move(initialProperties))
{
}

PopoverWindow::~PopoverWindow()
{
    delete m_view.data();
}

void PopoverWindow::ensureWindow()
{
    if (m_view)
        return;
    m_view = new QQuickView(m_engine(), nullptr);
    m_view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    m_view->setTitle(QStringLiteral("WexloBar"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(contentSize);
    m_view->setMinimumSize(contentSize);
    m_view->setMaximumSize(contentSize);
    m_view->setColor(QColor(0x1c, 0x1c, 0x1e));
    m_view->setInitialProperties(m_initialProperties);
    m_view->setSource(m_source);
    for (const QQmlError &error : m_view->errors())
        qWarning().noquote() << "[popover]" << error.toString();
    connect(m_view, &QWindow::activeChanged, this, [this] {
        if (!m_view || m_view->isActive() || !m_view->isVisible())
            return;
        // The user clicked elsewhere: close, as a transient popover does.
        // When a popup of the application's own took the focus (the tray's menu on XEmbed),
        // it only grabbed the keyboard: the window system's focus is still here. It goes to
        // the popup before this window unmaps, else it falls back to the root window, the
        // application goes inactive and Qt closes the popup.
        if (QWindow *popup = QGuiApplication::focusWindow(); popup && popup->type() == Qt::Popup)
            popup->requestActivate();
        m_view->hide();
        m_cursorAtFocusClose = QCursor::pos();
        m_sinceFocusClose.start();
        emit closedByFocusLoss();
    });
}

bool PopoverWindow::isShown() const
{
    return m_view && m_view->isVisible();
}

void PopoverWindow::show(const std::optional<QRect> &iconGeometry, QPoint cursor)
{
    ensureWindow();
    QScreen *screen = nullptr;
    if (iconGeometry && !iconGeometry->isEmpty())
        screen = QGuiApplication::screenAt(iconGeometry->center());
    if (!screen)
        screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), contentSize);
    if (screen)
        m_view->setScreen(screen);
    m_view->setPosition(PopoverPlacement::place(iconGeometry, cursor, contentSize, available));
    m_view->show();
    m_view->raise();
    m_view->requestActivate();
}

void PopoverWindow::close()
{
    if (m_view)
        m_view->hide();
}

void PopoverWindow::raise()
{
    if (!isShown())
        return;
    m_view->raise();
    m_view->requestActivate();
}

bool PopoverWindow::justClosedByFocusLoss(const std::optional<QRect> &iconGeometry) const
{
    if (!m_sinceFocusClose.isValid() || m_sinceFocusClose.elapsed() >= closingClickWindowMs)
        return false;
    return !iconGeometry || iconGeometry->contains(m_cursorAtFocusClose);
}
