#pragma once

#include "standin/Endpoint.h"
#include "standin/StatusSchedule.h"

// "GET /v1/status": the status proxy's document, changing every step; and
// "GET /status/<slug>": a small incident page per service, the document's "incidentURL".
class StatusEndpoint final : public Endpoint
{
public:
    explicit StatusEndpoint(const StandinContext &context);
    std::vector<std::string> routes() const override;
    void install(httplib::Server &server) override;

    // The document at `now`.
    QJsonDocument document(const QDateTime &now) const;

private:
    std::int64_t stepAt(const QDateTime &now) const;

    const StandinContext &m_context;
    StatusSchedule m_schedule;
};
