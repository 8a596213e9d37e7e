#pragma once

#include <QDateTime>
#include <QString>

// The countdown of the card shown while the maker API refuses analyses: the endpoint's limit
// resets on the quarter hours of Unix time.
namespace CoolingDownCard {

// Whole seconds from `now` to the next 15-minute boundary: 0 during the last second before a
// boundary, 900 exactly on one.
int secondsUntilReset(const QDateTime &now);
// The same from the current clock.
int secondsUntilReset();
// "m:ss", e.g. 754 gives "12:34".
QString countdownText(int secondsLeft);

} // namespace CoolingDownCard
