// The shared store against a real PostgreSQL server: what only it has (its table read with psql,
// its index, its schema, its connection), what it does when the server or the network fails, and
// the cases where it differs from the embedded store on purpose.
#include "tests/support/HttpTestServer.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/StackHealthCalculator.h"
#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentSql.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"
#include "WexloBar/platform/Tasks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

FieldValue text(const char *value)
{
    // Shorthand for a text field from a UTF-8 literal.
    return FieldValue::text(QString::fromUtf8(value));
}

// The back-off after the server was found away is short, so that a test waits it out.
const PostgresConnection::Timeouts kShort{2s, 3s, 100ms, 400ms};

// Until a store that found the server away looks for it again.
void waitOutRetry()
{
    // The longest back-off, kShort.retryMost, plus a 100 ms margin, so that after it the store
    // tries the server again.
    spinEventLoop(kShort.retryMost + 100ms);
}

class PostgresDocumentStoreTest : public IsolatedTest
{
protected:
    // One PostgreSQL server shared by every test; each test makes its own database with
    // createDatabase, so no test sees another's rows.
    PostgresTestServer &server = PostgresTestServer::instance();

    std::unique_ptr<PostgresDocumentStore> storeOn(const QString &database, PostgresConnection::Timeouts timeouts = kShort)
    {
        // A store on the app role's URI with its password in it, using the short time-outs unless
        // a test gives others.
        return std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database), timeouts);
    }
    QString relayUri(const TcpRelay &relay, const QString &database) const
    {
        // The same role and password, but through the relay's port, so the test can silence or cut
        // the connection between store and server.
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
            .arg(PostgresTestServer::appRole(), server.appPassword())
            .arg(relay.port())
            .arg(database);
    }
    static std::optional<HostedServiceError::Code> errorOf(std::optional<HostedServiceError> error)
    {
        // Keeps only the error's code, or nullopt when the call succeeded, so that outcomes
        // compare with EXPECT_EQ.
        return error ? std::optional(error->code()) : std::nullopt;
    }
};

QStringList linesWith(const ConsoleCapture &console, const QString &part)
{
    // Every captured line holding the given text, in the order written.
    QStringList found;
    for (const QString &line : console.lines()) {
        if (line.contains(part))
            found << line;
    }
    return found;
}

} // namespace

TEST_F(PostgresDocumentStoreTest, TheTableReadsWithPsqlAsTheFileReadsWithSqlite3)
{
    const QString database = server.createDatabase();
    auto store = storeOn(database);
    // An integer, a double too large to print without an exponent-free decimal of eleven digits,
    // and a text, so the row shows how each kind is kept.
    runTask(store->setData({QStringLiteral("global_incidents"), QStringLiteral("GitHub_major_outage_2025-03-07-14")},
                           {{QStringLiteral("service"), text("GitHub")}, {QStringLiteral("count"), FieldValue::integer(2)},
                            {QStringLiteral("share"), FieldValue::real(1e10)}}));
    // psql prints the columns joined by "|"; the keys come back in the server's own jsonb order,
    // not the order they were written in.
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT collection, id, data FROM documents")),
              QStringLiteral("global_incidents|GitHub_major_outage_2025-03-07-14|{\"count\": 2, \"share\": 10000000000.0, \"service\": \"GitHub\"}"));
    // A double stays a double though the server keeps numbers as decimals.
    EXPECT_EQ(runTask(store->getDocument({QStringLiteral("global_incidents"), QStringLiteral("GitHub_major_outage_2025-03-07-14")}))
                  .data.value(QStringLiteral("share")),
              FieldValue::real(1e10));
}

// U+0000 and a lone surrogate have no form in the server's UTF-8 text: the shared store refuses
// them where the embedded file keeps them, rather than keep other text than it was given.
TEST_F(PostgresDocumentStoreTest, ATextTheServerCannotKeepIsRefusedWhereTheFileKeepsIt)
{
    const QString database = server.createDatabase();
    auto shared = storeOn(database);
    SqliteDocumentStore embedded(dataDir() + QStringLiteral("/documents.sqlite"));
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b");
    struct Row {
        const char *what;
        DocumentPath path;
        FieldMap data;
    };
    const Row rows[] = {
        {"U+0000 in a value", {QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), FieldValue::text(nul)}}},
        {"a lone surrogate in a value", {QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), FieldValue::text(lone)}}},
        {"a lone surrogate in an array union", {QStringLiteral("c"), QStringLiteral("d")},
         {{QStringLiteral("v"), FieldValue::arrayUnion({FieldValue::text(lone)})}}},
        {"U+0000 in a nested map's value", {QStringLiteral("c"), QStringLiteral("d")},
         {{QStringLiteral("m"), FieldValue::map({{QStringLiteral("k"), FieldValue::text(nul)}})}}},
        {"U+0000 in a document id", {QStringLiteral("c"), nul}, {{QStringLiteral("v"), text("x")}}},
        {"a lone surrogate in a collection name", {lone, QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The shared store refuses with invalidArgument where the embedded store takes the same
        // write, for values, nested values, array unions, ids and collection names alike.
        EXPECT_EQ(errorOf(taskError(shared->setData(row.path, row.data))), HostedServiceError::Code::invalidArgument);
        EXPECT_EQ(errorOf(taskError(embedded.setData(row.path, row.data))), std::nullopt);
    }
    // A query whose filter value holds U+0000 is refused in the same way, before it reaches the
    // server.
    Query query(QStringLiteral("c"));
    query.whereEqualTo(QStringLiteral("v"), FieldValue::text(nul));
    EXPECT_EQ(errorOf(taskError(shared->getDocuments(query))), HostedServiceError::Code::invalidArgument);
    // None of the refused writes left a row behind.
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents")), QStringLiteral("0"));
}

TEST_F(PostgresDocumentStoreTest, TheIncidentQueriesReadOnlyWhatTheyReturnThroughTheIndex)
{
    const QString database = server.createDatabase();
    // 100,000 incident documents, one an hour back from now; and as many of another collection.
    server.sql(database, QStringLiteral(
        "INSERT INTO documents (collection, id, data) SELECT c, 'doc' || i, jsonb_build_object("
        " 'service', 'S' || (i % 120), 'status', 'major_outage', 'timestamp', jsonb_build_object('__timestamp__',"
        " to_char((now() - make_interval(hours => i)) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')))"
        " FROM generate_series(1, 100000) AS i, (VALUES ('global_incidents'), ('other')) AS t(c); ANALYZE documents;"));
    // Taken after the rows were made, so doc1, made an hour before its own now(), is just over an
    // hour old here.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The query the stack health calculation sends; PostgresDocumentSql::query turns it into the
    // SQL text with $n placeholders and the parameters the store binds, an empty optional standing
    // for NULL.
    const Query query = StackHealthCalculator::windowQuery(now);
    const auto statement = PostgresDocumentSql::query(query);

    // The plan the server picks for the statement as the store sends it, run once.
    QStringList values;
    // Each parameter becomes a single-quoted literal, so EXPLAIN can run the statement as plain
    // text.
    for (const auto &parameter : statement.parameters)
        values << (parameter ? QStringLiteral("'%1'").arg(QString::fromUtf8(*parameter)) : QStringLiteral("NULL"));
    const QString sql = QString::fromUtf8(statement.sql);
    QString prepared = sql;
    // Replaced from the highest number down: replacing $1 first would also change the start of
    // $10, $11 and so on.
    for (qsizetype i = statement.parameters.size(); i >= 1; --i)
        prepared.replace(QStringLiteral("$%1").arg(i), values[i - 1]);
    // EXPLAIN ANALYZE runs the statement for real and returns a JSON array of one object whose
    // "Plan" is the plan's root node.
    const QString plan = server.sql(database, QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) ") + prepared + QLatin1Char(';'));
    const QJsonObject top = QJsonDocument::fromJson(plan.toUtf8()).array().first().toObject().value(QLatin1String("Plan")).toObject();

    QStringList nodes;
    qint64 rowsRead = 0;
    // Records each node's type and index name. For a node that reads a table it adds the rows
    // returned and the rows its filter threw away, which together are the rows that node touched.
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        nodes << node.value(QLatin1String("Node Type")).toString() + QLatin1Char(' ') + node.value(QLatin1String("Index Name")).toString();
        if (node.contains(QLatin1String("Relation Name")))
            rowsRead += qint64(node.value(QLatin1String("Actual Rows")).toDouble()) + qint64(node.value(QLatin1String("Rows Removed by Filter")).toDouble());
        for (const auto child : node.value(QLatin1String("Plans")).toArray())
            walk(child.toObject());
    };
    walk(top);
    // The timestamp index must be used and no Sort node needed, so the order comes from the index
    // itself.
    EXPECT_TRUE(nodes.join(QLatin1Char(',')).contains(QLatin1String("Index Scan documents_by_timestamp"))) << nodes.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(nodes.join(QLatin1Char(',')).contains(QLatin1String("Sort"))) << nodes.join(QLatin1Char(',')).toStdString();
    // A week back is 167 documents (one an hour, the newest an hour old).
    EXPECT_LE(rowsRead, 170) << plan.toStdString();

    auto store = storeOn(database);
    const auto documents = runTask(store->getDocuments(query));
    ASSERT_EQ(documents.size(), 167);
    // Newest first: doc1 is the youngest and doc167 the oldest inside the week.
    EXPECT_EQ(documents.first().documentId, QStringLiteral("doc1"));
    EXPECT_EQ(documents.last().documentId, QStringLiteral("doc167"));
}

TEST_F(PostgresDocumentStoreTest, TheStoreMakesItsTableAndIndexWhereItsRoleMay)
{
    // The app role may create in this schema, so the store's first write must make both the table
    // and the index.
    const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayCreate);
    auto store = storeOn(database);
    runTask(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT to_regclass('documents') IS NOT NULL, to_regclass('documents_by_timestamp') IS NOT NULL")),
              QStringLiteral("t|t"));
    // Two copies starting at once on a fresh database both find their table.
    const QString fresh = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayCreate);
    auto first = storeOn(fresh);
    auto second = storeOn(fresh);
    std::optional<HostedServiceError> firstError, secondError;
    bool firstDone = false, secondDone = false;
    // Takes its store, error and done flag by pointer so that results land in locals the loop
    // below watches. A failure is caught and kept, and done is set either way.
    auto write = [](DocumentStore *store, QString id, std::optional<HostedServiceError> *error, bool *done) -> QCoro::Task<> {
        try {
            const DocumentPath path{QStringLiteral("c"), id};
            const FieldMap data{{QStringLiteral("v"), FieldValue::integer(1)}};
            auto written = store->setData(path, data);
            co_await written;
        } catch (const HostedServiceError &e) {
            *error = e;
        }
        *done = true;
    };
    // Both writes start before the loop spins the event loop, so the two stores meet the empty
    // database together.
    startTaskNow([&] { return write(first.get(), QStringLiteral("a"), &firstError, &firstDone); });
    startTaskNow([&] { return write(second.get(), QStringLiteral("b"), &secondError, &secondDone); });
    QElapsedTimer timer;
    timer.start();
    // Spins until both are done or 20 s have gone by, so a hung store fails the test instead of
    // hanging it.
    while (!(firstDone && secondDone) && timer.elapsed() < 20000)
        spinEventLoop(10ms);
    // gtest evaluates the streamed message only when the check fails, so the error is dereferenced
    // only when it is there.
    EXPECT_FALSE(firstError) << firstError->message().toStdString();
    EXPECT_FALSE(secondError) << secondError->message().toStdString();
    EXPECT_EQ(server.sql(fresh, QStringLiteral("SELECT count(*) FROM documents")), QStringLiteral("2"));
}

TEST_F(PostgresDocumentStoreTest, ARoleThatMayNotMakeTheTableGetsOneLineNamingTheSqlFile)
{
    // Here the role may not create the table, so every write must fail with unavailable.
    const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayNotCreate);
    auto store = storeOn(database);
    ConsoleCapture console;
    // Two failing calls, yet the console gets one line: the reason is not said again on each call.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errorOf(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}))),
                  HostedServiceError::Code::unavailable);
    }
    const QStringList lines = linesWith(console, QStringLiteral("[DocumentStore]"));
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // The line names the schema file an administrator must apply and the database, but not the
    // password.
    EXPECT_TRUE(lines[0].contains(QLatin1String("WexloBar/platform/store/PostgresDocumentStore.sql"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(database)) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(server.appPassword()));

    // Once an administrator has applied the file, the same store goes on.
    QFile schema(QStringLiteral(WEXLOBAR_POSTGRES_SCHEMA));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    // The schema is applied through the server helper, and the app role is granted what the store
    // needs on the new table.
    server.sql(database, QString::fromUtf8(schema.readAll()) + QStringLiteral("\nGRANT SELECT, INSERT, UPDATE ON documents TO wexlobar_app;"));
    // The store found the table missing; it looks again only after its back-off.
    waitOutRetry();
    EXPECT_EQ(errorOf(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}))),
              std::nullopt);
    EXPECT_EQ(runTask(store->getDocument({QStringLiteral("c"), QStringLiteral("d")})).data.value(QStringLiteral("v")), text("x"));
}

// Each way of not getting a working connection: every call fails, soon, and the console says
// what is wrong once, naming the database but never the password.
TEST_F(PostgresDocumentStoreTest, AConnectionThatCannotBeMadeGivesOneClearLineAndNoHang)
{
    const QString database = server.createDatabase();
    const QString password = QStringLiteral("s3cret-Pa55word");
    HttpTestServer http;
    // A relay that accepts connections and never passes on a byte, so libpq waits for an answer
    // that does not come.
    TcpRelay silent(QStringLiteral("127.0.0.1"), server.port());
    silent.setSilent(true);
    // Listening and then closing gives a port on which, just now, nothing listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    struct Row {
        const char *what;
        QString uri;
        const char *says;
    };
    // The right password wherever the row is not about the password: neither may show.
    const auto on = [&](quint16 port, const QString &db, const QString &user = QStringLiteral("wexlobar_app"),
                        const QString &given = PostgresTestServer::instance().appPassword()) {
        // connect_timeout=2 is libpq's limit, in seconds, on making a connection; it bounds each
        // call in the rows below.
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4?connect_timeout=2").arg(user, given).arg(port).arg(db);
    };
    // Each row gives the words its one line must hold. The wrong-password row uses the test's own
    // password so the test can check that it never shows; an unknown user expects the same words
    // as a wrong password.
    const Row rows[] = {
        {"a wrong password", on(server.port(), database, QStringLiteral("wexlobar_app"), password), "password authentication failed"},
        {"an unknown database", on(server.port(), QStringLiteral("no_such_database")), "does not exist"},
        {"an unknown user", on(server.port(), database, QStringLiteral("nobody_here")), "password authentication failed"},
        {"a URI that does not parse", QStringLiteral("postgresql://wexlobar_app:%1@[127.0.0.1:5432/db").arg(password), "does not parse"},
        {"an option libpq does not know", on(server.port(), database) + QStringLiteral("&colour=blue"), "does not parse"},
        {"an HTTP server on the port", on(http.port(), database), "cannot connect"},
        {"a server that accepts and never answers", on(silent.port(), database), "no answer within 2 s"},
        {"nothing listening", on(closedPort, database), "Connection refused"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ConsoleCapture console;
        QElapsedTimer timer;
        timer.start();
        {
            // Scoped so that the store is destroyed inside the timed span too.
            PostgresDocumentStore store(row.uri, kShort);
            // The store's description must not show the password, whichever row gave it.
            EXPECT_FALSE(store.description().contains(password));
            EXPECT_EQ(errorOf(taskError(store.getDocument({QStringLiteral("c"), QStringLiteral("d")}))), HostedServiceError::Code::unavailable);
            EXPECT_EQ(errorOf(taskError(store.setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}))),
                      HostedServiceError::Code::unavailable);
        }
        // Bounded by the connect time-out (2 s a call), never by the server.
        EXPECT_LT(timer.elapsed(), 10000);
        const QStringList lines = linesWith(console, QStringLiteral("[DocumentStore]"));
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(row.says))) << lines[0].toStdString();
        // No captured line at all, not only the store's own, may hold either password.
        for (const QString &line : console.lines()) {
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
            EXPECT_FALSE(line.contains(server.appPassword())) << line.toStdString();
        }
    }
    // No row of the database was written by any failing store.
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents")), QStringLiteral("0"));
}

// libpq's own ways to give a password work, as for any PostgreSQL client.
TEST_F(PostgresDocumentStoreTest, LibpqFindsThePasswordWhereItLooksForOne)
{
    const QString database = server.createDatabase();
    const QString pgpass = dataDir() + QStringLiteral("/pgpass");
    QFile file(pgpass);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A pgpass line is host:port:database:user:password.
    file.write(QStringLiteral("127.0.0.1:%1:%2:wexlobar_app:%3\n").arg(server.port()).arg(database, server.appPassword()).toUtf8());
    file.close();
    // libpq ignores a password file that the group or others may read, so the file is made
    // owner-only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct Row {
        const char *what;
        const char *variable;
        QString value;
    };
    const Row rows[] = {
        {"PGPASSWORD", "PGPASSWORD", server.appPassword()},
        {"a pgpass file", "PGPASSFILE", pgpass},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        qputenv(row.variable, row.value.toUtf8());
        // A URI without a password, so it can come only from the variable under test.
        PostgresDocumentStore store(server.appUri(database), kShort);
        // The document id is the variable's name, so the two rows write two documents.
        EXPECT_EQ(errorOf(taskError(store.setData({QStringLiteral("c"), QString::fromLatin1(row.variable)}, {{QStringLiteral("v"), text("x")}}))),
                  std::nullopt);
        // Unset before the next row, so that each row proves only its own source.
        qunsetenv(row.variable);
    }
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents")), QStringLiteral("2"));
}

TEST_F(PostgresDocumentStoreTest, TheServerGoingAwayFailsCallsAndItsReturnNeedsNoRestart)
{
    const QString database = server.createDatabase();
    auto store = storeOn(database);
    // n starts at 1 while the server is up.
    runTask(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("n"), FieldValue::integer(1)}}));
    ConsoleCapture console;

    server.stop();
    EXPECT_EQ(errorOf(taskError(store->getDocument({QStringLiteral("c"), QStringLiteral("d")}))), HostedServiceError::Code::unavailable);
    EXPECT_EQ(errorOf(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("n"), FieldValue::increment(1)}},
                                               SetMode::merge))),
              HostedServiceError::Code::unavailable);
    // Two failed calls while the server is away, yet one console line.
    EXPECT_EQ(linesWith(console, QStringLiteral("[DocumentStore]")).size(), 1) << console.lines().join(QLatin1Char('\n')).toStdString();

    server.start();
    // Started again; the store tries once its back-off has passed.
    waitOutRetry();
    EXPECT_EQ(errorOf(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("n"), FieldValue::increment(1)}},
                                               SetMode::merge))),
              std::nullopt);
    // 2: the increment that failed while the server was away was not applied later, and the one
    // after it was applied once.
    EXPECT_EQ(runTask(store->getDocument({QStringLiteral("c"), QStringLiteral("d")})).data.value(QStringLiteral("n")), FieldValue::integer(2));

    // Stopped and started between two calls: the first call after it goes through.
    server.stop();
    server.start();
    // The first call after a quick stop and start succeeds without waiting out any back-off.
    EXPECT_EQ(errorOf(taskError(store->getDocument({QStringLiteral("c"), QStringLiteral("d")}))), std::nullopt);
    // A line saying the server answers again is somewhere in what was captured since the first
    // stop.
    EXPECT_TRUE(console.contains(QStringLiteral("answers again")));
}

TEST_F(PostgresDocumentStoreTest, AWriteCutInItsMiddleHappenedWholeOrNotAtAll)
{
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    PostgresDocumentStore store(relayUri(relay, database), kShort);
    const DocumentPath path{QStringLiteral("c"), QStringLiteral("d")};
    // A known state: 1,000 letters in v and n at 1, written again before each cut.
    const FieldMap before{{QStringLiteral("v"), FieldValue::text(QString(1000, QLatin1Char('a')))}, {QStringLiteral("n"), FieldValue::integer(1)}};
    runTask(store.setData(path, before));
    // Two million letters, far more than every cut below, so each cut falls while the write is
    // being sent.
    const FieldMap big{{QStringLiteral("v"), FieldValue::text(QString(2'000'000, QLatin1Char('b')))}};

    FieldMap merged = before;
    merged.insert(QStringLiteral("v"), big.value(QStringLiteral("v")));
    // A cut near the start, in the middle and just before the end of the write.
    for (qint64 cut : {qint64(10), qint64(100'000), qint64(1'999'000)}) {
        SCOPED_TRACE(cut);
        runTask(store.setData(path, before));
        relay.cutAfterClientBytes(cut);
        // Cut before all of it was out, the server never had it whole: the store may send it
        // once more on a new connection, and then it is there whole.
        const auto error = errorOf(taskError(store.setData(path, big, SetMode::merge)));
        const DocumentSnapshot after = runTask(store.getDocument(path));
        // Either the write failed and the row is as before, or it succeeded and the row is the
        // merge: never anything between.
        if (error)
            EXPECT_EQ(after.data, before) << "failed, and nothing of it done";
        else
            EXPECT_TRUE(after.data == merged) << "done, and whole";
    }
    // An increment cut in its middle counts once or not at all, never in part.
    relay.cutAfterClientBytes(40);
    taskError(store.setData(path, {{QStringLiteral("n"), FieldValue::increment(5)}}, SetMode::merge));
    const auto n = runTask(store.getDocument(path)).data.value(QStringLiteral("n"));
    EXPECT_TRUE(n == FieldValue::integer(1) || n == FieldValue::integer(6)) << DocumentJson::encodeValue(n).toStdString();
}

TEST_F(PostgresDocumentStoreTest, QuitWithCallsInFlightEndsAtOnce)
{
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    // 60 s time-outs, so only destroying the store can end the calls quickly.
    auto store = std::make_unique<PostgresDocumentStore>(relayUri(relay, database), PostgresConnection::Timeouts{60s, 60s});
    runTask(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), text("x")}}));
    // The connection is made; the server stops answering it, and new ones meet silence.
    relay.setSilent(true);
    relay.cutAll();

    int failed = 0;
    for (int i = 0; i < 3; ++i) {
        // Three reads on the silenced connection; each that ends in an error counts. The store is
        // taken as a raw pointer because the owning pointer is reset below.
        startTaskNow([&failed, s = store.get()]() -> QCoro::Task<> {
            try {
                const DocumentPath path{QStringLiteral("c"), QStringLiteral("d")};
                auto read = s->getDocument(path);
                co_await read;
            } catch (const HostedServiceError &) {
                ++failed;
            }
        });
    }
    // Lets the reads be sent and left waiting on the silent connection.
    spinEventLoop(300ms);
    QElapsedTimer timer;
    timer.start();
    // Destroying the store with three calls in flight is what is timed.
    store.reset();
    // Far below the 60 s the calls would otherwise wait.
    EXPECT_LT(timer.elapsed(), 5000);
    // Lets the three waiting coroutines resume and see their errors.
    spinEventLoop(100ms);
    EXPECT_EQ(failed, 3);
}

// A row edited by hand into something that is not a document reads as a damaged row of the
// embedded file: a read fails, a query leaves it out, a merge or update fails and leaves it, a
// replace writes over it.
TEST_F(PostgresDocumentStoreTest, ARowEditedByHandIntoSomethingElseReadsAsADamagedRowOfTheFile)
{
    const QString database = server.createDatabase();
    auto shared = storeOn(database);
    const QString file = dataDir() + QStringLiteral("/documents.sqlite");
    SqliteDocumentStore embedded(file);
    // Valid JSON, none of it an object, so none can be a document's fields.
    const char *damaged[] = {"[1, 2]", "\"text\"", "42", "null"};
    for (const char *json : damaged) {
        SCOPED_TRACE(json);
        QStringList answers[2];
        // The same steps on each store; the two lists of answers must match.
        DocumentStore *stores[2] = {&embedded, shared.get()};
        for (int s = 0; s < 2; ++s) {
            DocumentStore &store = *stores[s];
            const DocumentPath bad{QStringLiteral("c"), QStringLiteral("bad")};
            // Each round writes the bad row afresh before damaging it, so a replace in the round
            // before does not carry over.
            runTask(store.setData(bad, {{QStringLiteral("v"), text("x")}}));
            runTask(store.setData({QStringLiteral("c"), QStringLiteral("good")}, {{QStringLiteral("v"), text("x")}}));
            if (s == 0) {
                sqlite3 *db = nullptr;
                ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
                // The embedded file is edited directly through sqlite3, the shared table below
                // through SQL, both on the row with id "bad".
                const QByteArray sql = "UPDATE documents SET data = '" + QByteArray(json) + "' WHERE id = 'bad'";
                EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(db);
            } else {
                server.sql(database, QStringLiteral("UPDATE documents SET data = '%1' WHERE id = 'bad';").arg(QString::fromUtf8(json)));
            }
            auto code = [](std::optional<HostedServiceError> error) {
                return error ? QString::number(int(error->code())) : QStringLiteral("ok");
            };
            // In order: a read, the size of a query over the collection, a merge, an update, a
            // read again, a replace, then the replaced row's contents.
            answers[s] << code(taskError(store.getDocument(bad)));
            answers[s] << QString::number(runTask(store.getDocuments(Query(QStringLiteral("c")))).size());
            answers[s] << code(taskError(store.setData(bad, {{QStringLiteral("w"), text("y")}}, SetMode::merge)));
            answers[s] << code(taskError(store.updateData(bad, {{QStringLiteral("w"), text("y")}})));
            answers[s] << code(taskError(store.getDocument(bad)));
            answers[s] << code(taskError(store.setData(bad, {{QStringLiteral("w"), text("y")}})));
            answers[s] << QString::fromUtf8(DocumentJson::encode(runTask(store.getDocument(bad)).data));
        }
        EXPECT_EQ(answers[1], answers[0]);
        // The first read of a damaged row fails with dataLoss.
        EXPECT_EQ(answers[0].value(0), QString::number(int(HostedServiceError::Code::dataLoss)));
    }
}

TEST_F(PostgresDocumentStoreTest, TheStoreIsChosenByTheVariableThenTheOwnerOnlyFile)
{
    const QString file = HostedServices::documentStoreUriFilePath();
    // With no variable and no file there is no URI, and the embedded store is used.
    EXPECT_EQ(HostedServices::documentStoreUri(), std::nullopt);

    QFile uriFile(file);
    ASSERT_TRUE(uriFile.open(QIODevice::WriteOnly));
    // The file's line break is not part of the value read back.
    uriFile.write("postgresql://copy@db.example:5432/log\n");
    uriFile.close();
    uriFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(HostedServices::documentStoreUri(), QStringLiteral("postgresql://copy@db.example:5432/log"));

    // The variable wins over the file while it is set.
    qputenv("WEXLOBAR_DOCUMENT_STORE", "postgresql://other@127.0.0.1/x");
    EXPECT_EQ(HostedServices::documentStoreUri(), QStringLiteral("postgresql://other@127.0.0.1/x"));
    qunsetenv("WEXLOBAR_DOCUMENT_STORE");

    // Others may read it: it may hold a password, so it is not used.
    uriFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ConsoleCapture console;
    EXPECT_EQ(HostedServices::documentStoreUri(), std::nullopt);
    EXPECT_TRUE(console.contains(QStringLiteral("chmod 600")));
}

// A write that waits on a row another session holds past the call's time-out fails, and stays
// undone once that row is let go: the caller was told it failed.
TEST_F(PostgresDocumentStoreTest, AWriteThatTimesOutWaitingForARowIsNeverDoneAfterwards)
{
    const QString database = server.createDatabase();
    auto store = storeOn(database);
    const DocumentPath path{QStringLiteral("feature_analytics"), QStringLiteral("copy_link")};
    runTask(store->setData(path, {{QStringLiteral("totalTaps"), FieldValue::integer(1)}}));

    // A psql process, run as superuser, takes the row's lock and keeps it for 6 s before
    // committing.
    QProcess holder;
    // A clean client environment, so psql picks up no PostgreSQL variables set by earlier tests.
    holder.setProcessEnvironment(PostgresTestServer::cleanClientEnvironment());
    holder.start(server.programPath(QStringLiteral("psql")),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), server.superuserUri(database), QStringLiteral("-c"),
                  QStringLiteral("BEGIN; SELECT 1 FROM documents WHERE id = 'copy_link' FOR UPDATE; SELECT pg_sleep(6); COMMIT;")});
    ASSERT_TRUE(holder.waitForStarted());
    // Until the row is held.
    QElapsedTimer timer;
    timer.start();
    // Polls the server until a granted RowShareLock shows the row is held, for at most 5 s; msleep
    // blocks, which suits synchronous sql() calls.
    while (server.sql(database, QStringLiteral("SELECT count(*) FROM pg_locks WHERE mode = 'RowShareLock' AND granted;")) == QStringLiteral("0")
           && timer.elapsed() < 5000)
        QThread::msleep(50);

    // The merge waits on the held row and the call fails with unavailable.
    EXPECT_EQ(errorOf(taskError(store->setData(path, {{QStringLiteral("totalTaps"), FieldValue::increment(1)}}, SetMode::merge))),
              HostedServiceError::Code::unavailable);
    ASSERT_TRUE(holder.waitForFinished(20000));
    // Still 1 after the lock is let go: the failed increment never ran later.
    EXPECT_EQ(runTask(store->getDocument(path)).data.value(QStringLiteral("totalTaps")), FieldValue::integer(1));
}

// What the server says of its own while it runs a statement (a warning, a notice) goes through
// the store's console line, once for each kind, with the password masked, never to standard
// error in libpq's own words.
TEST_F(PostgresDocumentStoreTest, TheServersOwnWarningsAreSaidOnceAsTheStoresLine)
{
    const QString database = server.createDatabase();
    // The trigger warns on every insert and update, and puts the app password in the warning so
    // the test can check it is masked.
    server.sql(database, QStringLiteral("CREATE FUNCTION warn() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                        "RAISE WARNING 'disk nearly full (login %)', '%1'; RETURN NEW; END $$;"
                                        "CREATE TRIGGER warn BEFORE INSERT OR UPDATE ON documents FOR EACH ROW EXECUTE FUNCTION warn();")
                             .arg(server.appPassword()));
    auto store = storeOn(database);
    ConsoleCapture console;
    // Three writes, three warnings from the server, yet one line is expected.
    for (int i = 0; i < 3; ++i)
        runTask(store->setData({QStringLiteral("c"), QStringLiteral("d%1").arg(i)}, {{QStringLiteral("v"), text("x")}}));
    // Lets any pending notice reach the console before the capture is read.
    spinEventLoop(100ms);
    const QStringList lines = linesWith(console, QStringLiteral("disk nearly full"));
    ASSERT_EQ(lines.size(), 1) << console.lines().join(QLatin1Char('\n')).toStdString();
    // The warning comes in the store's own line, whose prefix names the PostgreSQL database.
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("[DocumentStore] PostgreSQL database"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("WARNING"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(server.appPassword())) << lines[0].toStdString();
}
