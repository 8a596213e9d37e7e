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
// Run it from a Release or RelWithDebInfo build: ./bench/shared_store_bench

#include "bench/QtBenchmarkMain.h"
#include "tests/support/PostgresTestServer.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
