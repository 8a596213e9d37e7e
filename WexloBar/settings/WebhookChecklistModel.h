#pragma once

#include "WexloBar/ui/KeyedListModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct WebhookChecklistRow
{
    QString name;
    bool ticked = false;

    bool operator==(const WebhookChecklistRow &) const = default;
};

// The webhook section's checklist: one row per service name, in code-point order, ticked when
// the name is in the trigger filter. It changes row by row; a click on a row asks for the
// name to be toggled, which its owner does.
class WebhookChecklistModel : public KeyedListModel<WebhookChecklistRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The webhook section's controller has the checklist.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, TickedRole, ChecklistRole };

    explicit WebhookChecklistModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // The rows for these names (repeats once) with the ticks of `filter`.
    void update(const QStringList &names, const QSet<QString> &filter);
    // The rows that update() makes.
    static QList<WebhookChecklistRow> rowsFor(QStringList names, const QSet<QString> &filter);

    Q_INVOKABLE void toggle(const QString &name) { emit toggleRequested(name); }

signals:
    void countChanged();
    void toggleRequested(const QString &name);
};
