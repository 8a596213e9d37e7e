/*
 * Works out the cooling-down countdown from the clock: the seconds left until the next multiple of
 * 15 minutes since the Unix epoch, and their m:ss text.
 */
#include "WexloBar/insights/CoolingDownCard.h"

#include "WexloBar/platform/Clock.h"

#include <cstdio>

namespace CoolingDownCard {

int secondsUntilReset(const QDateTime &now)
{
    constexpr qint64 quarterHourMs = 900 * 1000;
    const qint64 t = now.toMSecsSinceEpoch();
    qint64 periods = t / quarterHourMs;
    // Division truncates toward zero, so before 1970 the period must drop by one; t = -1 ms gives
    // periods -1 and 1 ms remaining.
    if (t % quarterHourMs < 0)
        --periods; // floor for times before 1970
    const qint64 remainingMs = (periods + 1) * quarterHourMs - t;
    const int seconds = int(remainingMs / 1000);
    return seconds < 1 ? 0 : seconds;
}

int secondsUntilReset()
{
    return secondsUntilReset(Clock::current().now());
}

QString countdownText(int secondsLeft)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", secondsLeft / 60, secondsLeft % 60);
    return QString::fromLatin1(text);
}

} // namespace CoolingDownCard
