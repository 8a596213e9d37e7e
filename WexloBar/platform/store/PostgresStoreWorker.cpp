#include "WexloBar/platform/store/PostgresStoreWorker.h"

namespace {

using Code = HostedServiceError::Code;

// The server cannot be reached, is silent or refuses the session: whatever follows waits out
// the back-off. A connection that broke is not that: the next call makes a new one.
bool isAway(const PostgresFailure &failure)
{
    return failure.code == Code::unavailable && (failure.noSession || failure.timedOut);
}

// Kept writes wait for the server; a refused one (a value, a missing document) never goes in.
bool worthKeeping(const PostgresFailure &failure, const KeptWrite &write)
{
    if (failure.code != Code::unavailable)
        return false;
    return !failure.mayHaveRun || !write.countsTwice();
}

} // namespace

PostgresStoreWorker::PostgresStoreWorker(QByteArray uri, PostgresConnection::Timeouts timeouts, QString keptFile, KeptWrites::Bound bound,
                                         QString description, QString password)
    : m_timeouts(timeouts),
      m_connection(std::move(uri), timeouts, [this](const QString &message) { m_report.noticed(message); }),
      m_report(std::move(description), std::move(password)),
      m_kept(std::move(keptFile), bound),
      m_thread([this] { loop(); })
{
}

PostgresStoreWorker::~PostgresStoreWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_connection.close();
    m_wake.notify_all();
    m_thread.join();
}

std::optional<PostgresFailure> PostgresStoreWorker::submit(Call call)
{
    std::lock_guard lock(m_mutex);
    if (m_closing)
        return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
    const auto *write = std::get_if<Write>(&call.request);
    if (m_health.away && !(write && write->kept)) {
        if (Clock::now() < m_health.retryAt || m_health.probing)
            return awayFailure();
        m_health.probing = true;
        call.probe = true;
    }
    m_queue.push_back(std::move(call));
    m_wake.notify_all();
    return std::nullopt;
}

PostgresFailure PostgresStoreWorker::awayFailure()
{
    PostgresFailure failure = m_health.lastFailure;
    failure.mayHaveRun = false;
    failure.timedOut = false;
    return failure;
}

bool PostgresStoreWorker::awayNow()
{
    std::lock_guard lock(m_mutex);
    return m_health.away;
}

void PostgresStoreWorker::loop()
{
    m_kept.load(QStringLiteral("[DocumentStore]"));
    if (const int givenUp = m_kept.givenUpAtLoad()) {
        m_givenUp += givenUp;
        countsChanged();
    }

    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        if (!m_queue.empty()) {
            Call call = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            handle(std::move(call));
            lock.lock();
            continue;
        }
        // Nothing asked: what is kept goes out, once the back-off is over if the server is away.
        auto wakeAt = Clock::time_point::max();
        if (!m_kept.isEmpty() && !m_health.probing) {
            const auto due = m_health.away ? m_health.retryAt : Clock::now();
            if (Clock::now() >= due) {
                m_health.probing = m_health.away;
                lock.unlock();
                deliverOldest();
                lock.lock();
                continue;
            }
            wakeAt = due;
        }
        if (m_countsDue) {
            if (Clock::now() >= *m_countsDue) {
                lock.unlock();
                reportCounts();
                lock.lock();
                continue;
            }
            wakeAt = std::min(wakeAt, *m_countsDue);
        }
        const auto asked = [this] { return m_closing || !m_queue.empty(); };
        if (wakeAt == Clock::time_point::max())
            m_wake.wait(lock, asked);
        else
            m_wake.wait_until(lock, wakeAt, asked);
    }

    // The end: nothing more goes to the server; what nobody waits on stays kept for the next run.
    std::deque<Call> left = std::move(m_queue);
    lock.unlock();
    const PostgresFailure closed{Code::unavailable, QStringLiteral("the store was closed")};
    for (Call &call : left) {
        if (const auto *write = std::get_if<Write>(&call.request); write && write->kept) {
            keep(write->write);
            call.answer->addResult(PostgresRows{{}, kKeptMark});
        } else {
            call.answer->addResult(closed);
        }
        call.answer->finish();
    }
    reportCounts();
}

void PostgresStoreWorker::handle(Call call)
{
    const auto *write = std::get_if<Write>(&call.request);
    const bool kept = write && write->kept;
    auto answer = [&call](Outcome outcome) {
        call.answer->addResult(std::move(outcome));
        call.answer->finish();
    };
    auto answerKept = [&] {
        keep(write->write);
        answer(PostgresRows{{}, kKeptMark});
    };

    if (kept && !m_kept.isEmpty()) // behind the writes kept before it, in order
        return answerKept();
    bool away = false;
    {
        std::lock_guard lock(m_mutex);
        away = m_health.away && !call.probe;
        if (away && !kept)
            return answer(awayFailure());
    }
    if (away)
        return answerKept();
    if (Clock::now() >= call.deadline) {
        if (call.probe) { // it found nothing: the next may look
            std::lock_guard lock(m_mutex);
            m_health.probing = false;
        }
        if (kept)
            return answerKept();
        return answer(PostgresFailure{Code::unavailable, QStringLiteral("the call waited out its time for the server"), false, true});
    }

    Outcome outcome = execute(call);
    if (auto *failure = std::get_if<PostgresFailure>(&outcome)) {
        m_report.failed(*failure);
        if (isAway(*failure))
            sawAway(*failure);
        else if (call.probe)
            sawAnswer(); // the server answered, if only to refuse this call
        if (kept && worthKeeping(*failure, write->write))
            return answerKept();
        if (kept && failure->mayHaveRun && failure->code == Code::unavailable) {
            ++m_givenUp;
            countsChanged();
        }
        return answer(std::move(outcome));
    }
    sawAnswer();
    m_report.succeeded();
    answer(std::move(outcome));
}

PostgresStoreWorker::Outcome PostgresStoreWorker::execute(const Call &call)
{
    if (const auto *statement = std::get_if<PostgresDocumentSql::Statement>(&call.request))
        return m_connection.read(*statement, call.deadline);
    const KeptWrite &write = std::get<Write>(call.request).write;
    return m_connection.write(write.path, write.data, write.kind, call.deadline);
}

void PostgresStoreWorker::deliverOldest()
{
    const KeptWrite write = m_kept.oldest();
    if (write.countsTwice())
        m_kept.markOldestSent();
    Outcome outcome = m_connection.write(write.path, write.data, write.kind, Clock::now() + m_timeouts.statement);
    auto *failure = std::get_if<PostgresFailure>(&outcome);
    if (!failure) {
        m_kept.removeOldest();
        sawAnswer();
        m_report.succeeded();
        return;
    }
    m_report.failed(*failure);
    if (failure->code != Code::unavailable) {
        // The server took it and refused it (a stored row that is not a document, a missing
        // document for an update): nobody is there to be told but the console.
        m_kept.removeOldest();
        m_report.say(QStringLiteral("a kept write to %1 was refused: %2").arg(write.path.toString(), failure->message));
        sawAnswer();
        return;
    }
    if (failure->mayHaveRun && write.countsTwice()) {
        m_kept.removeOldest();
        ++m_givenUp;
        countsChanged();
    } else if (!failure->mayHaveRun) {
        m_kept.markOldestNotSent();
    }
    // Whatever the failure, the next try waits: a write that fails at once is not sent in a loop.
    sawAway(*failure);
}

void PostgresStoreWorker::keep(const KeptWrite &write)
{
    if (const int dropped = m_kept.keep(write)) {
        m_dropped += dropped;
        countsChanged();
    }
}

// The counts are said once a burst of calls is over, a line for many.
void PostgresStoreWorker::countsChanged()
{
    if (!m_countsDue)
        m_countsDue = Clock::now() + kCountsAfter;
}

void PostgresStoreWorker::sawAway(const PostgresFailure &failure)
{
    std::lock_guard lock(m_mutex);
    // The first time for a few seconds, then twice as long after each probe that finds it away.
    m_health.backoff = m_health.away ? std::min(m_health.backoff * 2, m_timeouts.retryMost) : m_timeouts.retry;
    m_health.away = true;
    m_health.probing = false;
    m_health.retryAt = Clock::now() + m_health.backoff;
    m_health.lastFailure = failure;
}

void PostgresStoreWorker::sawAnswer()
{
    std::lock_guard lock(m_mutex);
    m_health.away = false;
    m_health.probing = false;
}

void PostgresStoreWorker::reportCounts()
{
    m_countsDue.reset();
    auto writes = [](int count) { return count == 1 ? QStringLiteral("1 write") : QStringLiteral("%1 writes").arg(count); };
    if (m_dropped > 0) {
        m_report.say(QStringLiteral("%1 dropped, the oldest kept, to keep at most %2 writes and %3 MiB in %4")
                         .arg(QStringLiteral("kept ") + writes(m_dropped))
                         .arg(m_kept.bound().writes)
                         .arg(double(m_kept.bound().bytes) / (1024 * 1024))
                         .arg(m_kept.filePath().isEmpty() ? QStringLiteral("memory") : m_kept.filePath()));
        m_dropped = 0;
    }
    if (m_givenUp > 0) {
        m_report.say(QStringLiteral("%1 given up: went out with no answer back, and sent again could count twice").arg(writes(m_givenUp)));
        m_givenUp = 0;
    }
}
