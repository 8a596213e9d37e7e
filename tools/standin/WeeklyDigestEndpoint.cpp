/*
 * Answers POST /api/weekly-digest with a fixed digest stamped at request time, after a check that
 * can refuse a device's repeat requests. The handler validates the body, consults firstRequestOf,
 * pauses, then builds the digest with cannedDigest. The set of answered devices is the only state
 * kept across requests, and it lasts as long as the process.
 */
#include "standin/WeeklyDigestEndpoint.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace {

QJsonObject topIncident(const QString &service, const QString &status, int minutes, const QString &day)
{
    return QJsonObject{
        {QStringLiteral("service"), service},
        {QStringLiteral("status"), status},
        {QStringLiteral("durationMinutes"), minutes},
        {QStringLiteral("day"), day},
    };
}

QJsonObject cannedDigest(const QStringList &userStack)
{
    QJsonObject digest{
        {QStringLiteral("totalIncidents"), 3},
        {QStringLiteral("summary"),
         QStringLiteral("This digest comes from the **local stand-in**, not from the maker API. "
                        "Three incidents this week:\n- GitHub had a major outage on Tuesday\n- Two shorter partial outages")},
        {QStringLiteral("topIncidents"),
         QJsonArray{topIncident(QStringLiteral("GitHub"), QStringLiteral("major_outage"), 45, QStringLiteral("Tuesday")),
                    topIncident(QStringLiteral("Vercel"), QStringLiteral("partial_outage"), 20, QStringLiteral("Thursday"))}},
        {QStringLiteral("insight"), QStringLiteral("Canned text for development: real digests compare this week with the ones before.")},
        {QStringLiteral("healthScore"), 87.4},
        // Milliseconds included, so that two digests of the same second differ.
        {QStringLiteral("generatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    // "stackSummary" is added only for a non-empty stack. A stack entry that is not a string
    // arrives here as an empty string.
    if (!userStack.isEmpty())
        digest.insert(QStringLiteral("stackSummary"),
                      QStringLiteral("Your stack (%1) was sent along; the stand-in does not look at it.")
                          .arg(userStack.join(QStringLiteral(", "))));
    return digest;
}

} // namespace

bool WeeklyDigestEndpoint::firstRequestOf(const QString &deviceId)
{
    // A missing or non-string "deviceId" reads as empty, so such requests are never refused.
    if (!m_context.options.weeklyDigestOnce || deviceId.isEmpty())
        return true;
    // The check and the insert happen under one lock, so two concurrent first requests from one
    // device cannot both pass.
    const std::lock_guard lock(m_mutex);
    if (m_devicesAnswered.contains(deviceId))
        return false;
    m_devicesAnswered.insert(deviceId);
    return true;
}

void WeeklyDigestEndpoint::install(httplib::Server &server)
{
    server.Post("/api/weekly-digest", [this](const httplib::Request &request, httplib::Response &response) {
        const std::optional<QJsonObject> body = StandinReply::keyedJsonBody(request, response);
        if (!body)
            return;
        // The device is recorded before the pause below, so a second request arriving while the
        // first still waits gets 429 at once.
        if (!firstRequestOf(body->value(QStringLiteral("deviceId")).toString())) {
            StandinReply::json(response, QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("already generated this week")}}), 429);
            return;
        }
        // Writing a digest takes the maker API a moment; the application's loader shows meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        QStringList userStack;
        for (const QJsonValue &name : body->value(QStringLiteral("userStack")).toArray())
            userStack.append(name.toString());
        StandinReply::json(response, QJsonDocument(cannedDigest(userStack)));
    });
}
