#include "WexloBar/platform/store/PostgresConnection.h"

#include "WexloBar/platform/store/PostgresDocumentStoreSchema.h"

#include <QDebug>

#include <libpq-fe.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Code = HostedServiceError::Code;

// libpq's messages end in a line break and may hold several lines (one per host tried).
QString oneLine(const char *message)
{
    return QString::fromUtf8(message).simplified();
}

QString optionOf(pg_conn *conn, const char *keyword)
{
    QString value;
    if (PQconninfoOption *options = PQconninfo(conn)) {
        for (PQconninfoOption *option = options; option->keyword; ++option) {
            if (qstrcmp(option->keyword, keyword) == 0 && option->val)
                value = QString::fromUtf8(option->val);
        }
        PQconninfoFree(options);
    }
    return value;
}

PostgresFailure failureOf(const PGresult *result)
{
    const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString message = oneLine(PQresultErrorMessage(result));
    const QByteArray errorClass = state.left(2);
    if (errorClass == "22")
        return {Code::invalidArgument, message};
    if (state == "57014") // the server's statement time-out: it did nothing
        return {Code::unavailable, message, true, true};
    // No right to the table, no table, the server going down or out of room: nothing the call
    // could change, and worth a line once.
    if (state == "42501" || state == "42P01" || errorClass == "08" || errorClass == "57" || errorClass == "53")
        return {Code::unavailable, message, true};
    if (errorClass == "40") // a serialization failure or deadlock: the call may go again
        return {Code::unavailable, message};
    return {Code::internal, message};
}

} // namespace

PostgresConnection::PostgresConnection(QByteArray uri, Timeouts timeouts) : m_uri(std::move(uri)), m_timeouts(timeouts)
{
    if (::pipe(m_wake) == 0) {
        ::fcntl(m_wake[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(m_wake[1], F_SETFD, FD_CLOEXEC);
    }
}

PostgresConnection::~PostgresConnection()
{
    drop();
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void PostgresConnection::close()
{
    if (m_closed.exchange(true))
        return;
    // Never read: every poll from now on sees it.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
}

void PostgresConnection::drop()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

PostgresConnection::Wait PostgresConnection::waitFor(short events, Clock::time_point deadline)
{
    pollfd fds[2] = {{PQsocket(m_conn), events, 0}, {m_wake[0], POLLIN, 0}};
    while (true) {
        if (m_closed)
            return Wait::closed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::timedOut;
        const int ready = ::poll(fds, 2, int(std::min<qint64>(left, 60'000)));
        if (ready < 0 && errno != EINTR)
            return Wait::closed;
        if (fds[1].revents)
            return Wait::closed;
        if (ready > 0 && fds[0].revents)
            return Wait::ready;
    }
}

PostgresFailure PostgresConnection::connectionFailure(const QString &what)
{
    const QString detail = m_conn ? oneLine(PQerrorMessage(m_conn)) : QString();
    drop();
    return {Code::unavailable, detail.isEmpty() ? what : what + QStringLiteral(": ") + detail, true};
}

std::optional<PostgresFailure> PostgresConnection::connect()
{
    const char *keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char *values[] = {m_uri.constData(), "WexloBar", nullptr};
    m_conn = PQconnectStartParams(keywords, values, 1);
    if (!m_conn)
        return PostgresFailure{Code::unavailable, QStringLiteral("cannot connect: out of memory"), true};
    if (PQstatus(m_conn) == CONNECTION_BAD)
        return connectionFailure(QStringLiteral("cannot connect"));

    // libpq leaves connect_timeout to the caller of PQconnectPoll; it counts whole seconds, 2 at
    // the least, as libpq's own blocking connect does.
    auto timeout = m_timeouts.connect;
    bool given = false;
    const int seconds = optionOf(m_conn, "connect_timeout").toInt(&given);
    if (given && seconds > 0)
        timeout = std::chrono::seconds(std::max(seconds, 2));
    const auto deadline = Clock::now() + timeout;

    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            return connectionFailure(QStringLiteral("cannot connect"));
        switch (waitFor(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        case Wait::ready:
            break;
        case Wait::timedOut:
            drop();
            return PostgresFailure{Code::unavailable,
                                   QStringLiteral("cannot connect: no answer within %1 s").arg(std::chrono::duration<double>(timeout).count()),
                                   true};
        case Wait::closed:
            drop();
            return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
        }
        state = PQconnectPoll(m_conn);
    }
    if (PQsetnonblocking(m_conn, 1) != 0)
        return connectionFailure(QStringLiteral("cannot use the connection"));
    // The server gives a statement up a little before the client would: a write waiting on a
    // row another copy holds then fails on both sides, and is never done after its caller was
    // told it failed.
    const auto serverLimit = std::max<qint64>(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_timeouts.statement).count() * 9 / 10, 1);
    auto set = execute("SET statement_timeout = " + QByteArray::number(serverLimit), {}, false);
    if (auto *failure = std::get_if<PostgresFailure>(&set)) {
        drop();
        return *failure;
    }
    return std::nullopt;
}

std::optional<PostgresFailure> PostgresConnection::ensureSchema()
{
    if (m_schemaReady)
        return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto check = execute(PostgresDocumentSql::schemaCheck(), {}, true);
        if (auto *failure = std::get_if<PostgresFailure>(&check))
            return *failure;
        const auto &row = std::get<PostgresRows>(check).rows.value(0);
        const bool table = row.value(0) == QByteArray("t");
        const bool index = row.value(1) == QByteArray("t");
        if (table && index)
            break;
        auto made = execute(kPostgresDocumentStoreSchema, {}, false);
        auto *failure = std::get_if<PostgresFailure>(&made);
        if (!failure)
            break;
        if (failure->code != Code::unavailable || !failure->reportable) {
            // Two copies creating the table at once: one of them loses; look again.
            if (attempt == 0)
                continue;
            return *failure;
        }
        const QString where = QStringLiteral("an administrator applies WexloBar/platform/store/PostgresDocumentStore.sql to database \"%1\"")
                                  .arg(QString::fromUtf8(PQdb(m_conn)));
        const QString user = QString::fromUtf8(PQuser(m_conn));
        if (!table) {
            return PostgresFailure{Code::unavailable,
                                   QStringLiteral("the table \"documents\" is missing and user \"%1\" may not create it: %2")
                                       .arg(user, where),
                                   true};
        }
        qWarning().noquote() << QStringLiteral("[DocumentStore] the index \"documents_by_timestamp\" is missing and user \"%1\" "
                                               "may not create it, so the incident history reads the whole table: %2")
                                    .arg(user, where);
        break;
    }
    m_schemaReady = true;
    return std::nullopt;
}

std::optional<PostgresFailure> PostgresConnection::ensureReady()
{
    if (m_closed)
        return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
    if (m_conn) {
        // A connection the server ended meanwhile (a restart, an administrator) has its end
        // waiting to be read: take it now rather than fail the call on it.
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK)
            drop();
    }
    if (!m_conn) {
        if (auto failure = connect())
            return failure;
    }
    return ensureSchema();
}

std::variant<PostgresRows, PostgresFailure> PostgresConnection::execute(const QByteArray &sql,
                                                                        const QList<std::optional<QByteArray>> &parameters,
                                                                        bool extended)
{
    QList<const char *> values;
    values.reserve(parameters.size());
    for (const auto &parameter : parameters)
        values.append(parameter ? parameter->constData() : nullptr);
    const int sent = extended ? PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.constData(),
                                                  nullptr, nullptr, 0)
                              : PQsendQuery(m_conn, sql.constData());
    if (!sent)
        return connectionFailure(QStringLiteral("cannot send to the server"));

    const auto deadline = Clock::now() + m_timeouts.statement;
    auto waitOrFail = [&](short events) -> std::optional<PostgresFailure> {
        switch (waitFor(events, deadline)) {
        case Wait::ready:
            return std::nullopt;
        case Wait::timedOut:
            // What the server did with the statement stays its own: one statement is done whole
            // or not at all.
            drop();
            return PostgresFailure{Code::unavailable,
                                   QStringLiteral("the server did not answer within %1 s")
                                       .arg(std::chrono::duration<double>(m_timeouts.statement).count()),
                                   true, true};
        case Wait::closed:
            drop();
            return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
        }
        return std::nullopt;
    };

    while (true) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return connectionFailure(QStringLiteral("cannot send to the server"));
        if (auto failure = waitOrFail(POLLIN | POLLOUT))
            return *failure;
        if (!PQconsumeInput(m_conn))
            return connectionFailure(QStringLiteral("the connection broke"));
    }

    PostgresRows rows;
    std::optional<PostgresFailure> failure;
    while (true) {
        while (PQisBusy(m_conn)) {
            if (auto waitFailure = waitOrFail(POLLIN))
                return *waitFailure;
            if (!PQconsumeInput(m_conn))
                return connectionFailure(QStringLiteral("the connection broke"));
        }
        PGresult *result = PQgetResult(m_conn);
        if (!result)
            break;
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK:
            for (int r = 0; r < PQntuples(result); ++r) {
                QList<std::optional<QByteArray>> row;
                for (int c = 0; c < PQnfields(result); ++c) {
                    if (PQgetisnull(result, r, c))
                        row.append(std::nullopt);
                    else
                        row.append(QByteArray(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
                }
                rows.rows.append(std::move(row));
            }
            break;
        case PGRES_COMMAND_OK:
            rows.affected = QByteArray(PQcmdTuples(result)).toLongLong();
            break;
        default:
            if (!failure)
                failure = failureOf(result);
            break;
        }
        PQclear(result);
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        PostgresFailure broken = connectionFailure(QStringLiteral("the connection broke"));
        return failure ? PostgresFailure{failure->code, failure->message, true} : broken;
    }
    if (failure)
        return *failure;
    return rows;
}

std::variant<PostgresRows, PostgresFailure> PostgresConnection::run(const PostgresDocumentSql::Statement &statement, bool reads)
{
    for (int attempt = 0;; ++attempt) {
        const bool reused = m_conn != nullptr;
        if (auto failure = ensureReady())
            return *failure;
        auto outcome = execute(statement.sql, statement.parameters, true);
        const auto *failure = std::get_if<PostgresFailure>(&outcome);
        const bool broke = failure && !failure->timedOut && !m_conn && !m_closed;
        if (reads && reused && broke && attempt == 0)
            continue;
        return outcome;
    }
}
