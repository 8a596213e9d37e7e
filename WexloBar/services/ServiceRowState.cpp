/*
 * Keeps one Monitor row's service values and its view state, and turns the row's taps into state
 * changes. setService compares the incoming values field by field and emits serviceChanged only on
 * a real change. It then closes the components or the report confirmation that no longer apply.
 * Every change of the row's own flags goes out as stateChanged. The report and copy actions run as
 * tasks that hold the row through a QPointer, so a row deleted while they wait is left alone.
 */
#include "WexloBar/services/ServiceRowState.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/StatusReporter.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UrlOpener.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/services/ServiceStatusStyle.h"

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

namespace {

// Equal when both lack components, or both hold the same names and statuses in the same order; a
// reordered list counts as different.
bool sameComponents(const std::optional<QList<ServiceComponent>> &a, const std::optional<QList<ServiceComponent>> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (a->at(i).name != b->at(i).name || a->at(i).status != b->at(i).status)
            return false;
    }
    return true;
}

// The fields whose change makes setService emit serviceChanged.
bool sameService(const ProxyService &a, const ProxyService &b)
{
    return a.name == b.name && a.status == b.status && a.message == b.message && a.incidentURL == b.incidentURL
        && a.category == b.category && sameComponents(a.components, b.components);
}

} // namespace

ServiceRowState::ServiceRowState(const ProxyService &service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

void ServiceRowState::setService(const ProxyService &service)
{
    if (sameService(service, m_service))
        return;
    // The old status is read before the swap so that a status change can be seen. E.g. majorOutage
    // to operational closes the components without animation, while degraded to majorOutage leaves
    // them as they are.
    const ServiceStatus before = statusValue();
    m_service = service;
    emit serviceChanged();
    const ServiceStatus after = statusValue();
    if (after != before && !ServiceStatuses::isOutage(after))
        setExpanded(false, false);
    // The confirmation belongs to the report control; when the status is known again the
    // control is gone, and a confirmation left open would report a service that reads fine.
    if (!showsReportControl())
        cancelReport();
}

QVariantList ServiceRowState::components() const
{
    QVariantList list;
    // A service without components yields an empty list.
    if (!m_service.components)
        return list;
    for (const ServiceComponent &component : *m_service.components) {
        // Each component's raw status is parsed on its own, so an unrecognised text gets the
        // unknown tone and label.
        const ServiceStatus status = ServiceStatuses::parse(component.status);
        list.append(QVariantMap{{QStringLiteral("name"), component.name},
                                {QStringLiteral("tone"), ServiceStatusStyle::tone(status)},
                                {QStringLiteral("label"), ServiceStatusStyle::label(status)}});
    }
    return list;
}

QString ServiceRowState::statusTone() const
{
    return ServiceStatusStyle::tone(statusValue());
}

bool ServiceRowState::hasAffectedComponents() const
{
    // An empty component list counts as none, so the line cannot expand even while the service is
    // degraded.
    if (!m_service.components || m_service.components->isEmpty())
        return false;
    const ServiceStatus status = statusValue();
    return status == ServiceStatus::degraded || ServiceStatuses::isOutage(status);
}

QString ServiceRowState::lineHelpText() const
{
    return hasAffectedComponents() ? QStringLiteral("Show affected components") : QString();
}

QString ServiceRowState::reportHelpText() const
{
    return QStringLiteral("Report ") + m_service.name + QStringLiteral(" as broken");
}

QString ServiceRowState::reportMessage() const
{
    return QStringLiteral("This will send \"") + m_service.name
        + QStringLiteral("\" and its incident URL to the developer to investigate.");
}

void ServiceRowState::setExpanded(bool expanded, bool animated)
{
    // The view reads how to animate before it sees the change.
    if (animated != m_animatesExpansion) {
        m_animatesExpansion = animated;
        emit stateChanged();
    }
    // Both the animation flag and the expanded flag can change in one call, so stateChanged may be
    // emitted twice.
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    emit stateChanged();
}

void ServiceRowState::refreshReported()
{
    // A missing or non-list value counts as no reported services.
    const QStringList names = UserDefaults::standard()
                                  .stringListValue(QLatin1String(StatusReporter::reportedKey))
                                  .value_or(QStringList());
    // Matched by exact service name.
    const bool reported = names.contains(m_service.name);
    if (reported == m_reported)
        return;
    m_reported = reported;
    emit stateChanged();
}

void ServiceRowState::toggleExpanded()
{
    if (!hasAffectedComponents())
        return;
    // Only opening is counted; closing is not.
    if (!m_isExpanded)
        AnalyticsTracker::track(AnalyticsEvent::componentDrilldown);
    setExpanded(!m_isExpanded, true);
}

void ServiceRowState::requestReport()
{
    // Once reported, or while a report is in flight, the flag does nothing: no event is counted
    // and no confirmation opens.
    if (m_reported || m_reporting)
        return;
    AnalyticsTracker::track(AnalyticsEvent::reportService);
    m_showConfirm = true;
    emit stateChanged();
}

void ServiceRowState::cancelReport()
{
    if (!m_showConfirm)
        return;
    m_showConfirm = false;
    emit stateChanged();
}

void ServiceRowState::report()
{
    m_showConfirm = false;
    m_reporting = true;
    emit stateChanged();
    QPointer<ServiceRowState> self(this);
    // The service is copied into the task, so the report carries the values from confirm time even
    // if setService changes the row meanwhile.
    const ProxyService service = m_service;
    startTaskNow([self, service]() -> QCoro::Task<> {
        bool stored = true;
        try {
            co_await StatusReporter::shared().report(service);
        } catch (...) {
            stored = false; // nothing is shown: the flag comes back
        }
        if (!self)
            co_return; // the row left the list meanwhile
        // Only a stored report sets reported. A failed one just clears reporting, so the flag can
        // be pressed again.
        if (stored)
            self->m_reported = true;
        self->m_reporting = false;
        emit self->stateChanged();
    });
}

void ServiceRowState::openStatusPage()
{
    AnalyticsTracker::track(AnalyticsEvent::openStatusPage);
    // Only web links are opened; an empty or other link opens nothing.
    UrlOpener::openWebLink(QUrl(m_service.incidentURL));
}

void ServiceRowState::copyLink()
{
    AnalyticsTracker::track(AnalyticsEvent::copyLink);
    if (m_copyAction)
        m_copyAction(m_service);
    // copied turns on even when no copy action is set.
    m_copied = true;
    emit stateChanged();
    // Every copy schedules its own reset.
    QPointer<ServiceRowState> self(this);
    // Each task resets the flag after 1500 ms of its own. So after copies at 0 and 1000 ms, the
    // first task clears copied at 1500 ms, and the second sets it false again at 2500 ms.
    startTaskNow([self]() -> QCoro::Task<> {
        co_await Clock::current().sleepFor(std::chrono::milliseconds(copiedMs));
        if (!self)
            co_return;
        self->m_copied = false;
        emit self->stateChanged();
    });
}

void ServiceRowState::openPulse()
{
    // Operational services have no sheet: the tap does nothing and counts no event.
    if (!showsPulseButton())
        return;
    AnalyticsTracker::track(AnalyticsEvent::incidentPulse);
    m_showPulse = true;
    emit stateChanged();
}

void ServiceRowState::closePulse()
{
    if (!m_showPulse)
        return;
    m_showPulse = false;
    emit stateChanged();
}

void ServiceRowState::retire()
{
    // Nothing is emitted unless the confirmation or the sheet was open.
    if (!m_showConfirm && !m_showPulse)
        return;
    m_showConfirm = false;
    m_showPulse = false;
    emit stateChanged();
}
