#pragma once

#include "standin/Endpoint.h"

// "POST /api/incident-chat": a canned answer to a question about the incident history, which
// says that it comes from the local stand-in and names the range asked about.
class IncidentChatEndpoint final : public Endpoint
{
public:
    std::vector<std::string> routes() const override { return {"POST /api/incident-chat"}; }
    void install(httplib::Server &server) override;
};
