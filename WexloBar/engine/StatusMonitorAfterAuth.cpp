/*
 * Runs the once-per-process work that follows sign-in. startAfterAuth guards itself with
 * m_didStartAfterAuth and starts two tasks. One announces added service requests, recomputes stack
 * health, fires off the remote-configuration fetch and emits changed. The other runs the
 * diagnostics check. checkAddedRequests reads the signed-in user's request records and notifies
 * once per newly added record, remembering announced document ids in the user defaults.
 */
#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/ServiceAddedNotification.h"
#include "WexloBar/engine/ServiceRequestRecord.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QPointer>
#include <QSet>

#include <exception>

void StatusManager::startAfterAuth()
{
    if (m_didStartAfterAuth)
        return;
    // The flag is set before any task starts, so a second call made while the first tasks still
    // run does nothing.
    m_didStartAfterAuth = true;

    QPointer<StatusManager> self(this);
    startTask(this, [self]() -> QCoro::Task<> {
        co_await self->checkAddedRequests();
        if (!self)
            co_return;
        co_await self->computeStackHealth(self->myStack());
        // Each await may outlive the manager, so the guard is checked again before touching it.
        if (!self)
            co_return;
        // Not awaited; only a successful fetch is announced (the feature tips reload).
        startTaskNow([self]() -> QCoro::Task<> {
            try {
                auto fetch = HostedServices::remoteConfig().fetchAndActivate();
                co_await fetch;
            } catch (const std::exception &) {
                co_return; // the tips stay as they were
            }
            if (self)
                emit self->remoteConfigActivated();
        });
        // Emitted once stack health is done, without waiting for the configuration fetch.
        emit self->changed();
    });
    startTask(this, [self]() -> QCoro::Task<> { co_await self->runDiagnosticsCheck(); });
}

QCoro::Task<> StatusManager::checkAddedRequests()
{
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    // Without a signed-in user id there is nothing to query, and the check ends quietly.
    if (!userId || userId->isEmpty())
        co_return;

    QList<DocumentSnapshot> documents;
    try {
        Query query(ServiceRequestRecord::collection);
        query.whereEqualTo(ServiceRequestRecord::deviceIdField, FieldValue::text(*userId));
        auto read = HostedServices::documentStore().getDocuments(query);
        documents = co_await read;
    } catch (const std::exception &) {
        co_return; // silently; asked again at the next launch
    }

    UserDefaults &defaults = UserDefaults::standard();
    const QStringList announced = defaults.stringListValue(SettingsKeys::notifiedAddedRequests).value_or(QStringList());
    QSet<QString> known(announced.cbegin(), announced.cend());
    QStringList newlyAnnounced;
    for (const DocumentSnapshot &document : documents) {
        const std::optional<FieldValue> name = document.field(ServiceRequestRecord::serviceNameField);
        const std::optional<FieldValue> status = document.field(ServiceRequestRecord::statusField);
        const std::optional<QString> nameText = name ? name->textValue() : std::nullopt;
        const std::optional<QString> statusText = status ? status->textValue() : std::nullopt;
        // A record needs both a text name and a text status, and the status must match exactly.
        if (!nameText || !statusText || *statusText != ServiceRequestRecord::addedStatus) // exact: "Added" is not accepted
            continue;
        if (known.contains(document.documentId))
            continue;
        // Inserting into known also skips a document id that repeats within this same batch.
        known.insert(document.documentId);
        newlyAnnounced.append(document.documentId);
        notifyServiceAdded(*nameText);
    }
    // The defaults are written only when something new was announced, appending to the stored list
    // so earlier entries keep their order.
    if (!newlyAnnounced.isEmpty())
        defaults.setStringList(SettingsKeys::notifiedAddedRequests, announced + newlyAnnounced);
}
