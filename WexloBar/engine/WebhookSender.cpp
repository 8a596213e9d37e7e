/*
 * Posts incident notices and test payloads as JSON to a user-given webhook address, through one
 * HTTP session made on first use. deliver drops events outside the service filter and rejects bad
 * addresses. It then asks the maker API for an optional summary, builds the payload and sends it
 * without looking at the answer. sendTest posts a fixed sample and turns the outcome into a
 * failure value, or nullopt on success. jsonPost gives both requests their shared shape, and
 * webhookPost adds the webhook-only options.
 */
#include "WexloBar/engine/WebhookSender.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace WebhookErrors {
QString localizedDescription(WebhookError error)
{
    switch (error) {
    case WebhookError::invalidURL: return QStringLiteral("Invalid URL. Make sure it starts with https://");
    case WebhookError::badResponse: return QStringLiteral("Server returned an error response.");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty description.
    return {};
}
} // namespace WebhookErrors

namespace {

HttpRequest jsonPost(const QUrl &url, const QJsonObject &body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
    // Compact form keeps the body free of whitespace and line breaks.
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request;
}

HttpRequest webhookPost(const QUrl &url, const QJsonObject &document)
{
    HttpRequest request = jsonPost(url, document);
    request.headers.append(QPair<QByteArray, QByteArray>("User-Agent", WebhookSender::userAgent));
    request.requestTimeout = WebhookSender::webhookRequestTimeout;
    request.keepBody = false; // only the receiver's status counts, however much it answers
    // Delivered only where the POST with its payload is taken: a 307 or 308 is followed with
    // both, a 301, 302 or 303 (which would go on as a bodiless GET) is the receiver's answer.
    request.redirectsKeepTheMethod = true;
    return request;
}

} // namespace

WebhookSender::WebhookSender() = default;

WebhookSender &WebhookSender::shared()
{
    // Allocated once and never deleted, so the session and any deliveries still in flight are not
    // torn down by a static destructor at exit.
    static WebhookSender *instance = new WebhookSender(); // lives for the whole run
    return *instance;
}

HttpSession &WebhookSender::session()
{
    // The session is created lazily with this sender as its parent, so every caller shares one
    // session with the same time-outs.
    if (!m_session) {
        HttpSession::Config config;
        config.requestTimeout = sessionRequestTimeout;
        config.resourceTimeout = sessionResourceTimeout;
        m_session = new HttpSession(config, this);
    }
    return *m_session;
}

std::optional<QUrl> WebhookSender::webhookAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // An empty text or one with no host, such as a relative path, is rejected before the scheme is
    // looked at.
    if (!url.isValid() || url.isEmpty() || url.host().isEmpty())
        return std::nullopt;
    // QUrl lower-cases the scheme; the rule is about the text as typed.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QStringView scheme = QStringView(text).left(colon);
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return std::nullopt;
    return url;
}

QString WebhookSender::isoString(const QDateTime &date)
{
    // Converting to UTC first keeps the literal 'Z' true; milliseconds are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QJsonObject WebhookSender::testDocument(const QDateTime &now)
{
    // Only "changedAt" varies between test payloads; every other field is constant.
    return QJsonObject{
        {QStringLiteral("service"), QStringLiteral("GitHub")},
        {QStringLiteral("previousStatus"), QStringLiteral("operational")},
        {QStringLiteral("status"), QStringLiteral("partial_outage")},
        {QStringLiteral("message"), QStringLiteral("This is a test payload from WexloBar.")},
        {QStringLiteral("incidentURL"), sampleIncidentURL},
        {QStringLiteral("changedAt"), isoString(now)},
        {QStringLiteral("aiSummary"),
         QStringLiteral("**GitHub** is experiencing partial outage \u2014 this is a test payload demonstrating "
                        "AI-enriched webhooks.")},
    };
}

QCoro::Task<> WebhookSender::deliver(IncidentEvent event, ProxyService service, QString url, QSet<QString> filter)
{
    // An empty filter lets every service through; a non-empty one passes only the names it
    // contains.
    if (!filter.isEmpty() && !filter.contains(event.serviceName))
        co_return;
    // The address is checked before the summary request, so a bad address costs no call to the
    // maker API.
    const std::optional<QUrl> address = webhookAddress(url);
    if (!address)
        co_return;

    const std::optional<QString> summary = co_await aiSummary(service.name, event.from, event.to, service.message);

    QJsonObject document{
        {QStringLiteral("service"), event.serviceName},
        {QStringLiteral("previousStatus"), ServiceStatuses::rawValue(event.from)},
        {QStringLiteral("status"), ServiceStatuses::rawValue(event.to)},
        {QStringLiteral("message"), service.message},
        {QStringLiteral("incidentURL"), service.incidentURL},
        {QStringLiteral("changedAt"), isoString(Clock::current().now())},
    };
    // Without a summary the payload simply lacks the "aiSummary" key.
    if (summary)
        document.insert(QStringLiteral("aiSummary"), *summary);

    // The reply, its status and any failure are of no interest: there is no retry.
    co_await session().send(webhookPost(*address, document));
}

QCoro::Task<std::optional<QString>> WebhookSender::aiSummary(QString serviceName, ServiceStatus from, ServiceStatus to,
                                                             QString message)
{
    const std::optional<QString> key = BuildSettings::apiKey();
    if (!key)
        co_return std::nullopt; // without the client key the maker API is not asked
    const QUrl url(BuildSettings::apiBase() + enrichPath, QUrl::StrictMode);
    // The client key is sent only to an address that BuildSettings accepts as the maker API.
    if (!url.isValid() || !BuildSettings::isTrustedApiUrl(url))
        co_return std::nullopt;

    QJsonObject body{
        {QStringLiteral("serviceName"), serviceName},
        {QStringLiteral("fromStatus"), ServiceStatuses::rawValue(from)},
        {QStringLiteral("toStatus"), ServiceStatuses::rawValue(to)},
        {QStringLiteral("message"), message},
    };
    // "deviceId" is added only when a user is signed in.
    if (const std::optional<QString> userId = HostedServices::auth().currentUserId())
        body.insert(QStringLiteral("deviceId"), *userId);

    HttpRequest request = jsonPost(url, body);
    request.headers.append(QPair<QByteArray, QByteArray>(BuildSettings::apiKeyHeader, key->toUtf8()));
    request.secretHeaders = {BuildSettings::apiKeyHeader};
    request.requestTimeout = enrichmentTimeout;
    request.redirects = RedirectPolicy::SameOrigin; // the key never leaves the maker API's origin
    request.maxBodyBytes = BuildSettings::makerApiReplyLimit;

    const HttpResponse response = co_await session().send(std::move(request));
    // Any failure here yields no summary, and the webhook still goes out without one.
    if (response.isTransportFailure() || response.statusCode != 200)
        co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument reply = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !reply.isObject())
        co_return std::nullopt;
    const QJsonValue summary = reply.object().value(QStringLiteral("aiSummary"));
    // A reply without a string "aiSummary" counts as no summary.
    if (!summary.isString())
        co_return std::nullopt;
    co_return summary.toString();
}

QCoro::Task<std::optional<WebhookSendFailure>> WebhookSender::sendTest(QString to)
{
    const std::optional<QUrl> address = webhookAddress(to);
    if (!address)
        co_return WebhookSendFailure::from(WebhookError::invalidURL);

    const HttpResponse response = co_await session().send(webhookPost(*address, testDocument(Clock::current().now())));
    if (response.isTransportFailure())
        co_return WebhookSendFailure::transport(response.errorDescription);
    // A 303 says the POST was taken and points at its result.
    const bool delivered = response.statusCode && ((*response.statusCode >= 200 && *response.statusCode <= 299) || *response.statusCode == 303);
    // A missing status code counts as not delivered: 204 or 303 passes, while 302 or 404 gives
    // badResponse.
    if (!delivered)
        co_return WebhookSendFailure::from(WebhookError::badResponse);
    // No failure value means the receiver accepted the POST.
    co_return std::nullopt;
}
