#pragma once

#include <QDateTime>
#include <QString>

#include <QCoroTask>

#include <optional>

// The outcome of the anonymous sign-in: the user id, or the error's description.
struct SignInResult
{
    std::optional<QString> userId;
    QString error;
};

// What start-up asks of the process-wide services, in one place so that the order can be
// watched with a stand-in.
class StartupServices
{
public:
    virtual ~StartupServices() = default;

    // Before any hosted client is used.
    virtual void configureHostedServices() = 0;
    virtual void disableDocumentStorePersistence() = 0;

    virtual QCoro::Task<SignInResult> ensureSignedIn() = 0;
    // Always gives a date.
    virtual QCoro::Task<QDateTime> resolveInstallDate() = 0;

    // Desktop notifications: the delegate and its category, then the permission request.
    virtual void setupNotifications() = 0;
    virtual void requestNotificationPermission() = 0;
    // Shows the weekly-digest reminder now.
    virtual void deliverWeeklyDigest() = 0;
};
