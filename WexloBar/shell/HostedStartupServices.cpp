#include "WexloBar/shell/HostedStartupServices.h"

#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"

void HostedStartupServices::configureHostedServices()
{
}

void HostedStartupServices::disableDocumentStorePersistence()
{
}

QCoro::Task<SignInResult> HostedStartupServices::ensureSignedIn()
{
    co_return SignInResult{std::nullopt, QStringLiteral("no authentication client")};
}

QCoro::Task<QDateTime> HostedStartupServices::resolveInstallDate()
{
    co_return Clock::current().now();
}

void HostedStartupServices::setupNotifications()
{
    NotificationService::shared().setup();
}

void HostedStartupServices::requestNotificationPermission()
{
    NotificationService::shared().requestPermission();
}

void HostedStartupServices::deliverWeeklyDigest()
{
    NotificationRequest request;
    request.identifier = WeeklyDigestReminder::identifier;
    request.title = WeeklyDigestReminder::title;
    request.body = WeeklyDigestReminder::body;
    request.sound = true;
    DesktopNotificationCenter::current().add(std::move(request));
}
