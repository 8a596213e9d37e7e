// wexlobar-standin: a local stand-in for the maker's status proxy and API, for development.
// Serves on 127.0.0.1 only; see --help.

#include "standin/Endpoint.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wexlobar-standin"));

    // Parsing failure exits with 2, kept apart from the 1 used when the port cannot be bound.
    const auto options = StandinOptions::parse(QCoreApplication::arguments());
    if (!options)
        return 2;

    // The UTC start time is read once here and passed, with the options, to every endpoint through
    // the context.
    StandinContext context{*options, QDateTime::currentDateTimeUtc()};
    const auto endpoints = makeEndpoints(context);

    httplib::Server server;
    std::string index = "WexloBar local stand-in for the status proxy and the maker API.\n\n";
    // Each endpoint registers its handlers on the server, and its routes are appended to the root
    // page text in installation order.
    for (const auto &endpoint : endpoints) {
        endpoint->install(server);
        for (const std::string &route : endpoint->routes())
            index += "  " + route + "\n";
    }
    // The index string is captured by value, so the handler keeps its own copy.
    server.Get("/", [index](const httplib::Request &, httplib::Response &response) { StandinReply::text(response, index); });
    server.set_logger([](const httplib::Request &request, const httplib::Response &response) {
        if (request.path != "/v1/status") // that one prints its own line
            std::printf("[standin] %s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
        // Flushing after every request keeps the log visible when stdout is piped.
        std::fflush(stdout);
    });

    // Binding before listening lets a busy port fail early with exit code 1, before the banner
    // prints.
    if (!server.bind_to_port("127.0.0.1", options->port)) {
        std::fprintf(stderr, "[standin] cannot listen on 127.0.0.1:%u (in use?)\n", unsigned(options->port));
        return 1;
    }
    std::printf("[standin] serving %s (a change every %d s)\n", options->baseUrl().toUtf8().constData(), options->stepSeconds);
    std::printf("[standin] run the app with WEXLOBAR_PROXY_BASE=%s WEXLOBAR_API_BASE=%s\n",
                options->baseUrl().toUtf8().constData(), options->baseUrl().toUtf8().constData());
    std::fflush(stdout);
    // This blocks until the server stops.
    return server.listen_after_bind() ? 0 : 1;
}
