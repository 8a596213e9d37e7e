#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A real HTTP/1.1 server on 127.0.0.1 with a random port, for tests. Replies are scripted per
// path (query excluded): a fixed reply, or a queue of one-shot replies used first. Every
// request is logged. Runs on its own threads; the test's Qt event loop keeps running. Used as
// an HTTP proxy, it answers a request for http://any-host/path as one for /path, so that a
// test can write URLs without a port.
class HttpTestServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds delay{0}; // before the reply is written
        // When set, the head goes out at once and the body one byte at a time, this far apart
        // (a peer that keeps a transfer alive without ever finishing it).
        std::chrono::milliseconds dripInterval{0};
        bool dropConnection = false;       // close without answering
        // When set, this many more bytes follow `body`, written in chunks as fast as the client
        // takes them, sent chunked unless `announceLength` gives a Content-Length of the whole.
        qint64 streamBytes = 0;
        // What the streamed bytes are made of, repeated ("x" by default).
        QByteArray filler;
        bool announceLength = false;
        // "gzip" or "deflate": the whole body (`body` and the streamed bytes) is compressed so
        // and sent with that Content-Encoding; `announceLength` then gives the compressed size.
        QByteArray contentEncoding;
        // When set, an informational head of this status (with a Link header) goes out before
        // the answer.
        int informational = 0;
        // When set, the connection stays open after this answer (no "Connection: close") for
        // the client's next request.
        bool keepAlive = false;
        // HTTP/2 only, in place of an answer: the stream is reset with this error code
        // (REFUSED_STREAM, 7, says the request was not processed), or the server sends a
        // GOAWAY with this error code that names the stream before this one as the last it
        // processes.
        std::optional<quint32> resetStream{};
        std::optional<quint32> goAway{};
    };

    // How far the body of a streamed reply got before the client went away or it was all sent.
    struct Streamed
    {
        qint64 bytesWritten = 0; // body bytes (compressed ones, if so) the client's connection accepted
        bool complete = false;
    };

    // How the server takes connections (zero: no bound): at most `maxConnections` open at once,
    // a later one closed as it comes, before anything is read; over HTTP/2 also at most
    // `streamsPerConnection` streams on each, a later one refused with REFUSED_STREAM.
    struct Limits
    {
        int maxConnections = 0;
        int streamsPerConnection = 0; // HTTP/2 only
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path with query (the whole URL, when the server is used as a proxy)
        QByteArray path;   // path without query
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // `data` in the gzip or the zlib ("deflate") format.
    static QByteArray compress(const QByteArray &encoding, const QByteArray &data);

    quint16 port() const { return m_port; }
    QString baseUrl() const;          // http://127.0.0.1:PORT
    QString url(const QString &path) const;

    void setReply(const QByteArray &path, Reply reply);
    void enqueueReply(const QByteArray &path, Reply reply);
    // Reply for paths with nothing scripted (404 by default).
    void setFallback(Reply reply);
    void setLimits(Limits limits);

    std::vector<Request> requests() const;
    // The connections accepted since the last clearRequests(), those closed at once among them.
    std::size_t connectionCount() const;
    std::size_t requestCount(const QByteArray &path = {}) const;
    void clearRequests();
    // The last streamed reply for `path`, once its writing has ended.
    std::optional<Streamed> streamed(const QByteArray &path) const;

    // Runs the Qt event loop until `count` requests (for `path`, or any) have arrived.
    bool waitForRequests(std::size_t count, const QByteArray &path = {}, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void acceptLoop();
    void serve(int fd);
    // Reads one request from the connection (after what `buffer` already holds) and answers
    // it; true when the connection stays open for another.
    bool serveOne(int fd, QByteArray &buffer);
    Reply replyFor(const QByteArray &path);
    Streamed stream(int fd, const Reply &reply);

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopCondition;
    std::vector<std::thread> m_connections;
    std::map<QByteArray, Reply> m_replies;
    std::map<QByteArray, std::deque<Reply>> m_queued;
    Reply m_fallback;
    Limits m_limits;
    int m_openConnections = 0;
    std::size_t m_connectionCount = 0;
    std::vector<Request> m_requests;
    std::map<QByteArray, Streamed> m_streamed;
};
