#include "WexloBar/insights/WeeklyDigestManager.h"

#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace {

const QString decodingDomain = QStringLiteral("WeeklyDigestDecoding");

// Every request of every manager gets the next number (GUI thread only); the cache remembers
// which one wrote it last, so a slow reply to an earlier visit does not replace a newer digest.
quint64 requestsStarted = 0;
quint64 cacheWrittenBy = 0;

void storeInCache(const DigestResult &digest, quint64 requestNumber)
{
    if (requestNumber < cacheWrittenBy)
        return;
    const std::optional<QByteArray> json = digest.toJson();
    if (!json || json->size() > WeeklyDigestManager::cacheLimit)
        return; // the old cache stays
    UserDefaults::standard().setData(WeeklyDigestManager::cacheKey, *json);
    cacheWrittenBy = requestNumber;
}

} // namespace

WeeklyDigestManager::WeeklyDigestManager(QObject *parent)
    : MakerApiClient(connectionFailureText, QStringLiteral("/api/weekly-digest"), 45s, 50s, parent)
{
}

void WeeklyDigestManager::generate(const QStringList &myStack)
{
    generate(QSet<QString>(myStack.begin(), myStack.end()));
}

void WeeklyDigestManager::generate(const QSet<QString> &myStack)
{
    if (isLoading())
        return;
    setResult(std::nullopt);
    startLoading();

    const quint64 number = ++requestsStarted;
    QPointer<WeeklyDigestManager> self(this);
    startTaskNow([self, number, endpoint = endpoint(), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post({}, myStack);
        // Recorded and cached whether or not the tab is still there.
        const Settled settled = settle(reply, number);
        if (self)
            self->publish(settled);
    });
}

std::optional<DigestResult> WeeklyDigestManager::cachedDigest()
{
    const std::optional<QByteArray> data = UserDefaults::standard().dataValue(cacheKey);
    if (!data || data->size() > cacheLimit)
        return std::nullopt;
    auto decoded = DigestResult::decode(*data);
    if (auto *digest = std::get_if<DigestResult>(&decoded))
        return std::move(*digest);
    return std::nullopt;
}

WeeklyDigestManager::Settled WeeklyDigestManager::settle(const MakerApiReply &reply, quint64 requestNumber)
{
    switch (reply.outcome) {
    case MakerApiReply::Outcome::invalidEndpoint:
        return {std::nullopt, std::nullopt, invalidEndpointText};
    case MakerApiReply::Outcome::transportFailure:
        CrashReporter::shared().recordError(reply.transportError);
        return {std::nullopt, connectionFailureText, std::nullopt};
    case MakerApiReply::Outcome::notConfigured:
        return {std::nullopt, connectionFailureText, std::nullopt};
    case MakerApiReply::Outcome::ok: {
        auto decoded = DigestResult::decode(reply.body);
        if (auto *digest = std::get_if<DigestResult>(&decoded)) {
            storeInCache(*digest, requestNumber);
            return {std::move(*digest), std::nullopt, std::nullopt};
        }
        CrashReporter::shared().recordError({decodingDomain, 0, std::get<DigestResult::DecodingFailure>(decoded).description});
        return {std::nullopt, connectionFailureText, std::nullopt};
    }
    case MakerApiReply::Outcome::rateLimited:
        return {std::nullopt, alreadyGeneratedText, std::nullopt};
    case MakerApiReply::Outcome::unavailable:
        break;
    }
    return {std::nullopt, unavailableText, std::nullopt};
}

void WeeklyDigestManager::publish(const Settled &settled)
{
    if (settled.fresh) {
        setResult(settled.fresh);
    } else if (settled.fallbackText) {
        if (std::optional<DigestResult> cached = cachedDigest())
            setResult(std::move(cached));
        else
            setError(settled.fallbackText);
    } else {
        setError(settled.error);
    }
    setLoading(false);
}

void WeeklyDigestManager::setResult(std::optional<DigestResult> result)
{
    m_result = std::move(result);
    emit resultChanged();
}
