#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The GUI thread's longest stall: a turn of the event loop as often as it can take one, and
// the longest gap between two of them, from start() until stopNs().
class StallMeter
{
public:
    StallMeter()
    {
        m_turns.setInterval(0);
        QObject::connect(&m_turns, &QTimer::timeout, [this] { note(); });
    }

    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_turns.start();
    }

    // The longest gap in nanoseconds, the one up to now included.
    qint64 stopNs()
    {
        note();
        m_turns.stop();
        return m_longest;
    }

    // Since start().
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_turns;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
