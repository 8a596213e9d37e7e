// The shared store's cost of staying correct when its server ends sessions, and how many copies
// one server serves through a pooler, on a real PostgreSQL server (the tests' own, started on
// 127.0.0.1 for the run, durability off).
//
// BM_Write/back to back: a usage-count write (a server-side increment) right after the one
// before it, so that the connection is known to be alive. BM_Write/after an idle spell: the
// same write after the connection sat idle past PostgresConnection::idleBeforeCheck, so that a
// round trip checks it first, as after every quiet spell of a copy. The difference is what the
// check costs a write.
//
// BM_Write/kept, numbered: the same count as a write nobody waits on, sent straight out (nothing
// is kept before it): it carries its writer's id and number, which the server checks and notes in
// the same statement.
//
// BM_Keep: a write nobody waits on while the server is stopped: the time until its line is on
// the disk (fdatasync'd) and the call answers.
//
// BM_DeliverBacklog: 10,000 writes kept while the server was stopped (usage counts and
// incident-log merges, as a copy makes them), then the server started: the time until the last
// kept write is delivered, from the first call that gets through (the copy looks every 50 ms).
// The target is 10 s.
//
// BM_ManyCopies/straight to the server and /through the pooler: 1,000 copies, each with a
// connection of its own, onto a server with max_connections = 50, each writing what a copy
// writes (incident-log merges and usage counts) at once; the first row as the copies stand
// without a pooler, the second through PgBouncer in transaction mode (20 server connections).
// Reports writes per second and how many were refused.
//
// Run it from a Release or RelWithDebInfo build: ./bench/shared_store_bench

#include "bench/QtBenchmarkMain.h"
#include "bench/StallMeter.h"
#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/PostgresTestServer.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

PostgresTestServer &server()
{
    return PostgresTestServer::instance();
}

const DocumentPath kCounter{QStringLiteral("feature_analytics"), QStringLiteral("manual_refresh")};

const FieldMap kTap{{QStringLiteral("totalTaps"), FieldValue::increment(1)}};

// The i-th of the writes a copy makes: usage counts and incident-log merges in turn.
QCoro::Task<> copyWrite(PostgresDocumentStore &store, int i, WriteDelivery delivery)
{
    if (i % 2 == 1)
        return store.setData(kCounter, kTap, SetMode::merge, delivery);
    return store.setData({QStringLiteral("global_incidents"), QStringLiteral("service_%1_major_outage").arg(i % 40)},
                         {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Service %1").arg(i % 40))},
                          {QStringLiteral("timestamp"), FieldValue::serverTimestamp()}},
                         SetMode::merge, delivery);
}

void BM_Write(benchmark::State &state)
{
    const bool afterIdle = state.range(0) == 1;
    const bool kept = state.range(0) == 2;
    const QString database = server().createDatabase();
    QTemporaryDir home;
    PostgresDocumentStore store(server().appUriWithPassword(database), {}, home.filePath(QStringLiteral("kept-writes.jsonl")));
    QCoro::waitFor(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    if (kept) // the first number reserves a run of them on the disk
        QCoro::waitFor(store.setData(kCounter, kTap, SetMode::merge, WriteDelivery::kept));
    for (auto _ : state) {
        if (afterIdle)
            QThread::msleep(PostgresConnection::idleBeforeCheck.count() + 100);
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(store.setData(kCounter, kTap, SetMode::merge, kept ? WriteDelivery::kept : WriteDelivery::now));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(afterIdle ? "after an idle spell (checked first)" : kept ? "kept, numbered, back to back" : "back to back");
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

void BM_Keep(benchmark::State &state)
{
    const QString database = server().createDatabase();
    QTemporaryDir home;
    PostgresDocumentStore store(server().appUriWithPassword(database), {}, home.filePath(QStringLiteral("kept-writes.jsonl")));
    QCoro::waitFor(store.getDocument(kCounter));
    server().stop();
    QCoro::waitFor(store.setData(kCounter, kTap, SetMode::merge, WriteDelivery::kept)); // finds the server away
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(copyWrite(store, i++, WriteDelivery::kept));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    server().start();
    state.SetLabel("server stopped: until the line is on the disk");
}
BENCHMARK(BM_Keep)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_DeliverBacklog(benchmark::State &state)
{
    constexpr int backlog = 10'000;
    for (auto _ : state) {
        const QString database = server().createDatabase();
        QTemporaryDir home;
        const QString keptFile = home.filePath(QStringLiteral("kept-writes.jsonl"));
        // The copy looks for the server every 50 ms: the figure from the server's start is then
        // within that of the first call that gets through.
        PostgresDocumentStore store(server().appUriWithPassword(database), {std::chrono::seconds(10), std::chrono::seconds(15),
                                                                            std::chrono::milliseconds(50), std::chrono::milliseconds(50)},
                                    keptFile);
        QCoro::waitFor(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
        server().stop();
        for (int i = 0; i < backlog; ++i)
            QCoro::waitFor(copyWrite(store, i, WriteDelivery::kept));

        server().start();
        QElapsedTimer timer;
        timer.start();
        while (QFile::exists(keptFile)) // removed once nothing is kept
            QThread::usleep(200);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const QString taps = server().sql(database, QStringLiteral("SELECT data->>'totalTaps' FROM documents WHERE id = '%1';").arg(kCounter.documentId));
        if (taps != QString::number(backlog / 2))
            state.SkipWithError(qPrintable(QStringLiteral("%1 usage counts arrived of %2").arg(taps).arg(backlog / 2)));
    }
    state.counters["kept_writes"] = backlog;
    state.SetLabel("from the server's start to the last delivered (target 10 s)");
}
BENCHMARK(BM_DeliverBacklog)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

constexpr int manyCopies = 1000;
constexpr int writesEach = 10;

QCoro::Task<> copyWrites(PostgresDocumentStore &store, int copy, int &done, int &refused)
{
    for (int i = 0; i < writesEach; ++i) {
        try {
            if (i % 2 == 0) {
                auto write = store.setData({QStringLiteral("global_incidents"), QStringLiteral("service_%1_major_outage").arg((copy + i) % 40)},
                                           {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Service %1").arg((copy + i) % 40))},
                                            {QStringLiteral("timestamp"), FieldValue::serverTimestamp()}},
                                           SetMode::merge);
                co_await write;
            } else {
                auto write = store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::increment(1)}}, SetMode::merge);
                co_await write;
            }
            ++done;
        } catch (const HostedServiceError &) {
            ++refused;
        }
    }
}

void BM_ManyCopies(benchmark::State &state)
{
    const bool pooled = state.range(0) == 1;
    server().setServerSetting(QStringLiteral("max_connections"), QStringLiteral("50"));
    server().restartFast();
    const QString database = server().createDatabase();
    const QString uri = pooled ? PgBouncerTestServer::instance().appUriWithPassword(database) : server().appUriWithPassword(database);
    std::vector<std::unique_ptr<PostgresDocumentStore>> copies;
    for (int i = 0; i < manyCopies; ++i)
        copies.push_back(std::make_unique<PostgresDocumentStore>(uri));
    qint64 writes = 0;
    qint64 refusedInAll = 0;
    double seconds = 0;
    for (auto _ : state) {
        int done = 0;
        int refused = 0;
        StallMeter meter;
        meter.start();
        std::vector<QCoro::Task<>> running;
        for (int i = 0; i < manyCopies; ++i)
            running.push_back(copyWrites(*copies[i], i, done, refused));
        for (auto &task : running)
            QCoro::waitFor(task);
        meter.stopNs();
        const double elapsed = double(meter.elapsedNs()) / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        writes += done;
        refusedInAll += refused;
    }
    copies.clear();
    state.counters["copies"] = manyCopies;
    state.counters["writes_per_s"] = double(writes) / seconds;
    state.counters["refused"] = double(refusedInAll);
    state.SetLabel(pooled ? "through the pooler" : "straight to the server");
    std::printf("%d copies %s onto max_connections = 50: %lld writes in %.2f s, %.0f writes/s, %lld refused\n", manyCopies,
                pooled ? "through PgBouncer" : "straight", static_cast<long long>(writes), seconds, double(writes) / seconds,
                static_cast<long long>(refusedInAll));
    server().resetServerSetting(QStringLiteral("max_connections"));
    server().restartFast();
}
BENCHMARK(BM_ManyCopies)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
