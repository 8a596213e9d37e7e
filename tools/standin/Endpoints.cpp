/*
 * Builds the HTTP endpoints the server installs and provides the reply helpers their handlers
 * share. json and text set the status, the body and the content type. jsonBody and keyedJsonBody
 * return the request's JSON object, or leave an error reply set and return no value.
 */
#include "standin/Endpoint.h"

#include "standin/IncidentChatEndpoint.h"
#include "standin/IncidentPulseEndpoint.h"
#include "standin/StatusEndpoint.h"
#include "standin/VersionEndpoint.h"
#include "standin/WeeklyDigestEndpoint.h"

// Endpoints come back in this order. StatusEndpoint, VersionEndpoint and WeeklyDigestEndpoint get
// the context; IncidentPulseEndpoint and IncidentChatEndpoint are built without it.
std::vector<std::unique_ptr<Endpoint>> makeEndpoints(const StandinContext &context)
{
    std::vector<std::unique_ptr<Endpoint>> endpoints;
    endpoints.push_back(std::make_unique<StatusEndpoint>(context));
    endpoints.push_back(std::make_unique<VersionEndpoint>(context));
    endpoints.push_back(std::make_unique<IncidentPulseEndpoint>());
    endpoints.push_back(std::make_unique<IncidentChatEndpoint>());
    endpoints.push_back(std::make_unique<WeeklyDigestEndpoint>(context));
    // Further maker API endpoints go here.
    return endpoints;
}

namespace StandinReply {

void json(httplib::Response &response, const QJsonDocument &document, int status)
{
    response.status = status;
    response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void text(httplib::Response &response, const std::string &body, int status)
{
    response.status = status;
    response.set_content(body, "text/plain; charset=utf-8");
}

std::optional<QJsonObject> jsonBody(const httplib::Request &request, httplib::Response &response)
{
    QJsonParseError error{};
    // An empty body fails to parse, and valid JSON that is an array or a scalar is not an object,
    // so both get the 400 too.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        text(response, "the body must be a JSON object\n", 400);
        return std::nullopt;
    }
    return doc.object();
}

std::optional<QJsonObject> keyedJsonBody(const httplib::Request &request, httplib::Response &response)
{
    // Only presence is checked, and a header sent with an empty value counts as missing. The key
    // is checked before parsing, so a keyless request with a bad body gets 401, not 400.
    if (request.get_header_value("x-api-key").empty()) {
        json(response, QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("missing x-api-key")}}), 401);
        return std::nullopt;
    }
    return jsonBody(request, response);
}

} // namespace StandinReply
