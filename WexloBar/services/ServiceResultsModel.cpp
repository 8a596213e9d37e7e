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
        return QVariant::fromValue(static_cast<QObject *>(const_cast<ServiceResultsModel *>(this)));
    default:
        return {};
    }
}

QHash<int, QByteArray> ServiceResultsModel::roleNames() const
{
    return {{NameRole, "name"}, {IsEnabledRole, "isEnabled"}, {IsInertRole, "isInert"}, {IsLastRole, "isLast"},
            {ListRole, "list"}};
}

QStringList ServiceResultsModel::names() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(rowAt(i).name);
    return list;
}

void ServiceResultsModel::setResults(QList<ServiceResultRow> rows)
{
    rows = withoutRepeats(rows, [](const ServiceResultRow &row) { return row.name; });
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].isLast = i == rows.size() - 1;
    const qsizetype before = size();
    replaceRows(rows, [](const ServiceResultRow &row) { return row.name; },
                [](const ServiceResultRow &row) { ServicesDiagnostics::rowProduced(row.name); });
    if (size() != before)
        emit countChanged();
}
