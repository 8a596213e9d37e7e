#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

// The main of a benchmark that runs the application's code on a Qt event loop. Everything it
// writes (settings, crash log, document store) goes to a folder of its own, never the user's.
// `afterRuns` (if any) runs once the benchmarks have, e.g. to print a table of their figures.
// Benchmarks of windows and widgets name their application type.
template <typename Application = QCoreApplication>
int runQtBenchmarks(int argc, char **argv, const std::function<void()> &afterRuns = {})
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRuns)
        afterRuns();
    return 0;
}
