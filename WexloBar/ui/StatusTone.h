#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QString>

// The colour of a status in every view, by the name of the Theme property that draws it.
namespace StatusTone {

// "green" (operational), "orange" (degraded, partial outage), "red" (major outage) or "gray".
QString of(ServiceStatus status);

} // namespace StatusTone
