#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/services/ServiceRowState.h"
#include "WexloBar/ui/KeyedListModel.h"

#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The Monitor list: one row per service, in the given order, each row carrying its
// ServiceRowState. A new list is applied as removals, moves and insertions of single rows
// (never a reset), so the view animates services that come, go or change places, and a row
// that stays keeps its state object.
class ServiceListModel : public KeyedListModel<ServiceRowState *>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Monitor list comes from its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // How long the state of a row that left the list outlives it.
    static constexpr int retiredRowLifetimeMs = 2000;

    enum Role { NameRole = Qt::UserRole + 1, RowRole };

    explicit ServiceListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(size()); }
    // Applies a new list (names are identities; a repeated name keeps its first place).
    void setServices(const QList<ProxyService> &services);
    QStringList names() const;
    Q_INVOKABLE ServiceRowState *rowFor(const QString &name) const;
    // Called for every new row, so its owner can hook it up.
    void setRowSetup(std::function<void(ServiceRowState *)> setup) { m_rowSetup = std::move(setup); }

signals:
    void countChanged();

private:
    std::function<void(ServiceRowState *)> m_rowSetup;
};
