/*
 * Maps proxy and service status to a tint, a dim opacity and a breathing half-period.
 * BreathingSchedule turns that style into frames: it picks a step count and an interval, opacity
 * gives each frame's eased value, and frameAtTick bounces the frame index between 0 and the step
 * count.
 */
#include "WexloBar/shell/MenuBarIconStyle.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

QColor MenuBarIconStyle::color() const
{
    switch (tint) {
    case Tint::tertiary:
        return QColor(0x8e, 0x8e, 0x93); // a muted grey that reads on light and dark panels
    case Tint::orange:
        return QColor(0xff, 0x95, 0x00);
    case Tint::red:
        return QColor(0xff, 0x3b, 0x30);
    case Tint::white:
        break;
    }
    return QColor(0xff, 0xff, 0xff);
}

QColor MenuBarIconStyle::edgeColor()
{
    return QColor(0, 0, 0, 217); // 85 % black
}

MenuBarIconStyle MenuBarIconStyle::forState(ProxyStatus proxy, ServiceStatus overall)
{
    switch (proxy) {
    case ProxyStatus::unreachable:
        return {Tint::tertiary, 0.3, 4000ms};
    case ProxyStatus::stale:
        return {Tint::tertiary, 0.45, 6000ms};
    case ProxyStatus::connected:
        break;
    }
    switch (overall) {
    case ServiceStatus::partialOutage:
        return {Tint::orange, 0.55, 850ms};
    case ServiceStatus::majorOutage:
        return {Tint::red, 0.25, 350ms};
    default:
        return {Tint::white, 0.7, 2500ms};
    }
}

BreathingSchedule::BreathingSchedule(const MenuBarIconStyle &style)
    : m_dim(style.dimOpacity)
{
    const double seconds = std::chrono::duration<double>(style.halfPeriod).count();
    // For example, a 2500 ms half-period gives floor(22.5) = 22, clamped to 6 steps of 417 ms. A
    // 350 ms half-period gives floor(3.15) = 3 steps of 117 ms.
    const int byRate = int(std::floor(seconds * maxFramesPerSecond));
    m_steps = std::clamp(byRate, 2, maxSteps);
    m_interval = std::chrono::milliseconds(std::max<qint64>(1, qint64(std::llround(seconds * 1000.0 / m_steps))));
}

double BreathingSchedule::ease(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double BreathingSchedule::opacity(int index) const
{
    const double t = double(std::clamp(index, 0, m_steps)) / m_steps;
    return m_dim + (1.0 - m_dim) * ease(t);
}

int BreathingSchedule::frameAtTick(qint64 tick) const
{
    const qint64 cycle = 2 * qint64(m_steps);
    // The double modulo keeps negative ticks in range. With 6 steps, ticks 0 to 11 give frames 0
    // through 6 and back down to 1, and tick 12 starts again at 0.
    const qint64 phase = ((tick % cycle) + cycle) % cycle;
    return int(phase <= m_steps ? phase : cycle - phase);
}
