#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpSession;

enum class WebhookError { invalidURL, badResponse };

namespace WebhookErrors {
// "Invalid URL. Make sure it starts with https://", "Server returned an error response."
QString localizedDescription(WebhookError error);
}

// Why a test send failed: one of the webhook errors, or the transport's own failure.
struct WebhookSendFailure
{
    std::optional<WebhookError> error; // none: a transport failure
    QString localizedDescription;

    static WebhookSendFailure from(WebhookError error) { return {error, WebhookErrors::localizedDescription(error)}; }
    static WebhookSendFailure transport(QString description) { return {std::nullopt, std::move(description)}; }
    bool operator==(const WebhookSendFailure &) const = default;
};

// Posts the user's webhook for status changes, enriched with an AI summary from the maker API,
// and the test document of the Settings tab. One process-wide instance on the GUI thread; its
// coroutines interleave at their waits, so several deliveries can be in flight at once.
// The webhook address is never logged.
class WebhookSender : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sessionRequestTimeout{8000};
    static constexpr std::chrono::milliseconds sessionResourceTimeout{10000};
    static constexpr std::chrono::milliseconds webhookRequestTimeout{60000};
    static constexpr std::chrono::milliseconds enrichmentTimeout{5000};
    static inline const QString enrichPath = QStringLiteral("/api/webhook-enrich");
    static inline const QByteArray userAgent = "WexloBar/1.0";
    static inline const QString sampleIncidentURL = QStringLiteral("https://www.githubstatus.com");

    static WebhookSender &shared();

    // One delivery: filter, address check, summary, POST. Never fails; every failure ends it silently.
    QCoro::Task<> deliver(IncidentEvent event, ProxyService service, QString url, QSet<QString> filter);
    // The summary the maker API gives for a change; none on any failure. The signed-in user's id
    // goes with it as "deviceId".
    QCoro::Task<std::optional<QString>> aiSummary(QString serviceName, ServiceStatus from, ServiceStatus to, QString message);
    // Sends the fixed test document; no value on success.
    QCoro::Task<std::optional<WebhookSendFailure>> sendTest(QString to);

    // The address when it parses strictly, its scheme is exactly "https" or "http" (as typed)
    // and it names a host ("https:nohost" does not).
    static std::optional<QUrl> webhookAddress(const QString &text);
    // Internet date-time in UTC without fractional seconds, e.g. 2025-03-07T14:05:09Z.
    static QString isoString(const QDateTime &date);
    static QJsonObject testDocument(const QDateTime &now);

private:
    WebhookSender();
    HttpSession &session();

    HttpSession *m_session = nullptr;
};
