#pragma once

#include <QString>

#include <libpq-fe.h>

#include <optional>

// A plain libpq session, as the store holds one, for a test to hold beside it (a lock, a
// connection slot). Its URI carries the password (the test process's own environment has no
// PGPASSWORD) and a connect_timeout. Each statement blocks until the server answers.
class LibpqSession
{
public:
    explicit LibpqSession(const QString &uri)
        : m_conn(PQconnectdb((uri + (uri.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
                              + QStringLiteral("connect_timeout=10"))
                                 .toUtf8()
                                 .constData()))
    {
    }
    ~LibpqSession() { PQfinish(m_conn); }
    LibpqSession(const LibpqSession &) = delete;
    LibpqSession &operator=(const LibpqSession &) = delete;

    bool isOpen() const { return PQstatus(m_conn) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(); }
    // The first value `statement` returns (empty for a statement without rows), or none when it
    // fails: error() says why.
    std::optional<QString> value(const QString &statement)
    {
        PGresult *result = PQexec(m_conn, statement.toUtf8().constData());
        std::optional<QString> value;
        if (PQresultStatus(result) == PGRES_TUPLES_OK)
            value = PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
        else if (PQresultStatus(result) == PGRES_COMMAND_OK)
            value = QString();
        PQclear(result);
        return value;
    }

private:
    PGconn *m_conn;
};
