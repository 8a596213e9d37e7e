#pragma once

#include "tests/support/HttpTestServer.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Sessions destroyed while their request waits, the event loop run on past every timer the
// exchange had and a cancellation after its end: each case's caller must be resumed with a
// failure, and nothing may reach the freed reply. Shared by the unit test and the program the
// sanitizers run; `spin` runs the event loop for a while.
struct DestroyedSessionCase
{
    std::string what;
    bool resumedWithAFailure = false;
};

inline std::vector<DestroyedSessionCase> destroySessionsWhileTheyWait(HttpTestServer &server,
                                                                       const std::function<void(std::chrono::milliseconds)> &spin)
{
    using namespace std::chrono_literals;
    // Answers long after the idle and whole time-outs would have fired.
    server.setReply("/late", {.status = 200, .body = "{}", .delay = 3000ms});
    struct Case {
        const char *what;
        HttpSession::Config config;
        bool cancellable;
        int atOnce = 1; // requests for the one URL waiting together, each on a manager of its own
        // Over https to the HTTP/1.1 server, which never answers a TLS handshake: the first
        // request waits for it, the others for the protocol it would show.
        bool handshakeHangs = false;
    };
    const Case cases[] = {
        {"idle time-out", {.requestTimeout = 800ms, .resourceTimeout = 0ms}, false},
        {"whole time-out", {.requestTimeout = 10s, .resourceTimeout = 900ms}, false},
        {"with a cancellation", {.requestTimeout = 800ms, .resourceTimeout = 900ms}, true},
        {"three requests at once", {.requestTimeout = 800ms, .resourceTimeout = 900ms}, true, 3},
        {"three requests at once waiting for a TLS handshake", {.requestTimeout = 800ms, .resourceTimeout = 900ms}, true, 3, true},
    };
    auto await = [](HttpSession *session, QUrl url, QPointer<HttpCancellation> cancellation,
                    std::optional<HttpResponse> &into) -> QCoro::Task<> { into = co_await session->get(url, cancellation); };
    std::vector<DestroyedSessionCase> outcomes;
    for (const Case &c : cases) {
        auto *session = new HttpSession(c.config);
        HttpCancellation cancellation;
        std::vector<std::optional<HttpResponse>> outcome(std::size_t(c.atOnce));
        std::vector<QCoro::Task<>> waiting;
        QUrl url(server.url("/late"));
        if (c.handshakeHangs)
            url.setScheme("https");
        for (std::optional<HttpResponse> &into : outcome)
            waiting.push_back(await(session, url, c.cancellable ? &cancellation : nullptr, into));
        spin(200ms);
        delete session;
        spin(1500ms);
        cancellation.cancel();
        spin(100ms);
        const bool resumed = std::all_of(outcome.begin(), outcome.end(), [](const std::optional<HttpResponse> &r) { return r && r->isTransportFailure() && !r->statusCode; });
        outcomes.push_back({c.what, resumed});
    }
    return outcomes;
}
