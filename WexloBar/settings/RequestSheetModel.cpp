/*
 * Holds the request sheet's fields and drives one submission: submit() moves the state to
 * Submitting, and a coroutine awaits the shared submitter, then sets Error or Sent and, after the
 * confirmation wait, emits submitted(); settle() ends each path. canSubmit is cached and
 * re-emitted whenever the name or the state changes.
 */
#include "WexloBar/settings/RequestSheetModel.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/settings/ServiceRequestSubmitter.h"
#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/ui/TypedText.h"

#include <QPointer>

RequestSheetModel::RequestSheetModel(QObject *parent)
    : QObject(parent)
{
}

void RequestSheetModel::setServiceName(const QString &name)
{
    // When TypedText::keep reports no change, neither the signal goes out nor the Submit rule is
    // re-evaluated.
    if (!TypedText::keep(m_serviceName, name))
        return;
    emit serviceNameChanged();
    updateCanSubmit();
}

void RequestSheetModel::setStatusPageURL(const QString &url)
{
    if (TypedText::keep(m_statusPageURL, url))
        emit statusPageURLChanged();
}

bool RequestSheetModel::canSubmit() const
{
    if (SpacesAndTabs::trimmed(m_serviceName).isEmpty())
        return false;
    // Error permits a retry; Submitting and Sent block a second request.
    return m_submitState == Idle || m_submitState == Error;
}

void RequestSheetModel::submit()
{
    // The button is disabled then; a stray call files nothing.
    if (!canSubmit())
        return;
    m_busy = true;
    setSubmitState(Submitting);
    // Every attempt counts, whatever its outcome.
    AnalyticsTracker::track(AnalyticsEvent::serviceRequest);
    const QString name = SpacesAndTabs::trimmed(m_serviceName);
    const QString url = SpacesAndTabs::trimmed(m_statusPageURL);

    // The coroutine can outlive this model, so it reaches the model only through a guarded
    // pointer, checked after each await.
    QPointer<RequestSheetModel> self(this);
    startTaskNow([self, name, url]() -> QCoro::Task<> {
        bool filed = false;
        try {
            auto submission = ServiceRequestSubmitter::shared().submit(name, url);
            co_await submission;
            filed = true;
        } catch (...) {
            // The limit, an empty name or the store's failure: the sheet shows one line for all.
        }
        if (!self)
            co_return;
        if (!filed) {
            self->setSubmitState(Error);
            self->settle();
            co_return;
        }
        self->setSubmitState(Sent);
        co_await Clock::current().sleepFor(sentConfirmation);
        if (!self)
            co_return;
        emit self->submitted();
        // A handler of submitted() may destroy the model, hence the second check.
        if (self)
            self->settle();
    });
}

void RequestSheetModel::setSubmitState(SubmitState state)
{
    if (state == m_submitState)
        return;
    m_submitState = state;
    emit submitStateChanged();
    // canSubmit depends on the state, so each transition re-evaluates it.
    updateCanSubmit();
}

void RequestSheetModel::updateCanSubmit()
{
    const bool can = canSubmit();
    if (can == m_canSubmit)
        return;
    m_canSubmit = can;
    emit canSubmitChanged();
}

void RequestSheetModel::settle()
{
    m_busy = false;
    emit settled();
}
