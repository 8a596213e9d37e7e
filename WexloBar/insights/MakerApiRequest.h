#pragma once

#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/http/HttpSession.h"
#include "WexloBar/platform/Tasks.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <QCoroFuture>
#include <QCoroTask>

#include <chrono>
#include <memory>
#include <type_traits>
#include <variant>

// How one maker-API request ended, before the client decodes anything.
struct MakerApiReply
{
    enum class Outcome {
        invalidEndpoint,  // no trusted URL could be formed; nothing was sent
        transportFailure, // no HTTP response (refused, dropped, timed out)
        ok,               // status 200; `body` holds the reply
        rateLimited,      // status 429
        unavailable,      // any other status
        notConfigured,    // no client key: nothing was sent; shown as an unreachable API
    };

    Outcome outcome = Outcome::unavailable;
    QByteArray body;
    ReportedError transportError; // set for transportFailure
};

// The body's keys in the order they are written.
using MakerApiBody = QList<QPair<QString, QJsonValue>>;

namespace MakerApiRequest {

// The My Stack names in the order the maker API expects: by the code points of their
// canonically composed forms, so upper-case letters come before lower-case ones.
QStringList sortedStack(const QSet<QString> &myStack);

// The client's own keys, then "deviceId" when someone is signed in, then "userStack" when the
// stack is not empty.
MakerApiBody completeBody(MakerApiBody ownKeys, const std::optional<QString> &deviceId, const QSet<QString> &myStack);

// Compact JSON with the keys in the given order.
QByteArray serialize(const MakerApiBody &body);

// The texts under `keys` of a reply's JSON object, in the order of `keys`: every key must be
// there with a text (keys exactly as spelled; others are ignored). Otherwise what is wrong.
std::variant<QStringList, QString> decodeTexts(const QByteArray &body, const QStringList &keys);

// `decode(body)` run on a thread of Qt's global pool; the awaiting coroutine resumes on its own
// thread with the value. A reply near the size limit takes the GUI thread a few hundred
// milliseconds to parse and convert. `decode` may use only its argument and make value types.
template<typename Decode>
QCoro::Task<std::invoke_result_t<Decode &, const QByteArray &>> decodedOffThread(QByteArray body, Decode decode)
{
    // A named future: GCC 12 mishandles a temporary that lives across a co_await.
    auto decoded = runOnPool(*QThreadPool::globalInstance(),
                             [body = std::move(body), decode = std::move(decode)]() mutable { return decode(body); });
    co_return co_await decoded;
}

} // namespace MakerApiRequest

// One maker-API path with the session its client keeps for its lifetime. Copies share the
// session, and a request in flight holds it too, so a request runs to its end even when the
// client that started it is gone. Nothing is retried and nothing cancels a request.
class MakerApiEndpoint
{
public:
    MakerApiEndpoint(QString path, std::chrono::milliseconds requestTimeout, std::chrono::milliseconds resourceTimeout);

    const QString &path() const { return m_path; }

    // Posts the body (own keys plus the optional context keys) with the client key. The key
    // goes only to the configured maker API (https, or http on a loopback host) and never
    // across a redirect to another origin. Without a key nothing is sent.
    QCoro::Task<MakerApiReply> post(MakerApiBody ownKeys, QSet<QString> myStack) const;

private:
    QString m_path;
    std::shared_ptr<HttpSession> m_session;
};
