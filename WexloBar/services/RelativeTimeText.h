#pragma once

#include <QDateTime>
#include <QString>

// A past moment written as the time since then in its two largest units ("45 sec",
// "2 min, 5 sec", "1 hr, 10 min", "3 days, 2 hr"); a moment in the future counts as now.
namespace RelativeTimeText {

QString format(const QDateTime &moment, const QDateTime &now);
QString formatSeconds(qint64 seconds);

} // namespace RelativeTimeText
