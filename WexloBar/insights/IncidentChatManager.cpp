#include "WexloBar/insights/IncidentChatManager.h"

#include "WexloBar/insights/SpacesAndTabs.h"
#include "WexloBar/platform/Tasks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace std::chrono_literals;

IncidentChatManager::IncidentChatManager(QObject *parent)
    : QObject(parent), m_endpoint(QStringLiteral("/api/incident-chat"), 40s, 45s)
{
}

std::variant<IncidentChatManager::ChatResponse, IncidentChatManager::DecodingFailure>
IncidentChatManager::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("The data is not valid JSON: ") + parseError.errorString()};
    if (!document.isObject())
        return DecodingFailure{QStringLiteral("Expected a JSON object")};
    const QJsonValue answer = document.object().value(QLatin1String("answer"));
    if (answer.isUndefined())
        return DecodingFailure{QStringLiteral("No value for key \"answer\"")};
    if (!answer.isString())
        return DecodingFailure{QStringLiteral("The value for key \"answer\" is not a text")};
    return ChatResponse{answer.toString()};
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
    if (m_isLoading || SpacesAndTabs::trimmed(question).isEmpty())
        return;
    setAnswer(std::nullopt);
    setError(std::nullopt);
    setCoolingDown(false);
    setLoading(true);

    const quint64 generation = ++m_generation;
    QPointer<IncidentChatManager> self(this);
    startTaskNow([self, generation, endpoint = m_endpoint, body = requestBody(question, range), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post(body, myStack);
        // The tab may be gone, or its box cleared or asked again meanwhile.
        if (self && self->m_generation == generation)
            self->apply(reply);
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

void IncidentChatManager::apply(const MakerApiReply &reply)
{
    switch (reply.outcome) {
    case MakerApiReply::Outcome::invalidEndpoint:
        setError(invalidEndpointText);
        break;
    case MakerApiReply::Outcome::transportFailure:
    case MakerApiReply::Outcome::notConfigured:
        setError(connectionFailureText);
        break;
    case MakerApiReply::Outcome::ok: {
        const auto decoded = decode(reply.body);
        if (const auto *response = std::get_if<ChatResponse>(&decoded))
            setAnswer(response->answer);
        else
            setError(connectionFailureText);
        break;
    }
    case MakerApiReply::Outcome::rateLimited:
        setCoolingDown(true);
        break;
    case MakerApiReply::Outcome::unavailable:
        setError(unavailableText);
        break;
    }
    setLoading(false);
}

void IncidentChatManager::setAnswer(std::optional<QString> answer)
{
    m_answer = std::move(answer);
    emit answerChanged();
}

void IncidentChatManager::setLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void IncidentChatManager::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit errorChanged();
}

void IncidentChatManager::setCoolingDown(bool coolingDown)
{
    m_isCoolingDown = coolingDown;
    emit isCoolingDownChanged();
}
