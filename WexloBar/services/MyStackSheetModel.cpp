#include "WexloBar/services/MyStackSheetModel.h"

namespace {
// A row is its service in its section: a service that changes category leaves one section and
// comes into the other, so the headers follow.
QString keyOf(const StackSheetRow &row)
{
    return row.section + QLatin1Char('\n') + row.name;
}
} // namespace

MyStackSheetModel::MyStackSheetModel(QObject *parent) : KeyedListModel(parent) {}

QVariant MyStackSheetModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const StackSheetRow &row = rowAt(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case SectionRole:
        return row.section;
    case IsSelectedRole:
        return row.isSelected;
    case ListRole:
        return selfAsValue();
    default:
        return {};
    }
}

QHash<int, QByteArray> MyStackSheetModel::roleNames() const
{
    return {{NameRole, "name"}, {SectionRole, "section"}, {IsSelectedRole, "isSelected"}, {ListRole, "list"}};
}

void MyStackSheetModel::setRows(const QList<StackSheetRow> &rows)
{
    const auto nameOf = [](const StackSheetRow &row) { return row.name; };
    if (replaceRows(withoutRepeats(rows, nameOf), keyOf, [](const StackSheetRow &) {}))
        emit countChanged();
}
