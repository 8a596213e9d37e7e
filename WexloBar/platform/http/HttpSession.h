#pragma once

#include "WexloBar/platform/http/HttpOrigin.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>
#include <QDeadlineTimer>

#include <chrono>
#include <memory>
#include <optional>

// Redirects (301, 302, 303, 307, 308 with a Location, relative or absolute) are followed by
// HttpSession itself, each hop a new request, changing the method as browsers and curl do: 307
// and 308 keep the method and the body, 301 and 302 turn only a POST into a GET without a body,
// 303 every method but HEAD. A hop to another origin (see HttpOrigin: a default port is the same
// written out or not) goes without the credentials (Authorization, Proxy-Authorization,
// Cookie) and the request's secret headers. A redirect that is not followed, and the one after
// the last hop allowed, is the answer: its 3xx status and headers, without its body. An
// informational (1xx) head is never an answer.
enum class RedirectPolicy {
    Follow,     // follow redirects that are not less safe (https to http is refused)
    SameOrigin, // follow only within the origin of the request's own URL (see HttpOrigin)
    None,       // hand the 3xx reply to the caller
};

struct HttpRequest
{
    // Enough for any reply of a few thousand records; callers that expect more say so.
    static constexpr qint64 defaultMaxBodyBytes = 4 * 1024 * 1024;

    // Only GET and HEAD go out again when a connection closes before any answer (Qt does
    // that for an HTTP/1.1 connection the server dropped); any other method goes out once, and
    // that close ends it as HttpFailure::Transport. A request the server shows it did not
    // process (over HTTP/2, a stream it refused or one above the last a GOAWAY names) goes out
    // again once, whatever its method, on another connection: the one that refused it takes
    // no more requests.
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The names of those of `headers` that go only to the origin of the request's URL (the
    // caller's key): a redirect to another origin goes on without them. Any case.
    QList<QByteArray> secretHeaders;
    QByteArray body;
    // The largest reply body taken, decoded (its Content-Encoding is undone as the body
    // arrives, see HttpBodyDecoder), checked while it arrives: a reply that announces or brings
    // more is aborted at once and ends as HttpFailure::Transport. So is a body that does not
    // decode. A HEAD, a 204 and a 304 have no body to check. Positive.
    qint64 maxBodyBytes = defaultMaxBodyBytes;
    // False when only the status matters (a webhook receiver's reply): the request ends as
    // soon as the reply's head is in, its body unread, and HttpResponse::body stays empty. (A
    // 4xx or 5xx body is let through and dropped, at most maxBodyBytes of it.)
    bool keepBody = true;
    // Zero takes the session's value.
    std::chrono::milliseconds requestTimeout{0};
    std::chrono::milliseconds resourceTimeout{0};
    RedirectPolicy redirects = RedirectPolicy::Follow;
    // When set, a redirect that would go on with another method (a 301, 302 or 303 of a POST)
    // is the answer: the request is followed only where it goes on as it was sent.
    bool redirectsKeepTheMethod = false;
};

enum class HttpFailure {
    None,      // an HTTP response arrived (any status)
    Transport, // no response: refused, reset, DNS, TLS, dropped connection
    TimedOut,  // the request or resource time-out ran out
    Cancelled, // cancelled by the caller, or the session destroyed while it waited
};

struct HttpResponse
{
    HttpFailure failure = HttpFailure::None;
    // Present whenever an HTTP response arrived, 4xx and 5xx included.
    std::optional<int> statusCode;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    // Human-readable cause of a failure (the network layer's text).
    QString errorDescription;
    int networkErrorCode = 0;

    bool isTransportFailure() const { return failure != HttpFailure::None; }
};

// Lets a caller abort requests it started (the polling loop cancels its fetch).
class HttpCancellation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel()
    {
        m_cancelled = true;
        emit cancelRequested();
    }
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelRequested();

private:
    bool m_cancelled = false;
};

// An ephemeral HTTP session: no cookies, no cache, no credentials kept. The request time-out
// is an idle time-out (no bytes moving); the resource time-out bounds the whole transfer, all
// redirect hops together.
class HttpSession : public QObject
{
    Q_OBJECT
public:
    // Redirects followed for one request; the next one is its answer.
    static constexpr int maxRedirects = 5;

    struct Config
    {
        std::chrono::milliseconds requestTimeout{60000};
        std::chrono::milliseconds resourceTimeout{0}; // 0: none
    };

    explicit HttpSession(Config config, QObject *parent = nullptr);
    explicit HttpSession(QObject *parent = nullptr) : HttpSession(Config{}, parent) {}
    ~HttpSession() override;

    const Config &config() const { return m_config; }

    QCoro::Task<HttpResponse> send(HttpRequest request, QPointer<HttpCancellation> cancellation = {});
    QCoro::Task<HttpResponse> get(const QUrl &url, QPointer<HttpCancellation> cancellation = {});

    // Aborts every request in flight; each reports HttpFailure::Cancelled.
    void cancelAll();

private:
    struct ProtocolWait;
    enum class Waited { Go, TimedOut, Cancelled, SessionGone };

    // The manager for one exchange with `origin`. Over HTTP/1.1 a manager has at most one
    // exchange with an origin under way: Qt ends an HTTP/1.1 reply at an informational head and
    // hands its connection, with the rest of that answer on it, to the next request for that
    // host, at once to one it holds back while its connections to the host are busy. One
    // exchange per origin and manager leaves Qt nothing to hand on before the session has seen
    // the end. An origin that speaks HTTP/2 reads a 1xx on its own stream: its exchanges share
    // the manager that has one under way, and so its one connection (RFC 9113 §9.1). `fresh`
    // asks for a manager of its own.
    QNetworkAccessManager *takeNetwork(const HttpOrigin &origin, bool fresh);
    // After the exchange; `retire` when it may have spoilt its connection or the server refused
    // it there: that manager takes no more.
    void releaseNetwork(QNetworkAccessManager *network, const HttpOrigin &origin, bool retire);
    // Whether the origin speaks HTTP/2, once an exchange with it has shown it (ALPN).
    void learnProtocol(const HttpOrigin &origin, bool http2);
    // Until the exchange that shows an https origin's protocol has (or has ended without), as
    // curl waits to see whether a connection under way multiplexes; bounded by the request's
    // own time-outs and cancellation.
    QCoro::Task<Waited> waitForProtocol(const HttpOrigin &origin, std::chrono::milliseconds idle, QDeadlineTimer deadline,
                                        QPointer<HttpCancellation> cancellation);
    void endWaits(const HttpOrigin *origin, Waited why);

    Config m_config;
    QList<QNetworkAccessManager *> m_networks; // the ones that take exchanges, in order
    QHash<QNetworkAccessManager *, QList<HttpOrigin>> m_inFlight;
    QHash<HttpOrigin, bool> m_speaksHttp2; // as the last exchange that showed it found
    QList<HttpOrigin> m_learning;         // an exchange under way shows its protocol
    QList<std::shared_ptr<ProtocolWait>> m_waiting;
};
