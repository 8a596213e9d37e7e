#pragma once

#include "tests/support/HttpTestServer.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// A real HTTP/2 server over TLS on 127.0.0.1 with a random port, for tests: the scripted
// replies and the request log of HttpTestServer, served by Node's http2 module (ALPN h2
// only). Its certificate is made at start and trusted by this process while it runs.
class Http2TestServer
{
public:
    using Reply = HttpTestServer::Reply;
    using Request = HttpTestServer::Request;
    using Streamed = HttpTestServer::Streamed;
    using Limits = HttpTestServer::Limits;

    Http2TestServer();
    ~Http2TestServer();
    Http2TestServer(const Http2TestServer &) = delete;
    Http2TestServer &operator=(const Http2TestServer &) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const; // https://127.0.0.1:PORT
    QString url(const QString &path) const;
    // The server's certificate (PEM), for another client to trust.
    QString certificatePath() const { return m_certificatePath; }

    void setReply(const QByteArray &path, Reply reply);
    void enqueueReply(const QByteArray &path, Reply reply);
    void setFallback(Reply reply);
    void setLimits(Limits limits);

    std::vector<Request> requests() const;
    // The connections accepted since the last clearRequests(), those closed at once among them.
    std::size_t connectionCount() const;
    std::size_t requestCount(const QByteArray &path = {}) const;
    void clearRequests();
    std::optional<Streamed> streamed(const QByteArray &path) const;

private:
    void command(const QByteArray &op, const QByteArray &path, const Reply *reply);
    // Reads the server's reports until an acknowledgement arrives, so that everything the
    // server did before it has been seen.
    void sync() const;
    bool readReports(bool untilAck) const;

    QTemporaryDir m_dir;
    mutable QProcess m_process;
    quint16 m_port = 0;
    QString m_certificatePath;
    QSslConfiguration m_previousSsl;
    mutable std::vector<Request> m_requests;
    mutable std::size_t m_connectionCount = 0;
    mutable std::map<QByteArray, Streamed> m_streamed;
};

// Names the cases of a test typed over both servers: "Http1" and "Http2".
struct HttpProtocolName
{
    template <typename Server>
    static std::string GetName(int)
    {
        return std::is_same_v<Server, HttpTestServer> ? "Http1" : "Http2";
    }
};
