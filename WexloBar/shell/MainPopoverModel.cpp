/*
 * Forwards StatusManager state to QML properties. Each getter falls back to a neutral value (up to
 * date, no banner, "unknown") while no monitor is set. observe relays the monitor's change signals
 * to the model's two notify signals, and monitorReplaced emits both so that bindings reread after
 * a swap.
 */
#include "WexloBar/shell/MainPopoverModel.h"

#include <QLocale>

MainPopoverModel::MainPopoverModel(QObject *parent)
    : MonitorObserver(parent)
{
}

void MainPopoverModel::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::updateStateChanged, this, &MainPopoverModel::updateStateChanged);
    connect(&monitor, &StatusManager::proxyStatusChanged, this, &MainPopoverModel::proxyStateChanged);
    // A new successful refresh changes only lastDataTime's text, but it shares the proxy notify
    // signal.
    connect(&monitor, &StatusManager::lastSuccessfulRefreshChanged, this, &MainPopoverModel::proxyStateChanged);
}

void MainPopoverModel::monitorReplaced()
{
    emit updateStateChanged();
    emit proxyStateChanged();
}

ReviewPromptManager *MainPopoverModel::reviewManager() const
{
    return ReviewPromptManager::of(monitor());
}

FeatureTipManager *MainPopoverModel::tipManager() const
{
    return FeatureTipManager::of(monitor());
}

int MainPopoverModel::updateKind() const
{
    if (!monitor())
        return UpToDate;
    switch (monitor()->updateState().kind) {
    case UpdateState::Kind::upToDate:
        return UpToDate;
    case UpdateState::Kind::updateAvailable:
        return UpdateAvailable;
    case UpdateState::Kind::updateRequired:
        return UpdateRequired;
    }
    // Reached only if kind holds a value outside the three enumerators.
    return UpToDate;
}

QString MainPopoverModel::updateDownloadURL() const
{
    return monitor() ? monitor()->updateState().downloadURL : QString();
}

QString MainPopoverModel::updateNotes() const
{
    return monitor() ? monitor()->updateState().notes : QString();
}

bool MainPopoverModel::showsProxyBanner() const
{
    return monitor() && monitor()->proxyStatus() != ProxyStatus::connected;
}

bool MainPopoverModel::proxyIsStale() const
{
    return monitor() && monitor()->proxyStatus() == ProxyStatus::stale;
}

QString MainPopoverModel::lastDataTime() const
{
    return lastDataTime(monitor() ? monitor()->lastSuccessfulRefresh() : std::nullopt);
}

void MainPopoverModel::dismissUpdate()
{
    // Only an available update is cleared; a required update cannot be dismissed here.
    if (monitor() && monitor()->updateState().kind == UpdateState::Kind::updateAvailable)
        monitor()->setUpdateState(UpdateState::upToDate());
}

QString MainPopoverModel::lastDataTime(const std::optional<QDateTime> &lastSuccessfulRefresh)
{
    // An invalid date reads as "unknown" just like a missing one. For example, a refresh at 14:05
    // UTC shows "16:05" in a UTC+2 zone.
    if (!lastSuccessfulRefresh || !lastSuccessfulRefresh->isValid())
        return QStringLiteral("unknown");
    // "HH" is the 24-hour clock whatever the locale prefers.
    return QLocale().toString(lastSuccessfulRefresh->toLocalTime(), QStringLiteral("HH:mm"));
}
