#pragma once

#include "standin/StandinOptions.h"

#include <httplib.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What every endpoint may read; fixed once the stand-in has started (handlers run on the
// server's threads, so nothing here changes).
struct StandinContext
{
    StandinOptions options;
    QDateTime startedAt; // UTC
};

// One part of the stand-in's HTTP surface. To add an endpoint of the maker API (for example
// "/api/incident-pulse"): derive a class from Endpoint in a file of its own, install its
// routes in install(), and add it to makeEndpoints() in Endpoints.cpp. Handlers run on the
// server's worker threads, concurrently: keep them free of shared mutable state, or guard it.
class Endpoint
{
public:
    virtual ~Endpoint() = default;
    // The routes it serves, e.g. {"GET /api/version"}; shown on the index page.
    virtual std::vector<std::string> routes() const = 0;
    virtual void install(httplib::Server &server) = 0;
};

std::vector<std::unique_ptr<Endpoint>> makeEndpoints(const StandinContext &context);

// Helpers for handlers.
namespace StandinReply {
void json(httplib::Response &response, const QJsonDocument &document, int status = 200);
void text(httplib::Response &response, const std::string &body, int status = 200);
// The JSON object of a request body, or no value (and a 400 reply already set).
std::optional<QJsonObject> jsonBody(const httplib::Request &request, httplib::Response &response);
// The same for a maker API request, which must carry an "x-api-key" (any value): without
// one, no value and a 401 reply.
std::optional<QJsonObject> keyedJsonBody(const httplib::Request &request, httplib::Response &response);
} // namespace StandinReply
