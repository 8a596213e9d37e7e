#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// Status of a service as the engine understands it.
enum class ServiceStatus { operational, degraded, partialOutage, majorOutage, unknown };

namespace ServiceStatuses {
// Exact, case-sensitive; no value for any other text (the empty text included).
std::optional<ServiceStatus> fromRawValue(const QString &raw);
// The one conversion every user of a proxy status text makes: unknown for any other text.
inline ServiceStatus parse(const QString &raw) { return fromRawValue(raw).value_or(ServiceStatus::unknown); }
QString rawValue(ServiceStatus status);
inline bool isOutage(ServiceStatus s) { return s == ServiceStatus::partialOutage || s == ServiceStatus::majorOutage; }
// The words shown to the user: "Resolved", "Degraded", "Partial Outage", "Major Outage", "Unknown".
QString label(ServiceStatus status);
} // namespace ServiceStatuses

enum class ServiceCategory {
    cloudHosting, cicd, aiMl, database, communication, projectManagement, payments,
    monitoring, design, authSecurity, developerTools, mediaAssets, mobile, socialMedia,
};

namespace ServiceCategories {
// The fourteen categories in declaration order.
const std::array<ServiceCategory, 14> &allCases();
std::optional<ServiceCategory> fromRawValue(const QString &raw);
// The display name, e.g. "Cloud & Hosting".
QString rawValue(ServiceCategory category);
} // namespace ServiceCategories

struct ServiceComponent
{
    QString name;
    QString status; // raw status text
};

struct ProxyService
{
    QString name; // the identity everywhere
    QString status; // raw status text
    QString message;
    QString incidentURL;
    ServiceCategory category = ServiceCategory::cloudHosting;
    std::optional<QList<ServiceComponent>> components;

    const QString &id() const { return name; }
    ServiceStatus serviceStatus() const { return ServiceStatuses::parse(status); }
};

struct ProxyResponse
{
    QString lastUpdated; // ISO 8601 text, kept undecoded
    QList<ProxyService> services;
};

// One status change seen by a refresh; kept in memory only.
struct IncidentEvent
{
    QUuid id;
    QString serviceName;
    ServiceStatus from = ServiceStatus::unknown;
    ServiceStatus to = ServiceStatus::unknown;
    QDateTime date;
};

Q_DECLARE_METATYPE(ServiceStatus)
Q_DECLARE_METATYPE(ServiceCategory)
Q_DECLARE_METATYPE(ProxyService)
Q_DECLARE_METATYPE(IncidentEvent)
