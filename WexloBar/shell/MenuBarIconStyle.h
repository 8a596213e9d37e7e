#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusManagerTypes.h"

#include <QColor>

#include <chrono>

// How the tray icon looks and breathes in one state.
struct MenuBarIconStyle
{
    enum class Tint { tertiary, orange, red, white };

    Tint tint = Tint::white;
    double dimOpacity = 0.7;
    std::chrono::milliseconds halfPeriod{2500};

    QColor color() const;
    // The thin edge around the glyph in every state: dark, so that the white and the other
    // light tints read on light panels as well as on dark ones.
    static QColor edgeColor();
    bool operator==(const MenuBarIconStyle &) const = default;

    // The proxy state decides first; the overall status counts only while connected.
    static MenuBarIconStyle forState(ProxyStatus proxy, ServiceStatus overall);
};

// When each pre-rendered frame of one breathing cycle is shown.
//
// A half-period (dim to full) is cut into `steps` equal stretches of time; frame k shows the
// eased opacity at k/steps. The cycle runs 0 → steps → 0 and repeats. The number of steps
// follows the breathing speed so that the frame rate never exceeds maxFramesPerSecond, and
// slow breathing is drawn with few frames rather than many.
class BreathingSchedule
{
public:
    static constexpr int maxSteps = 6;
    static constexpr double maxFramesPerSecond = 9.0;

    explicit BreathingSchedule(const MenuBarIconStyle &style);

    int steps() const { return m_steps; }
    int frameCount() const { return m_steps + 1; }
    std::chrono::milliseconds frameInterval() const { return m_interval; }
    // Opacity of frame `index` (0 = dim, steps() = full).
    double opacity(int index) const;
    // The frame shown at `tick` ticks after the breathing started (ping-pong).
    int frameAtTick(qint64 tick) const;

    // Ease-in-out (the smooth cubic), 0 → 0 and 1 → 1.
    static double ease(double t);

private:
    double m_dim;
    int m_steps;
    std::chrono::milliseconds m_interval;
};
