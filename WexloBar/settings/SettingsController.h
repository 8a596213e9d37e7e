#pragma once

#include "WexloBar/settings/RequestSheetModel.h"
#include "WexloBar/settings/ServiceRequestList.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// What the Settings tab shows beyond the status manager's own settings: the user's custom
// service requests and the request sheet, one model per presentation.
class SettingsController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ServiceRequestList *requests READ requests CONSTANT)
    // The sheet's model while the sheet is presented, else null.
    Q_PROPERTY(RequestSheetModel *requestSheet READ requestSheet NOTIFY requestSheetChanged)

public:
    explicit SettingsController(QObject *parent = nullptr);

    ServiceRequestList *requests() { return &m_requests; }
    RequestSheetModel *requestSheet() const { return m_requestSheet; }

    // Reloads the user's requests (at every appearance of the tab).
    Q_INVOKABLE void loadRequests();
    // "New Request": counts "service_request_open", then presents a new, empty sheet.
    Q_INVOKABLE void openRequestSheet();
    // Cancel or Escape. A submission under way goes on; its success still reloads the list.
    Q_INVOKABLE void closeRequestSheet();

signals:
    void requestSheetChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void sheetSubmitted(RequestSheetModel *sheet);

    ServiceRequestList m_requests;
    QPointer<RequestSheetModel> m_requestSheet;
};
