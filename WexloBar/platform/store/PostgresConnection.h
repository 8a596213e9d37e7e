#pragma once

#include "WexloBar/platform/HostedServiceError.h"
#include "WexloBar/platform/store/PostgresDocumentSql.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>
#include <variant>

struct pg_conn;

struct PostgresFailure {
    HostedServiceError::Code code;
    QString message;
    // The server cannot be reached or used as it is (connection, login, missing table): worth
    // one console line, where a refused value is only the caller's business.
    bool reportable = false;
    // The server took longer than the call's time; going again would only wait as long.
    bool timedOut = false;
    // The statement went out and no answer came back: the server may have done it.
    bool mayHaveRun = false;
    // No session could be had (the server cannot be reached, refuses the login or has no
    // table for it): the next call would most likely meet the same.
    bool noSession = false;
    // The server's SQLSTATE, when the server (or a pooler) gave one.
    QByteArray sqlState{};
};

struct PostgresRows {
    QList<QList<std::optional<QByteArray>>> rows; // text form; no value is SQL NULL
    qint64 affected = 0;
};

struct KeptWrite;

// What became of writes sent together: all done (a row each, as one write gives: the count
// changed, whether the row existed, whether the write was new), or none of them.
struct PostgresBatchOutcome {
    QList<PostgresRows> rows;
    std::optional<PostgresFailure> failure;
    // The write the server refused, when it was one of them; the others went back with it.
    int failedAt = -1;
};

// One libpq connection to the shared store, used by one thread at a time (the store's worker):
// made on first use and again after it broke. Every wait on the server is a poll() with the
// call's deadline, which close() cuts short from any thread, so that an unanswering server costs
// a call its time and never holds the application's end.
//
// Nothing is set for the session and no statement is prepared by name, so that the connection
// may go through a pooler that hands each transaction to another server connection.
class PostgresConnection
{
public:
    using Clock = std::chrono::steady_clock;
    using Outcome = std::variant<PostgresRows, PostgresFailure>;

    struct Timeouts {
        // The URI's own connect_timeout wins over this one; neither outlasts the call's time.
        std::chrono::milliseconds connect{std::chrono::seconds(10)};
        // A call's whole time, from when it is made.
        std::chrono::milliseconds statement{std::chrono::seconds(15)};
        // Once the server was found away, calls fail at once for this long, then twice as
        // long after each probe that finds it away still, up to `retryMost`.
        std::chrono::milliseconds retry{std::chrono::seconds(2)};
        std::chrono::milliseconds retryMost{std::chrono::seconds(20)};
    };

    // `notice` takes each message the server sends of its own (a warning, a notice), on the
    // thread that uses the connection. The server's word that it ends the session is not one:
    // the next call finds the connection gone and makes a new one.
    PostgresConnection(QByteArray uri, Timeouts timeouts, std::function<void(const QString &)> notice = {});
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // A statement that changes nothing. It goes again once on a new connection when an old one
    // turns out to be broken, unless it timed out.
    Outcome read(const PostgresDocumentSql::Statement &statement, Clock::time_point deadline);
    // A write, made with the server's own deadline once the connection knows the server's clock.
    // A connection idle for a while is checked with a round trip first. It goes again once, on
    // a new connection, only when none of it was sent.
    Outcome write(const DocumentPath &path, const FieldMap &data, PostgresDocumentSql::WriteKind kind,
                  Clock::time_point deadline);

    // Writes, each numbered by its writer, in their order and in one transaction, in as few round
    // trips as the server takes (a pipeline). Numbered, they go again on a new connection
    // whenever an old one turns out to be broken.
    PostgresBatchOutcome writeNumbered(const std::vector<KeptWrite> &writes, Clock::time_point deadline);

    // A time of our clock (ms since the epoch) in the server's, as last learnt: the same before
    // the first connection.
    qint64 serverTimeMs(qint64 localMs) const { return localMs + m_clockOffsetMs; }

    // From any thread: the wait under way and every later call end at once.
    void close();

    static constexpr std::chrono::milliseconds idleBeforeCheck{500};

private:
    enum class Wait { ready, timedOut, closed };
    using Make = std::function<PostgresDocumentSql::Statement(PostgresDocumentSql::Deadline)>;

    Outcome run(const Make &make, bool isWrite, Clock::time_point deadline);
    std::optional<PostgresFailure> ensureReady(Clock::time_point deadline, bool isWrite);
    void drainInput();
    std::optional<PostgresFailure> checkAlive(Clock::time_point deadline);
    std::optional<PostgresFailure> connect(Clock::time_point deadline);
    std::optional<PostgresFailure> learnClock(Clock::time_point deadline);
    std::optional<PostgresFailure> ensureSchema(Clock::time_point deadline);
    Outcome execute(const QByteArray &sql, const QList<std::optional<QByteArray>> &parameters, bool extended,
                    Clock::time_point deadline);
    PostgresBatchOutcome executePipeline(const QList<PostgresDocumentSql::Statement> &statements, Clock::time_point deadline);
    std::optional<PostgresFailure> flushAll(Clock::time_point deadline);
    std::optional<PostgresFailure> awaitInput(Clock::time_point deadline);
    std::optional<PostgresFailure> waitOrFail(short events, Clock::time_point deadline, bool allSent);
    static void addRows(const struct pg_result *result, PostgresRows &rows);
    PostgresDocumentSql::Deadline serverDeadline(Clock::time_point deadline) const;
    Wait waitFor(short events, Clock::time_point deadline);
    PostgresFailure connectionFailure(const QString &what, bool mayHaveRun = false);
    void drop();
    void leaveReadOnlySession(const PostgresFailure &failure);
    static void receiveNotice(void *self, const struct pg_result *result);

    QByteArray m_uri;
    Timeouts m_timeouts;
    std::function<void(const QString &)> m_notice;
    pg_conn *m_conn = nullptr;
    bool m_schemaReady = false;
    Clock::time_point m_lastAnswer;
    // The server's clock less ours, and how far that may be off (half the round trip it took).
    qint64 m_clockOffsetMs = 0;
    qint64 m_clockErrorMs = 0;
    int m_wake[2] = {-1, -1};
    std::atomic_bool m_closed{false};
};
