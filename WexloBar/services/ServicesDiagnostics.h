#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QString>

// The Services tab's diagnostics events. Each returns at once while diagnostics are off,
// before any of its properties is built, so the tab may report every re-derivation, row and
// scroll step without cost for everyone else.
namespace ServicesDiagnostics {

// "services_body_eval": the tab derived what it shows anew.
void tabDerived();
// "rebuild_groups" with "serviceCount" and "enabledCount".
void groupsRebuilt(int serviceCount, int enabledCount);
// "accordion_body" with "cat" (the category's display name), "expanded" and "rows".
void sectionProduced(ServiceCategory category, bool expanded, int rows);
// "row_body" with "svc" (the service's name).
void rowProduced(const QString &name);
// "scroll" with "y": minus the catalogue's offset, truncated toward zero.
void catalogueScrolled(double offset);

} // namespace ServicesDiagnostics
