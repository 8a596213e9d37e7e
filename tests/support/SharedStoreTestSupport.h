#pragma once

#include "tests/support/PostgresTestServer.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/store/DocumentStore.h"

#include <QStringList>

#include <optional>

// What the tests of the shared store on a real server share: the usage count the application's
// analytics keep, the store's console lines, and a fixture on the tests' PostgreSQL server.

// The document of one feature's usage count, and one use of it, as the analytics write them.
inline const DocumentPath kCounter{QStringLiteral("feature_analytics"), QStringLiteral("copy_link")};

inline FieldMap tap()
{
    return {{QStringLiteral("totalTaps"), FieldValue::increment(1)}};
}

inline QStringList storeLines(const ConsoleCapture &console)
{
    QStringList found;
    for (const QString &line : console.lines()) {
        if (line.contains(QLatin1String("[DocumentStore]")))
            found << line;
    }
    return found;
}

inline std::optional<HostedServiceError::Code> errorOf(std::optional<HostedServiceError> error)
{
    return error ? std::optional(error->code()) : std::nullopt;
}

class SharedStoreTest : public IsolatedTest
{
protected:
    PostgresTestServer &server = PostgresTestServer::instance();

    QString uriThrough(const TcpRelay &relay, const QString &database) const
    {
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
            .arg(PostgresTestServer::appRole(), server.appPassword())
            .arg(relay.port())
            .arg(database);
    }
    QString keptFile(int copy) const { return dataDir() + QStringLiteral("/kept-writes-%1.jsonl").arg(copy); }
    // The usage count on the server, or "none".
    QString taps(const QString &database)
    {
        return server.sql(database, QStringLiteral("SELECT coalesce(data->>'totalTaps', 'none') FROM documents WHERE id = 'copy_link';"));
    }
};
