/*
 * A process-wide singleton that re-emits each posted name and payload as its posted signal.
 */
#include "WexloBar/platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter instance;
    return instance;
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    emit posted(name, userInfo);
}
