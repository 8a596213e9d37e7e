#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QStringView>

#include <optional>

// Where a feature tip's action takes the popover: an exact, case-sensitive match of the
// action text; texts it does not list lead nowhere.
namespace TipActionRouting {

std::optional<AppTab> destination(QStringView action);

} // namespace TipActionRouting
