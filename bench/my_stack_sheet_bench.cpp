// The My Stack sheet per keystroke at 150, 1,000 and 10,000 services. The sheet groups and
// sorts the catalogue once per change of the services' names or categories and filters the
// groups at each keystroke; measured here:
//   - "group+sort": grouping the catalogue by category with both code-point sorts (NFC), as
//     after a refresh that changed it;
//   - "filter+group+sort+model": all of it from the catalogue at every keystroke, plus the
//     list model's row changes: the cost if nothing were kept between keystrokes;
//   - "sheet keystroke": what the sheet does at a keystroke (filter of the kept groups, rows,
//     the model's row changes), through its controller;
//   - "sheet tap": one service added to My Stack, one row's mark.
// Typed: "g", "gi", "git", "gith" into the empty field; emptying it again is not timed. The
// table at the end gives the mean and slowest keystroke and the growth from 1,000 to 10,000.

#include "bench/QtBenchmarkMain.h"
#include "bench/ServicesBenchSupport.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/services/MyStackSheetController.h"
#include "WexloBar/services/MyStackSheetModel.h"
#include "WexloBar/services/StackSheetGroups.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ServicesBench;
using Clock = std::chrono::steady_clock;

QList<StackSheetRow> rowsOf(const QList<StackSheetGroups::Section> &sections)
{
    QList<StackSheetRow> rows;
    for (const StackSheetGroups::Section &section : sections)
        for (const QString &name : section.services)
            rows.append({name, section.name, false});
    return rows;
}

void BM_GroupAndSort(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<ProxyService> services = catalogue(count);
    KeystrokeRecord::shared().start("group+sort", count);
    for (auto _ : state) {
        const Clock::time_point started = Clock::now();
        QList<StackSheetGroups::Section> sections = StackSheetGroups::grouped(services);
        KeystrokeRecord::shared().add("group+sort", count, Clock::now() - started);
        benchmark::DoNotOptimize(sections.data());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_GroupAndSort)->Arg(150)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_FilterGroupSortAndModelTyped(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QList<ProxyService> services = catalogue(count);
    MyStackSheetModel model;
    model.setRows(rowsOf(StackSheetGroups::grouped(services)));
    const std::string what = "filter+group+sort+model";
    KeystrokeRecord::shared().start(what, count);
    for (auto _ : state) {
        Clock::duration typing{};
        for (const QString &text : typedQueries()) {
            const Clock::time_point started = Clock::now();
            model.setRows(rowsOf(StackSheetGroups::filtered(StackSheetGroups::grouped(services), text)));
            const Clock::duration took = Clock::now() - started;
            KeystrokeRecord::shared().add(what, count, took);
            typing += took;
        }
        state.SetIterationTime(std::chrono::duration<double>(typing).count() / double(typedQueries().size()));
        model.setRows(rowsOf(StackSheetGroups::grouped(services)));
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_FilterGroupSortAndModelTyped)
    ->Arg(150)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// The sheet's controller on a status manager that holds the catalogue.
class SheetOnManager
{
public:
    explicit SheetOnManager(int count) : manager(StatusManager::StartMode::noTasks)
    {
        StatusManagerTestAccess::setServices(manager, catalogue(count));
        sheet.setMonitor(&manager);
    }
    StatusManager manager;
    MyStackSheetController sheet;
};

void BM_SheetKeystrokeTyped(benchmark::State &state)
{
    const int count = int(state.range(0));
    SheetOnManager on(count);
    const std::string what = "sheet keystroke";
    KeystrokeRecord::shared().start(what, count);
    for (auto _ : state) {
        Clock::duration typing{};
        for (const QString &text : typedQueries()) {
            const Clock::time_point started = Clock::now();
            on.sheet.setSearchText(text);
            const Clock::duration took = Clock::now() - started;
            KeystrokeRecord::shared().add(what, count, took);
            typing += took;
        }
        state.SetIterationTime(std::chrono::duration<double>(typing).count() / double(typedQueries().size()));
        on.sheet.clearSearch();
    }
    state.counters["rows"] = double(on.sheet.groupedServices()->count());
    state.SetComplexityN(count);
}
BENCHMARK(BM_SheetKeystrokeTyped)->Arg(150)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_SheetTap(benchmark::State &state)
{
    const int count = int(state.range(0));
    SheetOnManager on(count);
    const QString name = on.manager.services().at(count / 2).name;
    const std::string what = "sheet tap";
    KeystrokeRecord::shared().start(what, count);
    for (auto _ : state) {
        const Clock::time_point started = Clock::now();
        on.sheet.toggle(name);
        const Clock::duration took = Clock::now() - started;
        KeystrokeRecord::shared().add(what, count, took);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_SheetTap)->Arg(150)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

} // namespace

int main(int argc, char **argv)
{
    // Each tap stores My Stack: in a folder of the run's own.
    return runQtBenchmarks(argc, argv, [] { KeystrokeRecord::shared().print(); });
}
