#pragma once

#include "WexloBar/ui/KeyedListModel.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One service row of the My Stack sheet, with the section it is listed under.
struct StackSheetRow
{
    QString name;
    QString section; // the category's display name
    bool isSelected = false;

    friend bool operator==(const StackSheetRow &, const StackSheetRow &) = default;
};

// The My Stack sheet's list as one flat list of services, each carrying its section, in the
// sections' order (the list view draws a header where the section changes). Keystrokes and
// refreshes remove, insert and move rows; a change of the selection is dataChanged of the
// rows whose mark changed. Never a reset.
class MyStackSheetModel : public KeyedListModel<StackSheetRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The My Stack sheet's list comes from its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, SectionRole, IsSelectedRole, ListRole };

    explicit MyStackSheetModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(size()); }
    const StackSheetRow &row(qsizetype i) const { return rowAt(i); }
    QStringList names() const { return rowNames(); }
    // The rows in list order; a name is listed once (its first row).
    void setRows(const QList<StackSheetRow> &rows);

    // A row was clicked.
    Q_INVOKABLE void toggle(const QString &name) { emit toggleRequested(name); }

signals:
    void countChanged();
    void toggleRequested(const QString &name);
};
