#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace detail {
// `body` is a parameter, so it lives in this coroutine's frame until the task ends: a lambda
// coroutine's captures stay valid across its waits.
inline QCoro::Task<> runDetached(std::function<QCoro::Task<>()> body)
{
    co_await body();
}
} // namespace detail

// Starts an unstructured task on the GUI thread at the next turn of the event loop. Nothing
// runs when `context` is gone by then; the body must check its objects again after every wait
// (a QPointer), since they may be gone when it resumes.
inline void startTask(QObject *context, std::function<QCoro::Task<>()> body)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, body = std::move(body)]() mutable {
            if (guard)
                detail::runDetached(std::move(body)); // runs on by itself; nobody awaits it
        },
        Qt::QueuedConnection);
}

// The same, started at once (up to its first wait) instead of at the next turn.
inline void startTaskNow(std::function<QCoro::Task<>()> body)
{
    detail::runDetached(std::move(body));
}

// Runs `job()` on a thread of `pool`; its result comes through the future (QCoro awaits one and
// resumes on the awaiting thread). `job` must be copyable and touch only what it holds.
template <typename Job>
QFuture<std::invoke_result_t<Job &>> runOnPool(QThreadPool &pool, Job job)
{
    using Result = std::invoke_result_t<Job &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(job)]() mutable {
        promise->addResult(job());
        promise->finish();
    });
    return future;
}
