#pragma once

#include "standin/ServiceCatalog.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <vector>

// What every service reports at a given step of the stand-in's run. A pure function of the
// step and the variant: the stand-in keeps no state between requests, and the same variant
// replays the same run.
//
// Every step one incident begins (half of them on one of the fifteen default services, so a
// fresh installation sees them) and lasts one to five steps; a service shows the worst of its
// incidents in progress, and one of its components carries it.
class StatusSchedule
{
public:
    struct ServiceState
    {
        QString status;  // raw text, as the proxy sends it
        QString message;
        QList<QPair<QString, QString>> components; // name, raw status
    };

    StatusSchedule(const std::vector<CatalogService> &services, std::uint64_t variant);

    // One state per catalog service, in catalog order.
    std::vector<ServiceState> at(std::int64_t step) const;

    static constexpr int longestIncident = 5; // steps

private:
    struct Incident
    {
        std::size_t service;
        int severity; // see severityText
        int length;   // steps
        std::size_t component;
    };
    Incident incidentBeginningAt(std::int64_t step) const;

    const std::vector<CatalogService> &m_services;
    std::vector<std::size_t> m_defaultIndexes;
    std::uint64_t m_variant;
};
