#include "tests/support/HttpTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Any status not listed gets the word "Status", since the reason phrase is free text in HTTP/1.1.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// This loops because send may write only part of the data. MSG_NOSIGNAL turns a write to a closed
// peer into an error instead of SIGPIPE, so a client that went away fails the write rather than
// ending the test process. The function returns false on an error or a zero-byte send.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Compresses a body as it is written, in the gzip or the zlib ("deflate") format.
class Compressor
{
public:
    explicit Compressor(const QByteArray &encoding)
    {
        // Level 1 is the fastest compression. MAX_WBITS gives the zlib format, and adding 16 gives
        // the gzip wrapper, so any encoding other than "gzip" yields zlib.
        if (deflateInit2(&m_stream, 1, Z_DEFLATED, encoding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Compressor() { deflateEnd(&m_stream); }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    // This returns the output produced so far. Without `last`, Z_NO_FLUSH lets output lag behind
    // input and possibly be empty. With `last`, it loops until Z_STREAM_END. It also repeats
    // whenever a pass filled the 16 KiB buffer, since more output may then be pending.
    QByteArray push(const QByteArray &data, bool last)
    {
        QByteArray out;
        // zlib's next_in is not const, but deflate only reads the input.
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        char buffer[16384];
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
            m_stream.avail_out = sizeof buffer;
            result = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && result != Z_STREAM_END));
        return out;
    }

private:
    // Zero-initialising leaves zalloc, zfree and opaque null, which tells deflateInit2 to use
    // zlib's default allocators.
    z_stream m_stream{};
};

// About 64 KiB of a reply's filler pattern ("x" by default).
QByteArray fillerChunk(const QByteArray &pattern)
{
    // The chunk length is a multiple of the pattern's length. For example, "ab" repeats 32768
    // times to make 65536 bytes, and a 100-byte pattern repeats 655 times to make 65500. A pattern
    // longer than 64 KiB is used once.
    const QByteArray unit = pattern.isEmpty() ? QByteArray("x") : pattern;
    return unit.repeated(std::max<qsizetype>(1, 64 * 1024 / unit.size()));
}

// `size` bytes of the filler pattern.
QByteArray filled(const QByteArray &pattern, qint64 size)
{
    // The chunk is doubled until it is long enough and then cut. For example, 200000 bytes of "x"
    // goes 65536, 131072, 262144 and is cut to 200000.
    QByteArray out = fillerChunk(pattern);
    while (out.size() < size)
        out += out;
    return out.left(qsizetype(size));
}

} // namespace

HttpTestServer::HttpTestServer()
{
    // This reply answers any path with nothing scripted until setFallback replaces it.
    m_fallback.status = 404;
    m_fallback.body = "{\"error\":\"not found\"}";

    // SOCK_CLOEXEC keeps child processes started by the test from inheriting the listener.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // A byte written to this pipe wakes the accept loop's poll at shutdown, which would otherwise
    // block on the listener forever.
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The thread is started last, once every descriptor it uses is valid.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    // The steps run in order: set the flag, wake threads waiting in delays and drips, wake the
    // accept loop, and join it. Only once the accept loop has ended can no new connection thread
    // be added after the swap below.
    m_stopping = true;
    m_stopCondition.notify_all();
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakePipe[1], "x", 1);
    m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_mutex);
        // The threads are swapped out under the lock but joined outside it, because serve() takes
        // m_mutex as it ends; joining while holding the lock would deadlock.
        connections.swap(m_connections);
    }
    for (std::thread &t : connections)
        t.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

QByteArray HttpTestServer::compress(const QByteArray &encoding, const QByteArray &data)
{
    // A single push with last = true finishes the stream, so the result is a complete gzip or zlib
    // document.
    return Compressor(encoding).push(data, true);
}

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString HttpTestServer::url(const QString &path) const
{
    return baseUrl() + path;
}

void HttpTestServer::setReply(const QByteArray &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // This replaces the fixed reply for the path; any replies queued for it are still used first.
    m_replies[path] = std::move(reply);
}

void HttpTestServer::enqueueReply(const QByteArray &path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    // Queued replies are used once each, in the order they were added.
    m_queued[path].push_back(std::move(reply));
}

void HttpTestServer::setFallback(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(reply);
}

void HttpTestServer::setLimits(Limits limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

std::size_t HttpTestServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    // The count includes connections refused over maxConnections.
    return m_connectionCount;
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t HttpTestServer::requestCount(const QByteArray &path) const
{
    std::lock_guard lock(m_mutex);
    if (path.isEmpty())
        return m_requests.size();
    std::size_t n = 0;
    for (const Request &r : m_requests)
        n += r.path == path ? 1 : 0;
    return n;
}

void HttpTestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_streamed.clear();
    m_connectionCount = 0;
}

std::optional<HttpTestServer::Streamed> HttpTestServer::streamed(const QByteArray &path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_streamed.find(path);
    if (found == m_streamed.end())
        return std::nullopt;
    return found->second;
}

// Each turn processes Qt events for up to 10 ms and then sleeps 1 ms, so a client running on this
// thread keeps making progress. The function returns false once `timeout` has passed.
bool HttpTestServer::waitForRequests(std::size_t count, const QByteArray &path, std::chrono::milliseconds timeout) const
{
    QElapsedTimer timer;
    timer.start();
    while (requestCount(path) < count) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

HttpTestServer::Reply HttpTestServer::replyFor(const QByteArray &path)
{
    std::lock_guard lock(m_mutex);
    // An emptied queue stays in the map and counts as having no queued reply.
    auto queued = m_queued.find(path);
    if (queued != m_queued.end() && !queued->second.empty()) {
        Reply reply = std::move(queued->second.front());
        queued->second.pop_front();
        return reply;
    }
    auto fixed = m_replies.find(path);
    // A copy is returned, so serveOne can change it without touching the script.
    return fixed != m_replies.end() ? fixed->second : m_fallback;
}

void HttpTestServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any event on the wake pipe ends the loop, as does the stop flag.
        if (fds[1].revents || m_stopping)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counting and the limit check happen under the lock that serve() takes to decrement
        // m_openConnections. For example, with maxConnections 2 and two connections open, a third
        // is counted (making the count 3) and closed before anything is read.
        std::lock_guard lock(m_mutex);
        ++m_connectionCount;
        if (m_limits.maxConnections > 0 && m_openConnections >= m_limits.maxConnections) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        ++m_openConnections;
        // Each thread is kept until the destructor joins it.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

HttpTestServer::Streamed HttpTestServer::stream(int fd, const Reply &reply)
{
    // Without announceLength, each non-empty piece is framed as a chunk: a 10-byte piece becomes
    // "a\r\n", the data, then "\r\n". Empty pieces are skipped because a zero-size chunk would end
    // the body.
    const bool chunked = !reply.announceLength;
    std::unique_ptr<Compressor> compressor;
    if (!reply.contentEncoding.isEmpty())
        compressor = std::make_unique<Compressor>(reply.contentEncoding);
    auto write = [&](const QByteArray &data) {
        if (data.isEmpty())
            return true;
        if (!chunked)
            return writeAll(fd, data);
        return writeAll(fd, QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    };
    // With a compressor, each piece is pushed without finishing, so a push may produce nothing,
    // which `write` then skips. serveOne compresses the other cases whole, so only chunked streams
    // get here compressed.
    auto send = [&](const QByteArray &data) { return write(compressor ? compressor->push(data, false) : data); };
    Streamed streamed;
    if (!reply.body.isEmpty()) {
        if (!send(reply.body))
            return streamed;
        streamed.bytesWritten += reply.body.size();
    }
    const QByteArray filler = fillerChunk(reply.filler);
    qint64 left = reply.streamBytes;
    // The stop flag is checked on every turn, and a poll that times out after 200 ms simply tries
    // again. POLLERR or POLLHUP means the client has gone.
    while (left > 0 && !m_stopping) {
        // Waits for room, so that a stopping server does not hang in a blocked write.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return streamed;
        const QByteArray chunk = filler.left(qsizetype(std::min<qint64>(left, filler.size())));
        if (!send(chunk))
            return streamed;
        streamed.bytesWritten += chunk.size();
        left -= chunk.size();
    }
    // Once all filler is sent, finishing the compressor flushes its remaining output. If that
    // write fails, the result stays incomplete.
    if (left == 0 && compressor && !write(compressor->push({}, true)))
        return streamed;
    // The stream is complete only if every byte went out and, when chunked, the terminating
    // zero-size chunk was written. Stopping mid-stream leaves `left` above zero, so the result is
    // incomplete.
    streamed.complete = left == 0 && (!chunked || writeAll(fd, "0\r\n\r\n"));
    return streamed;
}

void HttpTestServer::serve(int fd)
{
    QByteArray buffer;
    // One request per connection ("Connection: close"), unless a reply keeps it open.
    while (serveOne(fd, buffer)) {
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    std::lock_guard lock(m_mutex);
    // Decrementing here frees a slot under maxConnections.
    --m_openConnections;
}

// `buffer` may already hold the start of this request, left over from the previous one on a
// kept-alive connection.
bool HttpTestServer::serveOne(int fd, QByteArray &buffer)
{
    char chunk[8192];
    qsizetype headerEnd = -1;
    while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        pollfd p{fd, POLLIN, 0};
        // Polling in 200 ms steps lets a stopping server leave an idle connection. A recv of zero,
        // or an error, ends the connection.
        if (::poll(&p, 1, 200) == 0) {
            if (m_stopping)
                return false;
            continue;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }

    Request request;
    // Lines are split on '\n', and trimming removes the '\r'. For example, "GET /a?x=1 HTTP/1.1"
    // gives method GET, target /a?x=1 and path /a.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    if (request.path.startsWith("http://")) {
        // Sent to the server as a proxy: the path is that of the URL it names.
        const qsizetype pathStart = request.path.indexOf('/', qsizetype(std::strlen("http://")));
        request.path = pathStart < 0 ? QByteArray("/") : request.path.mid(pathStart);
    }
    // Names are lower-cased; a repeated name keeps its last value, and lines with no name before a
    // colon are skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Only Content-Length marks a body; without it the body is read as empty.
    const qsizetype contentLength = request.headers.value("content-length", "0").toLongLong();
    buffer.remove(0, headerEnd + 4);
    // If the peer closes early, the body is whatever arrived. Bytes beyond Content-Length stay in
    // `buffer` for the next request.
    while (buffer.size() < contentLength) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, n);
    }
    request.body = buffer.left(contentLength);
    buffer.remove(0, std::min(contentLength, buffer.size()));
    {
        // The request is logged before any delay, so waitForRequests sees it while the answer is
        // still pending.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    Reply reply = replyFor(request.path);
    const bool streaming = reply.streamBytes > 0;
    // When the length is announced or nothing is streamed, the body and the filler are compressed
    // together into a plain body. Content-Length is then the compressed size, and clearing the
    // encoding keeps stream() from compressing again. Otherwise only the header is added here, and
    // stream() compresses as it writes chunks.
    if (!reply.contentEncoding.isEmpty() && (reply.announceLength || !streaming)) {
        // A compressed body of known length is compressed whole, then written as it is.
        reply.headers.append({"Content-Encoding", reply.contentEncoding});
        reply.body = compress(reply.contentEncoding, reply.body + filled(reply.filler, reply.streamBytes));
        reply.streamBytes = 0;
        reply.contentEncoding.clear();
    } else if (!reply.contentEncoding.isEmpty()) {
        reply.headers.append({"Content-Encoding", reply.contentEncoding});
    }
    // Waiting on the condition variable lets the destructor cut the delay short, and the predicate
    // guards against spurious wakeups.
    if (reply.delay.count() > 0) {
        std::unique_lock lock(m_mutex);
        m_stopCondition.wait_for(lock, reply.delay, [this] { return m_stopping.load(); });
    }
    // Shutting down both directions with nothing written is what the client sees as a dropped
    // connection. Returning false makes serve() close the socket.
    if (reply.dropConnection || m_stopping) {
        ::shutdown(fd, SHUT_RDWR);
        return false;
    }
    // The head is sent with the phrase "Early Hints" whatever its status number. It is followed by
    // a 100 ms pause that stopping can interrupt.
    if (reply.informational > 0) {
        // On its own, a moment before the answer, as a server sends hints while it works.
        writeAll(fd, "HTTP/1.1 " + QByteArray::number(reply.informational) + " Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n");
        std::unique_lock lock(m_mutex);
        m_stopCondition.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping.load(); });
    }
    // A scripted Content-Type header wins over `contentType`, and 204 and 304 answers get neither
    // Content-Type nor Content-Length.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasContentType = false;
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasContentType = hasContentType || name.toLower() == "content-type";
    }
    const bool bodiless = reply.status == 204 || reply.status == 304;
    if (!hasContentType && !reply.contentType.isEmpty() && !bodiless)
        head += "Content-Type: " + reply.contentType + "\r\n";
    // Content-Length covers the body plus the streamed bytes: for example, a 10-byte body with
    // streamBytes 1000 gives 1010.
    if (streaming && !reply.announceLength)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!bodiless)
        head += "Content-Length: " + QByteArray::number(reply.body.size() + reply.streamBytes) + "\r\n";
    head += reply.keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    // A HEAD is answered with the head alone, its length that of the body a GET would get.
    const QByteArray body = bodiless || request.method == "HEAD" ? QByteArray() : reply.body;
    // If writing the head fails, an empty Streamed (0 bytes, incomplete) is recorded. A HEAD
    // request falls through to the branches below with an empty body.
    if (streaming && request.method != "HEAD") {
        const Streamed streamed = writeAll(fd, head) ? stream(fd, reply) : Streamed{};
        std::lock_guard lock(m_mutex);
        m_streamed[request.path] = streamed;
    } else if (reply.dripInterval.count() > 0) {
        bool open = writeAll(fd, head);
        for (qsizetype i = 0; open && i < body.size(); ++i) {
            {
                std::unique_lock lock(m_mutex);
                // The wait returns true only when stopping, and that ends the drip early.
                if (m_stopCondition.wait_for(lock, reply.dripInterval, [this] { return m_stopping.load(); }))
                    break;
            }
            open = writeAll(fd, body.mid(i, 1)); // fails once the client has gone
        }
    } else {
        writeAll(fd, head + body);
    }
    // The connection serves another request only when the reply asked to keep it alive and the
    // server is not stopping.
    return reply.keepAlive && !m_stopping;
}
