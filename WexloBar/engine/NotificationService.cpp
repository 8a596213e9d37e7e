#include "WexloBar/engine/NotificationService.h"

NotificationService &NotificationService::shared()
{
    static NotificationService instance;
    return instance;
}

QCoro::Task<bool> NotificationService::isAuthorized()
{
    co_return false;
}
