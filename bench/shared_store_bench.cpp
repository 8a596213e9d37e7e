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

void BM_Write(benchmark::State &state)
{
    const bool afterIdle = state.range(0) == 1;
    const QString database = server().createDatabase();
    PostgresDocumentStore store(server().appUriWithPassword(database));
    QCoro::waitFor(store.setData(kCounter, {{QStringLiteral("totalTaps"), FieldValue::integer(0)}}));
    const FieldMap tap{{QStringLiteral("totalTaps"), FieldValue::increment(1)}};
    for (auto _ : state) {
        if (afterIdle)
            QThread::msleep(PostgresConnection::idleBeforeCheck.count() + 100);
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(store.setData(kCounter, tap, SetMode::merge));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(afterIdle ? "after an idle spell (checked first)" : "back to back");
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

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
