#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

// The application's one answerer of desktop notifications: posts the status-change
// notifications, holds the "SERVICE_ALERT" category, asks for and reports permission, and
// decides what a click on any of the application's notifications does. Keeps no state.
class NotificationService : public QObject, public NotificationDelegate
{
    Q_OBJECT
public:
    static inline const QString serviceAlertCategory = QStringLiteral("SERVICE_ALERT");
    static inline const QString openStatusPageAction = QStringLiteral("OPEN_STATUS_PAGE");
    static inline const QString openStatusPageTitle = QStringLiteral("Open Status Page");
    static inline const QString incidentURLKey = QStringLiteral("incidentURL");
    static inline const QString weeklyDigestPrefix = QStringLiteral("weekly-digest");

    static NotificationService &shared();

    // Becomes the delegate of the current notification centre and sets its only category.
    void setup();
    // Asks for permission; only logs the outcome.
    void requestPermission();
    // True while a notification server answers on the session bus.
    QCoro::Task<bool> isAuthorized();

    void notifyStatusChange(const QString &serviceName, const QString &incidentURL, ServiceStatus from, ServiceStatus to);

    // The request notifyStatusChange posts.
    static NotificationRequest statusChangeRequest(const QString &serviceName, const QString &incidentURL,
                                                   ServiceStatus from, ServiceStatus to);
    // "is down", "has a partial outage", ... (follows the service's name and one space).
    static QString titlePhrase(ServiceStatus status);
    static NotificationCategory serviceAlertCategoryDefinition();

    void didReceive(const NotificationResponse &response) override;

private:
    NotificationService() = default;
};
