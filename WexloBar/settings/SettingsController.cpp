/*
 * Backs the Settings tab. Every action that needs the status manager checks monitor() first, since
 * no manager may be attached. intervalIndexChanged is re-emitted both when the manager's interval
 * changes and when the manager is replaced. The request list is held by value and reloaded on
 * demand. Each presentation of the request sheet gets a new model, parented to this controller and
 * held through a QPointer, and its submitted signal leads to sheetSubmitted, which closes that
 * sheet and reloads the list.
 */
#include "WexloBar/settings/SettingsController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UrlOpener.h"
#include "WexloBar/ui/BundleInfo.h"

#include <algorithm>

SettingsController::SettingsController(QObject *parent)
    : MonitorObserver(parent)
{
}

void SettingsController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::refreshIntervalChanged, this, &SettingsController::intervalIndexChanged);
}

void SettingsController::monitorReplaced()
{
    emit intervalIndexChanged();
}

QStringList SettingsController::intervalLabels()
{
    QStringList labels;
    for (const RefreshInterval interval : RefreshIntervals::allCases())
        labels.append(QStringLiteral("%1 minutes").arg(RefreshIntervals::period(interval).count() / 60));
    return labels;
}

int SettingsController::intervalIndex() const
{
    const auto &all = RefreshIntervals::allCases();
    // With no monitor, the index shown is that of fiveMinutes. The index is the distance from the
    // start of allCases to the match.
    const RefreshInterval current = monitor() ? monitor()->refreshInterval() : RefreshInterval::fiveMinutes;
    return int(std::find(all.begin(), all.end(), current) - all.begin());
}

QString SettingsController::versionText(const QString &shortVersion)
{
    // An empty version falls back to "1.0.0": "" gives "v1.0.0" and "2.3" gives "v2.3".
    return QLatin1Char('v') + (shortVersion.isEmpty() ? QStringLiteral("1.0.0") : shortVersion);
}

QString SettingsController::versionText()
{
    return versionText(BundleInfo::shortVersion());
}

QUrl SettingsController::supportURL()
{
    return QUrl(BuildSettings::webBase() + QStringLiteral("/support"), QUrl::StrictMode);
}

void SettingsController::chooseInterval(int index)
{
    const auto &all = RefreshIntervals::allCases();
    // Out-of-range indices and a missing monitor are ignored, so the size_t cast below only sees
    // valid positions.
    if (!monitor() || index < 0 || index >= int(all.size()))
        return;
    monitor()->setRefreshInterval(all[std::size_t(index)]);
}

void SettingsController::switchDesktopNotifications(bool on)
{
    if (!monitor())
        return;
    if (!on) {
        monitor()->setNotificationsEnabled(false);
        return;
    }
    // Both are held through QPointer because the authorization answer arrives later, and either
    // object may be gone by then, in which case the task just ends.
    QPointer<StatusManager> manager = monitor();
    QPointer<DesktopNotificationCenter> center = &DesktopNotificationCenter::current();
    startTaskNow([manager, center]() -> QCoro::Task<> {
        if (!center)
            co_return;
        // A failure of the bus itself counts as a refusal; its text is of no use here.
        const NotificationAuthorizationResult answer = co_await center->requestAuthorization();
        if (!manager)
            co_return;
        // The setting follows the answer, so a refusal leaves notifications off even though the
        // switch was clicked on.
        manager->setNotificationsEnabled(answer.granted);
        if (answer.granted)
            NotificationService::shared().setup();
    });
}

void SettingsController::contactSupport()
{
    AnalyticsTracker::track(AnalyticsEvent::contactSupport);
    UrlOpener::openWebLink(supportURL());
}

void SettingsController::leaveReview()
{
    AnalyticsTracker::track(AnalyticsEvent::leaveReview);
    if (ReviewSheetPresenter *presenter = monitor() ? monitor()->reviewManager() : nullptr)
        presenter->setShowReviewSheet(true);
}

void SettingsController::restartApplication()
{
    AnalyticsTracker::track(AnalyticsEvent::restartApp);
    m_actions.requestRestart();
}

void SettingsController::quitApplication()
{
    // The count is not waited for.
    AnalyticsTracker::track(AnalyticsEvent::quitApp);
    m_actions.quitApplication();
}

void SettingsController::checkForUpdates()
{
    NotificationCenter::shared().post(NotificationCenter::checkForUpdatesName);
}

void SettingsController::loadRequests()
{
    m_requests.load();
}

void SettingsController::openRequestSheet()
{
    AnalyticsTracker::track(AnalyticsEvent::serviceRequestOpen);
    // Any sheet already presented is closed first, so only one model is current at a time.
    closeRequestSheet();
    auto *sheet = new RequestSheetModel(this);
    // The sheet is captured so that sheetSubmitted can tell whether it is still the presented one.
    connect(sheet, &RequestSheetModel::submitted, this, [this, sheet] { sheetSubmitted(sheet); });
    m_requestSheet = sheet;
    emit requestSheetChanged();
}

void SettingsController::closeRequestSheet()
{
    RequestSheetModel *sheet = m_requestSheet;
    if (!sheet)
        return;
    // The pointer is cleared and the change announced before deletion is scheduled, so QML drops
    // its binding to the model first.
    m_requestSheet = nullptr;
    emit requestSheetChanged();
    // The model goes once its submission, if any, has ended.
    if (sheet->isBusy())
        connect(sheet, &RequestSheetModel::settled, sheet, &QObject::deleteLater);
    else
        sheet->deleteLater();
}

void SettingsController::sheetSubmitted(RequestSheetModel *sheet)
{
    // A sheet that was closed earlier and whose submission succeeds later leaves the current sheet
    // open, but the list still reloads.
    if (sheet == m_requestSheet)
        closeRequestSheet();
    loadRequests();
}
