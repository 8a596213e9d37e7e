#include "WexloBar/services/ServiceListModel.h"

#include <QSet>
#include <QTimer>

ServiceListModel::ServiceListModel(QObject *parent) : QAbstractListModel(parent) {}

int ServiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    ServiceRowState *row = m_rows.at(index.row());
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

qsizetype ServiceListModel::indexOf(const QString &name, qsizetype from) const
{
    for (qsizetype i = from; i < m_rows.size(); ++i) {
        if (m_rows.at(i)->name() == name)
            return i;
    }
    return -1;
}

void ServiceListModel::setServices(const QList<ProxyService> &incoming)
{
    QList<ProxyService> services;
    QSet<QString> names;
    for (const ProxyService &service : incoming) {
        if (!names.contains(service.name)) {
            names.insert(service.name);
            services.append(service);
        }
    }
    const qsizetype before = m_rows.size();

    // Rows whose service left the list go first; their state goes with them.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (names.contains(m_rows.at(i)->name()))
            continue;
        beginRemoveRows(QModelIndex(), int(i), int(i));
        ServiceRowState *gone = m_rows.takeAt(i);
        endRemoveRows();
        // Its card may still be fading out with it: the state goes once that is over.
        gone->retire();
        QTimer::singleShot(retiredRowLifetimeMs, gone, &QObject::deleteLater);
    }

    // Then, place by place: a row already there stays, one further down moves up, a new
    // service is inserted.
    for (qsizetype i = 0; i < services.size(); ++i) {
        const ProxyService &service = services.at(i);
        if (i < m_rows.size() && m_rows.at(i)->name() == service.name) {
            m_rows.at(i)->setService(service);
            continue;
        }
        const qsizetype found = indexOf(service.name, i + 1);
        if (found >= 0) {
            beginMoveRows(QModelIndex(), int(found), int(found), QModelIndex(), int(i));
            m_rows.move(found, i);
            endMoveRows();
            m_rows.at(i)->setService(service);
        } else {
            auto *row = new ServiceRowState(service, this);
            if (m_rowSetup)
                m_rowSetup(row);
            beginInsertRows(QModelIndex(), int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
        }
    }

    if (m_rows.size() != before)
        emit countChanged();
}

QStringList ServiceListModel::names() const
{
    QStringList list;
    for (const ServiceRowState *row : m_rows)
        list.append(row->name());
    return list;
}

ServiceRowState *ServiceListModel::rowFor(const QString &name) const
{
    const qsizetype i = indexOf(name, 0);
    return i >= 0 ? m_rows.at(i) : nullptr;
}
