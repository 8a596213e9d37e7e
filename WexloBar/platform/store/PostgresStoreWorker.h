#pragma once

#include "WexloBar/platform/store/KeptWriter.h"
#include "WexloBar/platform/store/KeptWrites.h"
#include "WexloBar/platform/store/PostgresConnection.h"
#include "WexloBar/platform/store/PostgresStoreReport.h"

#include <QPromise>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

// The shared store's thread: it owns the connection and the kept writes, and takes the calls
// one after another in the order they were made, each within its own time counted from when it
// was made.
//
// Once a call finds the server away (it cannot be reached, it is silent, it refuses the
// session, or it cannot take a write now), the calls behind it fail at once, and so do new ones
// for a while (the back-off, doubling up to its most), while one probe at a time looks for the
// server: the first call after the back-off, or the oldest kept writes. Writes nobody waits on
// carry this copy's writer id and a number, so that the server applies each once however often
// it is sent; they are kept instead of failing, in order, and sent once the server answers
// again. A later call goes after them: it fails when its time runs out first.
class PostgresStoreWorker
{
public:
    using Clock = PostgresConnection::Clock;
    using Outcome = PostgresConnection::Outcome;

    struct Write {
        KeptWrite write;
        bool kept = false; // nobody waits on it: kept when the server cannot take it now
        qint64 madeAtMs = 0; // our clock when it was made: its server timestamps, should it be kept
    };
    struct Call {
        std::variant<PostgresDocumentSql::Statement, Write> request; // a read, or a write
        Clock::time_point deadline;
        std::shared_ptr<QPromise<Outcome>> answer;
        bool probe = false; // let through while the server is away, to see whether it is back
    };

    // `keptFile` names the first of this home's kept-writes files (KeptWriter); empty: memory only.
    PostgresStoreWorker(QByteArray uri, PostgresConnection::Timeouts timeouts, QString keptFile, KeptWrites::Bound bound,
                        QString description, QString password);
    // Ends at once, whatever the server does: calls under way and queued fail, writes nobody
    // waits on are kept in the file.
    ~PostgresStoreWorker();
    PostgresStoreWorker(const PostgresStoreWorker &) = delete;
    PostgresStoreWorker &operator=(const PostgresStoreWorker &) = delete;

    // From the caller's thread: queues `call`, or gives the failure to answer it with at once
    // while the server is known to be away.
    std::optional<PostgresFailure> submit(Call call);

    // What a kept write's call answers once the write is done or kept.
    static bool isKept(const PostgresRows &rows) { return rows.affected == kKeptMark; }

    // At most this many writes go in one transaction.
    static constexpr int kBatch = 200;

private:
    static constexpr qint64 kKeptMark = -1;

    struct Health {
        bool away = false;
        bool probing = false;
        Clock::time_point retryAt;
        std::chrono::milliseconds backoff{0};
        PostgresFailure lastFailure{HostedServiceError::Code::unavailable, {}};
    };
    enum class Sent { done, refused, away };

    void loop();
    void open();
    void handle(Call call);
    void handleKept(Call &call, Write &write);
    bool deliverKept(Clock::time_point deadline);
    Sent settle(const KeptWrite &write, const PostgresBatchOutcome &outcome, int index, QString *refusal);
    void keep(Write write);
    Outcome execute(const Call &call);
    void sawAway(const PostgresFailure &failure);
    void sawAnswer();
    void endProbe(const Call &call);
    void countsChanged();
    void reportCounts();
    PostgresFailure awayFailure();

    PostgresConnection::Timeouts m_timeouts;
    PostgresConnection m_connection;
    PostgresStoreReport m_report;
    QString m_keptFile;
    KeptWrites::Bound m_bound;
    std::unique_ptr<KeptWriter> m_writer; // made on the thread, which holds its file from then on
    std::unique_ptr<KeptWrites> m_kept;
    int m_batchLimit = kBatch; // fewer once the server refused one of a batch
    int m_dropped = 0;
    std::optional<Clock::time_point> m_countsDue;
    static constexpr std::chrono::seconds kCountsAfter{1};

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_wake;
    std::deque<Call> m_queue;
    Health m_health;
    bool m_closing = false;

    std::thread m_thread; // last: starts once everything above is made
};
