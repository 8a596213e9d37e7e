// The Services tab's search per keystroke at 150, 1,000 and 10,000 services: preparing the
// names (once per change of the services), ranking a query ("g", "gi", "git", "gith" typed
// one after the other, and the fuzzy worst case "e"), and ranking plus the results model's
// update, as the tab does it. The goal is under 16 ms per keystroke at 10,000 services with
// the model's update; the table at the end gives mean and slowest keystroke and the growth
// from 1,000 to 10,000.

#include "bench/ServicesBenchSupport.h"
#include "WexloBar/services/ServiceResultsModel.h"
#include "WexloBar/services/ServiceSearch.h"

#include <QCoreApplication>
#include <QSet>

#include <benchmark/benchmark.h>

namespace {

using namespace ServicesBench;
using Clock = std::chrono::steady_clock;

QList<SearchText> prepared(const QStringList &names)
{
    QList<SearchText> list;
    list.reserve(names.size());
    for (const QString &name : names)
        list.append(SearchText(name));
    return list;
}

// The results list's rows for a ranking, as the Services tab builds them.
QList<ServiceResultRow> rowsFor(const QList<qsizetype> &ranked, const QStringList &names, const QSet<QString> &disabled)
{
    QList<ServiceResultRow> rows;
    rows.reserve(ranked.size());
    for (qsizetype i : ranked) {
        const bool on = !disabled.contains(names.at(i));
        rows.append({names.at(i), on, false, false});
    }
    return rows;
}

void BM_PrepareNames(benchmark::State &state)
{
    const QStringList names = serviceNames(int(state.range(0)));
    for (auto _ : state) {
        QList<SearchText> list = prepared(names);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrepareNames)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Ranking alone, one keystroke per iteration.
void rankKeystrokes(benchmark::State &state, const std::string &what, const QStringList &queries)
{
    const int count = int(state.range(0));
    const QStringList names = serviceNames(count);
    const QList<SearchText> searchNames = prepared(names);
    KeystrokeRecord::shared().start(what, count);
    qsizetype turn = 0;
    qsizetype matches = 0;
    for (auto _ : state) {
        const Clock::time_point started = Clock::now();
        const SearchText query(queries.at(turn++ % queries.size()));
        const QList<qsizetype> ranked = ServiceSearch::rank(query, searchNames);
        KeystrokeRecord::shared().add(what, count, Clock::now() - started);
        matches += ranked.size();
        benchmark::DoNotOptimize(ranked.data());
    }
    state.SetComplexityN(count);
    state.counters["matches"] = benchmark::Counter(double(matches), benchmark::Counter::kAvgIterations);
}

void BM_RankTyped(benchmark::State &state)
{
    rankKeystrokes(state, "rank g gi git gith", typedQueries());
}
BENCHMARK(BM_RankTyped)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_RankFuzzyWorstCase(benchmark::State &state)
{
    rankKeystrokes(state, "rank e", {fuzzyWorstCase()});
}
BENCHMARK(BM_RankFuzzyWorstCase)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Ranking and the results model's row changes. Each iteration types the queries into an empty
// field, one keystroke after the other from the list the previous one left; emptying the field
// again is not timed.
void rankAndUpdate(benchmark::State &state, const std::string &what, const QStringList &queries)
{
    const int count = int(state.range(0));
    const QStringList names = serviceNames(count);
    const QList<SearchText> searchNames = prepared(names);
    const QSet<QString> disabled;
    ServiceResultsModel model;
    KeystrokeRecord::shared().start(what, count);
    for (auto _ : state) {
        Clock::duration typing{};
        for (const QString &text : queries) {
            const Clock::time_point started = Clock::now();
            const SearchText query(text);
            model.setResults(rowsFor(ServiceSearch::rank(query, searchNames), names, disabled));
            const Clock::duration took = Clock::now() - started;
            KeystrokeRecord::shared().add(what, count, took);
            typing += took;
        }
        state.SetIterationTime(std::chrono::duration<double>(typing).count() / double(queries.size()));
        model.setResults({});
    }
    state.SetComplexityN(count);
}

void BM_RankAndUpdateTyped(benchmark::State &state)
{
    rankAndUpdate(state, "rank+model g gi git gith", typedQueries());
}
BENCHMARK(BM_RankAndUpdateTyped)->Arg(150)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_RankAndUpdateFuzzyWorstCase(benchmark::State &state)
{
    rankAndUpdate(state, "rank+model e", {fuzzyWorstCase()});
}
BENCHMARK(BM_RankAndUpdateFuzzyWorstCase)->Arg(150)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ServicesBench::runBenchmarks(argc, argv);
}
