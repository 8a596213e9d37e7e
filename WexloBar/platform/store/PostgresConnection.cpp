#include "WexloBar/platform/store/PostgresConnection.h"

#include "WexloBar/platform/store/KeptWrites.h"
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

PostgresFailure classified(const PGresult *result)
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

PostgresFailure failureOf(const PGresult *result)
{
    PostgresFailure failure = classified(result);
    failure.sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return failure;
}

} // namespace

PostgresConnection::PostgresConnection(QByteArray uri, Timeouts timeouts, std::function<void(const QString &)> notice)
    : m_uri(std::move(uri)), m_timeouts(timeouts), m_notice(std::move(notice))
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

PostgresFailure PostgresConnection::connectionFailure(const QString &what, bool mayHaveRun)
{
    const QString detail = m_conn ? oneLine(PQerrorMessage(m_conn)) : QString();
    drop();
    return {Code::unavailable, detail.isEmpty() ? what : what + QStringLiteral(": ") + detail, true, false, mayHaveRun};
}

void PostgresConnection::receiveNotice(void *self, const PGresult *result)
{
    auto *connection = static_cast<PostgresConnection *>(self);
    // A pooler's own messages carry only the localized severity.
    QByteArray severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity.isEmpty())
        severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
    // The server ending the session: the next call finds the connection gone and makes another.
    if (severity == "FATAL" || severity == "PANIC" || !connection->m_notice)
        return;
    connection->m_notice(oneLine(PQresultErrorMessage(result)));
}

std::optional<PostgresFailure> PostgresConnection::connect(Clock::time_point callDeadline)
{
    const char *keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char *values[] = {m_uri.constData(), "WexloBar", nullptr};
    m_conn = PQconnectStartParams(keywords, values, 1);
    if (!m_conn)
        return PostgresFailure{Code::unavailable, QStringLiteral("cannot connect: out of memory"), true};
    if (PQstatus(m_conn) == CONNECTION_BAD)
        return connectionFailure(QStringLiteral("cannot connect"));
    PQsetNoticeReceiver(m_conn, &PostgresConnection::receiveNotice, this);

    // libpq leaves connect_timeout to the caller of PQconnectPoll; it counts whole seconds, 2 at
    // the least, as libpq's own blocking connect does.
    auto timeout = m_timeouts.connect;
    bool given = false;
    const int seconds = optionOf(m_conn, "connect_timeout").toInt(&given);
    if (given && seconds > 0)
        timeout = std::chrono::seconds(std::max(seconds, 2));
    const auto deadline = std::min(Clock::now() + timeout, callDeadline);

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
                                   true, true};
        case Wait::closed:
            drop();
            return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
        }
        state = PQconnectPoll(m_conn);
    }
    if (PQsetnonblocking(m_conn, 1) != 0)
        return connectionFailure(QStringLiteral("cannot use the connection"));
    m_lastAnswer = Clock::now();
    return learnClock(callDeadline);
}

// A write carries its deadline in the server's clock, which need not agree with ours.
std::optional<PostgresFailure> PostgresConnection::learnClock(Clock::time_point deadline)
{
    using namespace std::chrono;
    const auto before = system_clock::now();
    auto outcome = execute("SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint", {}, true, deadline);
    const auto after = system_clock::now();
    if (auto *failure = std::get_if<PostgresFailure>(&outcome)) {
        drop();
        return *failure;
    }
    bool ok = false;
    const qint64 serverMs = std::get<PostgresRows>(outcome).rows.value(0).value(0).value_or(QByteArray()).toLongLong(&ok);
    if (!ok) {
        drop();
        return PostgresFailure{Code::unavailable, QStringLiteral("the server did not tell its time"), true};
    }
    const qint64 beforeMs = duration_cast<milliseconds>(before.time_since_epoch()).count();
    const qint64 afterMs = duration_cast<milliseconds>(after.time_since_epoch()).count();
    m_clockOffsetMs = serverMs - (beforeMs + afterMs) / 2;
    m_clockErrorMs = (afterMs - beforeMs) / 2 + 1;
    return std::nullopt;
}

PostgresDocumentSql::Deadline PostgresConnection::serverDeadline(Clock::time_point deadline) const
{
    using namespace std::chrono;
    const qint64 left = duration_cast<milliseconds>(deadline - Clock::now()).count();
    const qint64 nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Early rather than late by what the offset may be off: never done once the caller has let
    // go. A clock stepped since the offset was learnt can only make it later, which the time
    // left bounds.
    return {nowMs + left + m_clockOffsetMs - m_clockErrorMs, left};
}

std::optional<PostgresFailure> PostgresConnection::ensureSchema(Clock::time_point deadline)
{
    if (m_schemaReady)
        return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto check = execute(PostgresDocumentSql::schemaCheck(), {}, true, deadline);
        if (auto *failure = std::get_if<PostgresFailure>(&check))
            return *failure;
        const auto &row = std::get<PostgresRows>(check).rows.value(0);
        const bool table = row.value(0) == QByteArray("t");
        const bool index = row.value(1) == QByteArray("t");
        if (table && index)
            break;
        auto made = execute(kPostgresDocumentStoreSchema, {}, false, deadline);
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

// What the server sent while the connection was idle (its word that it ends the session, and
// then the end of the stream) is read now, so that a statement never goes out on a session that
// is already gone.
void PostgresConnection::drainInput()
{
    while (m_conn) {
        pollfd fd{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        // PQisBusy parses what came in, so that a message is taken (and a notice passed on).
        if (!PQconsumeInput(m_conn) || (PQisBusy(m_conn), PQstatus(m_conn) != CONNECTION_OK)) {
            drop();
            return;
        }
    }
}

// A round trip: a session a server, a pooler or a firewall ended quietly shows only when it is
// used. It learns the server's clock again on the way, so that a step of either clock since costs
// no write. A silent server costs the call's time, with nothing of the write sent.
std::optional<PostgresFailure> PostgresConnection::checkAlive(Clock::time_point deadline)
{
    if (auto failure = learnClock(deadline)) {
        if (failure->timedOut || m_closed) {
            failure->mayHaveRun = false;
            return failure;
        }
        // Broken (the connection is gone): a new connection takes the write.
    }
    return std::nullopt;
}

std::optional<PostgresFailure> PostgresConnection::ensureReady(Clock::time_point deadline, bool isWrite)
{
    if (m_closed)
        return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed")};
    drainInput();
    if (m_conn && isWrite && Clock::now() - m_lastAnswer > idleBeforeCheck) {
        if (auto failure = checkAlive(deadline))
            return failure;
    }
    if (!m_conn) {
        if (auto failure = connect(deadline)) {
            failure->noSession = !m_closed;
            return failure;
        }
    }
    auto failure = ensureSchema(deadline);
    if (failure)
        failure->noSession = failure->reportable && !m_closed;
    return failure;
}

PostgresConnection::Outcome PostgresConnection::execute(const QByteArray &sql, const QList<std::optional<QByteArray>> &parameters,
                                                        bool extended, Clock::time_point deadline)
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

    if (auto failure = flushAll(deadline))
        return *failure;
    PostgresRows rows;
    std::optional<PostgresFailure> failure;
    while (true) {
        if (auto waitFailure = awaitInput(deadline))
            return *waitFailure;
        PGresult *result = PQgetResult(m_conn);
        if (!result)
            break;
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK:
            addRows(result, rows);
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
        // The server's own error says what it did (nothing: it ran the statement and failed it);
        // a break without one leaves that open.
        PostgresFailure broken = connectionFailure(QStringLiteral("the connection broke"), true);
        return failure ? PostgresFailure{failure->code, failure->message, true} : broken;
    }
    m_lastAnswer = Clock::now();
    if (failure) {
        leaveReadOnlySession(*failure);
        return *failure;
    }
    return rows;
}

void PostgresConnection::addRows(const PGresult *result, PostgresRows &rows)
{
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
}

// Past the deadline or closed, the connection goes: what the server did with what it was sent
// stays its own (a transaction is done whole or not at all), and the failure says whether all
// of it was out.
std::optional<PostgresFailure> PostgresConnection::waitOrFail(short events, Clock::time_point deadline, bool allSent)
{
    switch (waitFor(events, deadline)) {
    case Wait::ready:
        return std::nullopt;
    case Wait::timedOut:
        drop();
        return PostgresFailure{Code::unavailable,
                               QStringLiteral("the server did not answer within %1 s")
                                   .arg(std::chrono::duration<double>(m_timeouts.statement).count()),
                               true, true, allSent};
    case Wait::closed:
        drop();
        return PostgresFailure{Code::unavailable, QStringLiteral("the store was closed"), false, false, allSent};
    }
    return std::nullopt;
}

// Until the last byte is out, the server has no whole statement to run; after it, silence or a
// break leaves open whether it ran. What the server sends meanwhile is read, so that neither
// side waits on the other with full buffers.
std::optional<PostgresFailure> PostgresConnection::flushAll(Clock::time_point deadline)
{
    while (true) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            return std::nullopt;
        if (flushed < 0)
            return connectionFailure(QStringLiteral("cannot send to the server"));
        if (auto failure = waitOrFail(POLLIN | POLLOUT, deadline, false))
            return failure;
        if (!PQconsumeInput(m_conn))
            return connectionFailure(QStringLiteral("the connection broke"));
    }
}

// Until a result can be taken without waiting; the statements are all out.
std::optional<PostgresFailure> PostgresConnection::awaitInput(Clock::time_point deadline)
{
    while (PQisBusy(m_conn)) {
        if (auto failure = waitOrFail(POLLIN, deadline, true))
            return failure;
        if (!PQconsumeInput(m_conn))
            return connectionFailure(QStringLiteral("the connection broke"), true);
    }
    return std::nullopt;
}

// In pipeline mode the statements up to the one Sync are one transaction, which the server
// commits at the Sync when none failed, and rolls back otherwise.
PostgresBatchOutcome PostgresConnection::executePipeline(const QList<PostgresDocumentSql::Statement> &statements,
                                                         Clock::time_point deadline)
{
    PostgresBatchOutcome outcome;
    if (PQenterPipelineMode(m_conn) != 1) {
        outcome.failure = connectionFailure(QStringLiteral("cannot send to the server"));
        return outcome;
    }
    for (const auto &statement : statements) {
        QList<const char *> values;
        values.reserve(statement.parameters.size());
        for (const auto &parameter : statement.parameters)
            values.append(parameter ? parameter->constData() : nullptr);
        if (!PQsendQueryParams(m_conn, statement.sql.constData(), int(values.size()), nullptr, values.constData(), nullptr, nullptr,
                               0)) {
            outcome.failure = connectionFailure(QStringLiteral("cannot send to the server"));
            return outcome;
        }
    }
    if (!PQpipelineSync(m_conn)) {
        outcome.failure = connectionFailure(QStringLiteral("cannot send to the server"));
        return outcome;
    }
    if (auto failure = flushAll(deadline)) {
        outcome.failure = failure;
        return outcome;
    }

    QList<PostgresRows> rows(statements.size());
    int index = 0;
    while (true) {
        if (auto failure = awaitInput(deadline)) {
            // The connection went: whether the server committed stays open, which the numbers make
            // no matter.
            outcome.failure = failure;
            outcome.failedAt = -1;
            return outcome;
        }
        PGresult *result = PQgetResult(m_conn);
        if (!result) { // the end of one statement's results
            // A broken connection has no Sync to come: its results end here.
            if (PQstatus(m_conn) != CONNECTION_OK || ++index > statements.size()) {
                outcome.failure = connectionFailure(QStringLiteral("the connection broke"), true);
                outcome.failedAt = -1;
                return outcome;
            }
            continue;
        }
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && index < rows.size()) {
            addRows(result, rows[index]);
        } else if (status == PGRES_FATAL_ERROR && !outcome.failure) {
            outcome.failure = failureOf(result);
            outcome.failedAt = index < statements.size() ? index : -1;
        }
        PQclear(result);
        if (status == PGRES_PIPELINE_SYNC)
            break;
    }
    if (!PQexitPipelineMode(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        const PostgresFailure broken = connectionFailure(QStringLiteral("the connection broke"), true);
        if (!outcome.failure)
            outcome.failure = broken;
        return outcome;
    }
    m_lastAnswer = Clock::now();
    if (outcome.failure)
        leaveReadOnlySession(*outcome.failure);
    else
        outcome.rows = std::move(rows);
    return outcome;
}

// A session may stay read-only for its whole life (a setting of the database it began with, a
// standby it was made on): the next write tries a new one.
void PostgresConnection::leaveReadOnlySession(const PostgresFailure &failure)
{
    if (failure.sqlState == "25006")
        drop();
}

PostgresConnection::Outcome PostgresConnection::read(const PostgresDocumentSql::Statement &statement, Clock::time_point deadline)
{
    return run([&statement](PostgresDocumentSql::Deadline) { return statement; }, false, deadline);
}

PostgresConnection::Outcome PostgresConnection::write(const DocumentPath &path, const FieldMap &data,
                                                      PostgresDocumentSql::WriteKind kind, Clock::time_point deadline)
{
    auto make = [&](PostgresDocumentSql::Deadline serverDeadline) { return PostgresDocumentSql::write(path, data, kind, serverDeadline); };
    auto lateByServer = [](const Outcome &outcome) {
        const auto *rows = std::get_if<PostgresRows>(&outcome);
        const auto row = rows ? rows->rows.value(0) : QList<std::optional<QByteArray>>();
        return rows && row.value(0).value_or("0") == "0" && row.value(2).value_or("t") == "f";
    };
    auto outcome = run(make, true, deadline);
    // Late by the server's clock while ours has time left: a clock stepped since the offset was
    // learnt. The write did nothing; it goes once more with the offset learnt again.
    if (lateByServer(outcome) && Clock::now() < deadline && m_conn && !learnClock(deadline))
        outcome = run(make, true, deadline);
    if (lateByServer(outcome)) {
        return PostgresFailure{Code::unavailable,
                               QStringLiteral("the server did not answer within %1 s")
                                   .arg(std::chrono::duration<double>(m_timeouts.statement).count()),
                               true, true, false};
    }
    return outcome;
}

PostgresBatchOutcome PostgresConnection::writeNumbered(const std::vector<KeptWrite> &writes, Clock::time_point deadline)
{
    QList<PostgresDocumentSql::Statement> statements;
    statements.reserve(qsizetype(writes.size()));
    for (int i = 0; i < int(writes.size()); ++i) {
        const KeptWrite &write = writes[std::size_t(i)];
        try {
            statements.append(PostgresDocumentSql::write(write.path, write.data, write.kind, write.sequence));
        } catch (const HostedServiceError &refused) { // a value the server cannot keep
            return {{}, PostgresFailure{refused.code(), refused.message()}, i};
        }
    }
    for (int attempt = 0;; ++attempt) {
        const bool reused = m_conn != nullptr;
        if (auto failure = ensureReady(deadline, true))
            return {{}, failure, -1};
        PostgresBatchOutcome outcome = executePipeline(statements, deadline);
        const bool broke = outcome.failure && outcome.failedAt < 0 && !outcome.failure->timedOut && !m_conn && !m_closed;
        // Numbered, a write sent twice is applied once: a broken old connection costs nothing.
        if (reused && broke && attempt == 0)
            continue;
        return outcome;
    }
}

PostgresConnection::Outcome PostgresConnection::run(const Make &make, bool isWrite, Clock::time_point deadline)
{
    for (int attempt = 0;; ++attempt) {
        const bool reused = m_conn != nullptr;
        if (auto failure = ensureReady(deadline, isWrite))
            return *failure;
        PostgresDocumentSql::Statement statement;
        try {
            statement = make(serverDeadline(deadline));
        } catch (const HostedServiceError &refused) { // a value the server cannot keep
            return PostgresFailure{refused.code(), refused.message()};
        }
        auto outcome = execute(statement.sql, statement.parameters, true, deadline);
        const auto *failure = std::get_if<PostgresFailure>(&outcome);
        const bool broke = failure && !failure->timedOut && !m_conn && !m_closed;
        if (reused && broke && attempt == 0 && (!isWrite || !failure->mayHaveRun))
            continue;
        return outcome;
    }
}
