/*
 * Answers POST /api/incident-chat with a fixed Markdown answer built from the request. The body
 * goes through StandinReply::keyedJsonBody, then "question" and "range" are checked, and the
 * answer names the range in words and counts the services in "userStack". Nothing is kept between
 * requests.
 */
#include "standin/IncidentChatEndpoint.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

// Turns a range code into words. The handler validates the range first, so the fallback is reached
// only for "30d".
QString rangeInWords(const QString &range)
{
    if (range == QLatin1String("24h"))
        return QStringLiteral("the last 24 hours");
    if (range == QLatin1String("7d"))
        return QStringLiteral("the last 7 days");
    return QStringLiteral("the last 30 days");
}

} // namespace

void IncidentChatEndpoint::install(httplib::Server &server)
{
    server.Post("/api/incident-chat", [](const httplib::Request &request, httplib::Response &response) {
        const std::optional<QJsonObject> body = StandinReply::keyedJsonBody(request, response);
        if (!body)
            return;
        const QJsonValue question = body->value(QStringLiteral("question"));
        const QJsonValue range = body->value(QStringLiteral("range"));
        static const QStringList ranges{QStringLiteral("24h"), QStringLiteral("7d"), QStringLiteral("30d")};
        // A missing field also fails isString, so a body without "range" gets this 400 text.
        if (!question.isString() || !range.isString() || !ranges.contains(range.toString())) {
            StandinReply::text(response, "\"question\" must be a text and \"range\" one of \"24h\", \"7d\", \"30d\"\n", 400);
            return;
        }
        // A missing or non-array "userStack" reads as an empty array, which gives 0 and the "No
        // stack" line. For example, "7d" with three entries yields "the last 7 days (`7d`)" and
        // "Your stack of 3 services was sent along."
        const int stackSize = int(body->value(QStringLiteral("userStack")).toArray().size());
        const QString answer =
            QStringLiteral("This answer comes from the **local stand-in**, not from the maker API. "
                           "You asked about %1 (`%2`).\n"
                           "- Real answers read the incident history of that range.\n"
                           "- %3")
                .arg(rangeInWords(range.toString()), range.toString(),
                     stackSize > 0 ? QStringLiteral("Your stack of %1 services was sent along.").arg(stackSize)
                                   : QStringLiteral("No stack was sent along."));
        StandinReply::json(response, QJsonDocument(QJsonObject{{QStringLiteral("answer"), answer}}));
    });
}
