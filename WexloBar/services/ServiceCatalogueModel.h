#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/ui/KeyedListModel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One category of the catalogue: its services in the order of the status manager's list.
struct CatalogueSection
{
    ServiceCategory category = ServiceCategory::cloudHosting;
    QList<QString> names;
    QList<bool> enabled; // per name
    int enabledCount = 0;
};

// One row of the catalogue: a section's header or a service of the open section.
struct CatalogueEntry
{
    bool isHeader = true;
    QString key;
    ServiceCategory category = ServiceCategory::cloudHosting;
    // The category's display name on a header, the service's name on a service row.
    QString name;
    // Header: the section's counts and whether it is the open one.
    int enabledCount = 0;
    int total = 0;
    bool isExpanded = false;
    // Service row: its switch, and whether it is the section's last row.
    bool isEnabled = false;
    bool isInert = false;
    bool isLast = false;
    // The full-width divider after the section goes below this row.
    bool endsSection = false;

    friend bool operator==(const CatalogueEntry &, const CatalogueEntry &) = default;
};

// The catalogue as one flat list: a header per category that has services, in category order,
// followed by the rows of the open section only. Closed sections build no rows; opening and
// closing a section, refreshes and switches change rows in place (never a reset).
class ServiceCatalogueModel : public KeyedListModel<CatalogueEntry>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalogue comes from the Services tab's controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        NameRole,
        CategoryRole,
        EnabledCountRole,
        TotalRole,
        IsExpandedRole,
        IsEnabledRole,
        IsInertRole,
        IsLastRole,
        EndsSectionRole,
        ListRole,
    };

    explicit ServiceCatalogueModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(size()); }
    const CatalogueEntry &entry(qsizetype i) const { return rowAt(i); }
    // Headers by display name, service rows by name, in list order.
    QStringList names() const { return rowNames(); }
    // `sections` in category order, none of them empty; `atMinimum` makes enabled switches inert.
    void setCatalogue(const QList<CatalogueSection> &sections, std::optional<ServiceCategory> expanded, bool atMinimum);

    // A row's switch was clicked.
    Q_INVOKABLE void toggle(const QString &name) { emit toggleRequested(name); }
    // A section's header was clicked (by the category's display name).
    Q_INVOKABLE void toggleCategory(const QString &category) { emit categoryTapped(category); }

signals:
    void countChanged();
    void toggleRequested(const QString &name);
    void categoryTapped(const QString &category);
};
