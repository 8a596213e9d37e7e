/*
 * A final implementation of StartupServices whose overrides each forward to the application's
 * shared services. It holds no state of its own.
 */
#pragma once

#include "WexloBar/shell/StartupServices.h"

// The application's own services behind start-up.
class HostedStartupServices final : public StartupServices
{
public:
    void configureHostedServices() override;
    void disableDocumentStorePersistence() override;
    QCoro::Task<SignInResult> ensureSignedIn() override;
    QCoro::Task<QDateTime> resolveInstallDate() override;
    void setupNotifications() override;
    void requestNotificationPermission() override;
    void deliverWeeklyDigest() override;
};
