#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Judges whether the proxy's data is current from its "last_updated" text.
namespace ProxyFreshness {

// Data older than this is stale.
inline constexpr qint64 staleAfterSeconds = 300;

// Parses an internet date-time exactly in the form YYYY-MM-DDTHH:MM:SS followed by "Z" or a
// "+HH:MM"/"-HH:MM" offset; no fractional seconds, no other separators. Anything else
// (including texts Qt's own ISO parser would accept) gives no value.
std::optional<QDateTime> parseInternetDateTime(const QString &text);

// stale when the text parses and lies more than 300 s before `now`; connected otherwise
// (also for an exactly 300 s old, a future or an unparsable time stamp).
ProxyStatus stateFor(const QString &lastUpdated, const QDateTime &now);

} // namespace ProxyFreshness
