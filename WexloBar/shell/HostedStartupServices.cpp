/*
 * Implements each start-up step by forwarding to one of the application's shared services, so
 * start-up can run against the StartupServices interface. Only sign-in turns failures into a
 * returned value. The other steps hand results straight back.
 */
#include "WexloBar/shell/HostedStartupServices.h"

#include "WexloBar/engine/AuthManager.h"
#include "WexloBar/engine/InstallTracker.h"
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/platform/HostedServiceError.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"

void HostedStartupServices::configureHostedServices()
{
    HostedServices::configure();
}

void HostedStartupServices::disableDocumentStorePersistence()
{
    HostedServices::documentStore().setLocalPersistenceEnabled(false);
}

QCoro::Task<SignInResult> HostedStartupServices::ensureSignedIn()
{
    // A HostedServiceError or any other std::exception becomes a SignInResult with no user id and
    // the error's message, so the caller sees no exception from these.
    try {
        const QString userId = co_await AuthManager::shared().ensureSignedIn();
        co_return SignInResult{userId, {}};
    } catch (const HostedServiceError &error) {
        co_return SignInResult{std::nullopt, error.message()};
    } catch (const std::exception &error) {
        co_return SignInResult{std::nullopt, QString::fromUtf8(error.what())};
    }
}

QCoro::Task<QDateTime> HostedStartupServices::resolveInstallDate()
{
    co_return co_await InstallTracker::shared().resolveInstallDate();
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
    // Delivered at once with sound. The reminder supplies its fixed identifier, title and body.
    NotificationRequest request;
    request.identifier = WeeklyDigestReminder::identifier;
    request.title = WeeklyDigestReminder::title;
    request.body = WeeklyDigestReminder::body;
    request.sound = true;
    DesktopNotificationCenter::current().add(std::move(request));
}
