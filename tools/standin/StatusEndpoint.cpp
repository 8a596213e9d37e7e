/*
 * Serves the status proxy's JSON document and a small HTML page per service, both read from one
 * StatusSchedule built over the static catalog with the command line's variant. The current step
 * is the number of whole steps since the context's start time. Every request therefore recomputes
 * the states from the clock, and nothing is cached. Each service's "incidentURL" in the document
 * points at its own page on this server.
 */
#include "standin/StatusEndpoint.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

// The schedule keeps a reference to the catalog, which ServiceCatalog::all() holds for the whole
// program.
StatusEndpoint::StatusEndpoint(const StandinContext &context)
    : m_context(context), m_schedule(ServiceCatalog::all(), context.options.variant)
{
}

std::vector<std::string> StatusEndpoint::routes() const
{
    return {"GET /v1/status", "GET /status/<service>"};
}

// Integer division of the elapsed seconds: started 95 s ago with a 40 s step gives step 2.
std::int64_t StatusEndpoint::stepAt(const QDateTime &now) const
{
    return m_context.startedAt.secsTo(now) / m_context.options.stepSeconds;
}

QJsonDocument StatusEndpoint::document(const QDateTime &now) const
{
    const auto &catalog = ServiceCatalog::all();
    // at() returns one state per catalog entry, in catalog order, from a schedule built over this
    // same vector, so states[i] belongs to catalog[i].
    const auto states = m_schedule.at(stepAt(now));
    QJsonArray services;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const CatalogService &service = catalog[i];
        const StatusSchedule::ServiceState &state = states[i];
        QJsonObject entry{
            {QStringLiteral("name"), service.name},
            {QStringLiteral("status"), state.status},
            {QStringLiteral("message"), state.message},
            {QStringLiteral("incidentURL"), m_context.options.baseUrl() + QStringLiteral("/status/") + service.slug()},
            {QStringLiteral("category"), service.category},
        };
        // A service without components gets no "components" key rather than an empty array.
        if (!state.components.isEmpty()) {
            QJsonArray components;
            for (const auto &[name, status] : state.components)
                components.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("status"), status}});
            entry.insert(QStringLiteral("components"), components);
        }
        services.append(entry);
    }
    return QJsonDocument(QJsonObject{
        {QStringLiteral("last_updated"), now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
        {QStringLiteral("services"), services},
    });
}

namespace {

std::string escapeHtml(const QString &text)
{
    return text.toHtmlEscaped().toStdString();
}

} // namespace

void StatusEndpoint::install(httplib::Server &server)
{
    server.Get("/v1/status", [this](const httplib::Request &, httplib::Response &response) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QJsonDocument doc = document(now);
        StandinReply::json(response, doc);

        // What the application will see, for whoever watches the console.
        QStringList outages;
        // Reads the statuses back from the document just sent, so the console line matches what
        // the client received, "under_maintenance" included.
        for (const QJsonValue &v : doc.object().value(QStringLiteral("services")).toArray()) {
            const QString status = v[QStringLiteral("status")].toString();
            if (status != QLatin1String("operational"))
                outages.append(v[QStringLiteral("name")].toString() + QLatin1Char('=') + status);
        }
        std::printf("[standin] step %lld: %s\n", static_cast<long long>(stepAt(now)),
                    outages.isEmpty() ? "all operational" : outages.join(QStringLiteral(", ")).toUtf8().constData());
        std::fflush(stdout);
    });

    // The pattern admits only lower-case letters, digits and hyphens, which are the characters
    // slug() produces.
    server.Get(R"(/status/([a-z0-9\-]+))", [this](const httplib::Request &request, httplib::Response &response) {
        const QString slug = QString::fromStdString(request.matches[1].str());
        const auto &catalog = ServiceCatalog::all();
        // The step is read from the clock again here, so a page loaded just after a step boundary
        // can differ from a document fetched just before it.
        const auto states = m_schedule.at(stepAt(QDateTime::currentDateTimeUtc()));
        // Linear search by slug. The first matching entry answers, and no match ends in the 404
        // below.
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            if (catalog[i].slug() != slug)
                continue;
            std::string page = "<!doctype html><meta charset=\"utf-8\"><title>" + escapeHtml(catalog[i].name)
                + " status</title><h1>" + escapeHtml(catalog[i].name) + "</h1><p>Status: <b>"
                + escapeHtml(states[i].status) + "</b></p><p>" + escapeHtml(states[i].message) + "</p>";
            if (!states[i].components.isEmpty()) {
                page += "<ul>";
                for (const auto &[name, status] : states[i].components)
                    page += "<li>" + escapeHtml(name) + ": " + escapeHtml(status) + "</li>";
                page += "</ul>";
            }
            page += "<p><small>Local stand-in for the status proxy.</small></p>";
            response.set_content(page, "text/html; charset=utf-8");
            return;
        }
        StandinReply::text(response, "no such service\n", 404);
    });
}
