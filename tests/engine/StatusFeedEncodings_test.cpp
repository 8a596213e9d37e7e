/*
 * Checks that a refresh reads the status document whatever Content-Encoding the server declares.
 * The cases are gzip, deflate with and without its zlib wrapper, gzip followed by identity, and
 * gzip applied twice. Every case serves the same two-service document and expects a connected
 * proxy, services A and B, and no reported errors.
 */
#include "tests/engine/StatusServerFixture.h"

#include <gtest/gtest.h>

namespace {
class StatusFeedEncodingsTest : public StatusServerTest
{
};
} // namespace

// A feed is read however the server encodes it, as a browser or curl reads it.
TEST_F(StatusFeedEncodingsTest, AFeedIsReadInEveryEncodingAServerSends)
{
    skipFirstRun();
    StatusManager &m = makeMonitor();
    const QByteArray document = ProxyResponseDecoder::encode({freshStamp(), withStatuses({{"A", "major_outage"}, {"B", "degraded"}})});
    const QByteArray zlibbed = HttpTestServer::compress("deflate", document);
    struct Case {
        const char *what;
        QByteArray body;
        QByteArray encoding;
    };
    const Case cases[] = {
        {"gzip", HttpTestServer::compress("gzip", document), "gzip"},
        {"deflate with its zlib wrapper", zlibbed, "deflate"},
        // Its two-byte head and four-byte check value taken off.
        {"deflate without its zlib wrapper", zlibbed.mid(2, zlibbed.size() - 6), "deflate"},
        {"gzip, then identity", HttpTestServer::compress("gzip", document), "gzip, identity"},
        {"gzip twice", HttpTestServer::compress("gzip", HttpTestServer::compress("gzip", document)), "gzip, gzip"},
    };
    for (const Case &c : cases) {
        // The proxy status is forced to unreachable before each case, so a connected result can
        // only come from that case's own refresh.
        StatusManagerTestAccess::setProxyStatus(m, ProxyStatus::unreachable);
        server.setReply("/v1/status", {.status = 200, .body = c.body, .headers = {{"Content-Encoding", c.encoding}}});
        refresh();
        EXPECT_EQ(m.proxyStatus(), ProxyStatus::connected) << c.what;
        EXPECT_EQ(namesOf(m.services()), (QStringList{"A", "B"})) << c.what;
        EXPECT_TRUE(crashReporter.errors.empty()) << c.what;
    }
}
