#include "WexloBar/engine/StatusMonitor.h"

QCoro::Task<> StatusManager::refresh()
{
    co_return;
}
