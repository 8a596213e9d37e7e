// The History tab's load on a growing shared incident log: the first load of a new tab in the
// "7d" range (the store's query, the records with their durations, the list's rows) with
// 1,000, 10,000 and 100,000 documents in "global_incidents", of which the newest 300 lie in
// the window. The log is never pruned, so older documents keep piling up behind the window.
// Reports the wall time of a load and the GUI thread's longest stall while it ran (the longest
// gap between two turns of its event loop), with the store's embedded SQLite file behind it.

#include "bench/QtBenchmarkMain.h"
#include "bench/StallMeter.h"
#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int inWindow = 300;
const char *const statuses[] = {"degraded", "major_outage", "partial_outage", "operational", "operational"};

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A log of `total` documents: 300 spread over the last six days, the rest older than the
// window, one per service, status and hour as the engine writes them.
QCoro::Task<> fill(DocumentStore &store, int total)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    constexpr int batch = 2000;
    for (int start = 0; start < total; start += batch) {
        std::vector<QCoro::Task<>> writes;
        for (int i = start; i < std::min(total, start + batch); ++i) {
            const QDateTime when = i < inWindow ? now.addSecs(-qint64(i + 1) * 6 * 86400 / inWindow)
                                                : now.addSecs(-8 * 86400 - qint64(i - inWindow) * 600);
            IncidentEvent event;
            event.serviceName = QStringLiteral("Service %1").arg(i % 40);
            event.from = ServiceStatus::operational;
            event.to = ServiceStatuses::parse(QLatin1String(statuses[i % 5]));
            FieldMap fields = IncidentLogDocument::fields(event);
            fields.insert(QStringLiteral("timestamp"), FieldValue::timestamp(when));
            const QString id = QStringLiteral("%1_%2").arg(IncidentLogDocument::serviceId(event.serviceName)).arg(i);
            writes.push_back(store.setData({QString::fromLatin1(IncidentLogDocument::collection), id}, fields));
        }
        for (auto &write : writes)
            co_await write;
    }
}

// One store per log size, filled once.
SqliteDocumentStore &storeWith(int total)
{
    static std::map<int, std::unique_ptr<SqliteDocumentStore>> stores;
    auto &store = stores[total];
    if (!store) {
        store = std::make_unique<SqliteDocumentStore>(folder().path() + QStringLiteral("/log-%1.sqlite").arg(total));
        QCoro::waitFor(fill(*store, total));
    }
    return *store;
}

void BM_HistoryLoad(benchmark::State &state)
{
    SqliteDocumentStore &store = storeWith(int(state.range(0)));
    HostedServices::setDocumentStore(&store);

    StallMeter meter;
    qint64 longestStall = 0;

    qint64 rows = 0;
    for (auto _ : state) {
        // A tab comes on screen with a new controller: every load fills an empty list.
        IncidentHistoryController controller;
        meter.start();
        controller.loadHistory();
        while (controller.loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestStall = std::max(longestStall, meter.stopNs());
        state.SetIterationTime(double(meter.elapsedNs()) / 1e9);
        rows = controller.incidents()->count();
    }
    HostedServices::setDocumentStore(nullptr);
    if (rows != inWindow)
        state.SkipWithError("the load did not show the window's 300 documents");
    state.counters["rows"] = double(rows);
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
}
BENCHMARK(BM_HistoryLoad)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
