/*
 * Builds, sends and reads maker-API requests. completeBody and serialize turn a client's keys,
 * plus the device id and sorted stack, into a JSON body with a fixed key order. postRequest checks
 * the URL and the client key, posts through the endpoint's shared HttpSession and sorts the
 * response into a MakerApiReply outcome. decodeTexts pulls the expected string fields out of a 200
 * reply. MakerApiEndpoint owns the session and hands a copy of it to each request.
 */
#include "WexloBar/insights/MakerApiRequest.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/HostedServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace MakerApiRequest {

QStringList sortedStack(const QSet<QString> &myStack)
{
    struct Entry {
        QList<uint> key;
        QString name;
    };
    std::vector<Entry> entries;
    entries.reserve(myStack.size());
    for (const QString &name : myStack)
        entries.push_back({name.normalized(QString::NormalizationForm_C).toUcs4(), name});
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // For example, {"aws", "AWS", "Azure"} sorts to AWS, Azure, aws: 'A' (65) precedes 'a'
        // (97), and 'W' (87) precedes 'z' (122).
        if (a.key != b.key)
            return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
        return a.name < b.name; // canonically equal spellings: any fixed order
    });
    QStringList names;
    names.reserve(int(entries.size()));
    for (const Entry &entry : entries)
        names.append(entry.name);
    return names;
}

MakerApiBody completeBody(MakerApiBody ownKeys, const std::optional<QString> &deviceId, const QSet<QString> &myStack)
{
    // The context keys are appended, so they always follow the client's own keys in the written
    // body.
    if (deviceId)
        ownKeys.append({QStringLiteral("deviceId"), *deviceId});
    if (!myStack.isEmpty())
        ownKeys.append({QStringLiteral("userStack"), QJsonArray::fromStringList(sortedStack(myStack))});
    return ownKeys;
}

namespace {
// A lone value in JSON: Qt only writes whole documents, so write it inside an array.
QByteArray jsonValue(const QJsonValue &value)
{
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // This strips the array's brackets: the string "a" is written as ["a"], which becomes "a".
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

QByteArray serialize(const MakerApiBody &body)
{
    // The object is written by hand because QJsonObject keeps its keys sorted, which would lose
    // the body's order.
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, value] : body) {
        if (!first)
            out += ',';
        first = false;
        out += jsonValue(key);
        out += ':';
        out += jsonValue(value);
    }
    out += '}';
    return out;
}

std::variant<QStringList, QString> decodeTexts(const QByteArray &body, const QStringList &keys)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The checks run from parse error to document shape to each key in order, and only the first
    // failure is reported.
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("The data is not valid JSON: ") + parseError.errorString();
    if (!document.isObject())
        return QStringLiteral("Expected a JSON object");
    const QJsonObject object = document.object();
    QStringList texts;
    for (const QString &key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return QStringLiteral("No value for key \"%1\"").arg(key);
        // A JSON null or a number under the key counts as present but not a text.
        if (!value.isString())
            return QStringLiteral("The value for key \"%1\" is not a text").arg(key);
        texts.append(value.toString());
    }
    return texts;
}

} // namespace MakerApiRequest

namespace {

// The request itself allows 60 s; the session's shorter time-outs end it first.
constexpr std::chrono::milliseconds requestInterval{60000};

std::optional<QUrl> endpointUrl(const QString &path)
{
    const QUrl url(BuildSettings::apiBase() + path, QUrl::StrictMode);
    // The URL is apiBase and path joined as text; a URL without a scheme or host is refused before
    // the trust check.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    // The client key travels only to the configured maker API over https (or to a loopback
    // stand-in over http).
    if (!BuildSettings::isTrustedApiUrl(url))
        return std::nullopt;
    return url;
}

// Parameters are copies kept in the coroutine frame: the task owns everything it uses.
QCoro::Task<MakerApiReply> postRequest(std::shared_ptr<HttpSession> session, QString path, MakerApiBody ownKeys, QSet<QString> myStack)
{
    MakerApiReply reply;
    const std::optional<QUrl> url = endpointUrl(path);
    // The URL is checked before the key, so a bad endpoint is reported as invalidEndpoint even
    // when no key is set.
    if (!url) {
        reply.outcome = MakerApiReply::Outcome::invalidEndpoint;
        co_return reply;
    }
    const std::optional<QString> key = BuildSettings::apiKey();
    if (!key) {
        // Without a key the maker API would refuse the request; do not send it at all.
        reply.outcome = MakerApiReply::Outcome::notConfigured;
        co_return reply;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}, {BuildSettings::apiKeyHeader, key->toUtf8()}};
    request.secretHeaders = {BuildSettings::apiKeyHeader};
    // deviceId is the signed-in user's id, and it is left out when there is none.
    request.body = MakerApiRequest::serialize(MakerApiRequest::completeBody(std::move(ownKeys), HostedServices::auth().currentUserId(), myStack));
    // For example, a session request time-out of 30 s gives 30 s, while one of 90 s is held to 60
    // s.
    request.requestTimeout = std::min(requestInterval, session->config().requestTimeout);
    request.redirects = RedirectPolicy::SameOrigin;
    request.maxBodyBytes = BuildSettings::makerApiReplyLimit;

    const HttpResponse response = co_await session->send(std::move(request));

    if (response.isTransportFailure()) {
        reply.outcome = MakerApiReply::Outcome::transportFailure;
        reply.transportError = {QStringLiteral("HttpSession"), response.networkErrorCode, response.errorDescription};
    } else if (response.statusCode == 200) {
        reply.outcome = MakerApiReply::Outcome::ok;
        reply.body = response.body;
    } else if (response.statusCode == 429) {
        reply.outcome = MakerApiReply::Outcome::rateLimited;
    } else {
        reply.outcome = MakerApiReply::Outcome::unavailable;
    }
    co_return reply;
}

} // namespace

MakerApiEndpoint::MakerApiEndpoint(QString path, std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout)
    : m_path(std::move(path)),
      // Deleted later, not at once: the last holder may be a request resuming from the
      // session's own reply.
      m_session(new HttpSession(HttpSession::Config{requestTimeout, resourceTimeout}), [](HttpSession *session) { session->deleteLater(); })
{
}

QCoro::Task<MakerApiReply> MakerApiEndpoint::post(MakerApiBody ownKeys, QSet<QString> myStack) const
{
    // The session goes to the coroutine as a shared_ptr copy, so the request keeps it alive after
    // this endpoint is gone.
    return postRequest(m_session, m_path, std::move(ownKeys), std::move(myStack));
}
