/*
 * Turns service names and the webhook trigger filter into checklist rows and keeps them in a list
 * model keyed by name, with setRows applying the differences. A click on a row goes back out as
 * toggleRequested, for the owner to apply to the real filter.
 */
#include "WexloBar/settings/WebhookChecklistModel.h"

#include "WexloBar/ui/CodePointOrder.h"

#include <algorithm>

namespace {

QString keyOf(const WebhookChecklistRow &row)
{
    return row.name;
}

} // namespace

WebhookChecklistModel::WebhookChecklistModel(QObject *parent)
    : KeyedListModel<WebhookChecklistRow>(parent)
{
    setOneRowPerChange(true);
}

QVariant WebhookChecklistModel::data(const QModelIndex &index, int role) const
{
    const WebhookChecklistRow *row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case NameRole:
        return row->name;
    case TickedRole:
        return row->ticked;
    case ChecklistRole:
        // The delegate's way back to the list, typed, for its click.
        return QVariant::fromValue(const_cast<WebhookChecklistModel *>(this));
    default:
        return {};
    }
}

QHash<int, QByteArray> WebhookChecklistModel::roleNames() const
{
    return {{NameRole, "name"}, {TickedRole, "ticked"}, {ChecklistRole, "checklist"}};
}

QList<WebhookChecklistRow> WebhookChecklistModel::rowsFor(QStringList names, const QSet<QString> &filter)
{
    // Sorting by code point gives an order that does not depend on the locale, so "Zeta" comes
    // before "alpha".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    QList<WebhookChecklistRow> list;
    list.reserve(names.size());
    for (const QString &name : names)
        list.append({name, filter.contains(name)});
    return list;
}

void WebhookChecklistModel::update(const QStringList &names, const QSet<QString> &filter)
{
    // countChanged goes out only when setRows reports a change.
    if (setRows(rowsFor(names, filter), keyOf))
        emit countChanged();
}
