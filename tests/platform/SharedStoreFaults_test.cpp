// The shared store while its server ends sessions, goes away, falls silent or loses an answer,
// against a real server: what reaches the server, what the callers are told and when, and what
// the console says.
#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/SharedStoreTestSupport.h"
#include "tests/support/TcpRelay.h"

#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <iostream>

using namespace std::chrono_literals;

namespace {

class SharedStoreFaultsTest : public SharedStoreTest
{
};

// How a server, or what stands between it and the copy, ends a session that sits idle.
struct SessionEnd {
    const char *what;
    std::function<void(PostgresTestServer &, TcpRelay &, const QString &database)> end;
    std::chrono::milliseconds spell;
    bool poolerOnly = false; // the pooler's own time-out for an idle client
};

void PrintTo(const SessionEnd &row, std::ostream *os)
{
    *os << row.what;
}

// Each way, straight to the server and through a pooler in transaction mode.
class SessionEndedTest : public SharedStoreFaultsTest, public ::testing::WithParamInterface<std::tuple<SessionEnd, bool>>
{
};

} // namespace

// After each end, an idle spell, then a write: it is done the first time, on a new session,
// with nothing said.
TEST_P(SessionEndedTest, TheFirstWriteAfterTheServerEndedAnIdleSessionIsDone)
{
    const auto &[row, throughPooler] = GetParam();
    const QString database = server.createDatabase();
    server.sql(database, QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET idle_session_timeout = '1s';")
                             .arg(PostgresTestServer::appRole(), database));
    PgBouncerTestServer *pooler = throughPooler ? &PgBouncerTestServer::instance() : nullptr;
    if (row.poolerOnly)
        pooler->setClientIdleTimeout(1);
    auto restore = qScopeGuard([pooler] {
        if (pooler)
            pooler->restoreSettings();
    });
    TcpRelay relay(QStringLiteral("127.0.0.1"), pooler ? pooler->port() : server.port());
    PostgresDocumentStore store(uriThrough(relay, database));
    runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    ConsoleCapture console;

    constexpr int rounds = 20;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        row.end(server, relay, database);
        spinEventLoop(row.spell);
        if (const auto error = taskError(store.setData(kCounter, tap(), SetMode::merge))) {
            ++failed;
            ADD_FAILURE() << "round " << round << ": " << error->message().toStdString();
        }
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(taps(database), QString::number(rounds));
    EXPECT_EQ(storeLines(console), QStringList());
}

// Each end straight to the server and through the pooler; the pooler's own time-out only through it.
static std::vector<std::tuple<SessionEnd, bool>> sessionEnds()
{
    const SessionEnd ends[] = {
        SessionEnd{"pg_terminate_backend",
                   [](PostgresTestServer &server, TcpRelay &, const QString &database) {
                       server.sql(database, QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                           "WHERE usename = '%1' AND datname = '%2';")
                                                .arg(PostgresTestServer::appRole(), database));
                   },
                   300ms},
        SessionEnd{"a fast restart",
                   [](PostgresTestServer &server, TcpRelay &, const QString &) {
                       server.stop();
                       server.start();
                   },
                   100ms},
        SessionEnd{"idle_session_timeout", [](PostgresTestServer &, TcpRelay &, const QString &) {}, 1300ms},
        SessionEnd{"a cut between copy and server", [](PostgresTestServer &, TcpRelay &relay, const QString &) { relay.cutAll(); },
                   100ms},
        SessionEnd{"client_idle_timeout", [](PostgresTestServer &, TcpRelay &, const QString &) {}, 2300ms, true}};
    std::vector<std::tuple<SessionEnd, bool>> rows;
    for (const SessionEnd &end : ends) {
        if (!end.poolerOnly)
            rows.emplace_back(end, false);
        rows.emplace_back(end, true);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndedTest, ::testing::ValuesIn(sessionEnds()),
    [](const ::testing::TestParamInfo<std::tuple<SessionEnd, bool>> &info) {
        std::string name;
        for (const char *c = std::get<0>(info.param).what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + (std::get<1>(info.param) ? "_through_the_pooler" : "");
    });

// 500 writes nobody waits on, from four copies, while the server is stopped: every one is
// there within 30 s of the server's return, each increment counted once. The same when the
// copies quit and start again while the server is still away.
class KeptWhileAwayTest : public SharedStoreFaultsTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(KeptWhileAwayTest, WritesMadeWhileTheServerIsAwayAllArriveOnceItIsBack)
{
    const bool quitMeanwhile = GetParam();
    const QString database = server.createDatabase();
    constexpr int copies = 4;
    constexpr int writesEach = 125;
    std::vector<std::unique_ptr<PostgresDocumentStore>> stores;
    auto startCopies = [&] {
        stores.clear();
        for (int copy = 0; copy < copies; ++copy)
            stores.push_back(std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database), PostgresConnection::Timeouts{},
                                                                     keptFile(copy)));
    };
    startCopies();
    runTask(stores[0]->setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    ConsoleCapture console;

    server.stop();
    int merges = 0, increments = 0, unions = 0;
    for (int i = 0; i < writesEach; ++i) {
        for (int copy = 0; copy < copies; ++copy) {
            PostgresDocumentStore &store = *stores[copy];
            std::optional<HostedServiceError> error;
            switch (i % 3) {
            case 0:
                error = taskError(store.setData({QStringLiteral("global_incidents"), QStringLiteral("copy-%1").arg(copy)},
                                                {{QStringLiteral("f%1").arg(i), FieldValue::integer(i)}}, SetMode::merge,
                                                WriteDelivery::kept));
                ++merges;
                break;
            case 1:
                error = taskError(store.setData(kCounter, tap(), SetMode::merge, WriteDelivery::kept));
                ++increments;
                break;
            default:
                error = taskError(store.setData({QStringLiteral("sets"), QStringLiteral("all")},
                                                {{QStringLiteral("tags"), FieldValue::arrayUnion({FieldValue::text(
                                                                               QStringLiteral("%1-%2").arg(copy).arg(i))})}},
                                                SetMode::merge, WriteDelivery::kept));
                ++unions;
                break;
            }
            ASSERT_EQ(errorOf(error), std::nullopt) << "a kept write answers once it is kept: " << error->message().toStdString();
        }
    }
    // A server timestamp in a kept write is the time the copy made it.
    const DocumentPath report{QStringLiteral("status_reports"), QStringLiteral("kept")};
    const QDateTime madeAt = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(errorOf(taskError(stores[0]->setData(report, {{QStringLiteral("seenAt"), FieldValue::serverTimestamp()}}, SetMode::merge,
                                                   WriteDelivery::kept))),
              std::nullopt);
    spinEventLoop(1s);
    if (quitMeanwhile) {
        stores.clear();
        startCopies();
        spinEventLoop(300ms); // the new runs read their files and find the server away
    }

    const QDateTime beforeReturn = QDateTime::currentDateTimeUtc();
    server.start();
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    const QString expected = QStringLiteral("%1|%2|%3").arg(increments).arg(unions).arg(merges);
    QString found;
    waitUntil(
        [&] {
            found = server.sql(database,
                               QStringLiteral("SELECT (SELECT data->>'totalTaps' FROM documents WHERE id = 'copy_link'), "
                                              "(SELECT coalesce(jsonb_array_length(data->'tags'), 0) FROM documents WHERE id = 'all'), "
                                              "(SELECT coalesce(sum((SELECT count(*) FROM jsonb_object_keys(data))), 0) "
                                              " FROM documents WHERE collection = 'global_incidents');"));
            return found == expected;
        },
        40s);
    EXPECT_EQ(found, expected);
    EXPECT_LT(sinceReturn.elapsed(), 30000);
    std::cout << "[ figure   ] every kept write delivered " << sinceReturn.elapsed() << " ms after the server's return\n";
    spinEventLoop(500ms);
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT data->>'totalTaps' FROM documents WHERE id = 'copy_link';")),
              QString::number(increments))
        << "nothing counted twice";
    const std::optional<QDateTime> seenAt = runTask(stores[0]->getDocument(report)).data.value(QStringLiteral("seenAt")).timestampValue();
    ASSERT_TRUE(seenAt.has_value());
    EXPECT_LE(std::abs(seenAt->msecsTo(madeAt)), 500) << "the time it was made, not the time it arrived: "
                                                      << seenAt->toString(Qt::ISODateWithMs).toStdString();
    EXPECT_LT(*seenAt, beforeReturn);
    for (int copy = 0; copy < copies; ++copy)
        EXPECT_FALSE(QFile::exists(keptFile(copy))) << "nothing is kept once delivered";
}

INSTANTIATE_TEST_SUITE_P(Runs, KeptWhileAwayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "QuitAndStartedAgain" : "RunningOn"; });

// The server did the write and its answer was lost: each is kept and sent again, and the server,
// finding its number applied, does it once: the increment counts once, the merge lands the same.
TEST_F(SharedStoreFaultsTest, AnAnswerLostAfterTheServerDidTheWriteCountsNothingTwice)
{
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    PostgresDocumentStore store(uriThrough(relay, database), PostgresConnection::Timeouts{2s, 3s, 100ms, 400ms}, keptFile(0));
    const DocumentPath log{QStringLiteral("global_incidents"), QStringLiteral("svc_major_2026121709")};
    runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    ConsoleCapture console;

    // No idle spell before it: the write goes out as it is, and only its answer is cut.
    runTask(store.getDocument(kCounter));
    relay.cutAtNextServerBytes();
    EXPECT_EQ(errorOf(taskError(store.setData(kCounter, tap(), SetMode::merge, WriteDelivery::kept))), std::nullopt);
    runTask(store.getDocument(kCounter));
    relay.cutAtNextServerBytes();
    EXPECT_EQ(errorOf(taskError(store.setData(log, {{QStringLiteral("count"), FieldValue::integer(1)}}, SetMode::merge,
                                              WriteDelivery::kept))),
              std::nullopt);

    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(0)); }, 10s));
    EXPECT_EQ(taps(database), QStringLiteral("1"));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT data FROM documents WHERE id = '%1';").arg(log.documentId)),
              QStringLiteral("{\"count\": 1}"));
    spinEventLoop(500ms);
    EXPECT_EQ(taps(database), QStringLiteral("1"));
}

// Kept past the bound: the oldest go, with one line saying how many; the rest arrive.
TEST_F(SharedStoreFaultsTest, PastTheBoundTheOldestKeptWritesGoWithOneLine)
{
    const QString database = server.createDatabase();
    PostgresDocumentStore store(server.appUriWithPassword(database), PostgresConnection::Timeouts{2s, 3s, 100ms, 400ms}, keptFile(0),
                                KeptWrites::Bound{5, 1 << 20});
    runTask(store.getDocument(kCounter));
    server.stop();
    ConsoleCapture console;
    for (int n = 0; n < 8; ++n) {
        ASSERT_EQ(errorOf(taskError(store.setData({QStringLiteral("log"), QStringLiteral("n%1").arg(n)},
                                                  {{QStringLiteral("n"), FieldValue::integer(n)}}, SetMode::replace,
                                                  WriteDelivery::kept))),
                  std::nullopt);
    }
    auto droppedLines = [&] {
        QStringList found;
        for (const QString &line : storeLines(console)) {
            if (line.contains(QLatin1String("dropped")))
                found << line;
        }
        return found;
    };
    waitUntil([&] { return !droppedLines().isEmpty(); }, 5s);
    spinEventLoop(1500ms);
    const QStringList dropped = droppedLines();
    ASSERT_EQ(dropped.size(), 1) << storeLines(console).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dropped[0].contains(QLatin1String("kept 3 writes dropped"))) << dropped[0].toStdString();

    server.start();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(0)); }, 10s));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT string_agg(id, ',' ORDER BY id) FROM documents WHERE collection = 'log';")),
              QStringLiteral("n3,n4,n5,n6,n7"));
}

// Quitting while the server is silent ends at once, and what was kept is there for the next
// run, which sends it.
TEST_F(SharedStoreFaultsTest, QuitWithKeptWritesAndASilentServerEndsAtOnceAndLosesNothing)
{
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    const PostgresConnection::Timeouts timeouts{10s, 15s, 100ms, 400ms};
    auto store = std::make_unique<PostgresDocumentStore>(uriThrough(relay, database), timeouts, keptFile(0));
    runTask(store->setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    relay.setSilent(true);
    relay.cutAll();

    int answered = 0;
    for (int n = 0; n < 5; ++n) {
        startTaskNow([&answered, s = store.get(), n]() -> QCoro::Task<> {
            try {
                auto write = s->setData({QStringLiteral("log"), QStringLiteral("n%1").arg(n)}, {{QStringLiteral("n"), FieldValue::integer(n)}},
                                        SetMode::replace, WriteDelivery::kept);
                co_await write;
            } catch (const HostedServiceError &) {
            }
            ++answered;
        });
    }
    spinEventLoop(300ms);
    QElapsedTimer timer;
    timer.start();
    store.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    spinEventLoop(100ms);
    EXPECT_EQ(answered, 5);

    relay.setSilent(false);
    PostgresDocumentStore next(uriThrough(relay, database), timeouts, keptFile(0));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(keptFile(0)); }, 10s));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT string_agg(id, ',' ORDER BY id) FROM documents WHERE collection = 'log';")),
              QStringLiteral("n0,n1,n2,n3,n4"));
}

// The server falls silent (every process of it stopped) with calls on their way: each call is
// answered within its own time from when it was made, however many came before it; once the
// server goes on, every write that never went out arrives, and the one that went out into the
// silence is not done late, so nothing counts twice.
TEST_F(SharedStoreFaultsTest, ASilentServerCostsEachCallNoMoreThanItsOwnTime)
{
    const QString database = server.createDatabase();
    const PostgresConnection::Timeouts timeouts; // as the application has them: 15 s a call
    PostgresDocumentStore store(server.appUriWithPassword(database), timeouts, keptFile(0));
    runTask(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    ConsoleCapture console;

    struct Call {
        QString what;
        qint64 madeAt = -1;
        qint64 answeredAt = -1;
        std::optional<HostedServiceError::Code> error;
    };
    std::vector<Call> calls(20);
    QElapsedTimer clock;
    clock.start();
    int increments = 0;
    auto make = [&](int i) {
        Call &call = calls[i];
        call.madeAt = clock.elapsed();
        std::function<QCoro::Task<>()> body;
        // The first goes out at once (the connection has just answered), into the silence.
        if (i % 4 == 0) {
            call.what = QStringLiteral("a usage count");
            ++increments;
            body = [&store]() -> QCoro::Task<> {
                auto write = store.setData(kCounter, tap(), SetMode::merge, WriteDelivery::kept);
                co_await write;
            };
        } else if (i % 4 == 1) {
            call.what = QStringLiteral("a read");
            body = [&store]() -> QCoro::Task<> {
                auto read = store.getDocument(kCounter);
                co_await read;
            };
        } else if (i % 4 == 2) {
            call.what = QStringLiteral("an incident-log merge");
            body = [&store, i]() -> QCoro::Task<> {
                auto write = store.setData({QStringLiteral("global_incidents"), QStringLiteral("svc-%1").arg(i)},
                                           {{QStringLiteral("n"), FieldValue::integer(i)}}, SetMode::merge, WriteDelivery::kept);
                co_await write;
            };
        } else {
            call.what = QStringLiteral("a request the user waits on");
            body = [&store, i]() -> QCoro::Task<> {
                auto write = store.setData({QStringLiteral("user_requests"), QStringLiteral("r%1").arg(i)},
                                           {{QStringLiteral("n"), FieldValue::integer(i)}});
                co_await write;
            };
        }
        startTaskNow([&call, &clock, body]() -> QCoro::Task<> {
            try {
                auto running = body();
                co_await running;
            } catch (const HostedServiceError &error) {
                call.error = error.code();
            }
            call.answeredAt = clock.elapsed();
        });
    };

    server.pause();
    auto resume = qScopeGuard([this] { server.resume(); });
    make(0);
    for (int i = 1; i < int(calls.size()); ++i) {
        spinEventLoop(250ms);
        make(i);
    }
    const bool allAnswered = waitUntil(
        [&] { return std::all_of(calls.begin(), calls.end(), [](const Call &call) { return call.answeredAt >= 0; }); }, 20s);
    EXPECT_TRUE(allAnswered);
    qint64 longest = 0;
    for (const Call &call : calls) {
        SCOPED_TRACE(call.what.toStdString());
        EXPECT_LE(call.answeredAt - call.madeAt, 15'500);
        longest = std::max(longest, call.answeredAt - call.madeAt);
    }
    std::cout << "[ figure   ] the longest wait of a call with the server silent: " << longest << " ms\n";
    // Reads and what a user waits on fail; what nobody waits on is kept, the count that went out
    // into the silence too.
    for (int i = 0; i < int(calls.size()); ++i) {
        SCOPED_TRACE(calls[i].what.toStdString());
        const bool kept = i % 4 == 0 || i % 4 == 2;
        EXPECT_EQ(calls[i].error, kept ? std::nullopt : std::optional(HostedServiceError::Code::unavailable));
    }

    // Past the first call's deadline, the server goes on.
    while (clock.elapsed() < calls[0].madeAt + 16'000)
        spinEventLoop(100ms);
    resume.dismiss();
    server.resume();
    const QString expected = QString::number(increments) + QStringLiteral("|5");
    QString found;
    waitUntil(
        [&] {
            found = server.sql(database, QStringLiteral("SELECT (SELECT data->>'totalTaps' FROM documents WHERE id = 'copy_link'), "
                                                        "(SELECT count(*) FROM documents WHERE collection = 'global_incidents');"));
            return found == expected;
        },
        30s);
    EXPECT_EQ(found, expected) << "every count kept and counted once, every merge kept";
    spinEventLoop(1s);
    EXPECT_EQ(taps(database), QString::number(increments));
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents WHERE collection = 'user_requests';")),
              QStringLiteral("0"))
        << "nothing its caller was told had failed is done late";
}
