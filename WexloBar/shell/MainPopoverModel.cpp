#include "WexloBar/shell/MainPopoverModel.h"

#include <QLocale>

MainPopoverModel::MainPopoverModel(QObject *parent)
    : QObject(parent)
{
}

void MainPopoverModel::setMonitor(StatusManager *monitor)
{
    if (monitor == m_monitor)
        return;
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = monitor;
    if (m_monitor) {
        connect(m_monitor, &StatusManager::updateStateChanged, this, &MainPopoverModel::updateStateChanged);
        connect(m_monitor, &StatusManager::proxyStatusChanged, this, &MainPopoverModel::proxyStateChanged);
        connect(m_monitor, &StatusManager::lastSuccessfulRefreshChanged, this, &MainPopoverModel::proxyStateChanged);
    }
    emit monitorChanged();
    emit updateStateChanged();
    emit proxyStateChanged();
}

int MainPopoverModel::updateKind() const
{
    if (!m_monitor)
        return UpToDate;
    switch (m_monitor->updateState().kind) {
    case UpdateState::Kind::upToDate:
        return UpToDate;
    case UpdateState::Kind::updateAvailable:
        return UpdateAvailable;
    case UpdateState::Kind::updateRequired:
        return UpdateRequired;
    }
    return UpToDate;
}

QString MainPopoverModel::updateDownloadURL() const
{
    return m_monitor ? m_monitor->updateState().downloadURL : QString();
}

QString MainPopoverModel::updateNotes() const
{
    return m_monitor ? m_monitor->updateState().notes : QString();
}

bool MainPopoverModel::showsProxyBanner() const
{
    return m_monitor && m_monitor->proxyStatus() != ProxyStatus::connected;
}

bool MainPopoverModel::proxyIsStale() const
{
    return m_monitor && m_monitor->proxyStatus() == ProxyStatus::stale;
}

QString MainPopoverModel::lastDataTime() const
{
    return lastDataTime(m_monitor ? m_monitor->lastSuccessfulRefresh() : std::nullopt);
}

void MainPopoverModel::dismissUpdate()
{
    if (m_monitor && m_monitor->updateState().kind == UpdateState::Kind::updateAvailable)
        m_monitor->setUpdateState(UpdateState::upToDate());
}

QString MainPopoverModel::lastDataTime(const std::optional<QDateTime> &lastSuccessfulRefresh)
{
    if (!lastSuccessfulRefresh || !lastSuccessfulRefresh->isValid())
        return QStringLiteral("unknown");
    // "HH" is the 24-hour clock whatever the locale prefers.
    return QLocale().toString(lastSuccessfulRefresh->toLocalTime(), QStringLiteral("HH:mm"));
}
