/*
 * Answers POST /api/incident-pulse with a fixed four-field analysis object. Its summary names the
 * service and status from the body, and its analysis says whether the service is in the stack that
 * was sent. Only "serviceName" must be a string.
 */
#include "standin/IncidentPulseEndpoint.h"

#include <QJsonArray>
#include <QJsonObject>

void IncidentPulseEndpoint::install(httplib::Server &server)
{
    server.Post("/api/incident-pulse", [](const httplib::Request &request, httplib::Response &response) {
        const std::optional<QJsonObject> body = StandinReply::keyedJsonBody(request, response);
        if (!body)
            return;
        const QJsonValue name = body->value(QStringLiteral("serviceName"));
        if (!name.isString()) {
            StandinReply::text(response, "\"serviceName\" must be a text\n", 400);
            return;
        }
        const QString service = name.toString();
        // The fallback of toString covers both a missing "status" and a non-string one, so
        // {"serviceName":"X"} gives "**X** is reported as `unknown`."
        const QString status = body->value(QStringLiteral("status")).toString(QStringLiteral("unknown"));
        // Exact, case-sensitive match against the array's entries. A missing "userStack" gives
        // false.
        const bool inStack = body->value(QStringLiteral("userStack")).toArray().contains(QJsonValue(service));

        const QJsonObject analysis{
            {QStringLiteral("summary"),
             QStringLiteral("**%1** is reported as `%2`. This analysis comes from the local stand-in, not from the maker API.")
                 .arg(service, status)},
            {QStringLiteral("analysis"),
             QStringLiteral("Canned text for development. - Real analyses compare the incident with earlier ones. - %1")
                 .arg(inStack ? QStringLiteral("The service is in your stack.") : QStringLiteral("The service is not in your stack."))},
            {QStringLiteral("eta"), QStringLiteral("Usually *30 to 60 minutes* for incidents like this (canned).")},
            {QStringLiteral("advice"), QStringLiteral("- Watch the status page\n- Retry failed jobs later")},
        };
        StandinReply::json(response, QJsonDocument(analysis));
    });
}
