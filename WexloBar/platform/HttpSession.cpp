#include "WexloBar/platform/HttpSession.h"

#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Keeps no cookies at all.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

// A request body Qt may rewind only once per answer. Qt sends a request again on a fresh
// connection when the server closed the old one before answering, and it rewinds the body for
// that; when the body refuses, Qt ends the reply with ContentReSendError instead. A redirect
// that keeps the method (307, 308) rewinds it too, after the redirect's head arrived: each
// head grants one rewind, so redirects behave as before and no hop goes out twice.
class OneShotBody final : public QIODevice
{
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void allowOneRewind() { m_rewindAllowed = true; }

    bool isSequential() const override { return true; }
    bool reset() override
    {
        if (!m_rewindAllowed)
            return false;
        m_rewindAllowed = false;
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
    bool m_rewindAllowed = false;
};

bool maySendAgain(const QByteArray &method)
{
    return method == "GET" || method == "HEAD";
}

// How far Qt reads a reply ahead of the body collected here; it stops reading the socket until
// that much has been taken.
constexpr qint64 readBufferBytes = 64 * 1024;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(-1) == b.port(-1);
}

} // namespace

HttpSession::HttpSession(Config config, QObject *parent)
    : QObject(parent), m_config(config), m_network(new QNetworkAccessManager(this))
{
    m_network->setCookieJar(new NoCookieJar(m_network));
    m_network->setCache(nullptr);
    m_network->setAutoDeleteReplies(false);
}

QCoro::Task<HttpResponse> HttpSession::get(const QUrl &url, QPointer<HttpCancellation> cancellation)
{
    HttpRequest request;
    request.url = url;
    co_return co_await send(std::move(request), cancellation);
}

void HttpSession::cancelAll()
{
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        reply->setProperty("wexlobarCancelled", true);
        reply->abort();
    }
}

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request, QPointer<HttpCancellation> cancellation)
{
    HttpResponse response;
    if (cancellation && cancellation->isCancelled()) {
        response.failure = HttpFailure::Cancelled;
        response.errorDescription = QStringLiteral("cancelled");
        co_return response;
    }

    QNetworkRequest netRequest(request.url);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    netRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    switch (request.redirects) {
    case RedirectPolicy::Follow:
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        break;
    case RedirectPolicy::SameOrigin:
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        break;
    case RedirectPolicy::None:
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        break;
    }
    for (const auto &[name, value] : request.headers)
        netRequest.setRawHeader(name, value);

    QNetworkReply *reply = nullptr;
    if (maySendAgain(request.method)) {
        reply = m_network->sendCustomRequest(netRequest, request.method, request.body);
    } else {
        // Unbuffered with a known length, so that Qt streams the one-shot body as it is.
        netRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        netRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        auto *upload = new OneShotBody(request.body, nullptr);
        reply = m_network->sendCustomRequest(netRequest, request.method, upload);
        upload->setParent(reply);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, upload, &OneShotBody::allowOneRewind);
    }

    // Qt hands a read buffer size on only to a transfer under way: once a socket connects for
    // it, or (on a kept-alive connection, and for each redirect) once its head is in.
    auto limitReadBuffer = [reply] { reply->setReadBufferSize(readBufferBytes); };
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, limitReadBuffer);
    // The body is collected as it arrives; past the limit the reply is aborted at once.
    QByteArray body;
    bool tooLarge = false;
    const qint64 limit = request.keepBody ? request.maxBodyBytes : std::numeric_limits<qint64>::max();
    const bool keepBody = request.keepBody;
    auto refuse = [&tooLarge, reply] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse, limitReadBuffer] {
        limitReadBuffer();
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limit)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, keepBody, refuse, &body] {
        if (!keepBody) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        body += reply->readAll();
        if (body.size() > limit)
            refuse();
    });

    const auto idle = request.requestTimeout.count() > 0 ? request.requestTimeout : m_config.requestTimeout;
    const auto whole = request.resourceTimeout.count() > 0 ? request.resourceTimeout : m_config.resourceTimeout;

    bool timedOut = false;
    QTimer idleTimer;
    QTimer wholeTimer;
    idleTimer.setSingleShot(true);
    wholeTimer.setSingleShot(true);
    // Time-outs are part of what callers promise (a 5 s limit must not fire at 4.8 s).
    idleTimer.setTimerType(Qt::PreciseTimer);
    wholeTimer.setTimerType(Qt::PreciseTimer);
    auto expire = [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    };
    QObject::connect(&idleTimer, &QTimer::timeout, reply, expire);
    QObject::connect(&wholeTimer, &QTimer::timeout, reply, expire);
    if (idle.count() > 0) {
        idleTimer.start(idle);
        auto restartIdle = [&idleTimer] { idleTimer.start(); };
        QObject::connect(reply, &QNetworkReply::downloadProgress, &idleTimer, restartIdle);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &idleTimer, restartIdle);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &idleTimer, restartIdle);
    }
    if (whole.count() > 0)
        wholeTimer.start(whole);
    if (request.redirects == RedirectPolicy::SameOrigin) {
        // Qt's same-origin policy already refuses other origins; this keeps the rule explicit.
        const QUrl origin = request.url;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl &target) {
            if (!sameOrigin(origin, target)) {
                reply->setProperty("wexlobarRedirectRefused", true);
                reply->abort();
            }
        });
    }
    if (cancellation)
        QObject::connect(cancellation.data(), &HttpCancellation::cancelRequested, reply, [reply] {
            reply->setProperty("wexlobarCancelled", true);
            reply->abort();
        });

    if (!reply->isFinished())
        co_await reply;
    // The handlers above hold this frame's locals; nothing reaches them once the reply is done.
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    QObject::disconnect(reply, &QNetworkReply::metaDataChanged, nullptr, nullptr);

    idleTimer.stop();
    wholeTimer.stop();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports 4xx/5xx as errors too; those carry a status and are HTTP responses.
    // Errors below 100 are the connection's own (refused, closed, time-out, TLS, cancelled).
    // A redirect not followed (to another origin, from https to http, or one too many) is
    // the server's own answer: its 3xx status, not a failure of the connection.
    const bool redirectRefused = reply->property("wexlobarRedirectRefused").toBool()
        || error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
    const bool connectionError = error != QNetworkReply::NoError && int(error) < 100 && !redirectRefused;
    response.networkErrorCode = int(error);
    if (timedOut) {
        response.failure = HttpFailure::TimedOut;
        response.errorDescription = QStringLiteral("The request timed out.");
    } else if (tooLarge) {
        response.failure = HttpFailure::Transport;
        response.errorDescription = QStringLiteral("The reply is larger than %1 bytes.").arg(limit);
        response.networkErrorCode = int(QNetworkReply::UnknownContentError);
    } else if (error == QNetworkReply::ContentReSendError) {
        // Qt would have sent the request again, which only GET and HEAD may be.
        response.failure = HttpFailure::Transport;
        response.errorDescription = QStringLiteral("The server closed the connection without an answer.");
        response.networkErrorCode = int(QNetworkReply::RemoteHostClosedError);
    } else if (reply->property("wexlobarCancelled").toBool() && !redirectRefused) {
        response.failure = HttpFailure::Cancelled;
        response.errorDescription = QStringLiteral("cancelled");
    } else if (connectionError || !status.isValid()) {
        response.failure = HttpFailure::Transport;
        response.errorDescription = reply->errorString();
    } else {
        response.statusCode = status.toInt();
        if (keepBody)
            body += reply->readAll();
        response.body = std::move(body);
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.insert(pair.first.toLower(), pair.second);
    }
    reply->deleteLater();
    co_return response;
}
