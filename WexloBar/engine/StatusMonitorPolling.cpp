#include "WexloBar/engine/StatusMonitor.h"

void StatusManager::startPolling()
{
    ++m_pollGeneration;
}

QCoro::Task<> StatusManager::pollLoop(quint64)
{
    co_return;
}

QCoro::Task<> StatusManager::manualRefresh()
{
    co_return;
}
