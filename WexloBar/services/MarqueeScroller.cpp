/*
 * Drives a one-line text that slides left when it overflows. A pause timer leads into a cycle in
 * which a linear QVariantAnimation carries `offset` from its current value to minus the text width
 * plus the gap, while a cycle timer of the same length ends the cycle, resets the offset to 0 and
 * starts the next one. `m_looping` gates both timer slots, so a stop that lands after a timeout
 * was queued does nothing. Width and activation changes go through restartLoop, which arms the
 * pause only for overflowing text while active.
 */
#include "WexloBar/services/MarqueeScroller.h"

#include <QFontMetricsF>

#include <cmath>

// Rounded to whole milliseconds: a 300-point text moves 332 points at 42 per second, 332 / 42 *
// 1000 ≈ 7904.8, giving 7905.
int MarqueeScroller::cycleDurationMs(qreal textWidth)
{
    return int(std::lround(cycleDistance(textWidth) / pointsPerSecond * 1000.0));
}

qreal MarqueeScroller::measure(const QString &text, const QFont &font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

qreal MarqueeScroller::capHeight() const
{
    return QFontMetricsF(m_font).capHeight();
}

MarqueeScroller::MarqueeScroller(QObject *parent) : QObject(parent)
{
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setTimerType(Qt::PreciseTimer);
    m_cycleTimer.setSingleShot(true);
    m_cycleTimer.setTimerType(Qt::PreciseTimer);
    m_slide.setEasingCurve(QEasingCurve::Linear);
    connect(&m_pauseTimer, &QTimer::timeout, this, &MarqueeScroller::startCycle);
    connect(&m_cycleTimer, &QTimer::timeout, this, &MarqueeScroller::finishCycle);
    connect(&m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toReal()); });
}

MarqueeScroller::~MarqueeScroller()
{
    stopLoop();
}

void MarqueeScroller::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Read before the change so that needsScrollChanged fires only when the answer actually flips.
    const bool scrolled = needsScroll();
    m_text = text;
    emit textChanged();
    emit textWidthChanged();
    if (scrolled != needsScroll())
        emit needsScrollChanged();
    // Snap back to the start; a running loop measures the new text at its next cycle.
    m_slide.stop();
    setOffset(0);
}

void MarqueeScroller::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    const bool scrolled = needsScroll();
    m_font = font;
    emit fontChanged();
    emit textWidthChanged();
    if (scrolled != needsScroll())
        emit needsScrollChanged();
}

void MarqueeScroller::setContainerWidth(qreal width)
{
    if (width == m_containerWidth)
        return;
    const bool scrolled = needsScroll();
    m_containerWidth = width;
    emit containerWidthChanged();
    if (scrolled != needsScroll())
        emit needsScrollChanged();
    // A new width can turn scrolling on or off, so the loop is rebuilt from its first pause.
    restartLoop();
}

void MarqueeScroller::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    restartLoop();
}

void MarqueeScroller::stopLoop()
{
    // A cancelled loop leaves the offset where it was; the next run resets it.
    m_looping = false;
    m_pauseTimer.stop();
    m_cycleTimer.stop();
    m_slide.stop();
}

void MarqueeScroller::restartLoop()
{
    stopLoop();
    setOffset(0);
    // A container of width 0 or less, text that fits, or an inactive scroller leaves the loop off
    // with the offset at 0.
    if (!needsScroll() || !m_active)
        return;
    m_looping = true;
    m_pauseTimer.start(initialPauseMs);
}

void MarqueeScroller::startCycle()
{
    if (!m_looping)
        return;
    // Measured afresh each cycle, so a text or font change mid-loop sets the distance and duration
    // of the next cycle.
    const qreal width = textWidth();
    const int duration = cycleDurationMs(width);
    m_slide.stop();
    m_slide.setStartValue(m_offset);
    m_slide.setEndValue(-cycleDistance(width));
    m_slide.setDuration(duration);
    m_slide.start();
    // The timer, not the animation's own end, closes the cycle; both run for the same duration.
    m_cycleTimer.start(duration);
}

void MarqueeScroller::finishCycle()
{
    if (!m_looping)
        return;
    m_slide.stop();
    setOffset(0); // unseen: the repeat now stands where the text started
    // Chains straight into the next cycle, with no initial pause.
    startCycle();
}

void MarqueeScroller::setOffset(qreal offset)
{
    // Skipping equal values keeps repeated resets to 0 from emitting offsetChanged.
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}
