#pragma once

#include "standin/Endpoint.h"

// "GET /api/version": the version manifest, from the command line.
class VersionEndpoint final : public Endpoint
{
public:
    explicit VersionEndpoint(const StandinContext &context) : m_context(context) {}
    std::vector<std::string> routes() const override { return {"GET /api/version"}; }
    void install(httplib::Server &server) override;

private:
    const StandinContext &m_context;
};
