/*
 * Sends a history question to the incident chat endpoint through the maker API base class and
 * applies only the newest request's outcome. ask bumps a generation counter, starts loading and
 * posts from a coroutine. The coroutine drops its reply when the object is gone or the counter has
 * moved, checked both before and after the off-thread decode. reset bumps the counter too, so a
 * clear wins over any reply still out.
 */
#include "WexloBar/insights/IncidentChatManager.h"

#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/platform/Tasks.h"

#include <QPointer>

using namespace std::chrono_literals;

IncidentChatManager::IncidentChatManager(QObject *parent)
    : MakerApiClient(connectionFailureText, QStringLiteral("/api/incident-chat"), 40s, 45s, parent)
{
}

std::variant<IncidentChatManager::ChatResponse, IncidentChatManager::DecodingFailure>
IncidentChatManager::decode(const QByteArray &body)
{
    // decodeTexts gives either one text per listed key or a failure description; at(0) is the
    // "answer" text.
    const auto texts = MakerApiRequest::decodeTexts(body, {QStringLiteral("answer")});
    if (const auto *failure = std::get_if<QString>(&texts))
        return DecodingFailure{*failure};
    return ChatResponse{std::get<QStringList>(texts).at(0)};
}

MakerApiBody IncidentChatManager::requestBody(const QString &question, HistoryRange range)
{
    return {
        {QStringLiteral("question"), SpacesAndTabs::trimmed(question)},
        {QStringLiteral("range"), HistoryRanges::rawValue(range)},
    };
}

void IncidentChatManager::ask(const QString &question, HistoryRange range, const QSet<QString> &myStack)
{
    if (isLoading() || SpacesAndTabs::trimmed(question).isEmpty())
        return;
    // The old answer is cleared before loading starts, so it does not stay on screen during the
    // new request.
    setAnswer(std::nullopt);
    startLoading();

    const quint64 generation = ++m_generation;
    QPointer<IncidentChatManager> self(this);
    // The endpoint, body and stack are captured by value because the coroutine goes on after ask
    // returns.
    startTaskNow([self, generation, endpoint = endpoint(), body = requestBody(question, range), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post(body, myStack);
        // The tab may be gone, or its box cleared or asked again meanwhile (also while the
        // reply is decoded).
        const auto superseded = [&] { return !self || self->m_generation != generation; };
        if (superseded())
            co_return;
        std::optional<QString> answer;
        if (reply.outcome == MakerApiReply::Outcome::ok) {
            const auto decoded = co_await MakerApiRequest::decodedOffThread(reply.body, &IncidentChatManager::decode);
            if (const auto *response = std::get_if<ChatResponse>(&decoded))
                answer = response->answer; // an empty text stays an empty answer
        }
        if (!superseded())
            self->apply(reply.outcome, answer);
    });
}

void IncidentChatManager::reset()
{
    ++m_generation;
    setAnswer(std::nullopt);
    setError(std::nullopt);
    setCoolingDown(false);
    setLoading(false);
}

void IncidentChatManager::apply(MakerApiReply::Outcome outcome, const std::optional<QString> &answer)
{
    // An ok reply that failed to decode also arrives here with no answer, so applyFailure can
    // receive the ok outcome as well as the failing ones.
    if (answer)
        setAnswer(answer);
    else
        applyFailure(outcome);
    setLoading(false);
}

void IncidentChatManager::setAnswer(std::optional<QString> answer)
{
    m_answer = std::move(answer);
    emit answerChanged();
}
