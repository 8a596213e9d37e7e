#include "WexloBar/platform/store/PostgresStoreWorker.h"

#include <QDateTime>

namespace {

using Code = HostedServiceError::Code;
using WriteKind = PostgresDocumentSql::WriteKind;

const QString kTag = QStringLiteral("[DocumentStore]");

// The server cannot be reached, is silent or refuses the session: whatever follows waits out
// the back-off. A connection that broke is not that: the next call makes a new one.
bool isAway(const PostgresFailure &failure)
{
    return failure.code == Code::unavailable && (failure.noSession || failure.timedOut);
}

// Refused for what the write holds (a value the server cannot take, a constraint it breaks):
// sent again, it would be refused the same. Any other answer is the server's state, which passes.
bool atFault(const PostgresFailure &failure)
{
    const QByteArray errorClass = failure.sqlState.left(2);
    return failure.code == Code::invalidArgument || errorClass == "22" || errorClass == "23";
}

// A write that went through but changed nothing, and why; none for one done now or before.
std::optional<PostgresFailure> refusalOf(const KeptWrite &write, const PostgresRows &rows)
{
    const auto row = rows.rows.value(0);
    if (row.value(0).value_or("0") != "0" || row.value(2).value_or("t") == "f" || write.kind == WriteKind::replace)
        return std::nullopt;
    if (write.kind == WriteKind::update && row.value(1).value_or("f") == "f")
        return PostgresFailure{Code::notFound, QStringLiteral("no document to update at %1").arg(write.path.toString())};
    return PostgresFailure{Code::dataLoss, QStringLiteral("the stored document %1 cannot be read").arg(write.path.toString())};
}

QString writes(int count)
{
    return count == 1 ? QStringLiteral("1 write") : QStringLiteral("%1 writes").arg(count);
}

} // namespace

PostgresStoreWorker::PostgresStoreWorker(QByteArray uri, PostgresConnection::Timeouts timeouts, QString keptFile, KeptWrites::Bound bound,
                                         QString description, QString password)
    : m_timeouts(timeouts),
      m_connection(std::move(uri), timeouts, [this](const QString &message) { m_report.noticed(message); }),
      m_report(std::move(description), std::move(password)),
      m_keptFile(std::move(keptFile)),
      m_bound(bound),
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

// This copy's file, what the run before left in it, and what copies that ended left in theirs.
void PostgresStoreWorker::open()
{
    m_writer = std::make_unique<KeptWriter>(m_keptFile);
    m_kept = std::make_unique<KeptWrites>(m_writer->keptFile(), m_bound);
    auto numbered = [this] { return PostgresDocumentSql::Sequence{m_writer->id(), m_writer->next()}; };
    m_kept->load(kTag, numbered);
    for (const QString &file : m_writer->takeLeftovers()) {
        std::vector<KeptWrite> left = KeptWrites::readLeftover(file, kTag);
        for (KeptWrite &write : left) {
            if (!write.sequence.isSet())
                write.sequence = numbered();
        }
        if (!left.empty()) {
            m_dropped += m_kept->keep(left);
            m_report.say(QStringLiteral("%1 kept by a copy that ended taken over from %2").arg(writes(int(left.size())), file));
        }
        m_writer->letGo(file);
    }
    if (m_dropped > 0)
        countsChanged();
}

void PostgresStoreWorker::loop()
{
    open();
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
        if (!m_kept->isEmpty() && !m_health.probing) {
            const auto due = m_health.away ? m_health.retryAt : Clock::now();
            if (Clock::now() >= due) {
                m_health.probing = m_health.away;
                lock.unlock();
                deliverKept(Clock::now() + m_timeouts.statement);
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
        if (auto *write = std::get_if<Write>(&call.request); write && write->kept) {
            keep(std::move(*write));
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
    auto answer = [&call](Outcome outcome) {
        call.answer->addResult(std::move(outcome));
        call.answer->finish();
    };
    if (auto *write = std::get_if<Write>(&call.request); write && write->kept)
        return handleKept(call, *write);

    {
        std::lock_guard lock(m_mutex);
        if (m_health.away && !call.probe)
            return answer(awayFailure());
    }
    // Behind the writes kept before it, within its own time: it sees them, or its caller is
    // told it failed and nothing of it is done.
    while (!m_kept->isEmpty()) {
        if (Clock::now() >= call.deadline) {
            endProbe(call);
            return answer(PostgresFailure{Code::unavailable, QStringLiteral("the call waited out its time behind the writes kept before it"),
                                          false, true});
        }
        if (!deliverKept(call.deadline))
            return answer(awayFailure());
    }
    if (Clock::now() >= call.deadline) {
        endProbe(call);
        return answer(PostgresFailure{Code::unavailable, QStringLiteral("the call waited out its time for the server"), false, true});
    }

    Outcome outcome = execute(call);
    if (auto *failure = std::get_if<PostgresFailure>(&outcome)) {
        m_report.failed(*failure);
        if (isAway(*failure))
            sawAway(*failure);
        else if (call.probe)
            sawAnswer(); // the server answered, if only to refuse this call
        return answer(std::move(outcome));
    }
    sawAnswer();
    m_report.succeeded();
    answer(std::move(outcome));
}

// A write nobody waits on goes out at once only when nothing is kept before it and the server is
// not known to be away; otherwise, or when it fails for the server's state, it is kept.
void PostgresStoreWorker::handleKept(Call &call, Write &write)
{
    auto answer = [&call](Outcome outcome) {
        call.answer->addResult(std::move(outcome));
        call.answer->finish();
    };
    auto answerKept = [&] {
        keep(std::move(write));
        answer(PostgresRows{{}, kKeptMark});
    };
    {
        std::lock_guard lock(m_mutex);
        if (m_health.away)
            return answerKept();
    }
    if (!m_kept->isEmpty() || Clock::now() >= call.deadline)
        return answerKept();

    write.write.sequence = {m_writer->id(), m_writer->next()};
    const PostgresBatchOutcome outcome = m_connection.writeNumbered({write.write}, call.deadline);
    switch (settle(write.write, outcome, 0, nullptr)) {
    case Sent::done:
        if (auto refused = refusalOf(write.write, outcome.rows.value(0)))
            return answer(*refused);
        return answer(PostgresRows{{}, kKeptMark});
    case Sent::refused:
        return answer(*outcome.failure);
    case Sent::away:
        return answerKept();
    }
}

// Of one write of a batch: done (or done before, or changing nothing, which refusalOf tells),
// refused for what it holds, or kept for the server's state, which the health then says.
PostgresStoreWorker::Sent PostgresStoreWorker::settle(const KeptWrite &write, const PostgresBatchOutcome &outcome, int index,
                                                      QString *refusal)
{
    if (!outcome.failure) {
        sawAnswer();
        m_report.succeeded();
        return Sent::done;
    }
    if (outcome.failedAt == index && atFault(*outcome.failure)) {
        sawAnswer();
        if (refusal)
            *refusal = QStringLiteral("a kept write to %1 was refused: %2").arg(write.path.toString(), outcome.failure->message);
        return Sent::refused;
    }
    // Read-only for a switch-over, a lock it cannot have, a right revoked for a while, too many
    // sessions, a pooler that cannot reach its server: all of it passes, and the write waits.
    PostgresFailure failure = *outcome.failure;
    failure.reportable = true;
    m_report.failed(failure);
    sawAway(failure);
    return Sent::away;
}

// The oldest kept writes, as many at once as a transaction takes; false once the server is
// found away.
bool PostgresStoreWorker::deliverKept(Clock::time_point deadline)
{
    const int count = std::min(m_kept->size(), m_batchLimit);
    m_batchLimit = kBatch;
    std::vector<KeptWrite> batch;
    batch.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        batch.push_back(m_kept->at(i));
    const PostgresBatchOutcome outcome = m_connection.writeNumbered(batch, deadline);
    if (outcome.failure && outcome.failedAt > 0 && atFault(*outcome.failure)) {
        // The ones before it went back with it: they go first on their own.
        sawAnswer();
        m_batchLimit = outcome.failedAt;
        return true;
    }
    QString refusal;
    switch (settle(batch.front(), outcome, 0, &refusal)) {
    case Sent::done:
        // Nobody is there to be told of one that changed nothing but the console.
        for (int i = 0; i < count; ++i) {
            if (auto refused = refusalOf(batch[std::size_t(i)], outcome.rows.value(i)))
                m_report.say(QStringLiteral("a kept write to %1 was refused: %2").arg(batch[std::size_t(i)].path.toString(), refused->message));
        }
        m_kept->removeOldest(count);
        return true;
    case Sent::refused:
        m_kept->removeOldest();
        m_report.say(refusal);
        return true;
    case Sent::away:
        break;
    }
    return false;
}

void PostgresStoreWorker::keep(Write write)
{
    // When it happened: the time it was made, in the server's clock as last learnt.
    const QDateTime madeAt = QDateTime::fromMSecsSinceEpoch(m_connection.serverTimeMs(write.madeAtMs), Qt::UTC);
    for (auto it = write.write.data.begin(); it != write.write.data.end(); ++it) {
        if (it.value().kind() == FieldValue::Kind::serverTimestamp)
            it.value() = FieldValue::timestamp(madeAt);
    }
    if (!write.write.sequence.isSet())
        write.write.sequence = {m_writer->id(), m_writer->next()};
    if (const int dropped = m_kept->keep(write.write)) {
        m_dropped += dropped;
        countsChanged();
    }
}

PostgresStoreWorker::Outcome PostgresStoreWorker::execute(const Call &call)
{
    if (const auto *statement = std::get_if<PostgresDocumentSql::Statement>(&call.request))
        return m_connection.read(*statement, call.deadline);
    const KeptWrite &write = std::get<Write>(call.request).write;
    return m_connection.write(write.path, write.data, write.kind, call.deadline);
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

// A probe that found nothing: the next may look.
void PostgresStoreWorker::endProbe(const Call &call)
{
    if (!call.probe)
        return;
    std::lock_guard lock(m_mutex);
    m_health.probing = false;
}

void PostgresStoreWorker::reportCounts()
{
    m_countsDue.reset();
    if (m_dropped > 0) {
        m_report.say(QStringLiteral("%1 dropped, the oldest kept, to keep at most %2 writes and %3 MiB in %4")
                         .arg(QStringLiteral("kept ") + writes(m_dropped))
                         .arg(m_kept->bound().writes)
                         .arg(double(m_kept->bound().bytes) / (1024 * 1024))
                         .arg(m_kept->filePath().isEmpty() ? QStringLiteral("memory") : m_kept->filePath()));
        m_dropped = 0;
    }
}
