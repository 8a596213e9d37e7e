#pragma once

#include "tests/insights/QStringPrinter.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestHostedServices.h"

#include <QByteArray>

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
