/*
 * Converts the two service enumerations to and from the texts that the proxy and the interface
 * use. A status has a raw proxy text that maps both ways, plus a separate display label. A
 * category has a single text, its display name, which rawValue writes and fromRawValue accepts by
 * scanning allCases. Each switch lists every enumerator, so the fallback returns after them are
 * reached only by values outside the enumeration.
 */
#include "WexloBar/engine/ServiceModels.h"

namespace ServiceStatuses {

std::optional<ServiceStatus> fromRawValue(const QString &raw)
{
    // Comparisons are exact and case-sensitive, so "Operational" or " operational" gives no value.
    if (raw == QLatin1String("operational")) return ServiceStatus::operational;
    if (raw == QLatin1String("degraded")) return ServiceStatus::degraded;
    if (raw == QLatin1String("partial_outage")) return ServiceStatus::partialOutage;
    if (raw == QLatin1String("major_outage")) return ServiceStatus::majorOutage;
    if (raw == QLatin1String("unknown")) return ServiceStatus::unknown;
    return std::nullopt;
}

QString rawValue(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational: return QStringLiteral("operational");
    case ServiceStatus::degraded: return QStringLiteral("degraded");
    case ServiceStatus::partialOutage: return QStringLiteral("partial_outage");
    case ServiceStatus::majorOutage: return QStringLiteral("major_outage");
    case ServiceStatus::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString label(ServiceStatus status)
{
    switch (status) {
    // The label for operational is "Resolved", unlike its raw text "operational".
    case ServiceStatus::operational: return QStringLiteral("Resolved");
    case ServiceStatus::degraded: return QStringLiteral("Degraded");
    case ServiceStatus::partialOutage: return QStringLiteral("Partial Outage");
    case ServiceStatus::majorOutage: return QStringLiteral("Major Outage");
    case ServiceStatus::unknown: return QStringLiteral("Unknown");
    }
    return QStringLiteral("Unknown");
}

} // namespace ServiceStatuses

namespace ServiceCategories {

const std::array<ServiceCategory, 14> &allCases()
{
    // The order follows the enum declaration. fromRawValue scans this array, so a category missing
    // from it could still be written by rawValue but never read back.
    static const std::array<ServiceCategory, 14> cases{
        ServiceCategory::cloudHosting, ServiceCategory::cicd, ServiceCategory::aiMl,
        ServiceCategory::database, ServiceCategory::communication, ServiceCategory::projectManagement,
        ServiceCategory::payments, ServiceCategory::monitoring, ServiceCategory::design,
        ServiceCategory::authSecurity, ServiceCategory::developerTools, ServiceCategory::mediaAssets,
        ServiceCategory::mobile, ServiceCategory::socialMedia,
    };
    return cases;
}

QString rawValue(ServiceCategory category)
{
    switch (category) {
    case ServiceCategory::cloudHosting: return QStringLiteral("Cloud & Hosting");
    case ServiceCategory::cicd: return QStringLiteral("CI/CD & Version Control");
    case ServiceCategory::aiMl: return QStringLiteral("AI & Machine Learning");
    case ServiceCategory::database: return QStringLiteral("Databases & Storage");
    case ServiceCategory::communication: return QStringLiteral("Communication");
    case ServiceCategory::projectManagement: return QStringLiteral("Project Management");
    case ServiceCategory::payments: return QStringLiteral("Payments");
    case ServiceCategory::monitoring: return QStringLiteral("Monitoring & Analytics");
    case ServiceCategory::design: return QStringLiteral("Design Tools");
    case ServiceCategory::authSecurity: return QStringLiteral("Auth & Security");
    case ServiceCategory::developerTools: return QStringLiteral("Developer Tools");
    case ServiceCategory::mediaAssets: return QStringLiteral("Media & Assets");
    case ServiceCategory::mobile: return QStringLiteral("Mobile & Platform");
    case ServiceCategory::socialMedia: return QStringLiteral("Social & Media");
    }
    // Only an out-of-range value reaches this empty text, and no category's text equals it.
    return {};
}

std::optional<ServiceCategory> fromRawValue(const QString &raw)
{
    // A linear scan of the fourteen display names: "Payments" returns payments, while "payments"
    // returns nothing.
    for (ServiceCategory c : allCases()) {
        if (rawValue(c) == raw)
            return c;
    }
    return std::nullopt;
}

} // namespace ServiceCategories
