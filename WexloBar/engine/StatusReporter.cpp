/*
 * Records a user's report about one service as a new document in the hosted document store, then
 * remembers the service name on this device. report gathers the fields from the service, the build
 * version, the signed-in user and the clock, and awaits the write. markReported runs only once
 * that write has returned and the reporter still exists. It merges the name into a string list
 * kept in the user defaults.
 */
#include "WexloBar/engine/StatusReporter.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QPointer>
#include <QSet>

StatusReporter &StatusReporter::shared()
{
    // Made once on first call and never deleted, so every reference handed out stays valid until
    // the process ends.
    static StatusReporter *instance = new StatusReporter(); // kept for the whole run
    return *instance;
}

QCoro::Task<> StatusReporter::report(ProxyService service)
{
    // The new document's path in "reports" is fixed before any wait.
    const DocumentPath path = DocumentStore::newDocument(QStringLiteral("reports"));
    const QString version = BuildSettings::appVersion();
    // With no signed-in user the report carries "unknown" as its device id.
    const QString deviceId = HostedServices::auth().currentUserId().value_or(QStringLiteral("unknown"));
    // Guards the call after the await, since the write may finish after the reporter is gone.
    QPointer<StatusReporter> self(this);
    FieldMap fields;
    fields.insert(QStringLiteral("serviceName"), FieldValue::text(service.name));
    fields.insert(QStringLiteral("url"), FieldValue::text(service.incidentURL));
    fields.insert(QStringLiteral("message"), FieldValue::text(service.message));
    fields.insert(QStringLiteral("reportedAt"), FieldValue::timestamp(Clock::current().now()));
    fields.insert(QStringLiteral("appVersion"), FieldValue::text(version.isEmpty() ? QStringLiteral("unknown") : version));
    fields.insert(QStringLiteral("deviceID"), FieldValue::text(deviceId));
    auto write = HostedServices::documentStore().setData(path, fields, SetMode::replace, WriteDelivery::kept);
    co_await write;
    // Reached only when the awaited write returned normally.
    if (self)
        self->markReported(service.name);
}

void StatusReporter::markReported(const QString &name)
{
    UserDefaults &defaults = UserDefaults::standard();
    // A missing key reads as an empty list; going through a set drops duplicates, and the stored
    // order is the set's iteration order.
    const QStringList stored = defaults.stringListValue(QLatin1String(reportedKey)).value_or(QStringList());
    QSet<QString> names(stored.begin(), stored.end());
    names.insert(name);
    defaults.setStringList(QLatin1String(reportedKey), QStringList(names.begin(), names.end()));
}
