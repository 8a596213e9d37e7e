/*
 * Connects the webhook settings held by the StatusManager to the view. The saved address, the
 * service list and the filter live in the manager; the draft, canSave, the all-services picker,
 * the test state and the checklist live here. Manager signals and monitorReplaced recompute this
 * derived state. Checklist toggles come back through toggleFilter, and a test send runs as a
 * coroutine guarded by a test counter.
 */
#include "WexloBar/settings/WebhookSectionController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/WebhookSender.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/ui/TypedText.h"

#include <QPointer>

WebhookSectionController::WebhookSectionController(QObject *parent)
    : MonitorObserver(parent)
{
    // Connected once here, so toggles reach the filter through whichever manager is current.
    connect(&m_checklist, &WebhookChecklistModel::toggleRequested, this, &WebhookSectionController::toggleFilter);
}

void WebhookSectionController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::webhookURLChanged, this, [this] {
        emit savedURLChanged();
        updateCanSave();
    });
    connect(&monitor, &StatusManager::servicesChanged, this, &WebhookSectionController::syncChecklist);
    connect(&monitor, &StatusManager::webhookServiceFilterChanged, this, &WebhookSectionController::syncChecklist);
}

void WebhookSectionController::monitorReplaced()
{
    emit savedURLChanged();
    updateCanSave();
    syncChecklist();
}

void WebhookSectionController::setDraftURL(const QString &draft)
{
    // TypedText::keep decides whether the new text is taken; when it isn't, nothing is emitted.
    if (!TypedText::keep(m_draftURL, draft))
        return;
    emit draftURLChanged();
    updateCanSave();
}

bool WebhookSectionController::hasSavedURL() const
{
    return monitor() && !monitor()->webhookURL().isEmpty();
}

bool WebhookSectionController::canSave() const
{
    // The trimmed draft is compared, so a draft that is the saved address plus a trailing tab
    // cannot be saved.
    return monitor() && SpacesAndTabs::trimmed(m_draftURL) != monitor()->webhookURL();
}

void WebhookSectionController::reload()
{
    if (!monitor())
        return;
    setDraftURL(monitor()->webhookURL());
    // Only the picker is set here; the stored filter itself is left unchanged.
    setFilterAll(monitor()->webhookServiceFilter().isEmpty());
}

void WebhookSectionController::saveURL()
{
    if (!monitor())
        return;
    monitor()->setWebhookURL(SpacesAndTabs::trimmed(m_draftURL));
    AnalyticsTracker::track(AnalyticsEvent::webhookSetup);
}

void WebhookSectionController::sendTest()
{
    // The button is disabled while a test is under way.
    if (m_testState == Sending || !monitor())
        return;
    // After each wait the coroutine checks m_latestTest against its own number. A test started
    // while an earlier outcome is still showing therefore takes over the display.
    const quint64 test = ++m_latestTest;
    setTest(Sending);
    AnalyticsTracker::track(AnalyticsEvent::webhookTest);
    // The saved address is copied now, so a later save does not change where this test goes.
    const QString address = monitor()->webhookURL();

    QPointer<WebhookSectionController> self(this);
    startTaskNow([self, test, address]() -> QCoro::Task<> {
        const std::optional<WebhookSendFailure> failure = co_await WebhookSender::shared().sendTest(address);
        if (!self || self->m_latestTest != test)
            co_return;
        if (failure)
            self->setTest(Error, failure->localizedDescription);
        else
            self->setTest(Ok);
        // The outcome stays for outcomeDuration; after that, only the same test may reset the
        // state to Idle.
        co_await Clock::current().sleepFor(outcomeDuration);
        // A later test's spinner or outcome is not this one's to clear.
        if (self && self->m_latestTest == test)
            self->setTest(Idle);
    });
}

void WebhookSectionController::chooseFilterAll(bool all)
{
    setFilterAll(all);
    // "Selected only" changes only the picker; the stored filter stays as it is until a row is
    // toggled.
    if (all && monitor())
        monitor()->setWebhookServiceFilter({});
}

void WebhookSectionController::toggleFilter(const QString &name)
{
    if (!monitor())
        return;
    // The filter is edited as a copy and written back whole; the manager's filter-changed signal
    // then resyncs the checklist.
    QSet<QString> filter = monitor()->webhookServiceFilter();
    if (filter.contains(name))
        filter.remove(name);
    else
        filter.insert(name);
    monitor()->setWebhookServiceFilter(filter);
}

void WebhookSectionController::setFilterAll(bool all)
{
    if (all == m_filterAll)
        return;
    m_filterAll = all;
    emit filterAllChanged();
}

void WebhookSectionController::setTest(TestState state, QString message)
{
    // A new message alone still emits, for example two errors with different texts.
    if (state == m_testState && message == m_testMessage)
        return;
    m_testState = state;
    m_testMessage = std::move(message);
    emit testStateChanged();
}

void WebhookSectionController::updateCanSave()
{
    const bool can = canSave();
    if (can == m_canSave)
        return;
    m_canSave = can;
    emit canSaveChanged();
}

void WebhookSectionController::syncChecklist()
{
    QStringList names;
    QSet<QString> filter;
    // With no monitor, both names and filter stay empty, so the checklist empties.
    if (monitor()) {
        for (const ProxyService &service : monitor()->services())
            names.append(service.name);
        filter = monitor()->webhookServiceFilter();
    }
    m_checklist.update(names, filter);
}
