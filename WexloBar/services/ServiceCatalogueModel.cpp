/*
 * Flattens the catalogue's sections into the rows the list shows: one header per section, followed
 * by service rows for the open section only. Each entry gets a key that replaceRows uses to match
 * rows across calls, so changes to the rows arrive as in-place row edits. A callback is also
 * handed to replaceRows to report headers and rows to ServicesDiagnostics.
 */
#include "WexloBar/services/ServiceCatalogueModel.h"

#include "WexloBar/services/ServicesDiagnostics.h"

ServiceCatalogueModel::ServiceCatalogueModel(QObject *parent) : KeyedListModel(parent) {}

QVariant ServiceCatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const CatalogueEntry &entry = rowAt(index.row());
    switch (role) {
    case IsHeaderRole:
        return entry.isHeader;
    case NameRole:
        return entry.name;
    case CategoryRole:
        return ServiceCategories::rawValue(entry.category);
    case EnabledCountRole:
        return entry.enabledCount;
    case TotalRole:
        return entry.total;
    case IsExpandedRole:
        return entry.isExpanded;
    case IsEnabledRole:
        return entry.isEnabled;
    case IsInertRole:
        return entry.isInert;
    case IsLastRole:
        return entry.isLast;
    case EndsSectionRole:
        return entry.endsSection;
    case ListRole:
        return selfAsValue();
    default:
        return {};
    }
}

QHash<int, QByteArray> ServiceCatalogueModel::roleNames() const
{
    return {{IsHeaderRole, "isHeader"},   {NameRole, "name"},         {CategoryRole, "category"},
            {EnabledCountRole, "enabledCount"}, {TotalRole, "total"}, {IsExpandedRole, "isExpanded"},
            {IsEnabledRole, "isEnabled"}, {IsInertRole, "isInert"},   {IsLastRole, "isLast"},
            {EndsSectionRole, "endsSection"}, {ListRole, "list"}};
}

void ServiceCatalogueModel::setCatalogue(const QList<CatalogueSection> &sections, std::optional<ServiceCategory> expanded,
                                         bool atMinimum)
{
    QList<CatalogueEntry> entries;
    for (const CatalogueSection &section : sections) {
        // With no expanded category, the nullopt equals no category and every section stays
        // closed.
        const bool open = expanded == section.category;
        CatalogueEntry header;
        // The prefixes keep a header's key apart from a service's key even when the texts match.
        header.key = QStringLiteral("category:") + ServiceCategories::rawValue(section.category);
        header.category = section.category;
        header.name = ServiceCategories::rawValue(section.category);
        header.enabledCount = section.enabledCount;
        header.total = int(section.names.size());
        header.isExpanded = open;
        // A closed header carries the divider itself; an open one passes it to its last service
        // row.
        header.endsSection = !open;
        entries.append(header);
        if (!open)
            continue;
        // names and enabled are read by the same index, so both lists must have the same length.
        for (qsizetype i = 0; i < section.names.size(); ++i) {
            CatalogueEntry row;
            row.isHeader = false;
            row.key = QStringLiteral("service:") + section.names.at(i);
            row.category = section.category;
            row.name = section.names.at(i);
            row.isEnabled = section.enabled.at(i);
            // At the minimum only enabled switches go inert; disabled ones can still be switched
            // on.
            row.isInert = atMinimum && row.isEnabled;
            // With three names, only index 2 is last and ends the section.
            row.isLast = i == section.names.size() - 1;
            row.endsSection = row.isLast;
            entries.append(row);
        }
    }
    const auto keyOf = [](const CatalogueEntry &entry) { return entry.key; };
    // Headers are reported with their open state and total, service rows by name.
    const auto produced = [](const CatalogueEntry &entry) {
        if (entry.isHeader)
            ServicesDiagnostics::sectionProduced(entry.category, entry.isExpanded, entry.total);
        else
            ServicesDiagnostics::rowProduced(entry.name);
    };
    if (replaceRows(entries, keyOf, produced))
        emit countChanged();
}
