/*
 * Holds the state-and-settings half of StatusManager. Construction loads each stored setting into
 * its member without writing anything back. With StartMode::startTasks it also launches two
 * detached tasks: a first refresh followed by polling, and a version check. Public setters assign,
 * emit their notify signal even when the value is unchanged, and settings setters also write to
 * UserDefaults; the private setters only assign and notify. Switching services on and off keeps
 * m_disabledNames, the derived active lists and the stored list in step by always calling
 * setDisabledNames, then updateActiveServices, then saveDisabledNames.
 */
#include "WexloBar/engine/StatusMonitor.h"

#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/VersionChecker.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/http/HttpSession.h"
#include "WexloBar/platform/LoginItem.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The list's order is whatever order the set iterates in, which QSet leaves undefined, so lists
// stored through this keep no particular order.
QStringList toList(const QSet<QString> &set)
{
    return QStringList(set.begin(), set.end());
}

// Accepts only a JSON array whose every element is a string. A parse error, a non-array top level
// or any non-string element gives nullopt rather than a partial list: ["a",1] yields nullopt,
// while [] yields an empty list.
std::optional<QStringList> decodeTextArray(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

} // namespace

StatusManager::StatusManager(StartMode mode, QObject *parent)
    : QObject(parent), m_versionChecker(std::make_unique<VersionChecker>())
{
    // The status endpoint is fixed here from the build's proxy base; nothing else in this file
    // changes it.
    m_proxyURL = QUrl(BuildSettings::proxyBase() + QStringLiteral("/v1/status"));
    // Settings are loaded before the tasks below start, so the first refresh and polling see the
    // stored interval and switched-off names.
    readSettings();

    if (mode == StartMode::startTasks) {
        startTask(this, [this]() -> QCoro::Task<> {
            // The guard is needed because refresh() may finish after the manager is gone; it is
            // checked only after the await, before polling starts.
            QPointer<StatusManager> self(this);
            co_await refresh();
            if (self)
                self->startPolling();
        });
        startTask(this, [this]() -> QCoro::Task<> {
            QPointer<StatusManager> self(this);
            // The version check runs independently of the refresh, and its result is dropped if
            // the manager was destroyed meanwhile.
            const UpdateState state = co_await m_versionChecker->check();
            if (self)
                self->setUpdateState(state);
        });
    }
}

StatusManager::~StatusManager() = default;

ReviewSheetPresenter *StatusManager::reviewManager() const
{
    // children() lists only direct children, so a presenter parented deeper down is not found; the
    // first match wins.
    for (QObject *child : children()) {
        if (auto *presenter = qobject_cast<ReviewSheetPresenter *>(child))
            return presenter;
    }
    return nullptr;
}

const QSet<QString> &StatusManager::defaultServiceNames()
{
    // Built once on first call and shared by every instance.
    static const QSet<QString> names{
        QStringLiteral("GitHub"), QStringLiteral("Slack"), QStringLiteral("OpenAI"), QStringLiteral("Claude"),
        QStringLiteral("Cloudflare"), QStringLiteral("Vercel"), QStringLiteral("Stripe"), QStringLiteral("Sentry"),
        QStringLiteral("Discord"), QStringLiteral("Figma"), QStringLiteral("Notion"), QStringLiteral("AWS"),
        QStringLiteral("Supabase"), QStringLiteral("Neon"), QStringLiteral("Resend"),
    };
    return names;
}

void StatusManager::readSettings()
{
    // Initial values only: no change handler runs and nothing is written back.
    UserDefaults &defaults = UserDefaults::standard();

    // Defaulting first means that both a missing key and an unrecognised raw value end up at
    // fiveMinutes.
    m_refreshInterval = RefreshInterval::fiveMinutes;
    if (const auto raw = defaults.stringValue(SettingsKeys::refreshInterval))
        m_refreshInterval = RefreshIntervals::fromRawValue(*raw).value_or(RefreshInterval::fiveMinutes);

    m_notificationsEnabled = defaults.boolValue(SettingsKeys::notificationsEnabled).value_or(true);
    m_launchAtLogin = defaults.boolValue(SettingsKeys::launchAtLogin).value_or(false);
    m_webhookURL = defaults.stringValue(SettingsKeys::webhookURL).value_or(QString());

    std::optional<QStringList> filter;
    // The JSON data form written by setWebhookServiceFilter is tried first; a string list under
    // the same key is the fallback, and if neither reads the filter is empty.
    if (const auto data = defaults.dataValue(SettingsKeys::webhookServiceFilter))
        filter = decodeTextArray(*data);
    if (!filter)
        filter = defaults.stringListValue(SettingsKeys::webhookServiceFilter);
    m_webhookServiceFilter = filter ? toSet(*filter) : QSet<QString>();

    m_myStack = toSet(defaults.stringListValue(SettingsKeys::myStack).value_or(QStringList()));
    m_disabledNames = toSet(defaults.stringListValue(SettingsKeys::disabledServiceNames).value_or(QStringList()));
    // Kept as a list rather than a set because its order is the point.
    m_savedOrder = defaults.stringListValue(SettingsKeys::serviceOrder).value_or(QStringList());
}

// --- settings -------------------------------------------------------------------------

void StatusManager::setRefreshInterval(RefreshInterval interval)
{
    m_refreshInterval = interval;
    emit refreshIntervalChanged();
    UserDefaults::standard().setString(SettingsKeys::refreshInterval, RefreshIntervals::rawValue(interval));
    // Restarting polling lets the loop pick up the new interval at once.
    startPolling();
}

void StatusManager::setNotificationsEnabled(bool enabled)
{
    m_notificationsEnabled = enabled;
    emit notificationsEnabledChanged();
    UserDefaults::standard().setBool(SettingsKeys::notificationsEnabled, enabled);
}

void StatusManager::setWebhookURL(const QString &url)
{
    m_webhookURL = url;
    emit webhookURLChanged();
    UserDefaults::standard().setString(SettingsKeys::webhookURL, url);
}

void StatusManager::setWebhookServiceFilter(const QSet<QString> &filter)
{
    m_webhookServiceFilter = filter;
    emit webhookServiceFilterChanged();
    // Stored as a compact JSON array of names in a data value, the first form readSettings tries.
    const QByteArray data = QJsonDocument(QJsonArray::fromStringList(toList(filter))).toJson(QJsonDocument::Compact);
    UserDefaults::standard().setData(SettingsKeys::webhookServiceFilter, data);
}

void StatusManager::setMyStack(const QSet<QString> &stack)
{
    m_myStack = stack;
    emit myStackChanged();
    UserDefaults::standard().setStringList(SettingsKeys::myStack, toList(stack));
}

void StatusManager::setLaunchAtLogin(bool enabled)
{
    m_launchAtLogin = enabled;
    emit launchAtLoginChanged();
    // The setting is saved before registration is attempted; a failed registration is only logged
    // and does not revert the property.
    UserDefaults::standard().setBool(SettingsKeys::launchAtLogin, enabled);
    // The user's choice stands whatever the desktop makes of it.
    if (const auto error = LoginItem::setRegistered(enabled))
        qWarning().noquote() << "[StatusManager] login item" << (enabled ? "registration" : "removal") << "failed:" << *error;
}

// --- published flags and state -------------------------------------------------------

void StatusManager::setRequestOpenMyStack(bool value)
{
    m_requestOpenMyStack = value;
    emit requestOpenMyStackChanged();
}

void StatusManager::setRequestOpenHistory(bool value)
{
    m_requestOpenHistory = value;
    emit requestOpenHistoryChanged();
}

void StatusManager::setRequestOpenDigest(bool value)
{
    m_requestOpenDigest = value;
    emit requestOpenDigestChanged();
}

void StatusManager::setNotificationPermissionDenied(bool value)
{
    m_notificationPermissionDenied = value;
    emit notificationPermissionDeniedChanged();
}

void StatusManager::setUpdateState(const UpdateState &state)
{
    m_updateState = state;
    emit updateStateChanged();
}

void StatusManager::setAlertServiceName(const QString &name)
{
    m_alertServiceName = name;
    emit alertServiceNameChanged();
}

void StatusManager::setShowAlert(bool value)
{
    m_showAlert = value;
    emit showAlertChanged();
}

void StatusManager::setHealthScore(const std::optional<StackHealthScore> &score)
{
    m_healthScore = score;
    emit healthScoreChanged();
}

void StatusManager::setServices(QList<ProxyService> services)
{
    m_services = std::move(services);
    emit servicesChanged();
    // The count depends on m_services, so it is announced here as well as from setDisabledNames.
    emit enabledCountChanged();
}

void StatusManager::setIsRefreshing(bool value)
{
    m_isRefreshing = value;
    emit isRefreshingChanged();
}

void StatusManager::setIncidentHistory(QList<IncidentEvent> history)
{
    m_incidentHistory = std::move(history);
    emit incidentHistoryChanged();
}

void StatusManager::setProxyStatus(ProxyStatus status)
{
    m_proxyStatus = status;
    emit proxyStatusChanged();
}

void StatusManager::setLastSuccessfulRefresh(const std::optional<QDateTime> &date)
{
    m_lastSuccessfulRefresh = date;
    emit lastSuccessfulRefreshChanged();
}

void StatusManager::setLastRefreshed(const std::optional<QDateTime> &date)
{
    m_lastRefreshed = date;
    emit lastRefreshedChanged();
}

void StatusManager::setDisabledNames(QSet<QString> names)
{
    m_disabledNames = std::move(names);
    emit disabledNamesChanged();
    emit enabledCountChanged();
}

// --- switching services on and off ---------------------------------------------------

int StatusManager::enabledCount() const
{
    // Counted against the listed services, so names switched off earlier that the proxy no
    // longer lists cannot push the count below the number of services actually on.
    int count = 0;
    // Example: services A, B and C with disabled {B, X} give 2; X names no listed service, so it
    // subtracts nothing.
    for (const ProxyService &service : m_services) {
        if (!m_disabledNames.contains(service.name))
            ++count;
    }
    return count;
}

void StatusManager::enableAll()
{
    DiagnosticsLogger::shared().log(QStringLiteral("enable_all"));
    setDisabledNames({});
    updateActiveServices();
    saveDisabledNames();
    // The refresh is started without being awaited; disableAll starts none.
    startTask(this, [this]() -> QCoro::Task<> { co_await refresh(); });
}

void StatusManager::disableAll()
{
    DiagnosticsLogger::shared().log(QStringLiteral("disable_all"), {{QStringLiteral("keeping"), 10}});
    // Keeps the first ten services that are currently on, in list order. Example: 15 listed with
    // the 3rd and 5th off, so the kept ones are 1, 2, 4 and 6 to 12. With fewer than ten on, all
    // of them are kept.
    QSet<QString> kept;
    for (const ProxyService &service : m_services) {
        if (kept.size() == 10)
            break;
        if (!m_disabledNames.contains(service.name))
            kept.insert(service.name);
    }
    QSet<QString> disabled;
    // Rebuilt from listed services only, so switched-off names the proxy no longer lists drop out
    // of the set.
    for (const ProxyService &service : m_services) {
        if (!kept.contains(service.name))
            disabled.insert(service.name);
    }
    setDisabledNames(std::move(disabled));
    updateActiveServices();
    saveDisabledNames();
}

void StatusManager::toggle(const QString &name)
{
    // A name absent from the disabled set counts as enabled, whether or not any listed service has
    // that name.
    const bool wasEnabled = !m_disabledNames.contains(name);
    DiagnosticsLogger::shared().log(QStringLiteral("toggle"),
                                    {{QStringLiteral("name"), name}, {QStringLiteral("wasEnabled"), wasEnabled}});
    QSet<QString> names = m_disabledNames;
    if (!wasEnabled) {
        names.remove(name);
    } else {
        // Refuses when switching off would leave fewer than ten. With 10 on nothing changes; with
        // 11 on the name goes off, leaving 10. The toggle event has already been logged either
        // way.
        if (enabledCount() < 11)
            return; // at least ten stay on
        names.insert(name);
    }
    setDisabledNames(std::move(names));
    updateActiveServices();
    saveDisabledNames();
}

void StatusManager::updateActiveServices()
{
    // The active lists follow m_services order. Setters do not rebuild them, so callers must call
    // this after changing m_services or m_disabledNames.
    QList<ProxyService> active;
    QStringList ids;
    active.reserve(m_services.size());
    for (const ProxyService &service : m_services) {
        if (!m_disabledNames.contains(service.name)) {
            active.append(service);
            ids.append(service.name);
        }
    }
    m_activeServices = std::move(active);
    emit activeServicesChanged();
    m_activeServiceIDs = std::move(ids);
    emit activeServiceIDsChanged();
}

void StatusManager::saveDisabledNames()
{
    UserDefaults::standard().setStringList(SettingsKeys::disabledServiceNames, toList(m_disabledNames));
}

ServiceStatus StatusManager::menuBarStatus() const
{
    // Returns the first outage found in list order, not the most severe one.
    for (const ProxyService &service : m_activeServices) {
        const ServiceStatus status = service.serviceStatus();
        if (ServiceStatuses::isOutage(status))
            return status;
    }
    return ServiceStatus::operational;
}

QCoro::Task<> StatusManager::checkNotificationPermission()
{
    QPointer<StatusManager> self(this);
    // The result is dropped if the manager was destroyed during the await.
    const bool authorized = co_await NotificationService::shared().isAuthorized();
    if (self)
        self->setNotificationPermissionDenied(!authorized);
}

HttpSession &StatusManager::urlSession()
{
    // Created lazily on first use and parented to this manager, so Qt deletes it with the manager.
    if (!m_urlSession) {
        HttpSession::Config config;
        config.requestTimeout = std::chrono::seconds(10);
        config.resourceTimeout = std::chrono::seconds(15);
        m_urlSession = new HttpSession(config, this);
    }
    return *m_urlSession;
}
