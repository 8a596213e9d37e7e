// The stack-health computation on incident-log documents as the store returns them (newest
// first): parsing and scoring for a stack of 15 services among 40 logged services.
#include "WexloBar/engine/StackHealthCalculator.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5), Qt::UTC);

QString serviceName(int index)
{
    return QStringLiteral("Service %1").arg(index);
}

QSet<QString> stackOf15()
{
    QSet<QString> stack;
    // The stack is Service 0, 2, …, 28: 15 names, all of them among the 40 that documents() draws
    // from.
    for (int i = 0; i < 15; ++i)
        stack.insert(serviceName(i * 2)); // every other logged service
    return stack;
}

QList<DocumentSnapshot> documents(int count)
{
    // Two of the five entries are "operational", so about two in five documents draw that status.
    static const char *statuses[] = {"degraded", "major_outage", "partial_outage", "operational", "operational"};
    // A fixed seed gives every run the same service names and statuses, so timings compare across
    // runs.
    QRandomGenerator random(42);
    QList<DocumentSnapshot> list;
    list.reserve(count);
    const qint64 window = 604800;
    for (int i = 0; i < count; ++i) {
        // Newest first, spread over the seven days.
        const QDateTime when = kNow.addSecs(-(window * i) / count - 1);
        FieldMap fields{
            {QStringLiteral("serviceName"), FieldValue::text(serviceName(int(random.bounded(40))))},
            {QStringLiteral("status"), FieldValue::text(QLatin1String(statuses[random.bounded(5)]))},
            {QStringLiteral("timestamp"), FieldValue::timestamp(when)},
            {QStringLiteral("resolved"), FieldValue::boolean(false)},
        };
        list.append({QStringLiteral("doc%1").arg(i), true, fields});
    }
    return list;
}

void BM_StackHealth(benchmark::State &state)
{
    const QList<DocumentSnapshot> docs = documents(int(state.range(0)));
    const QSet<QString> stack = stackOf15();
    for (auto _ : state) {
        const auto incidents = StackHealthCalculator::parse(docs, stack);
        const StackHealthScore score = StackHealthCalculator::compute(incidents, stack.size(), kNow);
        benchmark::DoNotOptimize(score);
    }
    // Items are counted as documents per iteration, so the rate reads as documents per second at
    // each size.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Scoring alone, on incidents already parsed.
void BM_StackHealthComputeOnly(benchmark::State &state)
{
    const QSet<QString> stack = stackOf15();
    // Parsing runs once, outside the timed loop, so the difference from BM_StackHealth is what
    // parsing costs.
    const auto incidents = StackHealthCalculator::parse(documents(int(state.range(0))), stack);
    for (auto _ : state) {
        const StackHealthScore score = StackHealthCalculator::compute(incidents, stack.size(), kNow);
        benchmark::DoNotOptimize(score);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_StackHealth)->Arg(300)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StackHealthComputeOnly)->Arg(300)->Arg(30000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
