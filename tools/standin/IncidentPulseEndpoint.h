#pragma once

#include "standin/Endpoint.h"

// "POST /api/incident-pulse": a short canned analysis of the service named in the body, which
// says that it comes from the local stand-in.
class IncidentPulseEndpoint final : public Endpoint
{
public:
    std::vector<std::string> routes() const override { return {"POST /api/incident-pulse"}; }
    void install(httplib::Server &server) override;
};
