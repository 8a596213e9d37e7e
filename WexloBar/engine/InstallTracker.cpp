/*
 * Resolves the date this installation was first seen, from the store's "installs" document for the
 * signed-in user, with a copy cached in the user defaults. resolveInstallDate chooses the path.
 * With no user or a failing store it falls back to the cached date, else the current time.
 * Otherwise fetchOrRecordInstall reads the document, then either refreshes its last-seen fields or
 * writes a new record dated now.
 */
#include "WexloBar/engine/InstallTracker.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QDebug>

namespace {

QString runningVersion()
{
    const QString version = BuildSettings::appVersion();
    // An empty build version is recorded as "unknown".
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

} // namespace

InstallTracker &InstallTracker::shared()
{
    static InstallTracker *instance = new InstallTracker(); // kept for the whole run
    return *instance;
}

std::optional<QDateTime> InstallTracker::cachedInstallDate() const
{
    return UserDefaults::standard().dateValue(QLatin1String(installedAtKey));
}

QString InstallTracker::currentDeviceId() const
{
    if (auto id = HostedServices::auth().currentUserId())
        return *id;
    qWarning().noquote() << "[InstallTracker] warning: called before auth sign-in";
    return QString();
}

QCoro::Task<QDateTime> InstallTracker::resolveInstallDate()
{
    const QString deviceId = currentDeviceId();
    // Before sign-in the store is not touched. On a first run this answers with the current time
    // without caching it, so a later call can give a different date.
    if (deviceId.isEmpty())
        co_return cachedInstallDate().value_or(Clock::current().now());
    try {
        auto record = fetchOrRecordInstall(deviceId);
        co_return co_await record;
    } catch (const HostedServiceError &error) {
        CrashReporter::shared().recordError(error.toReportedError());
    }
    co_return cachedInstallDate().value_or(Clock::current().now());
}

QCoro::Task<QDateTime> InstallTracker::fetchOrRecordInstall(QString deviceId)
{
    DocumentStore &db = HostedServices::documentStore();
    const DocumentPath path{QStringLiteral("installs"), deviceId};
    const QDateTime now = Clock::current().now();
    const QString version = runningVersion();

    auto read = db.getDocument(path);
    const DocumentSnapshot snapshot = co_await read;
    // A missing document, a missing field and a field that is not a timestamp all take the
    // new-record path. That path replaces the whole document, so an "installedAt" stored as text
    // is overwritten with now.
    const std::optional<FieldValue> installedAt = snapshot.exists ? snapshot.field(QStringLiteral("installedAt")) : std::nullopt;
    if (installedAt && installedAt->timestampValue()) {
        const QDateTime installDate = *installedAt->timestampValue();
        // Cached before the write, so a failed write still leaves the true date.
        UserDefaults::standard().setDate(QLatin1String(installedAtKey), installDate);
        FieldMap seen;
        seen.insert(QStringLiteral("lastSeen"), FieldValue::timestamp(now));
        seen.insert(QStringLiteral("appVersion"), FieldValue::text(version));
        // Only lastSeen and appVersion change; installedAt and platform keep their stored values.
        auto update = db.updateData(path, seen, WriteDelivery::kept);
        co_await update;
        co_return installDate;
    }

    // The date is cached before the write, so a failed write still leaves this run's date in the
    // user defaults.
    UserDefaults::standard().setDate(QLatin1String(installedAtKey), now);
    FieldMap record;
    record.insert(QStringLiteral("installedAt"), FieldValue::timestamp(now));
    record.insert(QStringLiteral("lastSeen"), FieldValue::timestamp(now));
    record.insert(QStringLiteral("appVersion"), FieldValue::text(version));
    record.insert(QStringLiteral("platform"), FieldValue::text(QStringLiteral("Linux")));
    auto write = db.setData(path, record, SetMode::replace, WriteDelivery::kept);
    co_await write;
    co_return now;
}
