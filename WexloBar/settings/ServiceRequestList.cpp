/*
 * Holds the signed-in user's recent service requests as a keyed list model. load() builds a store
 * query and fetches it in a coroutine. The coroutine turns the documents into CustomRequest rows,
 * and setRows matches them by request id. A generation counter, m_newestLoad, ties each coroutine
 * to its load, so only the latest load touches the rows or the loading flag.
 */
#include "WexloBar/settings/ServiceRequestList.h"

#include "WexloBar/engine/ServiceRequestRecord.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"

#include <QPointer>

namespace {

QString keyOf(const CustomRequest &request)
{
    return request.id;
}

} // namespace

ServiceRequestList::ServiceRequestList(QObject *parent)
    : KeyedListModel<CustomRequest>(parent)
{
    setOneRowPerChange(true);
}

QVariant ServiceRequestList::data(const QModelIndex &index, int role) const
{
    const CustomRequest *request = rowAt(index);
    if (!request)
        return {};
    switch (role) {
    case RequestIdRole:
        return request->id;
    case ServiceNameRole:
        return request->serviceName;
    case StatusRole:
        return request->status;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServiceRequestList::roleNames() const
{
    return {{RequestIdRole, "requestId"}, {ServiceNameRole, "serviceName"}, {StatusRole, "status"}};
}

Query ServiceRequestList::query(const QString &userId)
{
    Query query(ServiceRequestRecord::collection);
    // The device-id field is matched against the user id because the submitter stores the
    // signed-in user's id there.
    query.whereEqualTo(ServiceRequestRecord::deviceIdField, FieldValue::text(userId))
        .orderBy(ServiceRequestRecord::requestedAtField, Query::Direction::descending)
        .limit(limit);
    return query;
}

QList<CustomRequest> ServiceRequestList::requestsFrom(const QList<DocumentSnapshot> &documents)
{
    QList<CustomRequest> requests;
    for (const DocumentSnapshot &document : documents) {
        if (std::optional<CustomRequest> request = CustomRequest::fromDocument(document))
            requests.append(std::move(*request));
    }
    return requests;
}

void ServiceRequestList::load()
{
    // The anonymous user's id is the device id the requests carry.
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    if (!userId || userId->isEmpty())
        return;
    // Each call takes a new number. If loads 1 and 2 have started and load 1 answers last, its
    // coroutine finds m_newestLoad at 2 and returns without touching anything.
    const quint64 load = ++m_newestLoad;
    setLoading(true);

    // The QPointer lets the coroutine see whether the model was destroyed while the fetch was
    // pending.
    QPointer<ServiceRequestList> self(this);
    startTaskNow([self, load, query = query(*userId)]() -> QCoro::Task<> {
        QList<CustomRequest> requests;
        try {
            auto fetch = HostedServices::documentStore().getDocuments(query);
            requests = requestsFrom(co_await fetch);
        } catch (...) {
            // No message: the list empties and its card goes.
        }
        if (!self || self->m_newestLoad != load)
            co_return; // a newer load decides
        self->setLoading(false);
        // countChanged goes out only when setRows reports a change, so reloading identical
        // requests emits nothing.
        if (self->setRows(requests, keyOf))
            emit self->countChanged();
    });
}

void ServiceRequestList::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}
