#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The services the stand-in reports: more than a hundred across all fourteen categories, the
// application's fifteen default services among them, some with components.
struct CatalogService
{
    QString name;
    QString category;       // one of the fourteen display names
    QStringList components; // empty: the service reports none
    bool isDefault = false; // one of the fifteen services switched on at first run

    // "icon-" style slug: lower case, spaces to hyphens, full stops removed.
    QString slug() const;
};

namespace ServiceCatalog {
const std::vector<CatalogService> &all();
} // namespace ServiceCatalog
