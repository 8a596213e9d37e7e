/*
 * Writes status changes to a shared incident log in the document store and computes the
 * stack-health score. recordIncidents builds one document id per event from the service name, the
 * new status and the current date parts, then starts a detached merge write for each event, whose
 * failures are swallowed. computeStackHealth queries the incident window, parses it for the given
 * stack and publishes the score unless the stack changed in the meantime.
 */
#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/engine/StackHealthCalculator.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/LogText.h"
#include "WexloBar/platform/Tasks.h"

#include <QDebug>
#include <QPointer>

namespace {

// One merge-set of an incident document; a failed write is dropped.
QCoro::Task<> writeIncident(DocumentStore *db, QString id, FieldMap data)
{
    const DocumentPath path{QLatin1String(IncidentLogDocument::collection), id};
    try {
        // Merge mode updates the fields given instead of replacing the whole document under that
        // id.
        auto write = db->setData(path, data, SetMode::merge, WriteDelivery::kept);
        co_await write;
    } catch (const HostedServiceError &) {
        // The shared log is bookkeeping: history and alerts do not depend on it.
    }
}

} // namespace

void StatusManager::recordIncidents(const QList<IncidentEvent> &events)
{
    DocumentStore *db = &HostedServices::documentStore();
    // The date parts are taken once, so every event in one batch goes to the same date.
    const auto parts = IncidentLogDocument::DateParts::of(Clock::current().now());
    for (const IncidentEvent &event : events) {
        // Changes to an unknown status are not logged.
        if (event.to == ServiceStatus::unknown)
            continue;
        const std::optional<QString> id = IncidentLogDocument::documentId(event.serviceName, event.to, parts);
        if (!id) {
            qInfo().noquote() << QStringLiteral("[incidents] not logging the change of ") + LogText::quoted(event.serviceName)
                    + QStringLiteral(": its name cannot form a document id");
            continue;
        }
        const FieldMap data = IncidentLogDocument::fields(event);
        // The task captures the store pointer and copies of id and data, not the manager.
        startTask(this, [db, id = *id, data]() -> QCoro::Task<> {
            auto write = writeIncident(db, id, data);
            co_await write;
        });
    }
}

QCoro::Task<> StatusManager::computeStackHealth(QSet<QString> stack)
{
    // An empty stack clears the score without querying.
    if (stack.isEmpty()) {
        setHealthScore(std::nullopt);
        co_return;
    }
    QPointer<StatusManager> self(this);
    const QDateTime asked = Clock::current().now();
    QList<DocumentSnapshot> documents;
    try {
        auto query = HostedServices::documentStore().getDocuments(StackHealthCalculator::windowQuery(asked));
        documents = co_await query;
    } catch (const HostedServiceError &) {
        co_return; // the earlier score stays
    }
    // A result for a stack that is no longer the user's would replace the current one's.
    if (!self || self->m_myStack != stack)
        co_return;
    const auto incidents = StackHealthCalculator::parse(documents, stack);
    // The score uses the stack's size and the time of completion, not the time the query was made.
    self->setHealthScore(StackHealthCalculator::compute(incidents, stack.size(), Clock::current().now()));
}
