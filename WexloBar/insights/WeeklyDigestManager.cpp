/*
 * Runs one digest request at a time. generate numbers the request and posts the stack, and an ok
 * body is decoded off the GUI thread. Then settle records failures and writes the cache, and
 * publish turns the outcome into a result or an error and ends loading. settle runs whatever
 * becomes of the manager, while publish runs only while the manager still exists, as checked
 * through a QPointer. Failures that fall back read the cache through cachedDigest, which checks
 * the size against cacheLimit before decoding.
 */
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

void storeInCache(const QByteArray &json, quint64 requestNumber)
{
    // Equal numbers pass. Request 3 finishing after request 5 wrote leaves the cache alone, while
    // request 5 finishing after request 3 overwrites it.
    if (requestNumber < cacheWrittenBy)
        return;
    UserDefaults::standard().setData(WeeklyDigestManager::cacheKey, json);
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
    // A second generate while one runs is dropped, not queued.
    if (isLoading())
        return;
    // Emits resultChanged with no digest before loading starts.
    setResult(std::nullopt);
    startLoading();

    // Numbered on the GUI thread before the task starts, and the number travels with the task to
    // settle.
    const quint64 number = ++requestsStarted;
    QPointer<WeeklyDigestManager> self(this);
    // The endpoint and the stack are captured by value, so the task needs nothing from the manager
    // until publish, and only self is checked.
    startTaskNow([self, number, endpoint = endpoint(), myStack]() -> QCoro::Task<> {
        const MakerApiReply reply = co_await endpoint.post({}, myStack);
        std::optional<Decoded> decoded;
        // Only an ok reply is decoded. For every other outcome decoded stays empty, and settle
        // reads it only in the ok case.
        if (reply.outcome == MakerApiReply::Outcome::ok)
            decoded = co_await MakerApiRequest::decodedOffThread(reply.body, &WeeklyDigestManager::decodeReply);
        // Recorded and cached whether or not the tab is still there.
        const Settled settled = settle(reply, std::move(decoded), number);
        if (self)
            self->publish(settled);
    });
}

std::optional<DigestResult> WeeklyDigestManager::cachedDigest()
{
    const std::optional<QByteArray> data = UserDefaults::standard().dataValue(cacheKey);
    // Missing data, or data over cacheLimit (262144 bytes), is never decoded.
    if (!data || data->size() > cacheLimit)
        return std::nullopt;
    auto decoded = DigestResult::decode(*data);
    if (auto *digest = std::get_if<DigestResult>(&decoded))
        return std::move(*digest);
    return std::nullopt;
}

void WeeklyDigestManager::removeOversizedCache()
{
    UserDefaults &defaults = UserDefaults::standard();
    const std::optional<QByteArray> data = defaults.dataValue(cacheKey);
    // Only an oversized value is removed, so a cache within the limit costs no settings write.
    if (data && data->size() > cacheLimit)
        defaults.remove(cacheKey);
}

WeeklyDigestManager::Decoded WeeklyDigestManager::decodeReply(const QByteArray &body)
{
    // cacheJson stays empty when decoding failed, when toJson gives nothing, or when the JSON
    // exceeds cacheLimit.
    Decoded decoded{DigestResult::decode(body), std::nullopt};
    if (const auto *digest = std::get_if<DigestResult>(&decoded.digest)) {
        std::optional<QByteArray> json = digest->toJson();
        if (json && json->size() <= cacheLimit)
            decoded.cacheJson = std::move(json); // otherwise the old cache stays
    }
    return decoded;
}

WeeklyDigestManager::Settled WeeklyDigestManager::settle(const MakerApiReply &reply, std::optional<Decoded> decoded,
                                                         quint64 requestNumber)
{
    // Only transport failures and undecodable bodies reach the crash reporter. An invalid endpoint
    // gives an error that publish shows without the cache, and every other failure gives fallback
    // text.
    switch (reply.outcome) {
    case MakerApiReply::Outcome::invalidEndpoint:
        return {std::nullopt, std::nullopt, invalidEndpointText};
    case MakerApiReply::Outcome::transportFailure:
        CrashReporter::shared().recordError(reply.transportError);
        return {std::nullopt, connectionFailureText, std::nullopt};
    case MakerApiReply::Outcome::notConfigured:
        return {std::nullopt, connectionFailureText, std::nullopt};
    case MakerApiReply::Outcome::ok: {
        // decoded is dereferenced only on this ok path, where generate has always assigned it.
        if (auto *digest = std::get_if<DigestResult>(&decoded->digest)) {
            if (decoded->cacheJson)
                storeInCache(*decoded->cacheJson, requestNumber);
            return {std::move(*digest), std::nullopt, std::nullopt};
        }
        // Recorded with code 0 under the decoding domain, then treated like a lost connection, so
        // the cache may stand in.
        CrashReporter::shared().recordError({decodingDomain, 0, std::get<DigestResult::DecodingFailure>(decoded->digest).description});
        return {std::nullopt, connectionFailureText, std::nullopt};
    }
    case MakerApiReply::Outcome::rateLimited:
        // A rate limit falls back to the cache like any failure, with the already-generated text
        // when nothing is cached.
        return {std::nullopt, alreadyGeneratedText, std::nullopt};
    case MakerApiReply::Outcome::unavailable:
        break;
    }
    // unavailable leaves the switch and lands here with the unavailable text.
    return {std::nullopt, unavailableText, std::nullopt};
}

void WeeklyDigestManager::publish(const Settled &settled)
{
    // A fresh digest wins. Otherwise a fallback text shows the cached digest when one decodes, and
    // the text itself only when none does, while an error shows as it is.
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
    // Loading ends on every branch, after the result or error is set.
    setLoading(false);
}

void WeeklyDigestManager::setResult(std::optional<DigestResult> result)
{
    // resultChanged is emitted on every call, even when the value is unchanged.
    m_result = std::move(result);
    emit resultChanged();
}
