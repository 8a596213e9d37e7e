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

    HttpTestServer server;
};
