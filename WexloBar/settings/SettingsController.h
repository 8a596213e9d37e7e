#pragma once

#include "WexloBar/settings/RequestSheetModel.h"
#include "WexloBar/settings/ServiceRequestList.h"
#include "WexloBar/ui/MonitorObserver.h"
#include "WexloBar/ui/PopoverActions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the Settings tab shows and does beyond binding the status manager's settings: the
// refresh interval's choices, the switch-on of desktop notifications, the support and action
// buttons (each counts its usage event before its effect), the version in the footer, and the
// user's custom service requests with the request sheet, one model per presentation.
class SettingsController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList intervalLabels READ intervalLabels CONSTANT)
    // The place of the monitor's refresh interval among intervalLabels.
    Q_PROPERTY(int intervalIndex READ intervalIndex NOTIFY intervalIndexChanged)
    // "v" and the running version.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(ServiceRequestList *requests READ requests CONSTANT)
    // The sheet's model while the sheet is presented, else null.
    Q_PROPERTY(RequestSheetModel *requestSheet READ requestSheet NOTIFY requestSheetChanged)

public:
    explicit SettingsController(QObject *parent = nullptr);

    // "2 minutes", "5 minutes", "15 minutes", "30 minutes": the intervals in their order.
    static QStringList intervalLabels();
    int intervalIndex() const;
    // "v" followed by the version, "1.0.0" when none is known.
    static QString versionText(const QString &shortVersion);
    static QString versionText();
    // The support page: the maker's web address followed by "/support".
    static QUrl supportURL();

    ServiceRequestList *requests() { return &m_requests; }
    RequestSheetModel *requestSheet() const { return m_requestSheet; }

    // The interval the user picked (an index into intervalLabels); the status manager stores
    // it and restarts polling.
    Q_INVOKABLE void chooseInterval(int index);
    // "Desktop notifications" clicked towards `on`. Off: alerts go off at once. On: the
    // notification centre is asked first (granted while a notification server answers); the
    // answer becomes the setting, and a granted one sets up the notification delegate and its
    // category. The switch shows the setting, so it turns on only once granted.
    Q_INVOKABLE void switchDesktopNotifications(bool on);
    Q_INVOKABLE void contactSupport();
    // Shows the review card through the status manager's review prompt.
    Q_INVOKABLE void leaveReview();
    Q_INVOKABLE void restartApplication();
    Q_INVOKABLE void quitApplication();
    // Counts nothing.
    Q_INVOKABLE void checkForUpdates();

    // Reloads the user's requests (at every appearance of the tab).
    Q_INVOKABLE void loadRequests();
    // "New Request": counts "service_request_open", then presents a new, empty sheet.
    Q_INVOKABLE void openRequestSheet();
    // Cancel or Escape. A submission under way goes on; its success still reloads the list.
    Q_INVOKABLE void closeRequestSheet();

signals:
    void intervalIndexChanged();
    void requestSheetChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void sheetSubmitted(RequestSheetModel *sheet);

    PopoverActions m_actions;
    ServiceRequestList m_requests;
    QPointer<RequestSheetModel> m_requestSheet;
};
