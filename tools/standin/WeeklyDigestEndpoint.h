#pragma once

#include "standin/Endpoint.h"

#include <QSet>
#include <QString>

#include <mutex>

// "POST /api/weekly-digest": a canned weekly digest that says it comes from the local
// stand-in, generated now, with a stack summary only when a "userStack" was sent. With
// --weekly-digest-once a "deviceId" gets its digest once and 429 after that.
class WeeklyDigestEndpoint final : public Endpoint
{
public:
    explicit WeeklyDigestEndpoint(const StandinContext &context) : m_context(context) {}
    std::vector<std::string> routes() const override { return {"POST /api/weekly-digest"}; }
    void install(httplib::Server &server) override;

private:
    // True the first time a device asks (always without --weekly-digest-once).
    bool firstRequestOf(const QString &deviceId);

    const StandinContext &m_context;
    std::mutex m_mutex; // handlers run concurrently
    QSet<QString> m_devicesAnswered;
};
