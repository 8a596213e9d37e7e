#include "WexloBar/engine/StatusMonitor.h"

void StatusManager::startAfterAuth()
{
    m_didStartAfterAuth = true;
}
