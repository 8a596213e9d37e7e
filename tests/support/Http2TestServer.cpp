/*
 * Runs a Node child process as an HTTP/2 test server and talks to it in single lines of JSON over
 * its standard input and output. The constructor makes a self-signed certificate with openssl and
 * adds it to Qt's default SSL configuration. It then starts node with the script, the certificate
 * and the key, and reads lines until a "listening" report gives the port. Each command is written
 * as one compact JSON line and followed by sync(), which reads reports until an "ack"; request,
 * connection and streamed reports read on the way fill the mutable logs. The query methods first
 * send a "sync" op so those logs are current, and the destructor ends the process and restores the
 * SSL configuration it replaced.
 */
#include "tests/support/Http2TestServer.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#ifndef WEXLOBAR_HTTP2_TEST_SERVER_SCRIPT
#error "WEXLOBAR_HTTP2_TEST_SERVER_SCRIPT names Http2TestServer.js"
#endif

namespace {

// Byte fields go as Latin-1 strings, and body and filler as base64 so that any bytes survive JSON.
// The delay goes as a count of milliseconds, and an unset resetStream or goAway becomes JSON null.
QJsonObject replyJson(const HttpTestServer::Reply &reply)
{
    // Headers become an array of [name, value] pairs rather than an object, which keeps their
    // order and any repeated names.
    QJsonArray headers;
    for (const auto &[name, value] : reply.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    return {
        {"status", reply.status},
        {"body", QString::fromLatin1(reply.body.toBase64())},
        {"contentType", QString::fromLatin1(reply.contentType)},
        {"headers", headers},
        {"delayMs", qint64(reply.delay.count())},
        {"dropConnection", reply.dropConnection},
        {"streamBytes", reply.streamBytes},
        {"announceLength", reply.announceLength},
        {"contentEncoding", QString::fromLatin1(reply.contentEncoding)},
        {"filler", QString::fromLatin1(reply.filler.toBase64())},
        {"informational", reply.informational},
        {"resetStream", reply.resetStream ? QJsonValue(qint64(*reply.resetStream)) : QJsonValue()},
        {"goAway", reply.goAway ? QJsonValue(qint64(*reply.goAway)) : QJsonValue()},
    };
}

} // namespace

Http2TestServer::Http2TestServer()
{
    // The certificate and key are written into this folder, and they go away with the server.
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " + openssl.readAllStandardError().toStdString());

    // The PEM must yield exactly one certificate, because that one is what gets trusted below.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
    if (certificates.size() != 1)
        throw std::runtime_error("the test certificate does not load");
    m_certificatePath = cert;
    // The process-wide default is saved for the destructor. The test certificate is then added on
    // top of the previous CAs, so connections made afterwards with the default configuration
    // accept the server.
    m_previousSsl = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = m_previousSsl;
    trusting.addCaCertificate(certificates.front());
    QSslConfiguration::setDefaultConfiguration(trusting);

    // The script's stderr goes straight to the test's stderr, leaving stdout for reports alone.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("node"), {QStringLiteral(WEXLOBAR_HTTP2_TEST_SERVER_SCRIPT), cert, key});
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("node does not start");
    // This waits up to 20 s for the listening report, skipping any other line; a line that is not
    // JSON gives an empty object and is skipped too. A process that has stopped running fails at
    // once rather than after the deadline.
    QDeadlineTimer deadline(20000);
    while (m_port == 0) {
        if (m_process.canReadLine()) {
            const QJsonObject report = QJsonDocument::fromJson(m_process.readLine()).object();
            if (report.value("event").toString() == QLatin1String("listening"))
                m_port = quint16(report.value("port").toInt());
            // Going round again drains every buffered line before the next wait.
            continue;
        }
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            throw std::runtime_error("the HTTP/2 test server does not listen");
        // Waiting in 200 ms steps means the deadline and the process state are checked again
        // regularly.
        m_process.waitForReadyRead(200);
    }
}

Http2TestServer::~Http2TestServer()
{
    m_process.closeWriteChannel(); // the server leaves once its input ends
    // If the process does not leave within 5 s of its input closing, it is killed and waited for
    // again.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The SSL default is restored only after the server is gone.
    QSslConfiguration::setDefaultConfiguration(m_previousSsl);
}

QString Http2TestServer::baseUrl() const
{
    // This host matches the IP subjectAltName of the generated certificate.
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QString Http2TestServer::url(const QString &path) const
{
    return baseUrl() + path;
}

void Http2TestServer::command(const QByteArray &op, const QByteArray &path, const Reply *reply)
{
    // A command has the shape {"op", "path", "reply"}; setFallback sends an empty path and
    // setLimits does not come through here.
    QJsonObject command{{"op", QString::fromLatin1(op)}, {"path", QString::fromLatin1(path)}};
    if (reply)
        command.insert("reply", replyJson(*reply));
    // Compact JSON contains no newline, so the trailing '\n' ends exactly one command. sync() then
    // blocks until the ack arrives, so the new script is in place before the test's next request.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    sync();
}

void Http2TestServer::setReply(const QByteArray &path, Reply reply) { command("set", path, &reply); }
void Http2TestServer::enqueueReply(const QByteArray &path, Reply reply) { command("enqueue", path, &reply); }
void Http2TestServer::setFallback(Reply reply) { command("fallback", {}, &reply); }

void Http2TestServer::setLimits(Limits limits)
{
    // Limits are not a Reply, so this command is built and written directly, and is then
    // acknowledged like the others.
    const QJsonObject command{{"op", "limits"}, {"maxConnections", limits.maxConnections}, {"streamsPerConnection", limits.streamsPerConnection}};
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    sync();
}

// This consumes every complete buffered line and folds the reports into the mutable logs. With
// untilAck it returns true right after the first "ack" and leaves later lines for the next call.
// Otherwise, or when no ack is buffered, it returns false once no full line remains.
bool Http2TestServer::readReports(bool untilAck) const
{
    while (m_process.canReadLine()) {
        const QJsonObject report = QJsonDocument::fromJson(m_process.readLine()).object();
        const QString event = report.value("event").toString();
        if (event == QLatin1String("ack")) {
            if (untilAck)
                return true;
        } else if (event == QLatin1String("request")) {
            Request request;
            request.method = report.value("method").toString().toLatin1();
            request.target = report.value("target").toString().toLatin1();
            request.path = report.value("path").toString().toLatin1();
            const QJsonObject headers = report.value("headers").toObject();
            // Header names are the object's keys, so each name appears once.
            for (auto it = headers.begin(); it != headers.end(); ++it)
                request.headers.insert(it.key().toLatin1(), it.value().toString().toLatin1());
            // The body comes back as base64, as replyJson sends it.
            request.body = QByteArray::fromBase64(report.value("body").toString().toLatin1());
            m_requests.push_back(request);
        } else if (event == QLatin1String("connection")) {
            ++m_connectionCount;
        } else if (event == QLatin1String("streamed")) {
            // JSON numbers are read as doubles and then narrowed. A later report for the same path
            // replaces the earlier one.
            m_streamed[report.value("path").toString().toLatin1()] = {qint64(report.value("bytesWritten").toDouble()),
                                                                      report.value("complete").toBool()};
        }
    }
    return false;
}

void Http2TestServer::sync() const
{
    // Pending bytes are flushed first, because without a running event loop the command might
    // otherwise never reach node.
    if (m_process.bytesToWrite() > 0)
        m_process.waitForBytesWritten(5000);
    // This throws if no ack arrives within 10 s or the process has stopped running.
    QDeadlineTimer deadline(10000);
    while (!readReports(true)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            throw std::runtime_error("the HTTP/2 test server does not answer");
        m_process.waitForReadyRead(100);
    }
}

std::vector<HttpTestServer::Request> Http2TestServer::requests() const
{
    // A bare sync op is sent; its ack arrives after the reports of everything the server did
    // before it. The log is then returned as a copy.
    m_process.write("{\"op\":\"sync\"}\n");
    sync();
    return m_requests;
}

std::size_t Http2TestServer::connectionCount() const
{
    // requests() is called here only for its sync.
    requests();
    return m_connectionCount;
}

std::size_t Http2TestServer::requestCount(const QByteArray &path) const
{
    std::size_t n = 0;
    // An empty path counts every request. For example, a log of /a, /b, /a gives 2 for "/a" and 3
    // for an empty path.
    for (const Request &r : requests())
        n += path.isEmpty() || r.path == path ? 1 : 0;
    return n;
}

void Http2TestServer::clearRequests()
{
    // Syncing first folds reports already in flight into the logs, so they are cleared now instead
    // of showing up after the clear.
    requests();
    m_requests.clear();
    m_streamed.clear();
    m_connectionCount = 0;
}

std::optional<HttpTestServer::Streamed> Http2TestServer::streamed(const QByteArray &path) const
{
    // The sync ensures a streamed report the server has already sent is seen.
    requests();
    const auto found = m_streamed.find(path);
    if (found == m_streamed.end())
        return std::nullopt;
    return found->second;
}
