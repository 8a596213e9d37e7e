#pragma once

#include <QString>

// Counts one use of a named feature ("copy_for_team") with the usage tracker.
namespace UsageTracking {
void track(const QString &event);
}
