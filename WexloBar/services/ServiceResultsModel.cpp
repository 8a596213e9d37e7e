/*
 * Serves the Services tab's search results to QML. data() maps each role to a field of the stored
 * ServiceResultRow. setResults() drops repeated names, marks the final row, and hands the rows to
 * replaceRows, emitting countChanged when that call returns true.
 */
#include "WexloBar/services/ServiceResultsModel.h"

#include "WexloBar/services/ServicesDiagnostics.h"

ServiceResultsModel::ServiceResultsModel(QObject *parent) : KeyedListModel(parent) {}

QVariant ServiceResultsModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const ServiceResultRow &row = rowAt(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case IsEnabledRole:
        return row.isEnabled;
    case IsInertRole:
        return row.isInert;
    case IsLastRole:
        return row.isLast;
    case ListRole:
        return selfAsValue();
    default:
        return {};
    }
}

QHash<int, QByteArray> ServiceResultsModel::roleNames() const
{
    return {{NameRole, "name"}, {IsEnabledRole, "isEnabled"}, {IsInertRole, "isInert"}, {IsLastRole, "isLast"},
            {ListRole, "list"}};
}

void ServiceResultsModel::setResults(QList<ServiceResultRow> rows)
{
    const auto nameOf = [](const ServiceResultRow &row) { return row.name; };
    // Handed to replaceRows, which decides when to report a row's name to the diagnostics.
    const auto produced = [](const ServiceResultRow &row) { ServicesDiagnostics::rowProduced(row.name); };
    rows = withoutRepeats(rows, nameOf);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].isLast = i == rows.size() - 1;
    if (replaceRows(rows, nameOf, produced))
        emit countChanged();
}
