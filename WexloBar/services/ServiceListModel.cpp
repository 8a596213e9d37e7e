#include "WexloBar/services/ServiceListModel.h"

#include <QTimer>

ServiceListModel::ServiceListModel(QObject *parent) : KeyedListModel(parent)
{
    // The Monitor list animates each card that comes, goes or moves on its own.
    setOneRowPerChange(true);
}

QVariant ServiceListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    ServiceRowState *row = rowAt(index.row());
    switch (role) {
    case NameRole:
        return row->name();
    case RowRole:
        return QVariant::fromValue(static_cast<QObject *>(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> ServiceListModel::roleNames() const
{
    return {{NameRole, "name"}, {RowRole, "row"}};
}

void ServiceListModel::setServices(const QList<ProxyService> &incoming)
{
    const QList<ProxyService> services = withoutRepeats(incoming, [](const ProxyService &s) { return s.name; });
    QList<QString> names;
    names.reserve(services.size());
    for (const ProxyService &service : services)
        names.append(service.name);
    const qsizetype before = size();

    arrange(
        names, [](const ServiceRowState *row) { return row->name(); },
        [&](int j) {
            auto *row = new ServiceRowState(services.at(j), this);
            if (m_rowSetup)
                m_rowSetup(row);
            return row;
        },
        [](ServiceRowState *gone) {
            // Its card may still be fading out with it: the state goes once that is over.
            gone->retire();
            QTimer::singleShot(retiredRowLifetimeMs, gone, &QObject::deleteLater);
        });
    // Rows that stayed take their service's new values (a new row has them already).
    for (qsizetype i = 0; i < services.size(); ++i)
        rowAt(i)->setService(services.at(i));

    if (size() != before)
        emit countChanged();
}

QStringList ServiceListModel::names() const
{
    QStringList list;
    list.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        list.append(rowAt(i)->name());
    return list;
}

ServiceRowState *ServiceListModel::rowFor(const QString &name) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (rowAt(i)->name() == name)
            return rowAt(i);
    }
    return nullptr;
}
