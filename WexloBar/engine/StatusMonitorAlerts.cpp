#include "WexloBar/engine/StatusMonitor.h"

void StatusManager::triggerAlert(const AlertPayload &)
{
}
