/*
 * Answers GET /api/version with a manifest taken from the command-line options in the shared
 * context, read on each request.
 */
#include "standin/VersionEndpoint.h"

#include <QJsonObject>

void VersionEndpoint::install(httplib::Server &server)
{
    server.Get("/api/version", [this](const httplib::Request &, httplib::Response &response) {
        const StandinOptions &options = m_context.options;
        QJsonObject manifest{
            {QStringLiteral("latestVersion"), options.latestVersion},
            {QStringLiteral("critical"), options.critical},
            {QStringLiteral("downloadURL"), options.downloadURL},
        };
        // "releaseNotes" appears only when --release-notes was given.
        if (options.releaseNotes)
            manifest.insert(QStringLiteral("releaseNotes"), *options.releaseNotes);
        StandinReply::json(response, QJsonDocument(manifest));
    });
}
