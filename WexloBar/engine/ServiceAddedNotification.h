#pragma once

#include "WexloBar/platform/DesktopNotificationCenter.h"

#include <QString>

// The desktop notification that tells the user a requested service has been added.
NotificationRequest serviceAddedRequest(const QString &serviceName);

// Posts serviceAddedRequest(serviceName) at once on the current notification centre. A later
// post for the same name replaces the earlier notification; a failed post is not reported.
void notifyServiceAdded(const QString &serviceName);
