#include "WexloBar/insights/IncidentPulseManager.h"

#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/Tasks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using namespace std::chrono_literals;

namespace {
const QString decodingDomain = QStringLiteral("IncidentPulseDecoding");
}

IncidentPulseManager::IncidentPulseManager(QObject *parent)
    : QObject(parent), m_endpoint(QStringLiteral("/api/incident-pulse"), 30s, 35s)
{
}

std::variant<IncidentPulseManager::PulseResponse, IncidentPulseManager::DecodingFailure>
IncidentPulseManager::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodingFailure{QStringLiteral("The data is not valid JSON: ") + parseError.errorString()};
    if (!document.isObject())
        return DecodingFailure{QStringLiteral("Expected a JSON object")};
    const QJsonObject object = document.object();

    PulseResponse response;
    const std::pair<const char *, QString *> fields[] = {
        {"summary", &response.summary},
        {"analysis", &response.analysis},
        {"eta", &response.eta},
        {"advice", &response.advice},
    };
    for (const auto &[key, target] : fields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return DecodingFailure{QStringLiteral("No value for key \"%1\"").arg(QLatin1String(key))};
        if (!value.isString())
            return DecodingFailure{QStringLiteral("The value for key \"%1\" is not a text").arg(QLatin1String(key))};
        *target = value.toString();
    }
    return response;
}

MakerApiBody IncidentPulseManager::requestBody(const ProxyService &service)
{
    return {
        {QStringLiteral("serviceName"), service.name},
        {QStringLiteral("status"), ServiceStatuses::rawValue(service.serviceStatus())},
        {QStringLiteral("message"), service.message},
        {QStringLiteral("incidentURL"), service.incidentURL},
    };
}

void IncidentPulseManager::analyze(const QString &name, const QString &status, const QString &message,
                                   const QString &incidentURL, const QStringList &myStack)
{
    ProxyService service;
    service.name = name;
    service.status = status;
    service.message = message;
    service.incidentURL = incidentURL;
    analyze(service, QSet<QString>(myStack.begin(), myStack.end()));
}

void IncidentPulseManager::analyze(const ProxyService &service, const QSet<QString> &myStack)
{
    if (m_isLoading)
        return;
    setResult(std::nullopt);
    setError(std::nullopt);
    setCoolingDown(false);
    setLoading(true);

    QPointer<IncidentPulseManager> self(this);
    startTaskNow([self, endpoint = m_endpoint, body = requestBody(service), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post(body, myStack);

        // Failures are recorded even when the sheet is gone; only the outcome is dropped then.
        std::optional<PulseResult> decoded;
        if (reply.outcome == MakerApiReply::Outcome::transportFailure) {
            CrashReporter::shared().recordError(reply.transportError);
        } else if (reply.outcome == MakerApiReply::Outcome::ok) {
            const auto outcome = decode(reply.body);
            if (const auto *response = std::get_if<PulseResponse>(&outcome))
                decoded = PulseResult{response->summary, response->analysis, response->eta, response->advice};
            else
                CrashReporter::shared().recordError({decodingDomain, 0, std::get<DecodingFailure>(outcome).description});
        }
        if (self)
            self->apply(reply, decoded);
    });
}

void IncidentPulseManager::apply(const MakerApiReply &reply, const std::optional<PulseResult> &decoded)
{
    switch (reply.outcome) {
    case MakerApiReply::Outcome::invalidEndpoint:
        setError(invalidEndpointText);
        break;
    case MakerApiReply::Outcome::transportFailure:
    case MakerApiReply::Outcome::notConfigured:
        setError(connectionFailureText);
        break;
    case MakerApiReply::Outcome::ok:
        if (decoded)
            setResult(decoded);
        else
            setError(connectionFailureText);
        break;
    case MakerApiReply::Outcome::rateLimited:
        setCoolingDown(true);
        break;
    case MakerApiReply::Outcome::unavailable:
        setError(unavailableText);
        break;
    }
    setLoading(false);
}

void IncidentPulseManager::setResult(std::optional<PulseResult> result)
{
    m_result = std::move(result);
    emit resultChanged();
}

void IncidentPulseManager::setLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void IncidentPulseManager::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit errorChanged();
}

void IncidentPulseManager::setCoolingDown(bool coolingDown)
{
    m_isCoolingDown = coolingDown;
    emit isCoolingDownChanged();
}
