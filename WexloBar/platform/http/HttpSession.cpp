#include "WexloBar/platform/http/HttpSession.h"

#include "WexloBar/platform/http/HttpBodyDecoder.h"
#include "WexloBar/platform/http/HttpOrigin.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Keeps no cookies at all.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

// A request body that goes out once. Qt sends a request again on a fresh connection when the
// server closed the old one before answering, and it rewinds the body for that; this body
// refuses such a rewind, and Qt ends the reply with ContentReSendError instead. A rewind is
// harmless before the first byte went out, and once the reply's head has come: there is an
// answer, and Qt follows no redirect itself (it still rewinds at the end of a 307 or 308).
// Redirects never reuse it, nor does a request sent again: each is a new request with a new
// body.
class OneShotBody final : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void setReply(QNetworkReply *reply) { m_reply = reply; }

    bool isSequential() const override { return true; }
    bool reset() override
    {
        const bool answered = m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (m_read > 0 && !answered)
            return false;
        m_read = 0;
        return true;
    }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_read);
        if (n <= 0)
            return -1; // all of it has been read
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
    QPointer<QNetworkReply> m_reply;
};

bool maySendAgain(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

// How far Qt reads a reply ahead of the body collected here; it stops reading the socket until
// that much has been taken. Qt decodes nothing itself (see exchange()), so every byte it reads
// reaches readyRead and the allowance always comes back.
constexpr qint64 readBufferBytes = 64 * 1024;

// The bytes one turn of the event loop decodes, at every step of the body's encodings
// together; the rest waits in the decoder for the next turn, so that a body that expands a
// thousandfold, or a millionfold through nested encodings (a bomb, or a feed of repeated
// text), never holds the thread for long.
constexpr qint64 decodedBytesPerTurn = 1024 * 1024;
// A body past a mebibyte gets its room up to the limit (at most 64 MiB more) at once: grown
// step by step it would be copied again and again, and room not written to costs no memory.
constexpr qsizetype roomFrom = 1024 * 1024;
constexpr qint64 roomAtOnce = 64 * 1024 * 1024;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return HttpOrigin::of(a) == HttpOrigin::of(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt reports a 4xx or 5xx status as an error of its own; such an error comes with an answer.
// Any other error with a status (a stream reset, a body that cannot be sent again) does not.
bool reportsItsStatus(QNetworkReply::NetworkError error, int status)
{
    if (status < 400)
        return false;
    const int code = int(error);
    return (code > 200 && code < 300 && error != QNetworkReply::ContentReSendError)
        || error == QNetworkReply::ProtocolInvalidOperationError || (code > 400 && code < 500)
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

void removeHeader(QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    headers.removeIf([&name](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// The method a redirect goes on with, as browsers and curl change it: a 301 or 302 turns only
// a POST into a GET, a 303 every method but HEAD; 307 and 308 keep it.
QByteArray redirectedMethod(const QByteArray &method, int status)
{
    if ((status == 301 || status == 302) && method == "POST")
        return "GET";
    if (status == 303 && method != "HEAD")
        return "GET";
    return method;
}

// The request that follows a redirect answer, or nothing when the policy does not allow it.
std::optional<HttpRequest> nextHop(const HttpRequest &original, const HttpRequest &current, int status, const QByteArray &location)
{
    if (location.trimmed().isEmpty())
        return std::nullopt;
    const QUrl target = current.url.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!target.isValid() || target.host().isEmpty() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        return std::nullopt;
    switch (original.redirects) {
    case RedirectPolicy::None:
        return std::nullopt;
    case RedirectPolicy::SameOrigin:
        if (!sameOrigin(original.url, target))
            return std::nullopt;
        break;
    case RedirectPolicy::Follow:
        if (current.url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
            return std::nullopt;
        break;
    }
    const QByteArray method = redirectedMethod(current.method, status);
    if (method != current.method && original.redirectsKeepTheMethod)
        return std::nullopt;
    HttpRequest next = current;
    next.url = target;
    if (method != current.method) {
        next.method = method;
        next.body.clear();
        for (const char *name : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"})
            removeHeader(next.headers, name);
    }
    if (!sameOrigin(current.url, target)) {
        // Credentials are for the origin they were given to, and so is what the caller keeps
        // secret (its key among them).
        for (const char *name : {"Authorization", "Proxy-Authorization", "Cookie"})
            removeHeader(next.headers, name);
        for (const QByteArray &name : current.secretHeaders)
            removeHeader(next.headers, name);
    }
    return next;
}

// Resumes the coroutine that waits on it (co_await ending.wait()) when end() is called.
class Ending
{
public:
    Ending() = default;
    Ending(const Ending &) = delete;
    Ending &operator=(const Ending &) = delete;

    auto wait()
    {
        struct Awaiter
        {
            Ending *ending;
            bool await_ready() const noexcept { return ending->m_ended; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { ending->m_waiter = waiter; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

private:
    bool m_ended = false;
    std::coroutine_handle<> m_waiter;
};

// Whether Qt's report of a reply without a head shows that the server did not process the
// request (RFC 9113 §8.7), so that it may go out again whatever its method: an HTTP/2 stream
// the server refused (RST_STREAM with REFUSED_STREAM), or one above the last stream a GOAWAY
// names. Qt tells these from other resets only by its text. A GOAWAY with an error code Qt
// reports as a reset with that code, which proves nothing.
bool unprocessed(QNetworkReply::NetworkError error, const QString &text)
{
    return (error == QNetworkReply::ProtocolFailure && text == QLatin1String("Server refused a stream"))
        || (error == QNetworkReply::ContentReSendError
            && text == QLatin1String("Server stopped accepting new streams before this stream was established"));
}

struct Exchanged
{
    HttpResponse response;
    // The server shows it did not process the request (see unprocessed()).
    bool unprocessed = false;
    // The reply ended at an informational head, which leaves the rest of its answer on the
    // connection: no other request may go out on it.
    bool spoiltConnection = false;
};

// One request and its reply, without following a redirect. A redirect's head ends it at once,
// its body unread: that head is all a redirect says, and Qt rewinds the upload at the end of
// a 307 or 308 even when it follows nothing, which a one-shot body refuses.
// `learnt` hears whether the connection speaks HTTP/2, as soon as that shows: from ALPN at the
// end of the TLS handshake, or else from the reply's first head.
QCoro::Task<Exchanged> exchange(QNetworkAccessManager *network, const HttpRequest &request, std::chrono::milliseconds idle,
                                QDeadlineTimer deadline, QPointer<HttpCancellation> cancellation, const std::function<void(bool)> &learnt)
{
    Exchanged result;
    HttpResponse &response = result.response;
    std::chrono::milliseconds whole{0};
    if (!deadline.isForever()) {
        whole = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (whole.count() <= 0) {
            response.failure = HttpFailure::TimedOut;
            response.errorDescription = QStringLiteral("The request timed out.");
            response.networkErrorCode = int(QNetworkReply::TimeoutError);
            co_return result;
        }
    }

    QNetworkRequest netRequest(request.url);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    netRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Redirects are followed in send(), the same way over every protocol version.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        netRequest.setRawHeader(name, value);
    // Qt decodes a body only when it asked for the encoding itself. Asking here leaves the body
    // as it came; HttpBodyDecoder undoes it within the limit and a bad one ends the request.
    netRequest.setRawHeader("Accept-Encoding", "gzip, deflate");

    QNetworkReply *reply = nullptr;
    if (request.method == "HEAD") {
        // Qt reads no body after a head only for its own HEAD, not for a custom verb.
        reply = network->head(netRequest);
    } else if (request.method == "GET" && request.body.isEmpty()) {
        // Without a body there is nothing to announce: no Content-Length goes out.
        reply = network->get(netRequest);
    } else if (maySendAgain(request.method)) {
        reply = network->sendCustomRequest(netRequest, request.method, request.body);
    } else {
        // Unbuffered with a known length, so that Qt streams the one-shot body as it is.
        netRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        netRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        auto *upload = new OneShotBody(request.body, nullptr);
        reply = network->sendCustomRequest(netRequest, request.method, upload);
        upload->setParent(reply);
        upload->setReply(reply);
    }
    // Null once the reply is gone; its manager may delete it before it finishes (and then it
    // never does).
    const QPointer<QNetworkReply> alive(reply);

    // Every handler below is connected through `context` and holds this frame's locals: they
    // are all cut off before the frame goes on past its wait, however the reply ends.
    auto context = std::make_unique<QObject>();
    Ending ending;
    QTimer idleTimer;
    QTimer wholeTimer;

    // Why the reply was ended here; the first reason stands. The abort is queued so that no
    // handler of the reply's own signals runs into its end, and left out when Qt has ended the
    // reply with an error of its own meanwhile (Qt finishes those itself; a time-out still
    // aborts one that stays open).
    enum class Stop { None, HeadDone, TooLarge, Undecodable, TooManyCodings, TimedOut, Cancelled };
    Stop stop = Stop::None;
    auto halt = [&stop, alive](Stop why) {
        if (stop != Stop::None || !alive)
            return;
        stop = why;
        QMetaObject::invokeMethod(alive.data(), [alive] {
            if (alive && !alive->isFinished() && alive->error() == QNetworkReply::NoError)
                alive->abort();
        }, Qt::QueuedConnection);
    };

    // Qt hands a read buffer size on only to a transfer under way. Qt posts the start of the
    // request while it makes the reply; this call, posted after it, runs right after it (posted
    // events keep their order), so the limit is in place before the first byte can be read,
    // however late this thread comes back to its events. It is set again once the head is in.
    auto limitReadBuffer = [alive] {
        if (alive)
            alive->setReadBufferSize(readBufferBytes);
    };
    QMetaObject::invokeMethod(context.get(), limitReadBuffer, Qt::QueuedConnection);

    bool told = false;
    auto tell = [&told, &learnt](bool http2) {
        if (!std::exchange(told, true) && learnt)
            learnt(http2);
    };

    const qint64 limit = request.maxBodyBytes;
    const bool keepBody = request.keepBody;
    std::optional<int> status;
    QList<QNetworkReply::RawHeaderPair> headers;
    std::optional<HttpBodyDecoder> decoder;
    QByteArray body;
    qint64 skipped = -1; // body bytes dropped unread, once they are
    // Taken once, from whichever of Qt's signals shows the final head first. An informational
    // (1xx) head is never the answer: the one after it is.
    auto takeHead = [&, reply] {
        if (status || stop != Stop::None)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code.isValid())
            tell(reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
        if (!code.isValid() || (code.toInt() >= 100 && code.toInt() < 200))
            return;
        status = code.toInt();
        headers = reply->rawHeaderPairs();
        limitReadBuffer();
        if (isRedirect(*status) || (!keepBody && *status < 400)) {
            halt(Stop::HeadDone);
            return;
        }
        if (!keepBody) {
            // Qt reports a 4xx or 5xx status as an error when the reply ends, and warns when
            // an abort crosses that report: such a body (a short one, as a rule) is read
            // through and dropped, up to the limit.
            skipped = 0;
            return;
        }
        const QByteArray encoding = reply->rawHeader("Content-Encoding");
        decoder = HttpBodyDecoder::forEncoding(encoding, limit);
        if (!decoder) {
            halt(HttpBodyDecoder::codings(encoding) > HttpBodyDecoder::maxCodings ? Stop::TooManyCodings : Stop::Undecodable);
            return;
        }
        // A HEAD, a 204 and a 304 have no body, whatever length they announce.
        const bool bodiless = request.method == "HEAD" || *status == 204 || *status == 304;
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!bodiless && decoder->isIdentity() && known && announced > limit)
            halt(Stop::TooLarge);
    };
    // One turn's worth of the body; a turn that has taken its share goes on in the next one.
    // Once the reply has finished, the wait ends when all of its body has been taken.
    // It is shared with the calls that run it, since the last of them may end the wait and so
    // this frame.
    bool finishing = false;
    const auto open = std::make_shared<bool>(true); // false once the wait is over
    const auto takeBody = std::make_shared<std::function<void()>>();
    *takeBody = [&, reply, open, later = std::weak_ptr(takeBody)] {
        takeHead();
        if (stop == Stop::None && skipped >= 0) {
            skipped += reply->skip(reply->bytesAvailable());
            if (skipped > limit)
                halt(Stop::HeadDone);
        } else if (stop == Stop::None && decoder) {
            qint64 budget = decodedBytesPerTurn;
            while (stop == Stop::None && (decoder->isHolding() || reply->bytesAvailable() > 0)) {
                if (budget <= 0) {
                    QMetaObject::invokeMethod(context.get(), [open, alive, later] {
                        if (const auto next = later.lock(); next && *open && alive)
                            (*next)();
                    }, Qt::QueuedConnection);
                    return;
                }
                if (body.size() >= roomFrom && body.capacity() <= limit)
                    body.reserve(qsizetype(std::min(limit + 1, qint64(body.capacity()) + roomAtOnce)));
                // What the decoder holds goes first; Qt's read buffer bounds what comes after.
                const QByteArray slice = decoder->isHolding() ? QByteArray() : reply->readAll();
                switch (decoder->feed(slice, body, budget)) {
                case HttpBodyDecoder::Result::Ok:
                    break;
                case HttpBodyDecoder::Result::TooLarge:
                    halt(Stop::TooLarge);
                    break;
                case HttpBodyDecoder::Result::Corrupt:
                    halt(Stop::Undecodable);
                    break;
                }
            }
        }
        if (finishing)
            ending.end();
    };
    // Qt hands the reply the connection's TLS configuration before it reports the handshake.
    QObject::connect(reply, &QNetworkReply::encrypted, context.get(),
                     [&tell, reply] { tell(reply->sslConfiguration().nextNegotiatedProtocol() == QSslConfiguration::ALPNProtocolHTTP2); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context.get(), takeHead);
    QObject::connect(reply, &QNetworkReply::readyRead, context.get(), [takeBody] { (*takeBody)(); });
    QObject::connect(reply, &QNetworkReply::finished, context.get(), [&finishing, takeBody] {
        finishing = true;
        (*takeBody)();
    });
    // A reply its manager deletes before it finishes emits nothing more: the wait ends on the
    // next turn of the event loop, not inside the manager's destructor.
    QObject::connect(reply, &QObject::destroyed, context.get(), [&] {
        idleTimer.stop();
        wholeTimer.stop();
        QMetaObject::invokeMethod(context.get(), [&ending] { ending.end(); }, Qt::QueuedConnection);
    });

    idleTimer.setSingleShot(true);
    wholeTimer.setSingleShot(true);
    // Time-outs are part of what callers promise (a 5 s limit must not fire at 4.8 s).
    idleTimer.setTimerType(Qt::PreciseTimer);
    wholeTimer.setTimerType(Qt::PreciseTimer);
    auto expire = [&stop, halt, alive] {
        if (stop == Stop::None)
            halt(Stop::TimedOut);
        else if (alive && !alive->isFinished())
            alive->abort();
    };
    QObject::connect(&idleTimer, &QTimer::timeout, context.get(), expire);
    QObject::connect(&wholeTimer, &QTimer::timeout, context.get(), expire);
    if (idle.count() > 0) {
        idleTimer.start(idle);
        auto restartIdle = [&idleTimer] { idleTimer.start(); };
        QObject::connect(reply, &QNetworkReply::downloadProgress, context.get(), restartIdle);
        QObject::connect(reply, &QNetworkReply::uploadProgress, context.get(), restartIdle);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context.get(), restartIdle);
    }
    if (whole.count() > 0)
        wholeTimer.start(whole);
    if (cancellation)
        QObject::connect(cancellation.data(), &HttpCancellation::cancelRequested, context.get(), [halt] { halt(Stop::Cancelled); });

    if (!reply->isFinished())
        co_await ending.wait();
    idleTimer.stop();
    wholeTimer.stop();
    *open = false;
    // Nothing reaches this frame's locals from here on (a queued call among them).
    if (alive)
        QObject::disconnect(alive.data(), nullptr, context.get(), nullptr);
    if (cancellation)
        QObject::disconnect(cancellation.data(), nullptr, context.get(), nullptr);
    context.release()->deleteLater();

    if (!alive) {
        response.failure = HttpFailure::Cancelled;
        response.errorDescription = QStringLiteral("The session was closed.");
        response.networkErrorCode = int(QNetworkReply::OperationCanceledError);
        co_return result;
    }
    if (stop == Stop::None) {
        // What arrived with the end (all of it when the reply was over before the wait).
        do
            (*takeBody)();
        while (stop == Stop::None && decoder && (decoder->isHolding() || reply->bytesAvailable() > 0));
        if (reply->property("wexlobarCancelled").toBool())
            stop = Stop::Cancelled;
    }

    const QNetworkReply::NetworkError error = reply->error();
    response.networkErrorCode = int(error);
    auto fail = [&response](HttpFailure failure, QString description, std::optional<QNetworkReply::NetworkError> code = std::nullopt) {
        response.failure = failure;
        response.errorDescription = std::move(description);
        if (code)
            response.networkErrorCode = int(*code);
    };
    const int lastCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered = stop == Stop::HeadDone
        || (stop == Stop::None && status && (error == QNetworkReply::NoError || reportsItsStatus(error, *status)));
    if (stop == Stop::TimedOut) {
        fail(HttpFailure::TimedOut, QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
    } else if (stop == Stop::Cancelled) {
        fail(HttpFailure::Cancelled, QStringLiteral("cancelled"), QNetworkReply::OperationCanceledError);
    } else if (stop == Stop::TooLarge) {
        fail(HttpFailure::Transport, QStringLiteral("The reply is larger than %1 bytes.").arg(limit), QNetworkReply::UnknownContentError);
    } else if (stop == Stop::TooManyCodings) {
        fail(HttpFailure::Transport, QStringLiteral("The reply names more than %1 content encodings.").arg(HttpBodyDecoder::maxCodings),
             QNetworkReply::UnknownContentError);
    } else if (stop == Stop::Undecodable || (answered && decoder && !decoder->isComplete())) {
        fail(HttpFailure::Transport, QStringLiteral("The reply's body could not be decoded."), QNetworkReply::UnknownContentError);
    } else if (!status && unprocessed(error, reply->errorString())) {
        fail(HttpFailure::Transport, reply->errorString());
        result.unprocessed = true;
    } else if (error == QNetworkReply::ContentReSendError) {
        // Qt would have sent the request again, which only GET and HEAD may be.
        fail(HttpFailure::Transport, QStringLiteral("The server closed the connection without an answer."), QNetworkReply::RemoteHostClosedError);
    } else if (!status && error == QNetworkReply::NoError && lastCode >= 100 && lastCode < 200) {
        // Qt ended the reply at an informational head; the answer after it is still to come
        // on that connection.
        fail(HttpFailure::Transport, QStringLiteral("The reply ended at an informational head, before its answer."),
             QNetworkReply::ProtocolFailure);
        result.spoiltConnection = true;
    } else if (!answered) {
        fail(HttpFailure::Transport, reply->errorString());
    } else {
        response.networkErrorCode = 0;
        response.statusCode = status;
        response.body = std::move(body);
        for (const auto &[name, value] : headers)
            response.headers.insert(name.toLower(), value);
        if (decoder && !decoder->isIdentity()) {
            // They describe the body as it travelled, not the decoded one handed on.
            response.headers.remove("content-encoding");
            response.headers.remove("content-length");
        }
    }
    reply->deleteLater();
    co_return result;
}

} // namespace

// One request waiting for its origin's protocol. Its caller is resumed on a later turn of the
// event loop, never inside the session's code that ends the wait, nor its destructor.
struct HttpSession::ProtocolWait
{
    HttpOrigin origin;
    Ending ending;
    std::optional<Waited> outcome;

    static void end(const std::shared_ptr<ProtocolWait> &wait, Waited why)
    {
        if (wait->outcome)
            return;
        wait->outcome = why;
        QTimer::singleShot(0, [wait] { wait->ending.end(); });
    }
};

HttpSession::HttpSession(Config config, QObject *parent) : QObject(parent), m_config(config)
{
}

HttpSession::~HttpSession()
{
    endWaits(nullptr, Waited::SessionGone);
}

QNetworkAccessManager *HttpSession::takeNetwork(const HttpOrigin &origin, bool fresh)
{
    if (!fresh && m_speaksHttp2.value(origin)) {
        for (QNetworkAccessManager *network : std::as_const(m_networks)) {
            QList<HttpOrigin> &inFlight = m_inFlight[network];
            if (inFlight.contains(origin)) {
                inFlight.append(origin);
                return network;
            }
        }
    }
    for (QNetworkAccessManager *network : std::as_const(m_networks)) {
        QList<HttpOrigin> &inFlight = m_inFlight[network];
        if (!fresh && !inFlight.contains(origin)) {
            inFlight.append(origin);
            return network;
        }
    }
    auto *network = new QNetworkAccessManager(this);
    network->setCookieJar(new NoCookieJar(network));
    network->setCache(nullptr);
    network->setAutoDeleteReplies(false);
    m_networks.append(network);
    m_inFlight[network].append(origin);
    return network;
}

void HttpSession::releaseNetwork(QNetworkAccessManager *network, const HttpOrigin &origin, bool retire)
{
    QList<HttpOrigin> &inFlight = m_inFlight[network];
    inFlight.removeOne(origin);
    if (retire)
        m_networks.removeOne(network);
    // Kept: the first manager, for its connections to be used again. A retired one goes once
    // the last exchange on it has ended, and so does one made for more exchanges at once.
    if (inFlight.isEmpty() && (m_networks.isEmpty() || network != m_networks.front())) {
        m_networks.removeOne(network);
        m_inFlight.remove(network);
        network->deleteLater();
    }
}

void HttpSession::learnProtocol(const HttpOrigin &origin, bool http2)
{
    m_speaksHttp2.insert(origin, http2);
    if (m_learning.removeOne(origin))
        endWaits(&origin, Waited::Go);
}

void HttpSession::endWaits(const HttpOrigin *origin, Waited why)
{
    const auto waits = std::exchange(m_waiting, {});
    for (const std::shared_ptr<ProtocolWait> &wait : waits) {
        if (origin && wait->origin != *origin)
            m_waiting.append(wait);
        else
            ProtocolWait::end(wait, why);
    }
}

QCoro::Task<HttpSession::Waited> HttpSession::waitForProtocol(const HttpOrigin &origin, std::chrono::milliseconds idle, QDeadlineTimer deadline,
                                                             QPointer<HttpCancellation> cancellation)
{
    const QPointer<HttpSession> alive(this);
    const auto wait = std::make_shared<ProtocolWait>();
    wait->origin = origin;
    m_waiting.append(wait);
    // Nothing moves for this request while it waits: the idle time-out runs, and so does the
    // whole one.
    std::chrono::milliseconds limit = idle;
    if (!deadline.isForever()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        limit = limit.count() > 0 ? std::min(limit, left) : left;
    }
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &context, [wait] { ProtocolWait::end(wait, Waited::TimedOut); });
    if (limit.count() > 0 || !deadline.isForever())
        timer.start(std::max(limit, std::chrono::milliseconds(0)));
    if (cancellation)
        QObject::connect(cancellation.data(), &HttpCancellation::cancelRequested, &context, [wait] { ProtocolWait::end(wait, Waited::Cancelled); });
    co_await wait->ending.wait();
    if (!alive)
        co_return Waited::SessionGone;
    m_waiting.removeOne(wait);
    co_return *wait->outcome;
}

QCoro::Task<HttpResponse> HttpSession::get(const QUrl &url, QPointer<HttpCancellation> cancellation)
{
    HttpRequest request;
    request.url = url;
    co_return co_await send(std::move(request), cancellation);
}

void HttpSession::cancelAll()
{
    endWaits(nullptr, Waited::Cancelled);
    const auto replies = findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        reply->setProperty("wexlobarCancelled", true);
        reply->abort();
    }
}

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request, QPointer<HttpCancellation> cancellation)
{
    const auto idle = request.requestTimeout.count() > 0 ? request.requestTimeout : m_config.requestTimeout;
    const auto whole = request.resourceTimeout.count() > 0 ? request.resourceTimeout : m_config.resourceTimeout;
    const QDeadlineTimer deadline = whole.count() > 0 ? QDeadlineTimer(whole, Qt::PreciseTimer) : QDeadlineTimer(QDeadlineTimer::Forever);
    // The session may be destroyed while a hop is under way; the hop then ends as a failure.
    const QPointer<HttpSession> alive(this);

    HttpRequest hop = request;
    bool sentAgain = false; // a request goes out again once at most
    bool onANewConnection = false; // the try after a refusal
    for (int redirects = 0;;) {
        if (cancellation && cancellation->isCancelled()) {
            HttpResponse cancelled;
            cancelled.failure = HttpFailure::Cancelled;
            cancelled.errorDescription = QStringLiteral("cancelled");
            co_return cancelled;
        }
        const bool follows = request.redirects != RedirectPolicy::None && redirects < maxRedirects;
        const HttpOrigin origin = HttpOrigin::of(hop.url);
        // Requests that start while the first exchange with an https origin has not shown its
        // protocol wait for it, so that over HTTP/2 they go on its connection. Should it end
        // without showing it, each goes on a manager of its own, as over HTTP/1.1.
        bool waited = false;
        if (m_learning.contains(origin) && !m_speaksHttp2.contains(origin)) {
            const Waited why = co_await waitForProtocol(origin, idle, deadline, cancellation);
            if (why != Waited::Go) {
                HttpResponse failed;
                if (why == Waited::TimedOut) {
                    failed.failure = HttpFailure::TimedOut;
                    failed.errorDescription = QStringLiteral("The request timed out.");
                    failed.networkErrorCode = int(QNetworkReply::TimeoutError);
                } else {
                    failed.failure = HttpFailure::Cancelled;
                    failed.errorDescription = why == Waited::SessionGone ? QStringLiteral("The session was closed.") : QStringLiteral("cancelled");
                    failed.networkErrorCode = int(QNetworkReply::OperationCanceledError);
                }
                co_return failed;
            }
            waited = true;
        }
        const bool learns = !waited && origin.scheme == QLatin1String("https") && !m_speaksHttp2.contains(origin) && !m_learning.contains(origin);
        if (learns)
            m_learning.append(origin);
        // A request sent again goes on a new connection, as curl sends it.
        QNetworkAccessManager *network = takeNetwork(origin, std::exchange(onANewConnection, false));
        // Named first: GCC 12 may destroy a lambda with captures twice when it is written inside
        // a co_await.
        const std::function<void(bool)> learnt = [this, origin](bool http2) { learnProtocol(origin, http2); };
        Exchanged exchanged = co_await exchange(network, hop, idle, deadline, cancellation, learnt);
        HttpResponse &answer = exchanged.response;
        if (!alive)
            co_return answer;
        if (learns && m_learning.removeOne(origin))
            endWaits(&origin, Waited::Go);
        releaseNetwork(network, origin, exchanged.spoiltConnection || exchanged.unprocessed);
        if (exchanged.unprocessed && !sentAgain) {
            sentAgain = true;
            onANewConnection = true;
            continue;
        }
        if (!follows || answer.isTransportFailure() || !isRedirect(*answer.statusCode))
            co_return answer;
        std::optional<HttpRequest> next = nextHop(request, hop, *answer.statusCode, answer.headers.value("location"));
        if (!next)
            co_return answer;
        hop = std::move(*next);
        ++redirects;
    }
}
