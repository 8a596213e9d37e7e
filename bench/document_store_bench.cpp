// The document store the copies share, on a real PostgreSQL server (the tests' own, started on
// 127.0.0.1 for the run, durability off), beside the embedded SQLite file, in one run.
//
// BM_HistoryLoad/<store>: the History tab's first load in the "7d" range on a log of 100,000
// incident documents, of which the newest 300 lie in the window (the store's query, the records,
// the list's rows). BM_StackHealth/<store>: the stack-health score of a stack of 15 services on
// the same log (the window's query and the scoring). Both report the wall time of a call and the
// GUI thread's longest stall while it ran; a frame is 16 ms. At the end a table gives each
// PostgreSQL figure beside the SQLite one, with their ratio.
//
// BM_ManyWriters: 200 copies, each with a connection of its own, writing at once what a copy
// writes: merges into the incident log (one document per service, status and hour, so copies
// fold into the same documents) and usage counts (a server-side increment, the server's time,
// an array union). Reports writes per second over all copies.
//
// Run it from a Release or RelWithDebInfo build: ./bench/document_store_bench

#include "bench/QtBenchmarkMain.h"
#include "bench/StallMeter.h"
#include "tests/support/PostgresTestServer.h"
#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int logSize = 100000;
constexpr int inWindow = 300;
constexpr int copyCount = 200;
constexpr int writesPerCopy = 50;
const char *const statuses[] = {"degraded", "major_outage", "partial_outage", "operational", "operational"};
enum StoreKind : int { sqlite = 0, postgres = 1 };
const char *const kindNames[] = {"SQLite", "PostgreSQL"};
const char *const mixNames[] = {"log and counts", "log only", "counts only"};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

PostgresTestServer &server()
{
    return PostgresTestServer::instance();
}

QString serviceName(int index)
{
    return QStringLiteral("Service %1").arg(index);
}

// Document `i` of the log: the first 300 spread over the last six days, the rest older than
// the window, as the engine writes them.
std::pair<DocumentPath, FieldMap> logDocument(int i, const QDateTime &now)
{
    const QDateTime when = i < inWindow ? now.addSecs(-qint64(i + 1) * 6 * 86400 / inWindow)
                                        : now.addSecs(-8 * 86400 - qint64(i - inWindow) * 600);
    IncidentEvent event;
    event.serviceName = serviceName(i % 40);
    event.from = ServiceStatus::operational;
    event.to = ServiceStatuses::parse(QLatin1String(statuses[i % 5]));
    FieldMap fields = IncidentLogDocument::fields(event);
    fields.insert(QStringLiteral("timestamp"), FieldValue::timestamp(when));
    const QString id = QStringLiteral("%1_%2").arg(IncidentLogDocument::serviceId(event.serviceName)).arg(i);
    return {{QString::fromLatin1(IncidentLogDocument::collection), id}, fields};
}

// Writes documents [first, end) of the log, `inFlight` at a time.
QCoro::Task<> fill(DocumentStore &store, int first, int end, const QDateTime &now)
{
    constexpr int inFlight = 500;
    for (int start = first; start < end; start += inFlight) {
        std::vector<QCoro::Task<>> writes;
        for (int i = start; i < std::min(end, start + inFlight); ++i) {
            auto [path, fields] = logDocument(i, now);
            writes.push_back(store.setData(path, fields));
        }
        for (auto &write : writes)
            co_await write;
    }
}

QCoro::Task<> fillInParallel(std::vector<DocumentStore *> stores, QDateTime now)
{
    std::vector<QCoro::Task<>> parts;
    const int share = (logSize + int(stores.size()) - 1) / int(stores.size());
    for (int i = 0; i < int(stores.size()); ++i)
        parts.push_back(fill(*stores[i], i * share, std::min(logSize, (i + 1) * share), now));
    for (auto &part : parts)
        co_await part;
}

// The two stores, each with the same log, filled once.
DocumentStore &storeOf(StoreKind kind)
{
    static std::unique_ptr<SqliteDocumentStore> sqliteStore;
    static std::unique_ptr<PostgresDocumentStore> postgresStore;
    static const QDateTime now = QDateTime::currentDateTimeUtc();
    if (kind == sqlite) {
        if (!sqliteStore) {
            sqliteStore = std::make_unique<SqliteDocumentStore>(folder().path() + QStringLiteral("/log.sqlite"));
            QCoro::waitFor(fill(*sqliteStore, 0, logSize, now));
        }
        return *sqliteStore;
    }
    if (!postgresStore) {
        const QString uri = server().appUriWithPassword(server().createDatabase());
        // The fill goes through 16 connections; the benchmark uses one, as a copy does.
        std::vector<std::unique_ptr<PostgresDocumentStore>> fillers;
        std::vector<DocumentStore *> stores;
        for (int i = 0; i < 16; ++i) {
            fillers.push_back(std::make_unique<PostgresDocumentStore>(uri));
            stores.push_back(fillers.back().get());
        }
        QCoro::waitFor(fillInParallel(stores, now));
        postgresStore = std::make_unique<PostgresDocumentStore>(uri);
        server().sql(uri.section(QLatin1Char('/'), -1), QStringLiteral("VACUUM ANALYZE documents;"));
    }
    return *postgresStore;
}

struct Figures {
    double meanMs = 0;
    double longestStallMs = 0;
};
std::map<std::pair<QString, int>, Figures> &figures()
{
    static std::map<std::pair<QString, int>, Figures> all;
    return all;
}

// Runs `call` on the GUI thread's event loop until `done`, measuring the longest stall.
template <typename Start, typename Done>
void measure(benchmark::State &state, const QString &name, Start start, Done done)
{
    StallMeter meter;
    qint64 longestStall = 0;
    double total = 0;
    for (auto _ : state) {
        meter.start();
        start();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestStall = std::max(longestStall, meter.stopNs());
        const double seconds = double(meter.elapsedNs()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
    Figures &f = figures()[{name, int(state.range(0))}];
    f.meanMs = total * 1000.0 / double(state.iterations());
    f.longestStallMs = double(longestStall) / 1e6;
}

void BM_HistoryLoad(benchmark::State &state)
{
    const auto kind = StoreKind(state.range(0));
    state.SetLabel(kindNames[kind]);
    DocumentStore &store = storeOf(kind);
    HostedServices::setDocumentStore(&store);
    std::unique_ptr<IncidentHistoryController> controller;
    qint64 rows = 0;
    measure(
            state, QStringLiteral("History"),
            [&] {
                // A tab comes on screen with a new controller: every load fills an empty list.
                controller = std::make_unique<IncidentHistoryController>();
                controller->loadHistory();
            },
            [&] {
                if (controller->loading())
                    return false;
                rows = controller->incidents()->count();
                return true;
            });
    controller.reset();
    HostedServices::setDocumentStore(nullptr);
    if (rows != inWindow)
        state.SkipWithError("the load did not show the window's 300 documents");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_HistoryLoad)->Arg(sqlite)->Arg(postgres)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StackHealth(benchmark::State &state)
{
    const auto kind = StoreKind(state.range(0));
    state.SetLabel(kindNames[kind]);
    DocumentStore &store = storeOf(kind);
    HostedServices::setDocumentStore(&store);
    QSet<QString> stack;
    for (int i = 0; i < 15; ++i)
        stack.insert(serviceName(i * 2));
    StatusManager monitor(StatusManager::StartMode::noTasks);
    monitor.setMyStack(stack);
    bool finished = false;
    auto compute = [&]() -> QCoro::Task<> {
        auto computing = monitor.computeStackHealth(stack);
        co_await computing;
        finished = true;
    };
    std::optional<QCoro::Task<>> running;
    measure(
            state, QStringLiteral("Stack health"),
            [&] {
                finished = false;
                running.emplace(compute());
            },
            [&] { return finished; });
    running.reset();
    HostedServices::setDocumentStore(nullptr);
    if (!monitor.healthScore())
        state.SkipWithError("no score");
    else
        state.counters["minutes_down"] = double(monitor.healthScore()->totalMinutesDown);
}
BENCHMARK(BM_StackHealth)->Arg(sqlite)->Arg(postgres)->UseManualTime()->Unit(benchmark::kMillisecond);

// What one copy writes in a burst: incident-log merges for the services of a feed refresh
// (shared with the other copies: the same ids in the same hour) and a usage count.
QCoro::Task<> copyWrites(DocumentStore &store, int copy, int round, int mix, int &done)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto parts = IncidentLogDocument::DateParts::of(now);
    for (int i = 0; i < writesPerCopy; ++i) {
        try {
            if (mix == 1 || (mix == 0 && i % 2 == 0)) {
                IncidentEvent event{QUuid(), serviceName((copy + i) % 40), ServiceStatus::operational,
                                    ServiceStatuses::parse(QLatin1String(statuses[(round + i) % 5])), now};
                FieldMap fields = IncidentLogDocument::fields(event);
                const auto id = IncidentLogDocument::documentId(event.serviceName, event.to, parts);
                auto write = store.setData({QString::fromLatin1(IncidentLogDocument::collection), *id}, fields, SetMode::merge);
                co_await write;
            } else {
                const FieldMap fields{
                    {QStringLiteral("totalTaps"), FieldValue::increment(1)},
                    {QStringLiteral("lastTappedAt"), FieldValue::serverTimestamp()},
                    {QStringLiteral("deviceIds"), FieldValue::arrayUnion({FieldValue::text(QStringLiteral("device-%1").arg(copy))})},
                };
                auto write = store.setData({QStringLiteral("feature_analytics"), QStringLiteral("manual_refresh")}, fields, SetMode::merge);
                co_await write;
            }
            ++done;
        } catch (const HostedServiceError &error) {
            qWarning().noquote() << "a write failed:" << error.message();
        }
    }
}

void BM_ManyWriters(benchmark::State &state)
{
    const QString database = server().createDatabase();
    const QString uri = server().appUriWithPassword(database);
    std::vector<std::unique_ptr<PostgresDocumentStore>> copies;
    for (int i = 0; i < copyCount; ++i)
        copies.push_back(std::make_unique<PostgresDocumentStore>(uri));
    // Every copy connects (and checks the schema) before the clock runs.
    for (auto &copy : copies)
        QCoro::waitFor(copy->getDocument({QStringLiteral("feature_analytics"), QStringLiteral("none")}));

    StallMeter meter;
    int round = 0;
    qint64 writes = 0;
    qint64 failed = 0;
    double seconds = 0;
    qint64 longestStall = 0;
    for (auto _ : state) {
        int done = 0;
        std::vector<QCoro::Task<>> running;
        meter.start();
        for (int i = 0; i < copyCount; ++i)
            running.push_back(copyWrites(*copies[i], i, round, int(state.range(0)), done));
        for (auto &task : running)
            QCoro::waitFor(task);
        longestStall = std::max(longestStall, meter.stopNs());
        const double elapsed = double(meter.elapsedNs()) / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        writes += done;
        failed += copyCount * writesPerCopy - done;
        ++round;
    }
    state.counters["connections"] = copyCount;
    state.counters["writes_per_s"] = double(writes) / seconds;
    state.counters["failed"] = double(failed);
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
    const QString taps = server().sql(database, QStringLiteral("SELECT data->'totalTaps' FROM documents WHERE id = 'manual_refresh';"));
    const qint64 countWrites = state.range(0) == 0 ? writes / 2 : state.range(0) == 2 ? writes : 0;
    if (failed == 0 && taps.toLongLong() != countWrites)
        state.SkipWithError("the usage count lost increments");
    state.SetLabel(mixNames[state.range(0)]);
    std::printf("many writers (%s): %lld writes in %.2f s over %d connections: %.0f writes/s; counted taps %s\n",
                mixNames[state.range(0)], static_cast<long long>(writes), seconds, copyCount, double(writes) / seconds, qPrintable(taps));
}
// 0: half incident-log merges, half usage counts (one hot document); 1: the incident log only;
// 2: the usage count only.
BENCHMARK(BM_ManyWriters)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void printTable()
{
    std::printf("\n%-14s %12s %15s %8s %18s %18s\n", "call", "SQLite ms", "PostgreSQL ms", "ratio", "SQLite stall ms",
                "PostgreSQL stall ms");
    for (const char *name : {"History", "Stack health"}) {
        const Figures s = figures()[{QString::fromLatin1(name), sqlite}];
        const Figures p = figures()[{QString::fromLatin1(name), postgres}];
        std::printf("%-14s %12.2f %15.2f %8.2f %18.2f %18.2f\n", name, s.meanMs, p.meanMs, s.meanMs > 0 ? p.meanMs / s.meanMs : 0.0,
                    s.longestStallMs, p.longestStallMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv, printTable);
}
