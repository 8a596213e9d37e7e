/*
 * Sends one service's status to the incident-pulse endpoint and publishes the decoded analysis.
 * analyze clears the previous result, marks loading and starts a coroutine that posts the request
 * with the stack. An ok reply is decoded off the thread, while transport and decoding failures go
 * to the crash reporter. apply then sets either the result or the failure state and ends loading.
 * A QPointer lets the coroutine finish after the manager is destroyed without touching it.
 */
#include "WexloBar/insights/IncidentPulseManager.h"

#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/Tasks.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {
const QString decodingDomain = QStringLiteral("IncidentPulseDecoding");
}

IncidentPulseManager::IncidentPulseManager(QObject *parent)
    : MakerApiClient(connectionFailureText, QStringLiteral("/api/incident-pulse"), 30s, 35s, parent)
{
}

std::variant<IncidentPulseManager::PulseResponse, IncidentPulseManager::DecodingFailure>
IncidentPulseManager::decode(const QByteArray &body)
{
    // decodeTexts yields either the texts in the order the keys are asked or a failure text. The
    // positions 0 to 3 below rely on that order.
    const auto texts = MakerApiRequest::decodeTexts(body, {QStringLiteral("summary"), QStringLiteral("analysis"),
                                                           QStringLiteral("eta"), QStringLiteral("advice")});
    if (const auto *failure = std::get_if<QString>(&texts))
        return DecodingFailure{*failure};
    const QStringList &t = std::get<QStringList>(texts);
    return PulseResponse{t.at(0), t.at(1), t.at(2), t.at(3)};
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
    // The list becomes a set, so repeated names collapse to one.
    analyze(service, QSet<QString>(myStack.begin(), myStack.end()));
}

void IncidentPulseManager::analyze(const ProxyService &service, const QSet<QString> &myStack)
{
    // A call while a request is out is dropped, not queued, and the current state is left as it
    // is.
    if (isLoading())
        return;
    // Clearing before loading keeps hasResult false for the whole request.
    setResult(std::nullopt);
    startLoading();

    QPointer<IncidentPulseManager> self(this);
    // The endpoint, body and stack are captured by value, so the coroutine never reads the manager
    // after it starts. self goes null if the manager is destroyed.
    startTaskNow([self, endpoint = endpoint(), body = requestBody(service), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post(body, myStack);

        // Failures are recorded even when the sheet is gone; only the outcome is dropped then.
        std::optional<PulseResult> decoded;
        // Any outcome other than these two leaves decoded empty and nothing is recorded. apply
        // maps it through applyFailure.
        if (reply.outcome == MakerApiReply::Outcome::transportFailure) {
            CrashReporter::shared().recordError(reply.transportError);
        } else if (reply.outcome == MakerApiReply::Outcome::ok) {
            const auto outcome = co_await MakerApiRequest::decodedOffThread(reply.body, &IncidentPulseManager::decode);
            if (const auto *response = std::get_if<PulseResponse>(&outcome))
                decoded = PulseResult{response->summary, response->analysis, response->eta, response->advice};
            else
                CrashReporter::shared().recordError({decodingDomain, 0, std::get<DecodingFailure>(outcome).description});
        }
        if (self)
            self->apply(reply, decoded);
    });
}

// decoded being empty, not the outcome, picks the failure path, so an ok reply that failed
// decoding goes to applyFailure with the ok outcome.
void IncidentPulseManager::apply(const MakerApiReply &reply, const std::optional<PulseResult> &decoded)
{
    if (decoded)
        setResult(decoded);
    else
        applyFailure(reply.outcome);
    setLoading(false);
}

void IncidentPulseManager::setResult(std::optional<PulseResult> result)
{
    m_result = std::move(result);
    // resultChanged is emitted on every call, even when the value is the same.
    emit resultChanged();
}
