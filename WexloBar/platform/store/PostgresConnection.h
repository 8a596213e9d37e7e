#pragma once

#include "WexloBar/platform/HostedServiceError.h"
#include "WexloBar/platform/store/PostgresDocumentSql.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <variant>

struct pg_conn;

struct PostgresFailure {
    HostedServiceError::Code code;
    QString message;
    // The server cannot be reached or used as it is (connection, login, missing table): worth
    // one console line, where a refused value is only the caller's business.
    bool reportable = false;
    // The server took longer than the call's time-out; going again would only wait as long.
    bool timedOut = false;
};

struct PostgresRows {
    QList<QList<std::optional<QByteArray>>> rows; // text form; no value is SQL NULL
    qint64 affected = 0;
};

// One libpq connection to the shared store, used by one thread at a time (the store's worker):
// made on first use and again after it broke. Every wait on the server is a poll() with a
// deadline that close() cuts short from any thread, so that an unanswering server costs a call
// its time-out and never holds the application's end.
class PostgresConnection
{
public:
    struct Timeouts {
        // The URI's own connect_timeout wins over this one.
        std::chrono::milliseconds connect{std::chrono::seconds(10)};
        std::chrono::milliseconds statement{std::chrono::seconds(15)};
    };

    PostgresConnection(QByteArray uri, Timeouts timeouts);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Runs one statement. One that changes nothing (`reads`) goes again once on a new connection
    // when an old one turns out to be broken; a write never goes twice.
    std::variant<PostgresRows, PostgresFailure> run(const PostgresDocumentSql::Statement &statement, bool reads);

    // From any thread: the wait under way and every later call end at once.
    void close();

private:
    enum class Wait { ready, timedOut, closed };
    using Clock = std::chrono::steady_clock;

    std::optional<PostgresFailure> ensureReady();
    std::optional<PostgresFailure> connect();
    std::optional<PostgresFailure> ensureSchema();
    std::variant<PostgresRows, PostgresFailure> execute(const QByteArray &sql, const QList<std::optional<QByteArray>> &parameters,
                                                        bool extended);
    Wait waitFor(short events, Clock::time_point deadline);
    PostgresFailure connectionFailure(const QString &what);
    void drop();

    QByteArray m_uri;
    Timeouts m_timeouts;
    pg_conn *m_conn = nullptr;
    bool m_schemaReady = false;
    int m_wake[2] = {-1, -1};
    std::atomic_bool m_closed{false};
};
