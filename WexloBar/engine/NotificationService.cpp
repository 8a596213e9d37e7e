/*
 * Connects the application's status alerts to the desktop notification centre. setup must run
 * first, so that this object is the centre's delegate and the SERVICE_ALERT category with its one
 * action exists. notifyStatusChange posts requests built by statusChangeRequest, which carry the
 * incident link in userInfo. didReceive reads that link back when the user clicks. Notifications
 * whose identifier starts with "weekly-digest" are instead routed to an in-app post that opens the
 * digest.
 */
#include "WexloBar/engine/NotificationService.h"

#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/LogText.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QDebug>
#include <QMetaObject>
#include <QUrl>

NotificationService &NotificationService::shared()
{
    static NotificationService *instance = new NotificationService(); // lives for the whole run
    return *instance;
}

NotificationCategory NotificationService::serviceAlertCategoryDefinition()
{
    return NotificationCategory{serviceAlertCategory, {NotificationAction{openStatusPageAction, openStatusPageTitle}}};
}

void NotificationService::setup()
{
    DesktopNotificationCenter &center = DesktopNotificationCenter::current();
    center.setDelegate(this);
    center.setCategories({serviceAlertCategoryDefinition()});
}

void NotificationService::requestPermission()
{
    QPointer<DesktopNotificationCenter> center(&DesktopNotificationCenter::current());
    // The coroutine starts immediately and is not awaited, so requestPermission returns at its
    // first suspension. The QPointer is a by-value parameter, copied into the coroutine frame, so
    // the lambda object going away does not matter.
    [](QPointer<DesktopNotificationCenter> center) -> QCoro::Task<> {
        const NotificationAuthorizationResult result = co_await center->requestAuthorization();
        if (result.error)
            qInfo().noquote() << "[NotificationService] Permission error: " + LogText::quoted(*result.error, LogText::errorLength);
        else if (!result.granted)
            qInfo().noquote() << "[NotificationService] Permission denied by user.";
    }(center);
}

QCoro::Task<bool> NotificationService::isAuthorized()
{
    const NotificationAuthorization status = co_await DesktopNotificationCenter::current().authorizationStatus();
    co_return status == NotificationAuthorization::authorized;
}

QString NotificationService::titlePhrase(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::operational: return QStringLiteral("is back up \u2713");
    case ServiceStatus::degraded: return QStringLiteral("is degraded");
    case ServiceStatus::partialOutage: return QStringLiteral("has a partial outage");
    case ServiceStatus::majorOutage: return QStringLiteral("is down");
    case ServiceStatus::unknown: return QStringLiteral("status is unknown");
    }
    // Reached only when status holds a value outside the five enumerators, all of which are
    // handled above.
    return QStringLiteral("status is unknown");
}

NotificationRequest NotificationService::statusChangeRequest(const QString &serviceName, const QString &incidentURL,
                                                             ServiceStatus from, ServiceStatus to)
{
    NotificationRequest request;
    // The identifier depends only on the service and the new status. For one service,
    // degraded→down and operational→down therefore share an identifier.
    request.identifier = serviceName + QLatin1Char('-') + ServiceStatuses::rawValue(to);
    // For example, "Acme" with majorOutage gives the title "Acme is down".
    request.title = serviceName + QLatin1Char(' ') + titlePhrase(to);
    request.body = QStringLiteral("Status changed from ") + ServiceStatuses::label(from) + QStringLiteral(" to ")
        + ServiceStatuses::label(to) + QLatin1Char('.');
    request.sound = true;
    request.categoryIdentifier = serviceAlertCategory;
    // The link is stored even when it is empty; didReceive then ignores a click on it.
    request.userInfo.insert(incidentURLKey, incidentURL);
    return request;
}

void NotificationService::notifyStatusChange(const QString &serviceName, const QString &incidentURL, ServiceStatus from,
                                             ServiceStatus to)
{
    DesktopNotificationCenter::current().add(statusChangeRequest(serviceName, incidentURL, from, to),
                                             [serviceName](std::optional<QString> error) {
                                                 if (error)
                                                     qInfo().noquote() << "[NotificationService] Failed to post for "
                                                             + LogText::quoted(serviceName) + QStringLiteral(": ")
                                                             + LogText::quoted(*error, LogText::errorLength);
                                             });
}

void NotificationService::didReceive(const NotificationResponse &response)
{
    // The work runs at the next turn of the event loop, after the response has been answered.
    if (response.requestIdentifier.startsWith(weeklyDigestPrefix)) {
        QMetaObject::invokeMethod(
            this, [] { NotificationCenter::shared().post(NotificationCenter::openDigestName); }, Qt::QueuedConnection);
        return;
    }
    // Only the custom action or a plain click on the notification's body go on to open the link.
    if (response.actionIdentifier != openStatusPageAction
        && response.actionIdentifier != NotificationResponse::defaultActionIdentifier)
        return; // a dismissal or an action of another kind

    const QVariant value = response.userInfo.value(incidentURLKey);
    // A value that is missing or not text is ignored.
    if (value.typeId() != QMetaType::QString)
        return;
    // Strict parsing makes text with invalid characters an invalid URL, and the empty text gives
    // an empty one. Either way nothing is opened.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    // Only web links are opened: the text comes from the status feed.
    QMetaObject::invokeMethod(this, [url] { UrlOpener::openWebLink(url); }, Qt::QueuedConnection);
}
