#include "WexloBar/shell/AlertPopover.h"

#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>

AlertPopover::AlertPopover(QQmlEngine *engine, const QString &serviceName, std::function<void()> onDismiss,
                           QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_onDismiss(std::move(onDismiss))
{
    m_view = new QQuickView(engine, nullptr);
    // A tool tip window: no frame, above the others, never given the focus by the window manager.
    m_view->setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                     Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    m_view->setTitle(QStringLiteral("WexloBar Alert"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(contentSize);
    m_view->setColor(QColor(0x1c, 0x1c, 0x1e));
    m_view->setInitialProperties({{QStringLiteral("serviceName"), serviceName}});
    m_view->setSource(QUrl(QStringLiteral("qrc:/WexloBar/Shell/WexloAlertView.qml")));
    for (const QQmlError &error : m_view->errors())
        qWarning().noquote() << "[alert]" << error.toString();
    // The close button: the card's dismissed() signal.
    if (QQuickItem *root = m_view->rootObject())
        QObject::connect(root, SIGNAL(dismissed()), this, SLOT(handleDismiss()));
    // Rounded corners without a compositor: the window's shape is the card's.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(contentSize)), 10, 10);
    m_view->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

AlertPopover::~AlertPopover()
{
    delete m_view.data();
}

void AlertPopover::setServiceName(const QString &serviceName)
{
    m_serviceName = serviceName;
    // A hidden card takes the name at once, so it never shows the previous one when it opens.
    if (!isShown()) {
        showServiceName();
        return;
    }
    if (m_nameChangePending)
        return;
    m_nameChangePending = true;
    QMetaObject::invokeMethod(this, &AlertPopover::showServiceName, Qt::QueuedConnection);
}

void AlertPopover::showServiceName()
{
    m_nameChangePending = false;
    if (m_view && m_view->rootObject())
        m_view->rootObject()->setProperty("serviceName", m_serviceName);
}

void AlertPopover::showAt(QPoint topLeft)
{
    if (!m_view)
        return;
    if (m_view->isVisible() && m_view->position() == topLeft) {
        // A later alert in the same place: only brought to the top again, once per turn of
        // the event loop however many alerts come in it.
        if (!m_raisePending) {
            m_raisePending = true;
            QMetaObject::invokeMethod(this, &AlertPopover::bringToTop, Qt::QueuedConnection);
        }
        return;
    }
    m_view->setPosition(topLeft);
    m_view->show();
    // Showing the one card again maps it where it lies in the stack, under whatever was shown or
    // raised after it (the popover above all); every alert puts it on top.
    bringToTop();
}

void AlertPopover::bringToTop()
{
    m_raisePending = false;
    if (m_view && m_view->isVisible())
        m_view->raise();
}

void AlertPopover::close()
{
    if (m_view)
        m_view->hide();
}

bool AlertPopover::isShown() const
{
    return m_view && m_view->isVisible();
}

void AlertPopover::handleDismiss()
{
    if (m_onDismiss)
        m_onDismiss();
}
