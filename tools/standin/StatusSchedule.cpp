/*
 * Derives every service's status at a step without stored state. Each step's incident comes from
 * hashing the variant with the step, and at() looks back over the steps whose incidents could
 * still be running. Separate bit ranges of the hash choose the service, severity, length and
 * component. at() then keeps the worst running incident per service and turns it into a status
 * text, a message and per-component statuses.
 */
#include "standin/StatusSchedule.h"

namespace {

// Severity ranks: the worst incident in progress wins.
enum Severity { operational = 0, maintenance = 1, degraded = 2, partialOutage = 3, majorOutage = 4 };

QString statusText(int severity)
{
    switch (severity) {
    case maintenance: return QStringLiteral("under_maintenance"); // a text outside the five: unknown to the app
    case degraded: return QStringLiteral("degraded");
    case partialOutage: return QStringLiteral("partial_outage");
    case majorOutage: return QStringLiteral("major_outage");
    default: return QStringLiteral("operational");
    }
}

// A component name, when given, replaces the service name in the message; "degraded" on "Logs"
// reads "Elevated error rates on Logs."
QString messageFor(int severity, const QString &name, const QString &component)
{
    const QString part = component.isEmpty() ? name : component;
    switch (severity) {
    case maintenance: return QStringLiteral("Scheduled maintenance in progress.");
    case degraded: return QStringLiteral("Elevated error rates on %1.").arg(part);
    case partialOutage: return QStringLiteral("Some requests to %1 are failing. We are investigating.").arg(part);
    case majorOutage: return QStringLiteral("%1 is unavailable. Engineers are working on a fix.").arg(part);
    default: return QStringLiteral("All systems operational");
    }
}

std::uint64_t mix(std::uint64_t x)
{
    // splitmix64
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

StatusSchedule::StatusSchedule(const std::vector<CatalogService> &services, std::uint64_t variant)
    : m_services(services), m_variant(variant)
{
    for (std::size_t i = 0; i < services.size(); ++i) {
        if (services[i].isDefault)
            m_defaultIndexes.push_back(i);
    }
}

StatusSchedule::Incident StatusSchedule::incidentBeginningAt(std::int64_t step) const
{
    // Negative steps, which at() asks for near the start of a run, convert to large unsigned
    // values and still give an incident.
    const std::uint64_t h = mix(m_variant * 0x100000001b3ULL ^ std::uint64_t(step));
    Incident incident{};
    // The low bit chooses between the default services and the whole catalog. With no defaults,
    // every incident goes to the whole catalog.
    const bool onDefault = (h & 1) == 0 && !m_defaultIndexes.empty();
    incident.service = onDefault ? m_defaultIndexes[(h >> 1) % m_defaultIndexes.size()] : (h >> 1) % m_services.size();
    // A roll of 0–24 gives degraded, 25–59 partial outage, 60–91 major outage and 92–99
    // maintenance; a roll of 70 gives a major outage.
    const int roll = int((h >> 20) % 100);
    incident.severity = roll < 25 ? degraded : roll < 60 ? partialOutage : roll < 92 ? majorOutage : maintenance;
    incident.length = 1 + int((h >> 32) % longestIncident);
    incident.component = std::size_t((h >> 40) % 16);
    return incident;
}

std::vector<StatusSchedule::ServiceState> StatusSchedule::at(std::int64_t step) const
{
    std::vector<int> severity(m_services.size(), operational);
    std::vector<std::size_t> component(m_services.size(), 0);
    // Only incidents begun within the last longestIncident steps can still run, so step 7 looks at
    // steps 3 to 7. At step 0 this reaches negative steps, so a run can open with incidents
    // already in progress.
    for (std::int64_t begun = step - longestIncident + 1; begun <= step; ++begun) {
        const Incident incident = incidentBeginningAt(begun);
        // An incident begun at step 4 with length 3 covers steps 4, 5 and 6. Only a strictly
        // higher severity replaces the current one, so on a tie the earlier incident and its
        // component stay.
        if (step - begun >= incident.length || incident.severity <= severity[incident.service])
            continue;
        severity[incident.service] = incident.severity;
        component[incident.service] = incident.component;
    }

    std::vector<ServiceState> states;
    states.reserve(m_services.size());
    for (std::size_t i = 0; i < m_services.size(); ++i) {
        const CatalogService &service = m_services[i];
        ServiceState state;
        state.status = statusText(severity[i]);
        QString affected;
        if (!service.components.isEmpty()) {
            // With four components and component number 13, 13 % 4 = 1, so the second component
            // carries the service's status and the rest report operational.
            const qsizetype hit = qsizetype(component[i] % std::size_t(service.components.size()));
            for (qsizetype c = 0; c < service.components.size(); ++c) {
                const bool carries = severity[i] != operational && c == hit;
                state.components.append({service.components[c], carries ? state.status : QStringLiteral("operational")});
            }
            affected = severity[i] != operational ? service.components[hit] : QString();
        }
        state.message = messageFor(severity[i], service.name, affected);
        states.push_back(std::move(state));
    }
    return states;
}
