#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/ChangeDetector.h"
#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/engine/ProxyFreshness.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/ServiceOrder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/http/HttpSession.h"
#include "WexloBar/platform/LogText.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QDebug>
#include <QThreadPool>

#include <QCoroFuture>

#include <variant>

namespace {

constexpr int incidentHistoryLimit = 50;

bool countsAsOutage(const QString &rawStatus)
{
    return rawStatus == QLatin1String("degraded") || rawStatus == QLatin1String("partial_outage")
        || rawStatus == QLatin1String("major_outage");
}

// The document with its services in display order. Runs on a pool thread: it uses only its
// arguments and makes value types.
std::variant<ProxyResponse, DecodingError> decodeInOrder(const QByteArray &body, const QStringList &savedOrder)
{
    auto decoded = ProxyResponseDecoder::decode(body);
    if (auto *reply = std::get_if<ProxyResponse>(&decoded))
        reply->services = ServiceOrder::arrange(reply->services, savedOrder);
    return decoded;
}

} // namespace

QCoro::Task<> StatusManager::refresh()
{
    return performRefresh({});
}

QCoro::Task<> StatusManager::performRefresh(QPointer<HttpCancellation> cancellation)
{
    DiagnosticsLogger::shared().log(QStringLiteral("refresh_start"));
    // Check and set happen before the first wait, so two refreshes never overlap.
    if (m_isRefreshing)
        co_return;
    setIsRefreshing(true);

    QPointer<StatusManager> self(this);
    // Only the polling loop cancels, when it is replaced; the cancel reaches the request alone.
    HttpRequest request;
    request.url = m_proxyURL;
    request.maxBodyBytes = statusFeedReplyLimit;
    HttpResponse response = co_await urlSession().send(std::move(request), cancellation);
    if (!self)
        co_return;

    if (response.failure == HttpFailure::Cancelled) {
        // The proxy was not found unreachable, so its state and the data stay as they were.
        setIsRefreshing(false);
        co_return;
    }
    if (response.isTransportFailure()) {
        qWarning().noquote() << "[StatusManager] refresh failed:" << LogText::quoted(response.errorDescription, LogText::errorLength);
        CrashReporter::shared().recordError(
            {QStringLiteral("QNetworkReply"), response.networkErrorCode, response.errorDescription});
        setProxyStatus(ProxyStatus::unreachable);
        setIsRefreshing(false);
        co_return;
    }
    if (response.statusCode != 200) {
        qWarning().noquote() << "[StatusManager] status proxy answered HTTP" << response.statusCode.value_or(0);
        setProxyStatus(ProxyStatus::unreachable);
        setIsRefreshing(false);
        co_return;
    }

    // A document near the size limit takes a hundred milliseconds and more to decode: that is
    // done on a pool thread, and only the publishing below is the GUI thread's. Refreshes never
    // overlap, so no older decode can come after a newer one. A feed that has come in is
    // published even if the polling loop is replaced meanwhile: it is the freshest there is,
    // and the new loop's first poll is a whole period away. The manager's end meanwhile
    // leaves it unpublished. The future is named first: GCC 12 may destroy a lambda with
    // captures twice when it is written inside a co_await.
    auto decoding = runOnPool(*QThreadPool::globalInstance(),
                              [body = std::move(response.body), savedOrder = m_savedOrder] { return decodeInOrder(body, savedOrder); });
    auto decoded = co_await decoding;
    if (!self)
        co_return;

    // Everything from here on runs in this one turn of the GUI thread: the published changes
    // of one refresh never interleave with other work, and they rest on the settings of now.

    if (const auto *error = std::get_if<DecodingError>(&decoded)) {
        // The description quotes the document's values already (escaped, cut short).
        qWarning().noquote() << "[StatusManager] status document rejected:" << error->description();
        CrashReporter::shared().recordError({QStringLiteral("ProxyResponseDecoder"), 0, error->description()});
        setProxyStatus(ProxyStatus::unreachable);
        setIsRefreshing(false);
        co_return;
    }
    const ProxyResponse reply = std::get<ProxyResponse>(std::move(decoded));
    const QList<ProxyService> &ordered = reply.services;

    // First run: only the default services start switched on. Services that later replies
    // add are not in the set, so they start switched on.
    UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.boolValue(SettingsKeys::proxyDefaultsApplied).value_or(false)) {
        QSet<QString> disabled;
        for (const ProxyService &service : reply.services) {
            if (!defaultServiceNames().contains(service.name))
                disabled.insert(service.name);
        }
        setDisabledNames(std::move(disabled));
        saveDisabledNames();
        defaults.setBool(SettingsKeys::proxyDefaultsApplied, true);
    }

    const bool degradedBefore = m_proxyStatus == ProxyStatus::unreachable || m_proxyStatus == ProxyStatus::stale;
    const QDateTime detectedAt = Clock::current().now();
    const ProxyStatus newProxyStatus = ProxyFreshness::stateFor(reply.lastUpdated, detectedAt);

    ChangeDetector::Result changes = ChangeDetector::detect({
        .services = ordered,
        .disabledNames = m_disabledNames,
        .previousStatuses = std::move(m_previousStatuses),
        .degradedBefore = degradedBefore,
        .notificationsEnabled = m_notificationsEnabled,
        .now = detectedAt,
    });
    m_previousStatuses = std::move(changes.previousStatuses);

    if (!changes.events.isEmpty()) {
        QList<IncidentEvent> history = changes.events;
        history.append(m_incidentHistory);
        if (history.size() > incidentHistoryLimit)
            history.resize(incidentHistoryLimit);
        setIncidentHistory(std::move(history));
        recordIncidents(changes.events);
    }

    int outages = 0;
    for (const ProxyService &service : ordered) {
        if (countsAsOutage(service.status))
            ++outages;
    }
    const int count = int(ordered.size());

    setServices(ordered);
    updateActiveServices();

    DiagnosticsLogger::shared().log(QStringLiteral("refresh_done"),
                                    {{QStringLiteral("count"), count}, {QStringLiteral("outages"), outages}});

    const QDateTime refreshedAt = Clock::current().now();
    setLastRefreshed(refreshedAt);
    setLastSuccessfulRefresh(refreshedAt);
    setProxyStatus(newProxyStatus);

    for (const AlertPayload &alert : std::as_const(changes.alerts))
        triggerAlert(alert);

    CrashReporter::shared().log(QStringLiteral("Refresh OK: %1 services, %2 outages").arg(count).arg(outages));

    // Each webhook goes out in a task of its own; the refresh does not wait for them.
    const QString url = m_webhookURL;
    if (!url.isEmpty() && !changes.events.isEmpty()) {
        QHash<QString, qsizetype> firstByName;
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (!firstByName.contains(ordered.at(i).name))
                firstByName.insert(ordered.at(i).name, i);
        }
        const QSet<QString> filter = m_webhookServiceFilter;
        for (const IncidentEvent &event : std::as_const(changes.events)) {
            if (event.to == ServiceStatus::unknown)
                continue;
            const auto found = firstByName.constFind(event.serviceName);
            if (found == firstByName.constEnd())
                continue;
            const ProxyService service = ordered.at(found.value());
            startTask(this, [this, event, service, url, filter]() -> QCoro::Task<> {
                co_await deliverWebhook(event, service, url, filter);
            });
        }
    }

    setIsRefreshing(false);
}
