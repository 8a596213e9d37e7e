#include "WexloBar/settings/SettingsController.h"

#include "WexloBar/engine/AnalyticsTracker.h"

SettingsController::SettingsController(QObject *parent)
    : MonitorObserver(parent)
{
}

void SettingsController::observe(StatusManager &)
{
}

void SettingsController::monitorReplaced()
{
}

void SettingsController::loadRequests()
{
    m_requests.load();
}

void SettingsController::openRequestSheet()
{
    AnalyticsTracker::track(AnalyticsEvent::serviceRequestOpen);
    closeRequestSheet();
    auto *sheet = new RequestSheetModel(this);
    connect(sheet, &RequestSheetModel::submitted, this, [this, sheet] { sheetSubmitted(sheet); });
    m_requestSheet = sheet;
    emit requestSheetChanged();
}

void SettingsController::closeRequestSheet()
{
    RequestSheetModel *sheet = m_requestSheet;
    if (!sheet)
        return;
    m_requestSheet = nullptr;
    emit requestSheetChanged();
    // The model goes once its submission, if any, has ended.
    if (sheet->isBusy())
        connect(sheet, &RequestSheetModel::settled, sheet, &QObject::deleteLater);
    else
        sheet->deleteLater();
}

void SettingsController::sheetSubmitted(RequestSheetModel *sheet)
{
    if (sheet == m_requestSheet)
        closeRequestSheet();
    loadRequests();
}
