#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How one logged change reads in the History list.
namespace IncidentRow {

// Whole minutes of the duration: "" under one minute, "45m", "2h", "1h 5m".
QString formatDuration(double seconds);
// The duration's text where the row shows one: only for a change to anything but operational
// whose recovery was found.
QString durationText(ServiceStatus toStatus, const std::optional<double> &duration);

// "OK", "Degraded", "Partial", "Major" or "—".
QString statusLabel(ServiceStatus status);
// The Theme colours (by property name) of the to-label and of the dot.
QString labelTone(ServiceStatus status);
QString dotTone(ServiceStatus status);

// The local time in the current locale as "h:mm AM" ("3:07 PM" in en_US).
QString timeText(const QDateTime &timestamp);

} // namespace IncidentRow
