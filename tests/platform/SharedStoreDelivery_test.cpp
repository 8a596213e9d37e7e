// Writes nobody waits on, against a real server and a real pooler: each reaches the server once
// and in the order it was made, through a long outage behind the pooler, an answer lost between
// the pooler and the server, later calls behind a backlog, each answer a server gives while it
// cannot take writes for a while, and copies sharing a home.
#include "tests/support/LibpqSession.h"
#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/SharedStoreTestSupport.h"

#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Timeouts = PostgresConnection::Timeouts;
using Code = HostedServiceError::Code;

const DocumentPath kIncident{QStringLiteral("global_incidents"), QStringLiteral("svc_major_2026121709")};

FieldMap incident()
{
    return {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Payments API"))},
            {QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))},
            {QStringLiteral("timestamp"), FieldValue::serverTimestamp()}};
}

// The store's lines that say a kept write was lost: dropped, refused or given up.
QStringList lossLines(const ConsoleCapture &console)
{
    QStringList found;
    for (const QString &line : storeLines(console)) {
        if (line.contains(QLatin1String("dropped")) || line.contains(QLatin1String("was refused")) || line.contains(QLatin1String("given up")))
            found << line;
    }
    return found;
}

std::string shown(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// How a call made in the background ended.
struct Answer {
    bool done = false;
    std::optional<Code> error;
};

void startCall(std::function<QCoro::Task<>()> make, Answer &answer)
{
    startTaskNow([make = std::move(make), &answer]() -> QCoro::Task<> {
        try {
            auto call = make();
            co_await call;
        } catch (const HostedServiceError &error) {
            answer.error = error.code();
        }
        answer.done = true;
    });
}

class SharedStoreDeliveryTest : public SharedStoreTest
{
protected:
    // A write nobody waits on: it answers once it is done or kept, and never fails for the
    // server's state.
    void keep(PostgresDocumentStore &store, const DocumentPath &path, FieldMap data)
    {
        const auto error = taskError(store.setData(path, std::move(data), SetMode::merge, WriteDelivery::kept));
        EXPECT_EQ(errorOf(error), std::nullopt) << path.toString().toStdString() << ": " << error->message().toStdString();
    }
    // The kept-writes files of this home that hold writes (the store removes one once it is empty).
    QStringList keptFiles() const
    {
        return QDir(dataDir()).entryList({QStringLiteral("kept-writes*.jsonl")}, QDir::Files);
    }
    QString field(const QString &database, const DocumentPath &path, const QString &name)
    {
        return server.sql(database, QStringLiteral("SELECT coalesce(data->>'%1', 'none') FROM documents WHERE collection = '%2' AND id = '%3';")
                                        .arg(name, path.collection, path.documentId));
    }
};

} // namespace

// The server away for 75 s behind the pooler, which goes on taking the copy's logins and answers
// its statements with errors of its own (its logins to the server failing, its server connection
// gone): the usage counts made meanwhile and an incident are kept, and once the server is back
// each arrives, once.
TEST_F(SharedStoreDeliveryTest, ThroughThePoolerEveryWriteOfALongOutageArrivesOnce)
{
    const QString database = server.createDatabase();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    PostgresDocumentStore store(pooler.appUriWithPassword(database), Timeouts{2s, 5s, 500ms, 4s}, keptFile(0));
    runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(40)}}));
    ConsoleCapture console;

    server.stop();
    auto restart = qScopeGuard([this] { server.start(); });
    QElapsedTimer outage;
    outage.start();
    constexpr int counts = 12;
    for (int n = 0; n < counts; ++n) {
        while (outage.elapsed() < n * 6000)
            spinEventLoop(50ms);
        keep(store, kCounter, tap());
    }
    keep(store, kIncident, incident());
    while (outage.elapsed() < 75'000)
        spinEventLoop(100ms);
    EXPECT_EQ(fileLines(keptFile(0)).size(), counts + 1) << "each write kept on the disk";
    restart.dismiss();
    server.start();

    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(0)); }, 20s));
    EXPECT_EQ(taps(database), QString::number(40 + counts));
    EXPECT_EQ(field(database, kIncident, QStringLiteral("serviceName")), QStringLiteral("Payments API"));
    spinEventLoop(1s);
    EXPECT_EQ(taps(database), QString::number(40 + counts)) << "nothing counted twice";
    EXPECT_EQ(shown(lossLines(console)), "");
    const QStringList lines = storeLines(console);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.contains(QLatin1String("server login has been failing")) || line.contains(QLatin1String("server conn crashed"));
    })) << "the pooler answered with its own errors:\n"
        << lines.join(QLatin1Char('\n')).toStdString();
}

// The server did the write and its answer to the pooler was lost on the way: the pooler tells the
// copy its server connection crashed, the copy sends the write again on a new connection, and the
// server, finding its number applied, does it once.
TEST_F(SharedStoreDeliveryTest, AnAnswerLostBetweenThePoolerAndTheServerCountsOnce)
{
    TcpRelay toServer(QStringLiteral("127.0.0.1"), server.port());
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    pooler.setServerPort(toServer.port());
    auto restore = qScopeGuard([&pooler] { pooler.restoreSettings(); });
    const QString database = server.createDatabase(); // new to the pooler: reached through the relay
    PostgresDocumentStore store(pooler.appUriWithPassword(database), Timeouts{2s, 3s, 100ms, 400ms}, keptFile(0));
    runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    ASSERT_GT(toServer.acceptedCount(), 0) << "the pooler reaches the server through the relay";
    ConsoleCapture console;

    constexpr int rounds = 3;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        // No idle spell before it: the write goes out as it is, and only the server's answer is cut.
        runTask(store.getDocument(kCounter));
        const int serverConnections = toServer.acceptedCount();
        toServer.cutAtNextServerBytes();
        keep(store, kCounter, tap());
        keep(store, kIncident, {{QStringLiteral("round"), FieldValue::integer(round)}});
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(0)); }, 10s));
        EXPECT_GT(toServer.acceptedCount(), serverConnections) << "the pooler's server connection was cut";
        EXPECT_EQ(taps(database), QString::number(round));
        EXPECT_EQ(field(database, kIncident, QStringLiteral("round")), QString::number(round));
    }
    spinEventLoop(500ms);
    EXPECT_EQ(taps(database), QString::number(rounds)) << "nothing counted twice";
    EXPECT_EQ(shown(lossLines(console)), "");
}

namespace {

// Calls made once the server is back, while the writes kept during its absence are still on
// their way.
struct LaterCalls {
    const char *what;
    Timeouts timeouts;
    WriteDelivery update; // of the document the kept writes built
    std::chrono::milliseconds held; // how long the kept writes are held up after the calls are made
    bool outOfTime = false; // the waited merge and the read run out of their time behind them
};

} // namespace

// 300 merges of one document (the last with x = 1) and increments of it, kept while the server
// is stopped; once it is back, a merge of x = 2 that its caller waits on, a read and an update
// of that document. Each goes after the writes kept before it: the read sees all of them, the
// update finds the document they made, and the newest x stays. A call whose own time runs out
// behind writes the server cannot take yet fails, and nothing of it is done later.
TEST_F(SharedStoreDeliveryTest, LaterCallsGoAfterTheWritesKeptBeforeThem)
{
    const LaterCalls rows[] = {
        {"a waited merge, a read and a waited update", Timeouts{2s, 5s, 100ms, 400ms}, WriteDelivery::now, 1s},
        {"a waited merge, a read and a kept update", Timeouts{2s, 5s, 100ms, 400ms}, WriteDelivery::kept, 1s},
        {"a waited merge and a read that run out of time behind writes the server cannot take yet, and a kept update",
         Timeouts{1s, 1500ms, 100ms, 400ms}, WriteDelivery::kept, 3s, true},
    };
    const DocumentPath summary{QStringLiteral("status_reports"), QStringLiteral("summary")};
    const DocumentPath gate{QStringLiteral("status_reports"), QStringLiteral("gate")};
    constexpr int merges = 300;
    constexpr int increments = merges / 10;
    int copy = 0;
    for (const LaterCalls &row : rows) {
        SCOPED_TRACE(row.what);
        const QString database = server.createDatabase();
        server.sql(database, QStringLiteral("INSERT INTO documents VALUES ('%1', '%2', '{\"n\": 0}');").arg(gate.collection, gate.documentId));
        PostgresDocumentStore store(server.appUriWithPassword(database), row.timeouts, keptFile(++copy));
        ASSERT_FALSE(runTask(store.getDocument(summary)).exists);
        ConsoleCapture console;

        // Back, the server lets the copy in only once the test holds the gate.
        server.sql(database, QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT 0;").arg(database));
        server.stop();
        auto running = qScopeGuard([this] { server.start(); });
        for (int i = 0; i < merges; ++i) {
            keep(store, summary, {{QStringLiteral("x"), FieldValue::integer(i == merges - 1 ? 1 : 1000 + i)},
                                  {QStringLiteral("last"), FieldValue::integer(i)}});
            if (i % 10 == 9)
                keep(store, summary, {{QStringLiteral("taps"), FieldValue::increment(1)}});
        }
        // Last, in the second batch: the first goes through, and tells the copy the server is back.
        keep(store, gate, {{QStringLiteral("n"), FieldValue::increment(1)}});
        ASSERT_EQ(fileLines(keptFile(copy)).size(), merges + increments + 1);
        server.start();
        LibpqSession holder(server.superuserUri(database));
        ASSERT_TRUE(holder.value(QStringLiteral("BEGIN; SELECT data FROM documents WHERE collection = '%1' AND id = '%2' FOR UPDATE;")
                                     .arg(gate.collection, gate.documentId)))
            << holder.error().toStdString();
        server.sql(database, QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT -1;").arg(database));
        ASSERT_TRUE(waitUntil([&] { return console.contains(QStringLiteral("answers again")); }, 10s));
        ASSERT_TRUE(waitUntil([&] {
            return server.sql(database, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND wait_event_type = 'Lock';")
                                            .arg(database))
                == QLatin1String("1");
        }));

        Answer merged, read, updated;
        DocumentSnapshot seen;
        startCall([&] { return store.setData(summary, {{QStringLiteral("x"), FieldValue::integer(2)}}, SetMode::merge); }, merged);
        startCall(
            [&]() -> QCoro::Task<> {
                auto reading = store.getDocument(summary);
                seen = co_await reading;
            },
            read);
        startCall([&] { return store.updateData(summary, {{QStringLiteral("y"), FieldValue::text(QStringLiteral("updated"))}}, row.update); },
                  updated);
        spinEventLoop(row.held);
        if (row.outOfTime) {
            EXPECT_TRUE(merged.done && read.done) << "each fails within its own time";
        } else {
            EXPECT_FALSE(merged.done || read.done || updated.done) << "each waits for the writes kept before it";
        }
        holder.value(QStringLiteral("COMMIT;"));
        ASSERT_TRUE(waitUntil([&] { return merged.done && read.done && updated.done; }, 10s));
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(copy)); }, 10s));

        const QString x = row.outOfTime ? QStringLiteral("1") : QStringLiteral("2");
        if (row.outOfTime) {
            EXPECT_EQ(merged.error, Code::unavailable);
            EXPECT_EQ(read.error, Code::unavailable);
        } else {
            EXPECT_EQ(merged.error, std::nullopt);
            EXPECT_EQ(read.error, std::nullopt);
            EXPECT_EQ(seen.data.value(QStringLiteral("x")), FieldValue::integer(2));
            EXPECT_EQ(seen.data.value(QStringLiteral("last")), FieldValue::integer(merges - 1));
            EXPECT_EQ(seen.data.value(QStringLiteral("taps")), FieldValue::integer(increments));
        }
        EXPECT_EQ(updated.error, std::nullopt) << "the update finds the document the kept merges made";
        spinEventLoop(500ms);
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT concat_ws('|', data->>'x', data->>'last', data->>'taps', data->>'y') FROM documents "
                                                      "WHERE id = '%1';")
                                           .arg(summary.documentId)),
                  QStringLiteral("%1|%2|%3|updated").arg(x).arg(merges - 1).arg(increments));
        EXPECT_EQ(field(database, gate, QStringLiteral("n")), QStringLiteral("1"));
        EXPECT_EQ(shown(lossLines(console)), "");
    }
}

namespace {

// What keeps a server from taking writes for a while, as the test made it, and what undoes it.
struct Cause {
    PostgresTestServer &server;
    QString database;
    std::unique_ptr<LibpqSession> locker;
    std::vector<std::unique_ptr<LibpqSession>> sessions;

    // `statement` with $database and $role named, as the superuser on `on` (the database, by default).
    void sql(QString statement, const QString &on = {})
    {
        statement.replace(QLatin1String("$database"), database).replace(QLatin1String("$role"), PostgresTestServer::appRole());
        server.sql(on.isEmpty() ? database : on, statement);
    }
    void hold(const QString &statement)
    {
        locker = std::make_unique<LibpqSession>(server.superuserUri(database));
        if (!locker->value(statement))
            throw std::runtime_error(locker->error().toStdString());
    }
};

// A write the server refuses for what it holds, or for what the server holds where it lands.
struct RefusedWrite {
    DocumentPath path;
    FieldMap data;
    PostgresDocumentSql::WriteKind kind = PostgresDocumentSql::WriteKind::merge;
    QString stored; // the document's data on the server afterwards, as it was ("" for none)
};

struct ServerAnswer {
    const char *what;
    std::function<void(Cause &)> begin;
    std::function<void(Cause &)> end;
    bool readable = true; // the table can be read while it lasts (no lock on it)
    std::optional<RefusedWrite> refused{};
};

} // namespace

// Each answer a server gives while it cannot take writes, made real: the writes kept meanwhile
// stay kept, and each arrives once after the cause is gone. A write the server refuses for its
// value is dropped with one line, and the writes around it arrive.
TEST_F(SharedStoreDeliveryTest, WritesKeptWhileTheServerCannotTakeThemArriveOnceItCan)
{
    using WriteKind = PostgresDocumentSql::WriteKind;
    const DocumentPath score{QStringLiteral("feature_analytics"), QStringLiteral("score")};
    const DocumentPath unnamed{QStringLiteral("global_incidents"), QStringLiteral("unnamed")};
    const DocumentPath gone{QStringLiteral("status_reports"), QStringLiteral("gone")};
    auto stopped = [](Cause &cause) { cause.server.stop(); };
    auto started = [](Cause &cause) { cause.server.start(); };
    const ServerAnswer rows[] = {
        // A session begun read-only stays so after the setting goes: the copy leaves it.
        {"the database read-only, its sessions begun again",
         [](Cause &cause) {
             cause.sql(QStringLiteral("ALTER DATABASE $database SET default_transaction_read_only = on;"));
             cause.server.terminateAppSessions(cause.database);
         },
         [](Cause &cause) {
             cause.sql(QStringLiteral("ALTER DATABASE $database RESET default_transaction_read_only;"), QStringLiteral("postgres"));
         }},
        {"the server read-only, its settings reloaded",
         [](Cause &cause) { cause.server.setServerSetting(QStringLiteral("default_transaction_read_only"), QStringLiteral("on")); },
         [](Cause &cause) { cause.server.resetServerSetting(QStringLiteral("default_transaction_read_only")); }},
        {"the table locked by another session, with a lock_timeout",
         [](Cause &cause) {
             cause.sql(QStringLiteral("ALTER ROLE $role IN DATABASE $database SET lock_timeout = '200ms';"));
             cause.server.terminateAppSessions(cause.database);
             cause.hold(QStringLiteral("BEGIN; LOCK TABLE documents IN ACCESS EXCLUSIVE MODE;"));
         },
         [](Cause &cause) { cause.locker->value(QStringLiteral("ROLLBACK;")); }, false},
        {"the table locked by another session past each write's time",
         [](Cause &cause) { cause.hold(QStringLiteral("BEGIN; LOCK TABLE documents IN ACCESS EXCLUSIVE MODE;")); },
         [](Cause &cause) { cause.locker->value(QStringLiteral("ROLLBACK;")); }, false},
        {"INSERT revoked from the application's role",
         [](Cause &cause) { cause.sql(QStringLiteral("REVOKE INSERT ON documents FROM $role;")); },
         [](Cause &cause) { cause.sql(QStringLiteral("GRANT INSERT ON documents TO $role;")); }},
        {"the role's connection limit taken by other sessions",
         [](Cause &cause) {
             cause.sql(QStringLiteral("ALTER ROLE $role CONNECTION LIMIT 2;"));
             cause.server.terminateAppSessions(cause.database);
             for (int n = 0; n < 2; ++n) {
                 cause.sessions.push_back(std::make_unique<LibpqSession>(cause.server.appUriWithPassword(cause.database)));
                 if (!cause.sessions.back()->isOpen())
                     throw std::runtime_error(cause.sessions.back()->error().toStdString());
             }
         },
         [](Cause &cause) {
             cause.sql(QStringLiteral("ALTER ROLE $role CONNECTION LIMIT -1;"));
             cause.sessions.clear();
         }},
        {"an administrator's CHECK constraint the write breaks (class 23)",
         [stopped](Cause &cause) {
             cause.sql(QStringLiteral("ALTER TABLE documents ADD CONSTRAINT incidents_name_their_service "
                                      "CHECK (collection <> 'global_incidents' OR data ? 'serviceName');"));
             stopped(cause);
         },
         started, true,
         RefusedWrite{unnamed, {{QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))}}, WriteKind::merge, {}}},
        {"a stored number the increment cannot add to (class 22)",
         [stopped](Cause &cause) {
             cause.sql(QStringLiteral("INSERT INTO documents VALUES ('feature_analytics', 'score', '{\"total\": 1.5e400}');"));
             stopped(cause);
         },
         started, true,
         RefusedWrite{score, {{QStringLiteral("total"), FieldValue::increment(1)}}, WriteKind::merge,
                      QStringLiteral("{\"total\": 15") + QString(399, QLatin1Char('0')) + QStringLiteral("}")}},
        {"an update of a document that is not there", stopped, started, true,
         RefusedWrite{gone, {{QStringLiteral("x"), FieldValue::integer(1)}}, WriteKind::update, {}}},
    };
    constexpr int counts = 10;
    int copy = 0;
    for (const ServerAnswer &row : rows) {
        SCOPED_TRACE(row.what);
        Cause cause{server, server.createDatabase(), {}, {}};
        PostgresDocumentStore store(server.appUriWithPassword(cause.database), Timeouts{1s, 2s, 100ms, 400ms}, keptFile(++copy));
        runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
        ConsoleCapture console;
        row.begin(cause);
        auto undo = qScopeGuard([&] { row.end(cause); });

        for (int n = 0; n < counts; ++n) {
            if (row.refused && n == counts / 2) {
                const RefusedWrite &refused = *row.refused;
                const auto error = taskError(refused.kind == WriteKind::update
                                                 ? store.updateData(refused.path, refused.data, WriteDelivery::kept)
                                                 : store.setData(refused.path, refused.data, SetMode::merge, WriteDelivery::kept));
                EXPECT_EQ(errorOf(error), std::nullopt);
            }
            keep(store, kCounter, tap());
            spinEventLoop(100ms);
        }
        keep(store, kIncident, incident());
        spinEventLoop(1s); // the copy looks for the server again meanwhile, and meets the same
        EXPECT_EQ(fileLines(keptFile(copy)).size(), counts + (row.refused ? 2 : 1)) << "every write kept on the disk";
        if (row.readable && server.isRunning()) {
            EXPECT_EQ(taps(cause.database), QStringLiteral("0")) << "nothing got through while it lasted";
        }
        EXPECT_EQ(shown(lossLines(console)), "");
        undo.dismiss();
        row.end(cause);

        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(copy)); }, 15s));
        spinEventLoop(500ms);
        EXPECT_EQ(taps(cause.database), QString::number(counts));
        EXPECT_EQ(field(cause.database, kIncident, QStringLiteral("serviceName")), QStringLiteral("Payments API"));
        if (row.refused) {
            const RefusedWrite &refused = *row.refused;
            const QStringList losses = lossLines(console);
            EXPECT_EQ(losses.size(), 1) << shown(losses);
            EXPECT_TRUE(losses.value(0).contains(QStringLiteral("a kept write to %1 was refused").arg(refused.path.toString()))) << shown(losses);
            EXPECT_EQ(server.sql(cause.database, QStringLiteral("SELECT data FROM documents WHERE collection = '%1' AND id = '%2';")
                                                     .arg(refused.path.collection, refused.path.documentId)),
                      refused.stored);
        } else {
            EXPECT_EQ(shown(lossLines(console)), "");
        }
    }
}

// Two copies on one home (the user's two sessions, say) keep their writes while the server is
// away, each in a file of its own; both quit and start again, and every write of both arrives
// once.
TEST_F(SharedStoreDeliveryTest, TwoCopiesOnOneHomeQuitAndStartAgainAndEveryWriteOfBothArrivesOnce)
{
    const QString database = server.createDatabase();
    const QString base = dataDir() + QStringLiteral("/kept-writes.jsonl");
    const Timeouts timeouts{1s, 2s, 100ms, 400ms};
    auto start = [&] { return std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database), timeouts, base); };
    std::unique_ptr<PostgresDocumentStore> copies[] = {start(), start()};
    runTask(copies[0]->setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    runTask(copies[1]->getDocument(kCounter));
    ConsoleCapture console;

    server.stop();
    auto restart = qScopeGuard([this] { server.start(); });
    constexpr int counts = 10;
    for (int n = 0; n < counts; ++n) {
        for (int copy = 0; copy < 2; ++copy) {
            keep(*copies[copy], kCounter, tap());
            keep(*copies[copy], {QStringLiteral("global_incidents"), QStringLiteral("copy-%1").arg(copy)},
                 {{QStringLiteral("n%1").arg(n), FieldValue::integer(n)}});
        }
    }
    EXPECT_EQ(keptFiles(), QStringList({QStringLiteral("kept-writes-2.jsonl"), QStringLiteral("kept-writes.jsonl")}));
    EXPECT_EQ(fileLines(base).size(), 2 * counts);
    EXPECT_EQ(fileLines(dataDir() + QStringLiteral("/kept-writes-2.jsonl")).size(), 2 * counts);
    for (auto &copy : copies)
        copy.reset();
    for (auto &copy : copies)
        copy = start();
    spinEventLoop(300ms); // each finds its file, or takes over the other's, and finds the server away
    restart.dismiss();
    server.start();

    EXPECT_TRUE(waitUntil([&] { return keptFiles().isEmpty(); }, 15s)) << keptFiles().join(QLatin1Char(' ')).toStdString();
    spinEventLoop(500ms);
    EXPECT_EQ(taps(database), QString::number(2 * counts));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT string_agg(id || ':' || (SELECT count(*) FROM jsonb_object_keys(data)), ',' ORDER BY id) "
                                                  "FROM documents WHERE collection = 'global_incidents';")),
              QStringLiteral("copy-0:%1,copy-1:%1").arg(counts));
    EXPECT_EQ(shown(lossLines(console)), "");
}

// A copy started while another runs takes a file of its own; one started after a copy quit
// takes over the files nobody holds, and sends what is in them under the writer that made it.
// A copy that later takes the emptied file writes under a writer of its own, so the writes taken
// over are never taken for ones the server applied already, whichever copy delivers first.
TEST_F(SharedStoreDeliveryTest, ACopyTakesOverTheFilesOfCopiesThatQuitAndEachWriteArrivesOnce)
{
    const QString database = server.createDatabase();
    const QString base = dataDir() + QStringLiteral("/kept-writes.jsonl");
    const QString second = dataDir() + QStringLiteral("/kept-writes-2.jsonl");
    const Timeouts timeouts{1s, 2s, 100ms, 400ms};
    auto start = [&] { return std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database), timeouts, base); };
    auto first = start();
    runTask(first->setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    auto beside = start();
    runTask(beside->getDocument(kCounter));
    ConsoleCapture console;

    server.stop();
    auto restart = qScopeGuard([this] { server.start(); });
    constexpr int counts = 5;
    for (int n = 0; n < counts; ++n) {
        keep(*first, kCounter, tap());
        keep(*beside, kCounter, tap());
    }
    EXPECT_EQ(fileLines(base).size(), counts);
    EXPECT_EQ(fileLines(second).size(), counts) << "the copy started beside the first keeps a file of its own";

    first.reset();
    beside.reset();
    auto taker = start();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(second); }, 5s)) << "the file nobody holds is taken over";
    EXPECT_EQ(fileLines(base).size(), 2 * counts);
    auto later = start();
    for (int n = 0; n < counts; ++n)
        keep(*later, kCounter, tap());
    EXPECT_EQ(fileLines(second).size(), counts) << "the copy started beside the taker keeps the emptied file";

    // The taker quits before the server is back; the later copy delivers first.
    taker.reset();
    restart.dismiss();
    server.start();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(second); }, 10s));
    EXPECT_EQ(taps(database), QString::number(counts));
    taker = start();
    EXPECT_TRUE(waitUntil([&] { return keptFiles().isEmpty(); }, 10s)) << keptFiles().join(QLatin1Char(' ')).toStdString();
    spinEventLoop(500ms);
    EXPECT_EQ(taps(database), QString::number(3 * counts)) << "every count once: the first copy's, the one beside it, the later one's";
    EXPECT_EQ(shown(lossLines(console)), "");
}
