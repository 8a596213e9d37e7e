#pragma once

#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/insights/MakerApiClient.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Asks the maker API for the weekly reliability digest and publishes it, and keeps the last
// fresh digest in the settings so that a refusal or a failure shows that one instead (a
// digest larger than the cache limit is shown but not kept). Owned
// by the Digest tab, which goes away with its tab while a request may run on: the request
// still records its failures and writes the cache then; only what it would publish is
// dropped. Requests are numbered across the process, and a fresh digest replaces the cached
// one only when no later-started request has written it. Never sets isCoolingDown: a rate
// limit falls back to the cache like any failure.
class WeeklyDigestManager : public MakerApiClient
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(DigestResult result READ resultValue NOTIFY resultChanged)

public:
    // The settings key of the last fresh digest (its JSON).
    static inline const QString cacheKey = QStringLiteral("weeklyDigestCachedResult");
    // The largest digest JSON the cache keeps or uses. A week's digest is a few kilobytes;
    // every settings save rewrites the cache, and every fallback renders it.
    static constexpr qsizetype cacheLimit = 256 * 1024;
    static inline const QString connectionFailureText = QStringLiteral("Could not reach Weekly Digest. Check your connection.");
    static inline const QString alreadyGeneratedText = QStringLiteral("Already generated this week. Check back next Monday.");

    explicit WeeklyDigestManager(QObject *parent = nullptr);

    const std::optional<DigestResult> &result() const { return m_result; }

    // Unless a request is loading: clears the digest and the error and sends one request
    // with the frame's keys only; returns at once.
    void generate(const QSet<QString> &myStack);
    // The same for views, which hold the stack as a list.
    Q_INVOKABLE void generate(const QStringList &myStack);

    // The digest in the cache, when it holds data within cacheLimit that decodes as one.
    static std::optional<DigestResult> cachedDigest();
    // Removes a cache over cacheLimit (earlier builds kept any size), with one settings write;
    // run at start, as every settings write rewrites it. Anything else is left alone.
    static void removeOversizedCache();

    bool hasResult() const { return m_result.has_value(); }
    DigestResult resultValue() const { return m_result.value_or(DigestResult{}); }

signals:
    void resultChanged();

private:
    // What a finished request leaves to publish: a fresh digest, a text to fall back to the
    // cache with, or an error that does not consult the cache.
    struct Settled
    {
        std::optional<DigestResult> fresh;
        std::optional<QString> fallbackText;
        std::optional<QString> error;
    };
    // A 200's body as decoded off the GUI thread: the digest or what is wrong with it, and
    // the digest's cache form when it is within cacheLimit.
    struct Decoded
    {
        std::variant<DigestResult, DigestResult::DecodingFailure> digest;
        std::optional<QByteArray> cacheJson;
    };
    static Decoded decodeReply(const QByteArray &body);
    // Everything a reply changes besides the published state: the crash records and the
    // cache. `decoded` is there for an ok reply.
    static Settled settle(const MakerApiReply &reply, std::optional<Decoded> decoded, quint64 requestNumber);
    void publish(const Settled &settled);
    void setResult(std::optional<DigestResult> result);

    std::optional<DigestResult> m_result;
};
