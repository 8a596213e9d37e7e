/*
 * Drives the History tab: it loads incident records for the chosen range from the hosted document
 * store and derives the tab's phase. It also offers question suggestions and forwards questions to
 * its chat manager, whose signals fold into one chat panel state. Each load carries a token, so
 * only the newest one is applied. A range change resets the chat, reloads and counts the usage
 * event, and the suggestions follow the observed monitor's My Stack.
 */
#include "WexloBar/insights/IncidentHistoryController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/insights/IncidentHistoryView.h"
#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"

#include <QPointer>

// Two fixed suggestions plus a third that depends on whether the user has a stack; askSuggestion
// indexes this same list.
QList<IncidentHistoryController::Suggestion> IncidentHistoryController::suggestionsFor(bool hasStack)
{
    return {
        {QStringLiteral("Most downtime"), QStringLiteral("Which service had the most downtime in this period?")},
        {QStringLiteral("Correlated?"), QStringLiteral("Were any outages correlated or cascading?")},
        hasStack ? Suggestion{QStringLiteral("My stack trend"), QStringLiteral("What's the reliability trend for my stack?")}
                 : Suggestion{QStringLiteral("Worst day"), QStringLiteral("Which day of the week had the most incidents?")},
    };
}

QString IncidentHistoryController::loadingLineFor(qsizetype recordCount)
{
    // 1 gives "Analyzing 1 incident…" and 3 gives "Analyzing 3 incidents…".
    return QStringLiteral("Analyzing %1 incident%2…").arg(recordCount).arg(recordCount == 1 ? QString() : QStringLiteral("s"));
}

QString IncidentHistoryController::emptyTextFor(HistoryRange range)
{
    return QStringLiteral("No incidents detected in the last ") + HistoryRanges::rawValue(range)
        + QStringLiteral("\nacross all 100+ monitored services.");
}

IncidentHistoryController::IncidentHistoryController(QObject *parent) : MonitorObserver(parent)
{
    // Every chat signal that feeds the panel recomputes it, so the panel name keeps up with the
    // chat's state.
    connect(&m_chat, &IncidentChatManager::answerChanged, this, &IncidentHistoryController::updateChatPanel);
    for (auto signal : {&MakerApiClient::isLoadingChanged, &MakerApiClient::errorChanged, &MakerApiClient::isCoolingDownChanged})
        connect(&m_chat, signal, this, &IncidentHistoryController::updateChatPanel);
    updatePhase();
}

void IncidentHistoryController::observe(StatusManager &monitor)
{
    // The third suggestion and the question's stack follow My Stack.
    connect(&monitor, &StatusManager::myStackChanged, this, &IncidentHistoryController::suggestionsChanged);
}

void IncidentHistoryController::monitorReplaced()
{
    // A new monitor may have a different stack, so the third suggestion is read again.
    emit suggestionsChanged();
}

void IncidentHistoryController::loadHistory()
{
    // Each load takes a new token; a reply whose token is no longer current is dropped, so a slow
    // earlier range cannot overwrite a newer one.
    const quint64 token = ++m_loadToken;
    m_loading = true;
    m_errorMsg.reset(); // the records stay until the answer
    updatePhase();

    const Query query = IncidentHistoryView::historyQuery(m_range, Clock::current().now());
    QPointer<IncidentHistoryController> self(this);
    startTaskNow([self, token, query]() -> QCoro::Task<> {
        std::optional<QList<DocumentSnapshot>> documents;
        std::optional<QString> failure;
        try {
            // The store call is awaited inside the try, so a HostedServiceError thrown while it
            // runs becomes the failure text.
            auto running = HostedServices::documentStore().getDocuments(query);
            documents = co_await running;
        } catch (const HostedServiceError &error) {
            failure = error.message();
        }
        // The tab may be gone, or a newer load (another range) may have started meanwhile.
        if (self && self->m_loadToken == token)
            self->applyLoad(documents, failure);
    });
}

void IncidentHistoryController::applyLoad(const std::optional<QList<DocumentSnapshot>> &documents, const std::optional<QString> &failure)
{
    m_loading = false;
    if (failure) {
        m_errorMsg = failure; // the earlier records stay, hidden behind the failure
    } else {
        // A success with no documents empties the records; the rows are laid out against the
        // current time.
        m_records = IncidentHistoryView::records(documents.value_or(QList<DocumentSnapshot>()));
        m_incidents.setRows(IncidentHistoryModel::rowsFor(m_records, Clock::current().now()));
        emit recordsChanged();
    }
    updatePhase();
}

void IncidentHistoryController::updatePhase()
{
    // Loading hides an error, an error hides the records, and records win over the empty state.
    const QString phase = m_loading ? QStringLiteral("loading")
        : m_errorMsg                ? QStringLiteral("failed")
        : !m_records.isEmpty()      ? QStringLiteral("list")
                                    : QStringLiteral("empty");
    // Emits only on a real change, so a reload that ends in the same phase stays quiet.
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void IncidentHistoryController::selectRange(const QString &raw)
{
    const std::optional<HistoryRange> range = HistoryRanges::fromRawValue(raw);
    // An unknown raw text or the current range does nothing: no reload, no chat reset and no
    // event.
    if (!range || *range == m_range)
        return;
    m_range = *range;
    emit rangeChanged();
    // The chat is reset before the reload because its question and answer were sent with the old
    // range.
    m_chat.reset();
    loadHistory();
    AnalyticsTracker::track(HistoryRanges::usageEvent(m_range));
}

void IncidentHistoryController::tryAgain()
{
    loadHistory();
}

void IncidentHistoryController::setQuestion(const QString &question)
{
    if (question == m_question)
        return;
    m_question = question;
    emit questionChanged();
}

bool IncidentHistoryController::canSend() const
{
    return !SpacesAndTabs::trimmed(m_question).isEmpty();
}

QList<IncidentHistoryController::Suggestion> IncidentHistoryController::suggestions() const
{
    // Without a monitor the stack counts as empty.
    return suggestionsFor(monitor() && !monitor()->myStack().isEmpty());
}

QStringList IncidentHistoryController::suggestionLabels() const
{
    QStringList labels;
    for (const Suggestion &suggestion : suggestions())
        labels.append(suggestion.label);
    return labels;
}

void IncidentHistoryController::submitQuestion()
{
    // The same guards as ask, checked here so the usage event and questionSent fire only for a
    // question that will be sent.
    if (!canSend() || m_chat.isLoading())
        return;
    AnalyticsTracker::track(AnalyticsEvent::historyChat);
    m_chat.ask(m_question, m_range, monitor() ? monitor()->myStack() : QSet<QString>());
    emit questionSent();
}

void IncidentHistoryController::askSuggestion(int index)
{
    const QList<Suggestion> all = suggestions();
    if (index < 0 || index >= all.size())
        return;
    // The chip's question replaces the box's text before sending, so the box shows what was asked.
    setQuestion(all.at(index).question);
    AnalyticsTracker::track(AnalyticsEvent::historyChatChip);
    submitQuestion();
}

void IncidentHistoryController::clearAnswer()
{
    // Resets first so any reply still out is dropped, then empties the box.
    m_chat.reset();
    setQuestion(QString());
}

void IncidentHistoryController::updateChatPanel()
{
    // Cooling down outranks loading, loading outranks an error, and an error outranks an answer;
    // with none of these the panel name is empty.
    const QString panel = m_chat.isCoolingDown() ? QStringLiteral("coolingDown")
        : m_chat.isLoading()                     ? QStringLiteral("loading")
        : m_chat.error()                         ? QStringLiteral("error")
        : m_chat.answer()                        ? QStringLiteral("answer")
                                                 : QString();
    if (panel == m_chatPanel)
        return;
    m_chatPanel = panel;
    emit chatPanelChanged();
}
