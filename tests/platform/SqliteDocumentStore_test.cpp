/*
 * Tests the SQLite-backed document store against a real file in each test's data folder, with a
 * test clock fixed at 14:05 UTC on 2025-03-07. The fixture opens a fresh store in SetUp and wraps
 * its asynchronous calls with runTask so each test reads like plain sequential code. Helpers open
 * their own SQLite connections to the same file, to read it the way an outside tool would, to
 * build files the store did not make, and to ask SQLite how it plans and runs the store's
 * generated queries. Tests cover value round-trips across a reopen, write modes and field
 * transforms, filtering and ordering, refusal of unsafe names, the thread a call resumes on,
 * broken or unopenable files, and use of the timestamp index.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/StackHealthCalculator.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

namespace {

// Each test starts isolated, with the clock set and a store open on documents.sqlite; tests that
// need a different file state reset the store, change the file, then build a new store on the same
// path.
class SqliteDocumentStoreTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The clock pointer is kept so tests can advance it and compare against it; generated
        // incident timestamps are also counted back from this same 14:05 instant.
        clock = &useTestClock(QDateTime(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC));
        store = std::make_unique<SqliteDocumentStore>(filePath());
    }
    void TearDown() override
    {
        // The store is destroyed before the base teardown runs, the reverse of the order in SetUp.
        store.reset();
        IsolatedTest::TearDown();
    }

    // Every helper and every reopened store uses this one path, so they all see the same file.
    QString filePath() const { return dataDir() + QStringLiteral("/documents.sqlite"); }

    // Replace is the default mode, so a plain set drops any fields the document held before.
    void set(const QString &collection, const QString &id, const FieldMap &data, SetMode mode = SetMode::replace)
    {
        runTask(store->setData({collection, id}, data, mode));
    }
    DocumentSnapshot get(const QString &collection, const QString &id)
    {
        return runTask(store->getDocument({collection, id}));
    }
    // Keeps the order the store returned, so tests can check ordering as well as membership.
    QStringList ids(const QList<DocumentSnapshot> &documents)
    {
        QStringList list;
        for (const DocumentSnapshot &d : documents)
            list.append(d.documentId);
        return list;
    }
    // Runs `sql` on the file with a connection of its own, as the sqlite3 tool would.
    QStringList readWithOwnConnection(const char *sql)
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        QStringList rows;
        // Only the first column of each row is read, as text; stepping stops at the first result
        // that is not a row, so an error ends the list early rather than failing here.
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    // Runs `sql` on the file with a connection of its own, for what the sqlite3 tool would do.
    void writeWithOwnConnection(const char *sql)
    {
        sqlite3 *db = nullptr;
        // Opening with create allows a test to build the file and its table before the store ever
        // opens it.
        ASSERT_EQ(sqlite3_open_v2(filePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        char *error = nullptr;
        // sqlite3_exec runs every semicolon-separated statement in the string, which lets one call
        // both create a table and insert into it.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // What SQLite reports about one statement: its plan, and counters from actually running it.
    struct Plan {
        QStringList steps; // EXPLAIN QUERY PLAN's details
        int sorts = 0;     // sorts the statement did when it ran
        int scanSteps = 0; // steps of full table scans
        // Rows the statement returned when run against the file.
        int rows = 0;
    };
    // How SQLite runs the store's own statement on the file.
    Plan planOf(const SqliteDocumentSql::Statement &statement)
    {
        // A separate read-only connection, so measuring a plan cannot change the file.
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // A statement that orders arrays and maps names the store's collation; the plan does not
        // depend on what it compares.
        sqlite3_create_collation(db, SqliteDocumentSql::orderCollation, SQLITE_UTF8, nullptr,
                                 [](void *, int, const void *, int, const void *) { return 0; });
        // Binds the statement's values by position starting at 1, text, then 64-bit integer,
        // otherwise double; SQLITE_TRANSIENT makes SQLite copy the text, needed because the UTF-8
        // buffer is a temporary that dies at the end of the call.
        auto prepare = [&](const QByteArray &sql) {
            sqlite3_stmt *handle = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &handle, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            for (int i = 0; i < statement.values.size(); ++i) {
                const auto &value = statement.values[i];
                if (const auto *text = std::get_if<QString>(&value))
                    sqlite3_bind_text(handle, i + 1, text->toUtf8().constData(), -1, SQLITE_TRANSIENT);
                else if (const auto *integer = std::get_if<qint64>(&value))
                    sqlite3_bind_int64(handle, i + 1, *integer);
                else
                    sqlite3_bind_double(handle, i + 1, std::get<double>(value));
            }
            return handle;
        };
        Plan plan;
        // The fourth column of each EXPLAIN QUERY PLAN row is its detail text, such as which index
        // a step uses.
        sqlite3_stmt *explain = prepare("EXPLAIN QUERY PLAN " + statement.sql);
        while (sqlite3_step(explain) == SQLITE_ROW)
            plan.steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(explain, 3)));
        sqlite3_finalize(explain);
        // The statement is prepared again and stepped to the end, so the counters below describe a
        // real run rather than only a plan.
        sqlite3_stmt *run = prepare(statement.sql);
        while (sqlite3_step(run) == SQLITE_ROW)
            ++plan.rows;
        // The last argument 0 reads the counters without resetting them; they must be read before
        // finalize frees the statement.
        plan.sorts = sqlite3_stmt_status(run, SQLITE_STMTSTATUS_SORT, 0);
        plan.scanSteps = sqlite3_stmt_status(run, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        sqlite3_finalize(run);
        sqlite3_close(db);
        return plan;
    }

    TestClock *clock = nullptr;
    std::unique_ptr<SqliteDocumentStore> store;
};

// Builds text from a UTF-8 literal, so tests can write non-ASCII characters as escaped bytes.
FieldValue text(const char *value)
{
    return FieldValue::text(QString::fromUtf8(value));
}

} // namespace

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it only survives if integers are
// kept exact; 2.0 must come back as a real, not an integer, and empty arrays and maps must survive
// nesting.
TEST_F(SqliteDocumentStoreTest, KeepsEveryValueTypeAcrossARestart)
{
    const QDateTime when(QDate(2024, 12, 31), QTime(23, 59, 58, 123), Qt::UTC);
    const FieldMap data{
        {QStringLiteral("name"), text("Acme \"Cloud\"\n\\ \xc3\xa9")},
        {QStringLiteral("count"), FieldValue::integer(9007199254740993LL)},
        {QStringLiteral("whole"), FieldValue::real(2.0)},
        {QStringLiteral("ratio"), FieldValue::real(0.1)},
        {QStringLiteral("on"), FieldValue::boolean(false)},
        {QStringLiteral("at"), FieldValue::timestamp(when)},
        {QStringLiteral("nothing"), FieldValue()},
        {QStringLiteral("list"), FieldValue::array({text("a"), FieldValue::integer(1), FieldValue::array({})})},
        {QStringLiteral("nested"), FieldValue::map({{QStringLiteral("inner"), FieldValue::timestamp(when)},
                                                    {QStringLiteral("empty"), FieldValue::map({})}})},
    };
    set(QStringLiteral("things"), QStringLiteral("one"), data);

    // Building a new store on the same file makes the read come from disk, not from anything the
    // old store held.
    store = std::make_unique<SqliteDocumentStore>(filePath()); // a new process
    const DocumentSnapshot snapshot = get(QStringLiteral("things"), QStringLiteral("one"));
    ASSERT_TRUE(snapshot.exists);
    EXPECT_EQ(snapshot.data, data);
    EXPECT_EQ(snapshot.data.value(QStringLiteral("whole")).kind(), FieldValue::Kind::real);
    EXPECT_EQ(snapshot.data.value(QStringLiteral("count")).kind(), FieldValue::Kind::integer);
    EXPECT_EQ(*snapshot.data.value(QStringLiteral("at")).timestampValue(), when);
}

// A lone high surrogate is not a valid UTF-16 pair; the test expects the exact same QString back
// after a reopen.
TEST_F(SqliteDocumentStoreTest, ATextWithALoneSurrogateIsStoredAsItIs)
{
    QString name = QStringLiteral("Evil");
    name.append(QChar(0xd800));
    set(QStringLiteral("things"), QStringLiteral("one"), {{QStringLiteral("serviceName"), FieldValue::text(name)}});
    store = std::make_unique<SqliteDocumentStore>(filePath());
    EXPECT_EQ(get(QStringLiteral("things"), QStringLiteral("one")).data.value(QStringLiteral("serviceName")), FieldValue::text(name));
}

// The file must be readable with SQLite's own JSON functions, and it and any side files must deny
// read access to group and others.
TEST_F(SqliteDocumentStoreTest, FileIsPlainSqliteWithJsonTheToolCanRead)
{
    set(QStringLiteral("reports"), QStringLiteral("r1"),
        {{QStringLiteral("serviceName"), text("Acme Cloud")},
         {QStringLiteral("reportedAt"), FieldValue::timestamp(QDateTime(QDate(2025, 3, 7), QTime(9, 30), Qt::UTC))}});

    EXPECT_EQ(readWithOwnConnection("SELECT json_extract(data, '$.serviceName') FROM documents WHERE collection = 'reports'"),
              QStringList{QStringLiteral("Acme Cloud")});
    // Timestamps are stored as an object with a __timestamp__ member holding UTC time with
    // milliseconds and a trailing Z.
    EXPECT_EQ(readWithOwnConnection("SELECT json_extract(data, '$.reportedAt.__timestamp__') FROM documents"),
              QStringList{QStringLiteral("2025-03-07T09:30:00.000Z")});
    EXPECT_EQ(QFile::permissions(filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // The files SQLite keeps beside it hold document contents as well.
    int sideFiles = 0;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = filePath() + QLatin1String(suffix);
        if (!QFile::exists(side))
            continue;
        ++sideFiles;
        EXPECT_EQ(QFile::permissions(side) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0) << side.toStdString();
    }
    // At least one side file must exist while the store is open, so the permission loop above
    // checked something.
    EXPECT_GT(sideFiles, 0) << "a write-ahead log is expected next to an open store";
}

// Merge keeps a, overwrites b and adds c; update changes only a, leaving three fields; a final
// replace leaves only z.
TEST_F(SqliteDocumentStoreTest, ReplaceMergeAndUpdate)
{
    set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("a"), FieldValue::integer(1)}, {QStringLiteral("b"), FieldValue::integer(2)}});

    set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("b"), FieldValue::integer(20)}, {QStringLiteral("c"), FieldValue::integer(3)}}, SetMode::merge);
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("d")).data,
              (FieldMap{{QStringLiteral("a"), FieldValue::integer(1)}, {QStringLiteral("b"), FieldValue::integer(20)}, {QStringLiteral("c"), FieldValue::integer(3)}}));

    runTask(store->updateData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("a"), text("x")}}));
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("d")).data.value(QStringLiteral("a")), text("x"));
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("d")).data.size(), 3);

    set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("z"), FieldValue::boolean(true)}});
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("d")).data, (FieldMap{{QStringLiteral("z"), FieldValue::boolean(true)}}));
}

// Updating a missing document fails with notFound, and a get afterwards still reports no document
// and no data.
TEST_F(SqliteDocumentStoreTest, UpdateOfAMissingDocumentFailsAndCreatesNothing)
{
    const auto error = taskError(store->updateData({QStringLiteral("installs"), QStringLiteral("nobody")}, {{QStringLiteral("a"), FieldValue::integer(1)}}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), HostedServiceError::Code::notFound);
    const DocumentSnapshot snapshot = get(QStringLiteral("installs"), QStringLiteral("nobody"));
    EXPECT_FALSE(snapshot.exists);
    EXPECT_TRUE(snapshot.data.isEmpty());
}

// Generated ids are 20 characters long, and two adds give two different ids.
TEST_F(SqliteDocumentStoreTest, AddGivesEachDocumentANewGeneratedId)
{
    const QString first = runTask(store->addDocument(QStringLiteral("reports"), {{QStringLiteral("n"), FieldValue::integer(1)}}));
    const QString second = runTask(store->addDocument(QStringLiteral("reports"), {{QStringLiteral("n"), FieldValue::integer(2)}}));
    EXPECT_EQ(first.size(), 20);
    EXPECT_NE(first, second);
    EXPECT_EQ(get(QStringLiteral("reports"), first).data.value(QStringLiteral("n")), FieldValue::integer(1));
    EXPECT_EQ(get(QStringLiteral("reports"), second).data.value(QStringLiteral("n")), FieldValue::integer(2));
}

// Three merge writes give totalTaps 1, 2, 3; u1 added twice appears once, so deviceIds is [u1,
// u2]; the clock moves 5 s before the second write, so lastTappedAt ends at 14:05:05, the time of
// the last two writes.
TEST_F(SqliteDocumentStoreTest, ServerTimeIncrementAndArrayUnion)
{
    const DocumentPath path{QStringLiteral("feature_analytics"), QStringLiteral("copy_link")};
    auto use = [&](const char *user) {
        runTask(store->setData(path,
                               {{QStringLiteral("totalTaps"), FieldValue::increment(1)},
                                {QStringLiteral("lastTappedAt"), FieldValue::serverTimestamp()},
                                {QStringLiteral("deviceIds"), FieldValue::arrayUnion({text(user)})}},
                               SetMode::merge));
    };
    use("u1");
    clock->advance(std::chrono::seconds(5));
    use("u1");
    use("u2");

    const DocumentSnapshot snapshot = runTask(store->getDocument(path));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("totalTaps")), FieldValue::integer(3));
    EXPECT_EQ(snapshot.data.value(QStringLiteral("deviceIds")), FieldValue::array({text("u1"), text("u2")}));
    EXPECT_EQ(*snapshot.data.value(QStringLiteral("lastTappedAt")).timestampValue(), clock->now());

    // An increment of a field that holds no number starts from the operand.
    set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("n"), text("x")}});
    set(QStringLiteral("c"), QStringLiteral("d"), {{QStringLiteral("n"), FieldValue::increment(4)}}, SetMode::merge);
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("d")).data.value(QStringLiteral("n")), FieldValue::integer(4));
}

// Six documents an hour apart from base; odd i are operational. Newest: after base+1h leaves doc2
// to doc5, descending with limit 3 gives doc5, doc4, doc3. Equal: operational is doc1, doc3, doc5,
// and n > 1 leaves doc3, doc5.
TEST_F(SqliteDocumentStoreTest, QueriesFilterOrderAndLimit)
{
    const QDateTime base(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 6; ++i) {
        set(QStringLiteral("global_incidents"), QStringLiteral("doc%1").arg(i),
            {{QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600 * i))},
             {QStringLiteral("status"), text(i % 2 ? "operational" : "major_outage")},
             {QStringLiteral("n"), FieldValue::integer(i)}});
    }
    // Wrong type or no field at all: never matched by a timestamp filter.
    set(QStringLiteral("global_incidents"), QStringLiteral("text_time"), {{QStringLiteral("timestamp"), text("2099-01-01")}});
    set(QStringLiteral("global_incidents"), QStringLiteral("no_time"), {{QStringLiteral("status"), text("operational")}});
    set(QStringLiteral("other"), QStringLiteral("doc9"), {{QStringLiteral("timestamp"), FieldValue::timestamp(base.addDays(1))}});

    Query newest(QStringLiteral("global_incidents"));
    newest.whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(base.addSecs(3600)))
        .orderBy(QStringLiteral("timestamp"), Query::Direction::descending)
        .limit(3);
    EXPECT_EQ(ids(runTask(store->getDocuments(newest))), (QStringList{"doc5", "doc4", "doc3"}));

    Query equal(QStringLiteral("global_incidents"));
    equal.whereEqualTo(QStringLiteral("status"), text("operational")).whereGreaterThan(QStringLiteral("n"), FieldValue::integer(1));
    EXPECT_EQ(ids(runTask(store->getDocuments(equal))), (QStringList{"doc3", "doc5"}));

    Query ordered(QStringLiteral("global_incidents"));
    ordered.orderBy(QStringLiteral("n"));
    // text_time and no_time have no n, and the expected list leaves them out, so ordering by a
    // field skips documents without it.
    EXPECT_EQ(ids(runTask(store->getDocuments(ordered))), (QStringList{"doc0", "doc1", "doc2", "doc3", "doc4", "doc5"}));

    Query zero(QStringLiteral("global_incidents"));
    zero.limit(0);
    // A limit of zero returns nothing rather than meaning no limit.
    EXPECT_TRUE(runTask(store->getDocuments(zero)).isEmpty());
}

// Quote and comment characters in ids, collections and values must be stored and matched as plain
// data; separators, dot names, an empty id and double-underscore names must be refused.
TEST_F(SqliteDocumentStoreTest, HostileNamesAreDataOrRefused)
{
    const QString id = QStringLiteral("x'); DROP TABLE documents; --\"");
    const QString collection = QStringLiteral("a\" OR 1=1 --");
    set(collection, id, {{QStringLiteral("v"), text("kept")}});
    set(QStringLiteral("c"), QStringLiteral("other"), {{QStringLiteral("v"), text("other")}});

    EXPECT_EQ(get(collection, id).data.value(QStringLiteral("v")), text("kept"));
    EXPECT_FALSE(get(collection, QStringLiteral("other")).exists);
    EXPECT_EQ(ids(runTask(store->getDocuments(Query(collection)))), QStringList{id});
    Query byValue(QStringLiteral("c"));
    byValue.whereEqualTo(QStringLiteral("v"), text("' OR '1'='1"));
    EXPECT_TRUE(runTask(store->getDocuments(byValue)).isEmpty());

    const QList<DocumentPath> refusedPaths{
        {QStringLiteral("c"), QStringLiteral("a/b")}, {QStringLiteral("a/b"), QStringLiteral("d")},
        {QStringLiteral("c"), QStringLiteral("..")},  {QStringLiteral("c"), QStringLiteral(".")},
        {QStringLiteral("c"), QString()},            {QStringLiteral("c"), QStringLiteral("__x__")},
    };
    for (const DocumentPath &path : refusedPaths) {
        EXPECT_TRUE(taskError(store->setData(path, {{QStringLiteral("v"), FieldValue::integer(1)}}))) << path.toString().toStdString();
        EXPECT_TRUE(taskError(store->getDocument(path))) << path.toString().toStdString();
    }
    // Each of these field names is refused in four places: a top-level field, a field inside a
    // map, a filter and an ordering.
    const QStringList refusedFields{QStringLiteral("a.b"), QStringLiteral("$"), QStringLiteral("a\"b"), QStringLiteral("a b"),
                                    QStringLiteral("1a"), QString(), QStringLiteral("__timestamp__")};
    for (const QString &field : refusedFields) {
        EXPECT_TRUE(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{field, FieldValue::integer(1)}}))) << field.toStdString();
        EXPECT_TRUE(taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")},
                                            {{QStringLiteral("m"), FieldValue::map({{field, FieldValue::integer(1)}})}})));
        Query query(QStringLiteral("c"));
        query.whereEqualTo(field, FieldValue::integer(1));
        EXPECT_TRUE(taskError(store->getDocuments(query))) << field.toStdString();
        Query order(QStringLiteral("c"));
        order.orderBy(field);
        EXPECT_TRUE(taskError(store->getDocuments(order))) << field.toStdString();
    }
    // Nothing refused reached the file; what was there is still there.
    EXPECT_EQ(get(QStringLiteral("c"), QStringLiteral("other")).data.value(QStringLiteral("v")), text("other"));
    // Document d was the target of every refused write above, so it must not exist.
    EXPECT_FALSE(get(QStringLiteral("c"), QStringLiteral("d")).exists);
}

// The awaited write must not finish before the caller continues, and the coroutine must resume on
// the test's own thread.
TEST_F(SqliteDocumentStoreTest, CallsSuspendAndResumeOnTheGuiThread)
{
    bool done = false;
    QThread *resumedOn = nullptr;
    const DocumentPath path{QStringLiteral("c"), QStringLiteral("d")};
    const FieldMap data{{QStringLiteral("v"), FieldValue::integer(1)}};
    // A named closure: the coroutine reads its captures after the wait.
    auto body = [&]() -> QCoro::Task<> {
        co_await store->setData(path, data);
        resumedOn = QThread::currentThread();
        done = true;
    };
    auto task = body();
    // Right after body() returns the write has not completed, so the coroutine is still suspended
    // at its await.
    EXPECT_FALSE(done); // the SQLite work runs elsewhere; the caller went on at once
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Resumption happens on the thread that started the call, not on whichever thread ran the
    // SQLite work.
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

// A file of 4096 'x' bytes is not a database; each call must fail with a message saying so, and
// the file must be left byte for byte as it was.
TEST_F(SqliteDocumentStoreTest, CorruptFileGivesAClearErrorAndIsKept)
{
    store.reset();
    const QByteArray garbage(4096, 'x');
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    store = std::make_unique<SqliteDocumentStore>(filePath());
    ConsoleCapture console;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = taskError(store->setData({QStringLiteral("c"), QStringLiteral("d")}, {{QStringLiteral("v"), FieldValue::integer(1)}}));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("not a database"))) << error->message().toStdString();
        EXPECT_TRUE(taskError(store->getDocument({QStringLiteral("c"), QStringLiteral("d")})));
    }
    // One console line, naming the file.
    int lines = 0;
    for (const QString &line : console.lines())
        lines += line.startsWith(QStringLiteral("[DocumentStore]")) && line.contains(filePath());
    // Two rounds give four failing calls, yet exactly one console line names the file.
    EXPECT_EQ(lines, 1);
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

// A folder at the file's path cannot be opened as a database, so every call fails, a cannot-open
// line is logged, and the folder is left in place.
TEST_F(SqliteDocumentStoreTest, UnopenableFileFailsEveryCall)
{
    store.reset();
    ASSERT_TRUE(QDir().mkpath(filePath())); // a folder where the file should be
    store = std::make_unique<SqliteDocumentStore>(filePath());
    ConsoleCapture console;
    EXPECT_TRUE(taskError(store->getDocuments(Query(QStringLiteral("c")))));
    EXPECT_TRUE(taskError(store->addDocument(QStringLiteral("c"), {})));
    EXPECT_TRUE(console.contains(QStringLiteral("[DocumentStore] cannot open")));
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
}

TEST_F(SqliteDocumentStoreTest, TheIncidentQueriesReadThroughTheTimestampIndexInOrder)
{
    // 2,000 incident documents, one an hour back from now, and as many of another collection.
    set(QStringLiteral("c"), QStringLiteral("d"), {}); // the store makes the file
    // The recursive CTE counts 1 to 2000 and the cross join with two collection names makes 4000
    // rows; doc i is i hours before 14:05, with service S0 to S119.
    writeWithOwnConnection(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
        " INSERT INTO documents (collection, id, data) SELECT c, 'doc' || i, json_object('service', 'S' || (i % 120),"
        " 'timestamp', json_object('__timestamp__', strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-07 14:05:00', '-' || i || ' hours')))"
        " FROM n, (SELECT 'global_incidents' AS c UNION ALL SELECT 'other')");
    // Both queries are checked: the calculator's own window query, and an oldest-first query
    // starting seven days back.
    const Query window = StackHealthCalculator::windowQuery(clock->now());
    Query oldestFirst(QStringLiteral("global_incidents"));
    oldestFirst.whereGreaterThan(QStringLiteral("timestamp"), FieldValue::timestamp(clock->now().addDays(-7)))
        .orderBy(QStringLiteral("timestamp"))
        .limit(10);

    for (const Query &query : {window, oldestFirst}) {
        const Plan plan = planOf(SqliteDocumentSql::query(query));
        const QString steps = plan.steps.join(QStringLiteral("; "));
        // The plan must read documents_by_timestamp with equality on collection and a range on the
        // timestamp expression; with no temp B-tree, no sorts and no full-scan steps, rows come
        // straight in index order.
        EXPECT_TRUE(steps.contains(QLatin1String("USING INDEX documents_by_timestamp (collection=? AND <expr>>?)"))) << steps.toStdString();
        EXPECT_FALSE(steps.contains(QLatin1String("TEMP B-TREE"))) << steps.toStdString();
        EXPECT_EQ(plan.sorts, 0);
        EXPECT_EQ(plan.scanSteps, 0);
    }
    // A week back is 167 documents (one an hour, the newest an hour old).
    const QList<DocumentSnapshot> newest = runTask(store->getDocuments(window));
    // Seven days is 168 hours; doc168 sits exactly seven days back and fails the strict
    // greater-than, leaving doc1 to doc167, newest first.
    ASSERT_EQ(newest.size(), 167);
    EXPECT_EQ(newest.first().documentId, QStringLiteral("doc1"));
    EXPECT_EQ(newest.last().documentId, QStringLiteral("doc167"));
    // Ascending from seven days back, the oldest match is doc167.
    EXPECT_EQ(ids(runTask(store->getDocuments(oldestFirst))).first(), QStringLiteral("doc167"));
}

// A file whose table predates the index must gain the index when the store opens it, and old
// documents must still be found.
TEST_F(SqliteDocumentStoreTest, AFileMadeWithoutTheTimestampIndexGetsItWhenItOpens)
{
    store.reset();
    // The table as a file made before the index has it, with a document in it.
    writeWithOwnConnection("CREATE TABLE documents (collection TEXT NOT NULL, id TEXT NOT NULL,"
                           " data TEXT NOT NULL CHECK (json_valid(data)), PRIMARY KEY (collection, id));"
                           "INSERT INTO documents VALUES ('global_incidents', 'old',"
                           " '{\"timestamp\":{\"__timestamp__\":\"2025-03-07T12:00:00.000Z\"}}')");
    // Indexes SQLite makes for a primary key have no sql text, so this being empty means no
    // explicit index exists yet.
    ASSERT_TRUE(readWithOwnConnection("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL").isEmpty());

    store = std::make_unique<SqliteDocumentStore>(filePath());
    const QList<DocumentSnapshot> found = runTask(store->getDocuments(StackHealthCalculator::windowQuery(clock->now())));
    // The old document at 12:00 is two hours before the clock, inside the window, so it must be
    // found after the upgrade.
    EXPECT_EQ(ids(found), QStringList{QStringLiteral("old")});
    EXPECT_EQ(readWithOwnConnection("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              QStringList{QStringLiteral("documents_by_timestamp")});
}
