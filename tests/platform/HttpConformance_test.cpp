// HttpSession against curl: each row is one server behaviour on 127.0.0.1, fetched once by
// HttpSession and once by curl with the equivalent options, over HTTP/1.1 and over HTTP/2 with
// TLS. Both must give the caller the same outcome and the server must see the same requests at
// each hop. Where the session differs on purpose, the row says how and why.
#include "tests/support/Http2TestServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <iostream>

using namespace std::chrono_literals;

namespace {

struct Hop
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QByteArray authorization;
    QByteArray apiKey;
    QByteArray contentLength; // none on a request without a body (GET, HEAD)
    bool operator==(const Hop &) const = default;
};

struct Outcome
{
    QByteArray kind; // "answer", "failure", "timed out", "too many redirects"
    int status = 0;  // of an answer
    QByteArray body; // of an answer
    bool operator==(const Outcome &) const = default;
};

// What the caller got for each request, and what the servers saw.
struct Seen
{
    std::vector<Outcome> outcomes;
    std::vector<Hop> hops;
    std::optional<std::size_t> connections; // those the server accepted, where the row counts them
    bool operator==(const Seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Seen &seen)
{
    for (const Outcome &o : seen.outcomes)
        out << "[" << o.kind.constData() << " " << o.status << " " << o.body.left(40).toStdString() << (o.body.size() > 40 ? "…(" + std::to_string(o.body.size()) + ")" : "") << "]";
    out << " hops:";
    for (const Hop &h : seen.hops)
        out << " {" << h.method.constData() << " " << h.path.constData() << " body=" << h.body.size() << " auth=" << h.authorization.constData()
            << " key=" << h.apiKey.constData() << " length=" << h.contentLength.constData() << "}";
    if (seen.connections)
        out << " connections: " << *seen.connections;
    return out;
}

struct Call
{
    QByteArray method = "GET";
    QByteArray path;
    QByteArray followUp; // a second GET on the same session (and curl's same run)
    // Requested with the same method at the same time as `path`, on the same session (curl
    // runs them in parallel). The servers see them in any order: the hops are sorted.
    QList<QByteArray> alongside{};
    qint64 maxBodyBytes = HttpRequest::defaultMaxBodyBytes;
    bool redirectsKeepTheMethod = false;
    RedirectPolicy redirects = RedirectPolicy::Follow; // curl's --location follows them all
    // When set, the request's URL is `path` on this origin, which names no port or the
    // default one, reached through the HTTP/1.1 server as the proxy of both clients.
    QByteArray proxiedOrigin{};
    // The header the key goes in, one the session's caller marks secret.
    QByteArray keyHeader = "x-api-key";
    std::chrono::milliseconds timeout = 10s;
    // When set, the connections the server accepted are part of what is compared, and curl
    // runs its parallel transfers as it does by default: each waits for a connection under
    // way to show whether it multiplexes, instead of opening one of its own at once.
    bool countsConnections = false;
};

struct Row
{
    std::string what;
    std::function<void()> serve; // scripts the servers
    Call call;
    // For a deliberate difference: what the session does instead of what curl does, and why.
    std::function<void(Seen &)> deliberately;
    std::string reason;
};

const QByteArray body = "{\"a\":1}";

template <typename Server>
class HttpConformanceTest : public IsolatedTest
{
protected:
    static constexpr bool overTls = std::is_same_v<Server, Http2TestServer>;

    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(files.isValid());
        if constexpr (overTls) {
            QFile bundle(files.filePath("ca.pem"));
            ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
            for (const Server *s : {&server, &other})
                bundle.write(fileContents(s->certificatePath()));
        }
        QFile upload(files.filePath("body"));
        ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
        upload.write(body);
    }

    void clear()
    {
        server.clearRequests();
        other.clearRequests();
        plain.clearRequests();
    }

    std::vector<Hop> hops(const Call &call) const
    {
        std::vector<Hop> seen;
        auto take = [&seen, &call](const std::vector<HttpTestServer::Request> &requests) {
            for (const auto &r : requests)
                seen.push_back({r.method, r.path, r.body, r.headers.value("authorization"), r.headers.value(call.keyHeader.toLower()),
                                r.headers.value("content-length")});
        };
        // Every chain here goes from the server to the other origin, never back.
        take(server.requests());
        take(other.requests());
        take(plain.requests());
        if (!call.alongside.isEmpty())
            std::sort(seen.begin(), seen.end(), [](const Hop &a, const Hop &b) { return a.path < b.path; });
        return seen;
    }

    std::optional<std::size_t> connections(const Call &call) const
    {
        if (!call.countsConnections)
            return std::nullopt;
        return server.connectionCount() + other.connectionCount() + plain.connectionCount();
    }

    QStringList paths(const Call &call) const
    {
        QStringList paths{QString::fromLatin1(call.path)};
        if (!call.followUp.isEmpty())
            paths << QString::fromLatin1(call.followUp);
        for (const QByteArray &path : call.alongside)
            paths << QString::fromLatin1(path);
        return paths;
    }

    QString url(const Call &call, const QString &path) const
    {
        return call.proxiedOrigin.isEmpty() ? server.url(path) : QString::fromLatin1(call.proxiedOrigin) + path;
    }

    // The HTTP/1.1 server as the application's proxy while it lives. (Qt sends nothing for
    // localhost or a loopback address through a proxy: the rows name a host that does not
    // exist, which only the proxy ever sees.)
    struct Proxied
    {
        explicit Proxied(quint16 port) { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port)); }
        ~Proxied() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
        static bool takes(const QUrl &url) { return QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)).value(0).type() == QNetworkProxy::HttpProxy; }
    };

    Seen ours(const Call &call)
    {
        clear();
        std::optional<Proxied> proxied;
        if (!call.proxiedOrigin.isEmpty()) {
            proxied.emplace(server.port());
            if (!Proxied::takes(QUrl(url(call, "/")))) {
                ADD_FAILURE() << "the proxy would not be used for " << call.proxiedOrigin.constData();
                return {};
            }
        }
        HttpSession session({.requestTimeout = call.timeout, .resourceTimeout = call.timeout});
        Seen seen;
        HttpRequest request;
        request.method = call.method;
        request.url = QUrl(url(call, QString::fromLatin1(call.path)));
        request.headers = {{"Authorization", "Bearer t"}, {call.keyHeader, "k"}};
        request.secretHeaders = {call.keyHeader};
        if (call.method == "POST" || call.method == "PUT") {
            request.headers.append(QPair<QByteArray, QByteArray>("Content-Type", "application/json"));
            request.body = body;
        }
        request.maxBodyBytes = call.maxBodyBytes;
        request.redirectsKeepTheMethod = call.redirectsKeepTheMethod;
        request.redirects = call.redirects;
        auto outcome = [](const HttpResponse &r) -> Outcome {
            switch (r.failure) {
            case HttpFailure::None: return {"answer", *r.statusCode, r.body};
            case HttpFailure::TimedOut: return {"timed out"};
            default: return {"failure"};
            }
        };
        if (!call.alongside.isEmpty()) {
            const QStringList all = paths(call);
            std::vector<std::optional<HttpResponse>> responses(all.size());
            auto await = [&session](HttpRequest r, std::optional<HttpResponse> &into) -> QCoro::Task<> { into = co_await session.send(std::move(r)); };
            std::vector<QCoro::Task<>> sent;
            for (qsizetype i = 0; i < all.size(); ++i) {
                request.url = QUrl(url(call, all[i]));
                sent.push_back(await(request, responses[std::size_t(i)]));
            }
            EXPECT_TRUE(waitUntil([&] { return std::all_of(responses.begin(), responses.end(), [](const auto &r) { return r.has_value(); }); }, 60s));
            for (const auto &r : responses)
                seen.outcomes.push_back(r ? outcome(*r) : Outcome{"none"});
            seen.hops = hops(call);
            seen.connections = connections(call);
            return seen;
        }
        seen.outcomes.push_back(outcome(runTask(session.send(request))));
        if (!call.followUp.isEmpty()) {
            request.url = QUrl(url(call, QString::fromLatin1(call.followUp)));
            seen.outcomes.push_back(outcome(runTask(session.send(request))));
        }
        seen.hops = hops(call);
        seen.connections = connections(call);
        return seen;
    }

    Seen curls(const Call &call)
    {
        clear();
        const bool parallel = !call.alongside.isEmpty();
        // In parallel each transfer reports when it ends, with its number and its own exit code.
        const QString written = parallel ? "%{urlnum} %{http_code} %{exitcode}\\n" : "%{http_code}\\n";
        QStringList args{"--silent", "--location", "--max-redirs", "5", "--compressed", "--max-time",
                         QString::number(std::chrono::duration_cast<std::chrono::seconds>(call.timeout).count()), "--max-filesize",
                         QString::number(call.maxBodyBytes), "--write-out", written, "-H", "Authorization: Bearer t", "-H", QString::fromLatin1(call.keyHeader + ": k")};
        if (parallel)
            args << "--parallel" << "--parallel-max" << "50";
        if (parallel && !call.countsConnections)
            args << "--parallel-immediate";
        if (!call.proxiedOrigin.isEmpty())
            args << "--proxy" << server.baseUrl() << "--noproxy" << "";
        if constexpr (overTls)
            args << "--http2" << "--cacert" << files.filePath("ca.pem");
        else
            args << "--http1.1";
        if (call.method == "POST")
            args << "-H" << "Content-Type: application/json" << "--data-binary" << "@" + files.filePath("body");
        else if (call.method == "PUT")
            args << "-H" << "Content-Type: application/json" << "-H" << "Expect:" << "--upload-file" << files.filePath("body");
        else if (call.method == "HEAD")
            args << "--head";
        const QStringList paths = this->paths(call);
        for (int i = 0; i < paths.size(); ++i) {
            QFile::remove(files.filePath(QString::number(i)));
            args << "--output" << files.filePath(QString::number(i)) << url(call, paths[i]);
        }
        QProcess curl;
        curl.start("curl", args);
        EXPECT_TRUE(curl.waitForStarted(5000));
        // The event loop stays free meanwhile: the HTTP/2 server reports through it.
        EXPECT_TRUE(waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 60s));
        const QList<QByteArray> codes = curl.readAllStandardOutput().split('\n');
        Seen seen;
        auto failure = [](int exitCode) -> Outcome {
            switch (exitCode) {
            case 28: return {"timed out"};
            case 47: return {"too many redirects"};
            default: return {"failure"};
            }
        };
        if (parallel) {
            seen.outcomes.assign(std::size_t(paths.size()), {"none"});
            for (const QByteArray &line : codes) {
                const QList<QByteArray> fields = line.split(' ');
                const std::size_t i = fields.value(0).toULongLong();
                if (fields.size() != 3 || i >= seen.outcomes.size())
                    continue;
                const int exitCode = fields[2].toInt();
                seen.outcomes[i] = exitCode != 0 ? failure(exitCode) : Outcome{"answer", fields[1].toInt(), fileContents(files.filePath(QString::number(i)))};
            }
            seen.hops = hops(call);
            seen.connections = connections(call);
            return seen;
        }
        for (int i = 0; i < paths.size(); ++i) {
            const int status = codes.value(i).toInt();
            Outcome o{"answer", status, call.method == "HEAD" ? QByteArray() : fileContents(files.filePath(QString::number(i)))};
            // curl stops at the first transfer that fails; its exit status is that one's.
            const bool last = i == paths.size() - 1 || codes.value(i + 1).isEmpty();
            if (curl.exitCode() != 0 && (last || status == 0))
                o = failure(curl.exitCode());
            seen.outcomes.push_back(o);
        }
        seen.hops = hops(call);
        seen.connections = connections(call);
        return seen;
    }

    void check(const std::vector<Row> &rows)
    {
        for (const Row &row : rows) {
            const std::string what = std::string(overTls ? "HTTP/2 " : "HTTP/1.1 ") + row.what;
            // Before each client: a reply queued for one request is used up by the first. A
            // row's bounds on connections and streams hold for that row alone.
            for (auto *s : {&server, &other})
                s->setLimits({});
            row.serve();
            QElapsedTimer clock;
            clock.start();
            const Seen session = ours(row.call);
            const qint64 sessionMs = clock.elapsed();
            row.serve();
            const Seen reference = curls(row.call);
            Seen expected = reference;
            if (row.deliberately) {
                row.deliberately(expected);
                // The difference is real: curl does otherwise.
                EXPECT_NE(expected, reference) << what << " (" << row.reason << ")";
            }
            EXPECT_EQ(session, expected) << what << (row.reason.empty() ? "" : " (" + row.reason + ")") << "\n  curl:    " << reference;
            std::cout << (session == expected ? "same  " : "DIFFER") << " | " << what << " | session " << sessionMs << " ms: " << session
                      << " | curl: " << reference << "\n";
        }
    }

    QTemporaryDir files;
    Server server;
    Server other; // another origin (another port)
    HttpTestServer plain; // plain http
};

using Protocols = ::testing::Types<HttpTestServer, Http2TestServer>;
TYPED_TEST_SUITE(HttpConformanceTest, Protocols, HttpProtocolName);

// The secret headers of the request go only to the origin they were given for; curl sends
// every header given on the command line on to the next host except Authorization and Cookie.
void dropKeyAfterFirstHop(Seen &seen)
{
    for (std::size_t i = 1; i < seen.hops.size(); ++i)
        seen.hops[i].apiKey.clear();
}

} // namespace

TYPED_TEST(HttpConformanceTest, Redirects)
{
    std::vector<Row> rows;
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const QByteArray method : {"GET", "POST", "PUT"}) {
            for (const bool away : {false, true}) {
                Row row;
                row.what = std::to_string(status) + " " + method.toStdString() + (away ? " to another origin" : " within the origin");
                row.serve = [this, status, away] {
                    auto &target = away ? this->other : this->server;
                    this->server.setReply("/moved", {.status = status, .body = "{\"moved\":1}", .headers = {{"Location", target.url("/final").toUtf8()}}});
                    target.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                };
                row.call = {.method = method, .path = "/moved"};
                if (away) {
                    row.deliberately = dropKeyAfterFirstHop;
                    row.reason = "x-api-key stays with its origin; curl forwards custom headers";
                }
                rows.push_back(row);
            }
        }
    }
    for (const QByteArray method : {"GET", "POST"}) {
        rows.push_back({"307 " + method.toStdString() + " to another origin, the key in a header of the caller's naming",
                        [this] {
                            this->server.setReply("/moved", {.status = 307, .headers = {{"Location", this->other.url("/final").toUtf8()}}});
                            this->other.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                        },
                        {.method = method, .path = "/moved", .keyHeader = "X-Client-Token"},
                        dropKeyAfterFirstHop,
                        "every header the caller marks secret stays with its origin; curl forwards custom headers"});
    }
    rows.push_back({"relative Location on a HEAD",
                    [this] {
                        this->server.setReply("/moved", {.status = 302, .headers = {{"Location", "final"}}});
                        this->server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                    },
                    {.method = "HEAD", .path = "/moved"}});
    rows.push_back({"five hops at most",
                    [this] { this->server.setReply("/loop", {.status = 307, .headers = {{"Location", "/loop"}}}); },
                    {.method = "POST", .path = "/loop"},
                    [](Seen &seen) { seen.outcomes = {{"answer", 307, ""}}; },
                    "the redirect after the fifth hop is the answer, its status for the caller to judge; curl fails"});
    rows.push_back({"webhook rule: 301 of a POST is the answer",
                    [this] {
                        this->server.setReply("/moved", {.status = 301, .headers = {{"Location", "/final"}}});
                        this->server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                    },
                    {.method = "POST", .path = "/moved", .redirectsKeepTheMethod = true},
                    [](Seen &seen) {
                        seen.outcomes = {{"answer", 301, ""}};
                        seen.hops.resize(1);
                    },
                    "a webhook counts only where its POST with the payload was taken; curl goes on with a GET"});
    rows.push_back({"webhook rule: 303 of a POST is the answer",
                    [this] {
                        this->server.setReply("/moved", {.status = 303, .headers = {{"Location", "/final"}}});
                        this->server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                    },
                    {.method = "POST", .path = "/moved", .redirectsKeepTheMethod = true},
                    [](Seen &seen) {
                        seen.outcomes = {{"answer", 303, ""}};
                        seen.hops.resize(1);
                    },
                    "the receiver took the POST and points at its result, which a webhook does not need"});
    rows.push_back({"webhook rule: 307 of a POST is followed with its body",
                    [this] {
                        this->server.setReply("/moved", {.status = 307, .headers = {{"Location", "/final"}}});
                        this->server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                    },
                    {.method = "POST", .path = "/moved", .redirectsKeepTheMethod = true}});
    if constexpr (TestFixture::overTls) {
        rows.push_back({"https to http refused",
                        [this] {
                            this->server.setReply("/down", {.status = 302, .headers = {{"Location", this->plain.url("/final").toUtf8()}}});
                            this->plain.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
                        },
                        {.path = "/down"},
                        [](Seen &seen) {
                            seen.outcomes = {{"answer", 302, ""}};
                            seen.hops.resize(1);
                        },
                        "nothing sent over https goes on in the clear; curl follows"});
    }
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, InformationalHeads)
{
    std::vector<Row> rows;
    Row early{"103 before a 200, then a second request on the session",
              [this] {
                  const QByteArray zipped = HttpTestServer::compress("gzip", "{\"answerTo\":\"/first\"}");
                  this->server.setReply("/first", {.status = 200, .body = zipped, .headers = {{"Content-Encoding", "gzip"}}, .informational = 103, .keepAlive = true});
                  this->server.setReply("/second", {.status = 200, .body = "{\"answerTo\":\"/second\"}", .keepAlive = true});
              },
              {.path = "/first", .followUp = "/second"}};
    if constexpr (!TestFixture::overTls) {
        early.deliberately = [](Seen &seen) { seen.outcomes.front() = {"failure"}; };
        early.reason = "Qt 6.4 ends an HTTP/1.1 reply at its 1xx head: that is no answer, and its connection is not used again";
    }
    rows.push_back(early);
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, ContentEncodings)
{
    const QByteArray plainBody(20000, 'y');
    const QByteArray gzipped = HttpTestServer::compress("gzip", plainBody);
    const QByteArray zlibbed = HttpTestServer::compress("deflate", plainBody);
    // Without the zlib wrapper: its two-byte head and four-byte check value.
    const QByteArray raw = zlibbed.mid(2, zlibbed.size() - 6);
    auto gzippedTimes = [&](int times) {
        QByteArray bytes = plainBody;
        for (int i = 0; i < times; ++i)
            bytes = HttpTestServer::compress("gzip", bytes);
        return bytes;
    };
    auto encoded = [this](QByteArray bytes, QList<QPair<QByteArray, QByteArray>> headers) {
        return [this, bytes, headers] { this->server.setReply("/feed", {.status = 200, .body = bytes, .headers = headers}); };
    };
    const Call get{.path = "/feed"};
    std::vector<Row> rows{
        {"gzip", encoded(gzipped, {{"Content-Encoding", "gzip"}}), get},
        {"zlib deflate", encoded(zlibbed, {{"Content-Encoding", "deflate"}}), get},
        {"raw deflate", encoded(raw, {{"Content-Encoding", "deflate"}}), get},
        {"two gzip members", encoded(HttpTestServer::compress("gzip", "{\"first\":") + HttpTestServer::compress("gzip", "2}"), {{"Content-Encoding", "gzip"}}), get,
         [](Seen &seen) { seen.outcomes = {{"answer", 200, "{\"first\":2}"}}; },
         "a gzip body is a series of members (RFC 1952), as gzip itself reads it; curl 7.88 stops at the first"},
        {"gzip, identity", encoded(gzipped, {{"Content-Encoding", "gzip, identity"}}), get},
        {"uppercase GZIP", encoded(gzipped, {{"Content-Encoding", "GZIP"}}), get},
        {"deflate, gzip undone in order", encoded(HttpTestServer::compress("gzip", zlibbed), {{"Content-Encoding", "deflate, gzip"}}), get},
        {"gzip, gzip", encoded(gzippedTimes(2), {{"Content-Encoding", "gzip, gzip"}}), get},
        {"five codings", encoded(gzippedTimes(5), {{"Content-Encoding", "gzip, gzip, gzip, gzip, gzip"}}), get},
        // curl refuses more than five, "identity" among them.
        {"six codings", encoded(gzippedTimes(6), {{"Content-Encoding", "gzip, gzip, gzip, gzip, gzip, gzip"}}), get},
        {"gzip and five identities", encoded(gzipped, {{"Content-Encoding", "gzip, identity, identity, identity, identity, identity"}}), get},
        {"gzip with bytes after its end", encoded(gzipped + "trailing", {{"Content-Encoding", "gzip"}}), get},
    };
    if constexpr (!TestFixture::overTls) {
        // HTTP/2 sends one field; over HTTP/1.1 Qt joins the two.
        rows.push_back({"gzip and identity in two fields", encoded(gzipped, {{"Content-Encoding", "gzip"}, {"Content-Encoding", "identity"}}), get});
    }
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, Limits)
{
    constexpr qint64 limit = 1024 * 1024;
    std::vector<Row> rows{
        {"a body exactly at the limit",
         [this] { this->server.setReply("/full", {.status = 200, .body = "{", .streamBytes = limit - 1, .announceLength = true}); },
         {.path = "/full", .maxBodyBytes = limit}},
        {"a body one byte over the limit",
         [this] { this->server.setReply("/full", {.status = 200, .body = "{", .streamBytes = limit, .announceLength = true}); },
         {.path = "/full", .maxBodyBytes = limit}},
        {"a HEAD of a large resource",
         [this] { this->server.setReply("/full", {.status = 200, .body = "{", .streamBytes = 64 * limit, .announceLength = true}); },
         {.method = "HEAD", .path = "/full", .maxBodyBytes = limit},
         [](Seen &seen) { seen.outcomes = {{"answer", 200, ""}}; },
         "a HEAD has no body to hold to the limit, whatever its length says; curl's --max-filesize judges the length"},
        {"an endless deflate stream of empty blocks",
         [this] {
             this->server.setReply("/endless", {.status = 200, .body = "\x78\x01", .headers = {{"Content-Encoding", "deflate"}},
                                                .streamBytes = 1LL << 40, .filler = QByteArray("\0\0\0\xff\xff", 5)});
         },
         {.path = "/endless", .maxBodyBytes = limit, .timeout = 3s},
         [](Seen &seen) { seen.outcomes = {{"failure"}}; },
         "the compressed bytes are bounded too (a few times the limit); curl reads on until its time-out"},
    };
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, UnprocessedRequests)
{
    // A request the server shows it did not process is sent again; one it may have processed
    // is not. Each path answers once the scripted refusal is used up.
    auto refusedOnce = [this](QByteArray path, HttpTestServer::Reply refusal) {
        return [this, path, refusal] {
            this->server.setReply(path, {.status = 200, .body = "{\"ok\":true}"});
            this->server.enqueueReply(path, refusal);
        };
    };
    this->server.setFallback({.status = 200, .body = "{\"first\":true}"});
    std::vector<Row> rows;
    for (const QByteArray method : {"GET", "POST"}) {
        const std::string m = method.toStdString() + " ";
        Row dropped{m + "on a connection closed without an answer", refusedOnce("/dropped", {.dropConnection = true}), {.method = method, .path = "/dropped"}};
        if constexpr (!TestFixture::overTls) {
            if (method == "GET") {
                dropped.deliberately = [](Seen &seen) {
                    seen.outcomes = {{"answer", 200, "{\"ok\":true}"}};
                    seen.hops.push_back(seen.hops.front());
                };
                dropped.reason = "Qt sends a GET again on a new connection when one closes before any answer; curl reports an empty reply";
            }
        }
        rows.push_back(dropped);
        if constexpr (TestFixture::overTls) {
            rows.push_back({m + "whose stream is refused", refusedOnce("/refused", {.resetStream = 7}), {.method = method, .path = "/refused"}});
            // The second request on the connection: the GOAWAY names the first as the last
            // one processed.
            rows.push_back({m + "above the last stream of a GOAWAY", refusedOnce("/away", {.goAway = 0}), {.method = method, .path = "/first", .followUp = "/away"},
                            [](Seen &seen) {
                                seen.outcomes.back() = {"answer", 200, "{\"ok\":true}"};
                                seen.hops.push_back(seen.hops.back());
                            },
                            "a stream above the last one a GOAWAY names was not processed, and goes out again (RFC 9113 8.7); curl 7.88 fails"});
            rows.push_back({m + "above the last stream of a GOAWAY with an internal error", refusedOnce("/failing", {.goAway = 2}),
                            {.method = method, .path = "/first", .followUp = "/failing"}});
            rows.push_back({m + "whose stream is reset with an internal error", refusedOnce("/reset", {.resetStream = 2}), {.method = method, .path = "/reset"}});
            rows.push_back({m + "after another on a connection that refuses every stream after its first",
                            [this] { this->server.setLimits({.streamsPerConnection = 1}); },
                            {.method = method, .path = "/first", .followUp = "/second"}});
            rows.push_back({m + "whose stream is refused every time",
                            [this] { this->server.setReply("/refusing", {.resetStream = 7}); },
                            {.method = method, .path = "/refusing"},
                            [](Seen &seen) { seen.hops.resize(2); },
                            "sent again once; curl tries five times"});
        }
    }
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, RequestsInFlightTogether)
{
    // More requests at once than Qt opens connections to one host (six over HTTP/1.1), one of
    // them given an informational head first: each request gets its own answer.
    auto answers = [this](int count, int informationalAt) {
        return [this, count, informationalAt] {
            for (int i = 0; i < count; ++i) {
                const QByteArray path = "/r" + QByteArray::number(i);
                this->server.setReply(path, {.status = 200, .body = "{\"answerTo\":\"" + path + "\"}", .delay = 100ms,
                                             .informational = i == informationalAt ? 103 : 0, .keepAlive = true});
            }
        };
    };
    QList<QByteArray> others;
    for (int i = 1; i < 9; ++i)
        others << "/r" + QByteArray::number(i);
    auto firstFailed = [](Seen &seen) { seen.outcomes.front() = {"failure"}; };
    const std::string endsAtHead = "Qt 6.4 ends an HTTP/1.1 reply at its 1xx head: that is no answer";
    std::vector<Row> rows;
    for (const QByteArray method : {"GET", "POST"}) {
        Row row{"nine " + method.toStdString() + "s at once, the first given a 103", answers(9, 0), {.method = method, .path = "/r0", .alongside = others}};
        if constexpr (!TestFixture::overTls) {
            row.deliberately = firstFailed;
            row.reason = endsAtHead;
        }
        rows.push_back(row);
    }
    // The feed takes several turns of the event loop to decode while the other request ends.
    Row feed{"a large gzip feed taken while the request beside it gets a 103",
             [this] {
                 this->server.setReply("/feed", {.status = 200, .body = "{", .streamBytes = 8 * 1024 * 1024, .announceLength = true, .contentEncoding = "gzip", .keepAlive = true});
                 this->server.setReply("/hint", {.status = 200, .body = "{}", .informational = 103, .keepAlive = true});
             },
             {.path = "/feed", .alongside = {"/hint"}, .maxBodyBytes = 16 * 1024 * 1024}};
    if constexpr (!TestFixture::overTls) {
        feed.deliberately = [](Seen &seen) { seen.outcomes.back() = {"failure"}; };
        feed.reason = endsAtHead;
    }
    rows.push_back(feed);
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, ConnectionsToOneOrigin)
{
    // Requests in flight together, counted in the connections the server accepted: over HTTP/2
    // they share one (RFC 9113 9.1), as curl multiplexes them; over HTTP/1.1 each has its own.
    auto atOnce = [](QByteArray method, int count) {
        Call call{.method = method, .path = "/c0", .redirectsKeepTheMethod = method == "POST", .countsConnections = true};
        for (int i = 1; i < count; ++i)
            call.alongside << "/c" + QByteArray::number(i);
        return call;
    };
    auto answers = [this](int count, HttpTestServer::Limits limits) {
        return [this, count, limits] {
            this->server.setLimits(limits);
            for (int i = 0; i < count; ++i) {
                const QByteArray path = "/c" + QByteArray::number(i);
                this->server.setReply(path, {.status = 200, .body = "{\"answerTo\":\"" + path + "\"}", .delay = 300ms});
            }
        };
    };
    std::vector<Row> rows{
        {"8 GETs at once", answers(8, {}), atOnce("GET", 8)},
        {"50 GETs at once", answers(50, {}), atOnce("GET", 50)},
    };
    if constexpr (TestFixture::overTls) {
        // Webhooks of one refresh to one receiver. (Over HTTP/1.1 both clients open a connection
        // for each and two of the eight fail, which two a race.)
        rows.push_back({"8 POSTs at once to a server that takes at most 6 connections", answers(8, {.maxConnections = 6}), atOnce("POST", 8)});
    }
    this->check(rows);
}

TYPED_TEST(HttpConformanceTest, DefaultPorts)
{
    if constexpr (TestFixture::overTls) {
        GTEST_SKIP() << "the test servers' ports are not 443; the plain HTTP rows show the rule";
    } else {
        // The same origin whether its default port is written or not (RFC 6454 §4, as curl
        // has it): credentials and the key go on, and a same-origin redirect is followed.
        auto movedTo = [this](QByteArray location) {
            return [this, location] {
                this->server.setReply("/moved", {.status = 302, .headers = {{"Location", location}}});
                this->server.setReply("/final", {.status = 200, .body = "{\"ok\":true}"});
            };
        };
        std::vector<Row> rows{
            {"a Location that writes out the default port the request left out", movedTo("http://feed.invalid:80/final"),
             {.path = "/moved", .proxiedOrigin = "http://feed.invalid"}},
            {"a Location that leaves out the default port the request wrote", movedTo("http://feed.invalid/final"),
             {.path = "/moved", .proxiedOrigin = "http://feed.invalid:80"}},
            {"same origin only: a Location that writes out the default port", movedTo("http://feed.invalid:80/final"),
             {.path = "/moved", .redirects = RedirectPolicy::SameOrigin, .proxiedOrigin = "http://feed.invalid"}},
            {"same origin only: a Location that leaves out the default port", movedTo("http://feed.invalid/final"),
             {.path = "/moved", .redirects = RedirectPolicy::SameOrigin, .proxiedOrigin = "http://feed.invalid:80"}},
        };
        this->check(rows);
    }
}
