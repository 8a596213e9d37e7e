#pragma once

#include "tests/insights/QStringPrinter.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestHostedServices.h"

#include <QByteArray>

#include <vector>

// A 200 whose gzip body, a few MB on the wire, opens with `start` and decodes to gigabytes.
inline HttpTestServer::Reply compressedBomb(const QByteArray &start)
{
    HttpTestServer::Reply bomb;
    bomb.body = start;
    bomb.streamBytes = 5LL * 1024 * 1024 * 1024;
    bomb.contentEncoding = "gzip";
    return bomb;
}

// A same-origin 307 to `location`.
inline HttpTestServer::Reply movedTo(const QByteArray &location)
{
    HttpTestServer::Reply moved;
    moved.status = 307;
    moved.headers = {{"Location", location}};
    return moved;
}

// Relative Locations for a maker-API path "/api/<name>", and the path each leads to.
struct RelativeRedirect
{
    const char *what;
    QByteArray location;
    QByteArray path;
};
inline std::vector<RelativeRedirect> relativeRedirects(const QByteArray &name)
{
    return {
        {"a relative path", "/api/v2/" + name, "/api/v2/" + name},
        {"relative to the request", name + "-v2", "/api/" + name + "-v2"},
    };
}

// Points the maker API at a local test server with a client key, for one test; nobody is
// signed in until the test says so.
class MakerApiTest : public HostedServicesTest
{
protected:
    static inline const QByteArray clientKey = QByteArray(64, 'a');

    void SetUp() override
    {
        HostedServicesTest::SetUp();
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_KEY", clientKey);
    }

    void TearDown() override
    {
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
        HostedServicesTest::TearDown();
    }

    static HttpTestServer::Reply json(int status, const QByteArray &body)
    {
        HttpTestServer::Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }

    // The next request to `path` finds its connection closed without an answer; the later
    // ones get `then`, so a request sent again would succeed.
    void dropOnceThen(const QByteArray &path, HttpTestServer::Reply then)
    {
        HttpTestServer::Reply drop;
        drop.dropConnection = true;
        server.enqueueReply(path, drop);
        server.setReply(path, std::move(then));
    }

    HttpTestServer server;
};
