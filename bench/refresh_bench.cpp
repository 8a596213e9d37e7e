// Cost of one refresh's work after the fetch: decoding the proxy document, putting it in display
// order and comparing every service with the status seen last. Should grow linearly with the
// number of services.

#include "WexloBar/engine/ChangeDetector.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/ServiceOrder.h"

#include <benchmark/benchmark.h>

#include <variant>

namespace {

const char *const statuses[] = {"operational", "degraded", "partial_outage", "major_outage"};

// A document of `count` services across the fourteen categories; every 10th service's status
// moves on with `variant`, so consecutive documents differ in a tenth of their services.
QByteArray document(int count, int variant)
{
    ProxyResponse response;
    response.lastUpdated = QStringLiteral("2025-01-06T12:00:00Z");
    response.services.reserve(count);
    const auto &categories = ServiceCategories::allCases();
    for (int i = 0; i < count; ++i) {
        ProxyService s;
        s.name = QStringLiteral("Service %1").arg(i);
        s.status = QString::fromLatin1(i % 10 == 0 ? statuses[(i / 10 + variant) % 4] : "operational");
        s.message = QStringLiteral("All systems operational");
        s.incidentURL = QStringLiteral("https://status.example.com/%1").arg(i);
        s.category = categories[std::size_t(i) % categories.size()];
        if (i % 5 == 0)
            s.components = QList<ServiceComponent>{{QStringLiteral("API"), s.status}, {QStringLiteral("Dashboard"), QStringLiteral("operational")}};
        response.services.append(std::move(s));
    }
    return ProxyResponseDecoder::encode(response);
}

void BM_DecodeAndDetectChanges(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray replies[2] = {document(count, 0), document(count, 1)};
    const QSet<QString> disabled;
    const QStringList savedOrder;
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // Fill the memory with the first document, as a first refresh would.
    QHash<QString, ServiceStatus> previous;
    {
        const auto first = std::get<ProxyResponse>(ProxyResponseDecoder::decode(replies[0]));
        previous = ChangeDetector::detect({first.services, disabled, {}, false, true, now}).previousStatuses;
    }

    std::size_t turn = 1;
    qsizetype events = 0;
    for (auto _ : state) {
        auto decoded = ProxyResponseDecoder::decode(replies[turn++ % 2]);
        const ProxyResponse &reply = std::get<ProxyResponse>(decoded);
        const QList<ProxyService> ordered = ServiceOrder::arrange(reply.services, savedOrder);
        auto result = ChangeDetector::detect({ordered, disabled, std::move(previous), false, true, now});
        events += result.events.size();
        previous = std::move(result.previousStatuses);
        benchmark::DoNotOptimize(result.alerts.data());
    }
    state.SetComplexityN(count);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * replies[0].size());
    state.counters["events"] = benchmark::Counter(double(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecodeAndDetectChanges)->Arg(150)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// The two halves apart, to show where the time goes.
void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray reply = document(int(state.range(0)), 0);
    for (auto _ : state) {
        auto decoded = ProxyResponseDecoder::decode(reply);
        benchmark::DoNotOptimize(std::get<ProxyResponse>(decoded).services.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeOnly)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

void BM_DetectChangesOnly(benchmark::State &state)
{
    const int count = int(state.range(0));
    const ProxyResponse replies[2] = {std::get<ProxyResponse>(ProxyResponseDecoder::decode(document(count, 0))),
                                      std::get<ProxyResponse>(ProxyResponseDecoder::decode(document(count, 1)))};
    const QSet<QString> disabled;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, ServiceStatus> previous = ChangeDetector::detect({replies[0].services, disabled, {}, false, true, now}).previousStatuses;
    std::size_t turn = 1;
    for (auto _ : state) {
        auto result = ChangeDetector::detect({replies[turn++ % 2].services, disabled, std::move(previous), false, true, now});
        previous = std::move(result.previousStatuses);
        benchmark::DoNotOptimize(result.events.data());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_DetectChangesOnly)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
