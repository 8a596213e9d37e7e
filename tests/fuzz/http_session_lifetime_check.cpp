// Not a fuzzer: a case only a sanitizer sees for sure. A session is destroyed while its request
// waits, and the event loop runs on past every timer the exchange had; a handler left on the
// freed reply is a use after free here. Every caller must also be resumed with a failure.
#include "tests/support/HttpTestServer.h"
#include "WexloBar/platform/HttpSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace std::chrono_literals;

namespace {

void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<> await(HttpSession *session, QUrl url, QPointer<HttpCancellation> cancellation, std::optional<HttpResponse> &into)
{
    into = co_await session->get(url, cancellation);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HttpTestServer server;
    // Answers long after the idle and whole time-outs would have fired.
    server.setReply("/late", {.status = 200, .body = "{}", .delay = 3000ms});
    struct Case {
        const char *what;
        HttpSession::Config config;
        bool cancellable;
    };
    const Case cases[] = {
        {"idle time-out", {.requestTimeout = 800ms, .resourceTimeout = 0ms}, false},
        {"whole time-out", {.requestTimeout = 10s, .resourceTimeout = 900ms}, false},
        {"with a cancellation", {.requestTimeout = 800ms, .resourceTimeout = 900ms}, true},
    };
    int failed = 0;
    for (const Case &c : cases) {
        auto *session = new HttpSession(c.config);
        HttpCancellation cancellation;
        std::optional<HttpResponse> outcome;
        QCoro::Task<> waiting = await(session, QUrl(server.url("/late")), c.cancellable ? &cancellation : nullptr, outcome);
        spin(200ms);
        delete session;
        spin(1500ms);
        cancellation.cancel();
        spin(100ms);
        const bool ok = outcome && outcome->isTransportFailure() && !outcome->statusCode;
        std::printf("%s: %s\n", c.what, ok ? "resumed with a failure" : outcome ? "resumed without a failure" : "never resumed");
        failed += ok ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
