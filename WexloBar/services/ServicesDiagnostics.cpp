/*
 * Turns the Services tab's events into diagnostics log entries with fixed names and property keys.
 * Each event asks logger() first and builds its property list only inside the branch taken when a
 * logger comes back, so nothing is built while diagnostics are off.
 */
#include "WexloBar/services/ServicesDiagnostics.h"

#include "WexloBar/engine/DiagnosticsLogger.h"

namespace ServicesDiagnostics {

namespace {

// The logger, or none while diagnostics are off.
DiagnosticsLogger *logger()
{
    DiagnosticsLogger &shared = DiagnosticsLogger::shared();
    // The enabled state is read on every event, not cached, so switching diagnostics on or off
    // takes effect at the next event.
    return shared.isEnabled() ? &shared : nullptr;
}

} // namespace

void tabDerived()
{
    if (DiagnosticsLogger *log = logger())
        log->log(QStringLiteral("services_body_eval"));
}

void groupsRebuilt(int serviceCount, int enabledCount)
{
    if (DiagnosticsLogger *log = logger())
        log->log(QStringLiteral("rebuild_groups"),
                 {{QStringLiteral("serviceCount"), serviceCount}, {QStringLiteral("enabledCount"), enabledCount}});
}

void sectionProduced(ServiceCategory category, bool expanded, int rows)
{
    if (DiagnosticsLogger *log = logger())
        log->log(QStringLiteral("accordion_body"), {{QStringLiteral("cat"), ServiceCategories::rawValue(category)},
                                                    {QStringLiteral("expanded"), expanded},
                                                    {QStringLiteral("rows"), rows}});
}

void rowProduced(const QString &name)
{
    if (DiagnosticsLogger *log = logger())
        log->log(QStringLiteral("row_body"), {{QStringLiteral("svc"), name}});
}

void catalogueScrolled(double offset)
{
    if (DiagnosticsLogger *log = logger())
        log->log(QStringLiteral("scroll"), {{QStringLiteral("y"), static_cast<int>(-offset)}});
}

} // namespace ServicesDiagnostics
