#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/shell/MenuBarIconStyle.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

// The tray icon's picture: the glyph tinted for the current state, breathing between a dim
// and a full opacity. Frames are rendered once per state and reused; a new frame is handed out
// (iconChanged) only when the picture changes, at the schedule's frame rate.
class MenuBarIconView : public QObject
{
    Q_OBJECT
public:
    // Logical size of the drawn icon; the glyph sits centred in it at 18 × 18.
    static constexpr int iconSize = 22;
    // A second, larger copy of each frame. A StatusNotifierItem export always carries one
    // size above 22 px and would otherwise scale every frame up to 64 px (three times the
    // bytes the tray host must read and decode per frame).
    static constexpr int mediumPixelSize = 32;

    explicit MenuBarIconView(StatusManager *monitor, QObject *parent = nullptr);

    // The view is on screen: breathing starts (towards full opacity).
    void appear();
    // Stops the breathing and starts it again 50 ms later, in the current state.
    void restartPulse();

    bool pulsing() const { return m_pulsing; }
    const MenuBarIconStyle &style() const { return m_style; }
    const BreathingSchedule &schedule() const { return m_schedule; }
    int frameIndex() const { return m_frameIndex; }
    QIcon icon() const;
    // The image of frame `index` of the current state, as the tray receives it.
    QImage frameImage(int index) const;
    int restartCount() const { return m_restartCount; }

    // Draws the glyph tinted with `color`, with its dark edge, at `opacity` into a square image
    // of `pixelSize`.
    static QImage renderFrame(const QColor &color, double opacity, int pixelSize);

signals:
    void iconChanged(const QIcon &icon);

private:
    void readState(bool allowRestart);
    void applyStyle(const MenuBarIconStyle &style);
    void tick();
    void showFrame(int index);
    QIcon frameIcon(int index) const;

    QPointer<StatusManager> m_monitor;
    MenuBarIconStyle m_style;
    BreathingSchedule m_schedule;
    ServiceStatus m_overall = ServiceStatus::operational;
    bool m_appeared = false;
    bool m_pulsing = false;
    qint64 m_tick = 0;
    int m_frameIndex = -1;
    int m_restartCount = 0;
    QTimer m_frameTimer;
    QTimer m_restartTimer;
    int m_pixelSize = iconSize;
    // Frames by style and index; a handful per state, kept for the whole run.
    mutable QHash<QString, QIcon> m_frames;
};
