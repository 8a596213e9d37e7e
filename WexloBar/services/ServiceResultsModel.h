#pragma once

#include "WexloBar/ui/KeyedListModel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One row of the search results: a service's switch as the list shows it.
struct ServiceResultRow
{
    QString name;
    bool isEnabled = true;
    // Enabled while the minimum of ten is reached: its switch takes no clicks.
    bool isInert = false;
    // The last row draws no divider below it.
    bool isLast = false;

    friend bool operator==(const ServiceResultRow &, const ServiceResultRow &) = default;
};

// The ranked search results of the Services tab, one row per service name. Each keystroke,
// refresh or switch changes rows in place (removals, moves, insertions, and dataChanged of
// the rows whose flags changed), so rows that stay keep their delegates.
class ServiceResultsModel : public KeyedListModel<ServiceResultRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search results come from the Services tab's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, IsEnabledRole, IsInertRole, IsLastRole, ListRole };

    explicit ServiceResultsModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(size()); }
    QStringList names() const { return rowNames(); }
    const ServiceResultRow &row(qsizetype i) const { return rowAt(i); }
    // Takes the results in rank order (isLast is worked out here).
    void setResults(QList<ServiceResultRow> rows);

    // A row's switch was clicked.
    Q_INVOKABLE void toggle(const QString &name) { emit toggleRequested(name); }

signals:
    void countChanged();
    void toggleRequested(const QString &name);
};
