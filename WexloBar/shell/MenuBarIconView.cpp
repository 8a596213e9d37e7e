/*
 * Draws the tray icon's frames and runs its breathing animation. The constructor reads the state
 * from the StatusManager and shows frame 0. Breathing begins only once appear() has been called.
 * After that the frame timer calls tick(), which maps the tick count to a frame through the
 * schedule. applyStyle() rebuilds that schedule whenever the tint changes, and restartPulse()
 * resets the breathing after a change of overall status. showFrame() emits iconChanged only when
 * the frame index changes, and frameIcon() caches each rendered icon, so repeated frames cost no
 * drawing.
 */
#include "WexloBar/shell/MenuBarIconView.h"

#include "WexloBar/shell/MenuBarIconGlyph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScreen>

#include <cmath>

MenuBarIconView::MenuBarIconView(StatusManager *monitor, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_schedule(m_style)
{
    // Device pixels are rounded up: a ratio of 1.25 gives ceil(27.5) = 28. Without a primary
    // screen, the size stays at 22.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_pixelSize = int(std::ceil(iconSize * screen->devicePixelRatio()));

    m_frameTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &MenuBarIconView::tick);
    m_restartTimer.setSingleShot(true);
    m_restartTimer.setInterval(50);
    // Resetting m_tick makes the restarted breathing begin from the frame of tick 0, not from
    // where it stopped.
    connect(&m_restartTimer, &QTimer::timeout, this, [this] {
        m_pulsing = true;
        m_tick = 0;
        m_frameTimer.start(int(m_schedule.frameInterval().count()));
    });

    if (m_monitor) {
        // Either signal may change the look, so both re-read the state with a restart allowed.
        connect(m_monitor, &StatusManager::activeServicesChanged, this, [this] { readState(true); });
        connect(m_monitor, &StatusManager::proxyStatusChanged, this, [this] { readState(true); });
        // Seeding m_overall here means the first signal compares against the status at
        // construction.
        m_overall = m_monitor->menuBarStatus();
    }
    readState(false);
    // If readState already emitted frame 0 through applyStyle, m_frameIndex is 0 and this call
    // does nothing. Otherwise it is still -1 and this emits the first icon.
    showFrame(0);
}

void MenuBarIconView::appear()
{
    // Only the first call starts the breathing; later calls change nothing.
    if (m_appeared)
        return;
    m_appeared = true;
    m_pulsing = true;
    m_tick = 0;
    m_frameTimer.start(int(m_schedule.frameInterval().count()));
}

void MenuBarIconView::restartPulse()
{
    ++m_restartCount;
    m_pulsing = false;
    m_frameTimer.stop();
    // During the 50 ms gap, the icon rests on frame 0.
    showFrame(0);
    // Calling start() on a running single-shot timer restarts it. Several quick restarts therefore
    // resume only once, 50 ms after the last.
    m_restartTimer.start();
}

void MenuBarIconView::readState(bool allowRestart)
{
    // With no monitor, or once it is destroyed (QPointer), the state defaults to connected and
    // operational.
    const ProxyStatus proxy = m_monitor ? m_monitor->proxyStatus() : ProxyStatus::connected;
    const ServiceStatus overall = m_monitor ? m_monitor->menuBarStatus() : ServiceStatus::operational;
    const bool overallChanged = overall != m_overall;
    m_overall = overall;
    applyStyle(MenuBarIconStyle::forState(proxy, overall));
    // Only a change of the overall status restarts the breathing; the proxy state alone
    // changes the look at the next frame.
    if (allowRestart && overallChanged && m_appeared)
        restartPulse();
}

void MenuBarIconView::applyStyle(const MenuBarIconStyle &style)
{
    // An unchanged style keeps the schedule, the timer interval and the cached frames as they are.
    if (style == m_style)
        return;
    m_style = style;
    m_schedule = BreathingSchedule(style);
    if (m_frameTimer.isActive())
        m_frameTimer.setInterval(int(m_schedule.frameInterval().count()));
    // Breathing continues at the current tick, mapped through the new schedule.
    const int index = m_pulsing ? m_schedule.frameAtTick(m_tick) : 0;
    // The index may be the same as before, but the picture differs under the new style, so -1
    // forces showFrame to emit.
    m_frameIndex = -1;
    showFrame(index);
}

void MenuBarIconView::tick()
{
    ++m_tick;
    showFrame(m_schedule.frameAtTick(m_tick));
}

void MenuBarIconView::showFrame(int index)
{
    if (index == m_frameIndex)
        return;
    m_frameIndex = index;
    emit iconChanged(frameIcon(index));
}

QIcon MenuBarIconView::icon() const
{
    return frameIcon(m_frameIndex < 0 ? 0 : m_frameIndex);
}

QImage MenuBarIconView::frameImage(int index) const
{
    return renderFrame(m_style.color(), m_schedule.opacity(index), m_pixelSize);
}

QIcon MenuBarIconView::frameIcon(int index) const
{
    // The key joins the tint (as an integer), the dim opacity, the step count and the index with
    // slashes. Styles that agree on all four share their icons.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(int(m_style.tint))
                            .arg(m_style.dimOpacity)
                            .arg(m_schedule.steps())
                            .arg(index);
    auto found = m_frames.constFind(key);
    if (found != m_frames.constEnd())
        return *found;
    QIcon icon(QPixmap::fromImage(frameImage(index)));
    // At a device pixel ratio of 1, the icon holds a 22 px and a 32 px pixmap. At 2 it holds only
    // a 44 px one, which is already above 32.
    if (m_pixelSize < mediumPixelSize)
        icon.addPixmap(QPixmap::fromImage(renderFrame(m_style.color(), m_schedule.opacity(index), mediumPixelSize)));
    // Entries are never removed.
    m_frames.insert(key, icon);
    return icon;
}

QImage MenuBarIconView::renderFrame(const QColor &color, double opacity, int pixelSize)
{
    // The glyph with its edge is drawn whole, then faded as one: a dimmed tint must not let the
    // edge under it show through.
    QImage glyph(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is not cleared, so it is filled transparent before drawing.
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        // For example, pixelSize 44 gives a scale of 2, so all later coordinates are in logical
        // units of the 22-unit square.
        const double scale = pixelSize / double(iconSize);
        painter.scale(scale, scale);
        const double inset = (iconSize - MenuBarIconGlyph::boxSize) / 2.0;
        painter.translate(inset, inset);
        // Half of the stroke lies outside the outline: the edge; the tint covers the other half.
        painter.strokePath(MenuBarIconGlyph::path(), QPen(MenuBarIconStyle::edgeColor(), 2 * MenuBarIconGlyph::edgeWidth,
                                                          Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The fill comes after the stroke so that it covers the inner half of the stroke.
        painter.fillPath(MenuBarIconGlyph::path(), color);
    }
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The opacity is applied once, to the finished glyph, when it is copied into the result.
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, glyph);
    painter.end();
    return image;
}
