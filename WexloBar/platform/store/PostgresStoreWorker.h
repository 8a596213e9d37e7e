#pragma once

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
// session), the calls behind it fail at once, and so do new ones for a while (the back-off,
// doubling up to its most), while one probe at a time looks for the server: the first call
// after the back-off, or the oldest kept write. Writes nobody waits on are kept instead of
// failing, in order, and sent once the server answers again; one that went out with no answer
// back is kept only when sending it twice lands the same (no increment), and is never done
// by the server past its deadline, so nothing counts twice.
class PostgresStoreWorker
{
public:
    using Clock = PostgresConnection::Clock;
    using Outcome = PostgresConnection::Outcome;

    struct Write {
        KeptWrite write;
        bool kept = false; // nobody waits on it: kept when the server cannot take it now
    };
    struct Call {
        std::variant<PostgresDocumentSql::Statement, Write> request; // a read, or a write
        Clock::time_point deadline;
        std::shared_ptr<QPromise<Outcome>> answer;
        bool probe = false; // let through while the server is away, to see whether it is back
    };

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

    // What a kept write's call answers once the write is kept rather than done.
    static bool isKept(const PostgresRows &rows) { return rows.affected == kKeptMark; }

private:
    static constexpr qint64 kKeptMark = -1;

    struct Health {
        bool away = false;
        bool probing = false;
        Clock::time_point retryAt;
        std::chrono::milliseconds backoff{0};
        PostgresFailure lastFailure{HostedServiceError::Code::unavailable, {}};
    };

    void loop();
    void handle(Call call);
    void deliverOldest();
    void keep(const KeptWrite &write);
    Outcome execute(const Call &call);
    void sawAway(const PostgresFailure &failure);
    void sawAnswer();
    void countsChanged();
    void reportCounts();
    bool awayNow(); // takes the lock
    PostgresFailure awayFailure();

    PostgresConnection::Timeouts m_timeouts;
    PostgresConnection m_connection;
    PostgresStoreReport m_report;
    KeptWrites m_kept;
    int m_dropped = 0;
    int m_givenUp = 0;
    std::optional<Clock::time_point> m_countsDue;
    static constexpr std::chrono::seconds kCountsAfter{1};

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_wake;
    std::deque<Call> m_queue;
    Health m_health;
    bool m_closing = false;

    std::thread m_thread; // last: starts once everything above is made
};
