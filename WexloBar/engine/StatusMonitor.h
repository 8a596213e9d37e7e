#pragma once

#include "WexloBar/engine/ReviewSheetPresenter.h"
#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusManagerTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class HttpSession;
class HttpCancellation;
class VersionChecker;

// The one model object of the application: the monitored services and their statuses, the
// state of the status proxy, the user's settings and switched-off services, the version-check
// result and the one-shot requests between the tray and the popover.
//
// Lives on the GUI thread. Every published property emits its signal on every assignment,
// changed or not; every setting is written to the user defaults on every assignment after
// construction. Construction writes nothing.
//
// Views reach it typed (the Ui module registers it for QML); it has no members for QML alone
// and no callback hooks: it tells what happened by its signals. Each operation beyond the
// state and settings lives in its own StatusMonitor<Feature>.cpp.
class StatusManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(StatusTypes::ProxyStatus proxyStatus READ proxyStatus NOTIFY proxyStatusChanged)
    Q_PROPERTY(QString alertServiceName READ alertServiceName NOTIFY alertServiceNameChanged)
    Q_PROPERTY(bool showAlert READ showAlert NOTIFY showAlertChanged)
    Q_PROPERTY(StatusTypes::RefreshInterval refreshInterval READ refreshInterval WRITE setRefreshInterval NOTIFY refreshIntervalChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled WRITE setNotificationsEnabled NOTIFY notificationsEnabledChanged)
    Q_PROPERTY(QString webhookURL READ webhookURL WRITE setWebhookURL NOTIFY webhookURLChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool requestOpenMyStack READ requestOpenMyStack WRITE setRequestOpenMyStack NOTIFY requestOpenMyStackChanged)
    Q_PROPERTY(bool requestOpenHistory READ requestOpenHistory WRITE setRequestOpenHistory NOTIFY requestOpenHistoryChanged)
    Q_PROPERTY(bool requestOpenDigest READ requestOpenDigest WRITE setRequestOpenDigest NOTIFY requestOpenDigestChanged)
    Q_PROPERTY(bool notificationPermissionDenied READ notificationPermissionDenied WRITE setNotificationPermissionDenied NOTIFY notificationPermissionDeniedChanged)
    Q_PROPERTY(QStringList activeServiceIDs READ activeServiceIDs NOTIFY activeServiceIDsChanged)
    Q_PROPERTY(int enabledCount READ enabledCount NOTIFY enabledCountChanged)

public:
    // How construction behaves: the application starts the first refresh (then polling) and
    // the first version check; tests that only look at state may leave them out.
    enum class StartMode { startTasks, noTasks };

    explicit StatusManager(StartMode mode = StartMode::startTasks, QObject *parent = nullptr);
    ~StatusManager() override;

    // The 15 services switched on by the first successful refresh.
    static const QSet<QString> &defaultServiceNames();

    // The review prompt's flag: the direct child that presents the review card (the shell
    // makes it), or nullptr while there is none.
    ReviewSheetPresenter *reviewManager() const;

    // --- published state --------------------------------------------------------------
    const QList<ProxyService> &services() const { return m_services; }
    bool isRefreshing() const { return m_isRefreshing; }
    const QList<IncidentEvent> &incidentHistory() const { return m_incidentHistory; }
    ProxyStatus proxyStatus() const { return m_proxyStatus; }
    const std::optional<QDateTime> &lastSuccessfulRefresh() const { return m_lastSuccessfulRefresh; }
    const std::optional<QDateTime> &lastRefreshed() const { return m_lastRefreshed; }
    const UpdateState &updateState() const { return m_updateState; }
    QString alertServiceName() const { return m_alertServiceName; }
    bool showAlert() const { return m_showAlert; }
    RefreshInterval refreshInterval() const { return m_refreshInterval; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    QString webhookURL() const { return m_webhookURL; }
    const QSet<QString> &webhookServiceFilter() const { return m_webhookServiceFilter; }
    const QSet<QString> &myStack() const { return m_myStack; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool requestOpenMyStack() const { return m_requestOpenMyStack; }
    bool requestOpenHistory() const { return m_requestOpenHistory; }
    bool requestOpenDigest() const { return m_requestOpenDigest; }
    bool notificationPermissionDenied() const { return m_notificationPermissionDenied; }
    const QSet<QString> &disabledNames() const { return m_disabledNames; }
    const std::optional<StackHealthScore> &healthScore() const { return m_healthScore; }
    const QList<ProxyService> &activeServices() const { return m_activeServices; }
    const QStringList &activeServiceIDs() const { return m_activeServiceIDs; }

    // Settings and flags that views assign; each assignment notifies and runs its handler.
    void setRefreshInterval(RefreshInterval interval);
    void setNotificationsEnabled(bool enabled);
    void setWebhookURL(const QString &url);
    void setWebhookServiceFilter(const QSet<QString> &filter);
    void setMyStack(const QSet<QString> &stack);
    void setLaunchAtLogin(bool enabled);
    void setRequestOpenMyStack(bool value);
    void setRequestOpenHistory(bool value);
    void setRequestOpenDigest(bool value);
    void setNotificationPermissionDenied(bool value);
    void setUpdateState(const UpdateState &state);

    // Not persisted; set by the engine itself (kept public for the views and tests).
    void setAlertServiceName(const QString &name);
    void setShowAlert(bool value);
    void setHealthScore(const std::optional<StackHealthScore> &score);

    // --- switching services on and off -------------------------------------------------
    // Services listed and not switched off. Never negative: names that belong to no listed
    // service are not counted.
    int enabledCount() const;
    Q_INVOKABLE void enableAll();
    Q_INVOKABLE void disableAll();
    Q_INVOKABLE void toggle(const QString &name);
    void updateActiveServices();
    void saveDisabledNames();

    // The status the tray icon shows: the first outage among the active services, in list
    // order, else operational.
    ServiceStatus menuBarStatus() const;

    // Re-reads whether desktop notifications are allowed.
    QCoro::Task<> checkNotificationPermission();

    // The largest status document taken: 10 000 services, each with a 1000-character message,
    // come to about 12 MB.
    static constexpr qint64 statusFeedReplyLimit = 16 * 1024 * 1024;

    // The refresh's HTTP session (ephemeral, 10 s request and 15 s resource time-outs).
    HttpSession &urlSession();
    VersionChecker &versionChecker() { return *m_versionChecker; }
    QUrl proxyURL() const { return m_proxyURL; }
    const QStringList &savedOrder() const { return m_savedOrder; }

    // --- refresh, polling, fan-out (each in its own file) -------------------------------
    QCoro::Task<> refresh();
    void startPolling();
    QCoro::Task<> manualRefresh();
    void triggerAlert(const AlertPayload &alert);
    QCoro::Task<> deliverWebhook(IncidentEvent event, ProxyService service, QString url, QSet<QString> filter);
    void recordIncidents(const QList<IncidentEvent> &events);
    QCoro::Task<> computeStackHealth(QSet<QString> stack);
    // The diagnostics allow-list check: switches diagnostics on when this user is listed in
    // "config/debug_devices" and logs "session_start".
    QCoro::Task<> runDiagnosticsCheck();
    // The machine's model name (the empty text when the system does not say).
    static QString macModel();
    // Once per process, after the sign-in attempt: the accepted-request check, the stack-health
    // score and the remote-configuration fetch in one task, the diagnostics check in another.
    void startAfterAuth();
    bool didStartAfterAuth() const { return m_didStartAfterAuth; }
    // Announces each of the user's requests newly marked "added" once on this device.
    QCoro::Task<> checkAddedRequests();

signals:
    void servicesChanged();
    void isRefreshingChanged();
    void incidentHistoryChanged();
    void proxyStatusChanged();
    void lastSuccessfulRefreshChanged();
    void lastRefreshedChanged();
    void updateStateChanged();
    void alertServiceNameChanged();
    void showAlertChanged();
    void refreshIntervalChanged();
    void notificationsEnabledChanged();
    void webhookURLChanged();
    void webhookServiceFilterChanged();
    void myStackChanged();
    void launchAtLoginChanged();
    void requestOpenMyStackChanged();
    void requestOpenHistoryChanged();
    void requestOpenDigestChanged();
    void notificationPermissionDeniedChanged();
    void disabledNamesChanged();
    void healthScoreChanged();
    void activeServicesChanged();
    void activeServiceIDsChanged();
    void enabledCountChanged();
    // Every observing view redraws.
    void changed();
    // The after-sign-in fetch of the remote configuration succeeded and its values are active.
    void remoteConfigActivated();

private:
    friend class StatusManagerTestAccess;

    void readSettings();
    void setServices(QList<ProxyService> services);
    void setIsRefreshing(bool value);
    void setIncidentHistory(QList<IncidentEvent> history);
    void setProxyStatus(ProxyStatus status);
    void setLastSuccessfulRefresh(const std::optional<QDateTime> &date);
    void setLastRefreshed(const std::optional<QDateTime> &date);
    void setDisabledNames(QSet<QString> names);
    QCoro::Task<> pollLoop(quint64 generation);
    // refresh() whose fetch `cancellation` can abort (the polling loop's).
    QCoro::Task<> performRefresh(QPointer<HttpCancellation> cancellation);

    QList<ProxyService> m_services;
    bool m_isRefreshing = false;
    QList<IncidentEvent> m_incidentHistory;
    ProxyStatus m_proxyStatus = ProxyStatus::connected;
    std::optional<QDateTime> m_lastSuccessfulRefresh;
    std::optional<QDateTime> m_lastRefreshed;
    UpdateState m_updateState;
    QString m_alertServiceName;
    bool m_showAlert = false;
    RefreshInterval m_refreshInterval = RefreshInterval::fiveMinutes;
    bool m_notificationsEnabled = true;
    QString m_webhookURL;
    QSet<QString> m_webhookServiceFilter;
    QSet<QString> m_myStack;
    bool m_launchAtLogin = false;
    bool m_requestOpenMyStack = false;
    bool m_requestOpenHistory = false;
    bool m_requestOpenDigest = false;
    bool m_notificationPermissionDenied = false;
    std::unique_ptr<VersionChecker> m_versionChecker;
    // Polling: a new generation cancels the loops of older ones.
    quint64 m_pollGeneration = 0;
    QPointer<HttpCancellation> m_pollCancellation;
    QHash<QString, ServiceStatus> m_previousStatuses;
    QDateTime m_lastManualRefresh; // invalid: the distant past
    double m_refreshCooldown = 5.0;
    QSet<QString> m_disabledNames;
    QStringList m_savedOrder;
    QUrl m_proxyURL;
    HttpSession *m_urlSession = nullptr;
    bool m_didStartAfterAuth = false;
    std::optional<StackHealthScore> m_healthScore;
    QList<ProxyService> m_activeServices;
    QStringList m_activeServiceIDs;
};
