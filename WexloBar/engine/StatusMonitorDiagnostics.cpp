/*
 * Decides whether this installation logs diagnostics. runDiagnosticsCheck reads the
 * config/debug_devices document. Only when its deviceIds array holds nothing but text and contains
 * the signed-in user's id does it enable DiagnosticsLogger, log one session_start record
 * describing the app and machine, and flush. A failed read is reported on the console and ends the
 * check. macModel forwards to MachineInfo.
 */
#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/engine/MachineInfo.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/LogText.h"

#include <QDebug>
#include <QPointer>

QString StatusManager::macModel()
{
    return MachineInfo::modelName();
}

QCoro::Task<> StatusManager::runDiagnosticsCheck()
{
    QPointer<StatusManager> self(this);
    DocumentSnapshot allowList;
    const DocumentPath allowListPath{QStringLiteral("config"), QStringLiteral("debug_devices")};
    try {
        auto read = HostedServices::documentStore().getDocument(allowListPath);
        allowList = co_await read;
    } catch (const HostedServiceError &error) {
        // A store out of reach has said why on a line of its own: that is not said twice.
        if (error.code() == HostedServiceError::Code::unavailable)
            qInfo().noquote() << "[diag] failed to read config/debug_devices: the document store is unavailable";
        else
            qInfo().noquote() << "[diag] failed to read config/debug_devices: " + LogText::quoted(error.message(), LogText::errorLength);
        // Only HostedServiceError is caught here; any other exception from the read is not handled
        // in this function.
        co_return;
    }
    // The read may outlive the manager; its state is read below, so it must still exist.
    if (!self)
        co_return;

    bool listed = false;
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    // A missing document, a missing field, a field that is not an array or no signed-in user all
    // leave the device unlisted.
    const std::optional<FieldValue> deviceIds = allowList.exists ? allowList.field(QStringLiteral("deviceIds")) : std::nullopt;
    if (userId && deviceIds && deviceIds->arrayValue()) {
        bool allText = true;
        for (const FieldValue &id : deviceIds->elements()) {
            if (!id.textValue())
                allText = false;
            else if (*id.textValue() == *userId) // exact: another letter case is another device
                listed = true;
        }
        // One non-text element voids the whole list: ["u", 3] with user "u" matches, but allText
        // is false, so the device is not listed.
        listed = listed && allText;
    }
    if (!listed) {
        qInfo().noquote() << "[diag] device not in allowlist or doc missing";
        co_return;
    }

    DiagnosticsLogger &logger = DiagnosticsLogger::shared();
    logger.enable();
    const QString version = BuildSettings::appVersion();
    QVariantMap session;
    // An empty version text is logged as "?".
    session.insert(QStringLiteral("version"), version.isEmpty() ? QStringLiteral("?") : version);
    // Linux builds carry one version text and no separate build number.
    session.insert(QStringLiteral("build"), QStringLiteral("?"));
    session.insert(QStringLiteral("serviceCount"), qint64(services().size()));
    session.insert(QStringLiteral("enabledCount"), qint64(enabledCount()));
    session.insert(QStringLiteral("macModel"), macModel());
    session.insert(QStringLiteral("osVersion"), MachineInfo::osVersion());
    session.insert(QStringLiteral("ram"), MachineInfo::ramGiB(MachineInfo::physicalMemoryBytes()));
    session.insert(QStringLiteral("cpuCores"), qint64(MachineInfo::activeProcessorCount()));
    session.insert(QStringLiteral("thermalState"), qint64(MachineInfo::thermalState()));
    // An unknown uptime is reported as the hours for zero seconds.
    session.insert(QStringLiteral("uptime"), MachineInfo::uptimeHours(MachineInfo::uptimeSeconds().value_or(0)));
    logger.log(QStringLiteral("session_start"), session);
    logger.flush();
}
