#pragma once

// What the Services tab's benchmarks share: a catalogue of made-up service names of any size,
// the keystrokes they type, and a per-keystroke record that the programs print as a table.
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/engine/ServiceModels.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace ServicesBench {

// Three words per name, spread over the combinations, so that names share letters and
// prefixes as real catalogues do ("Git", "Cloud", "Data", …); every name is distinct.
inline QStringList serviceNames(int count)
{
    static const std::array<const char *, 60> words = {
        "Git", "Hub", "Lab", "Cloud", "Data", "Dog", "Stream", "Flow", "Base", "Fire", "Mail", "Gun",
        "Pay", "Pal", "Stack", "Sentry", "Deploy", "Build", "Kite", "Circle", "Bit", "Bucket", "Docker", "Grid",
        "Send", "Mongo", "Atlas", "Redis", "Neon", "Render", "Rail", "Way", "Fly", "Net", "Zoom", "Slack",
        "Team", "Note", "Sign", "Auth", "Okta", "Clerk", "Snyk", "Figma", "Canva", "Miro", "Frame", "Sketch",
        "Logic", "Agile", "Digital", "Ocean", "Forge", "Pipe", "Line", "Light", "House", "Edge", "Queue", "Vault",
    };
    constexpr long long combinations = 60LL * 60 * 60;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const long long j = (i * 104729LL) % combinations; // 104729 is prime: every i gets its own j
        names.append(QString::fromLatin1(words[j % 60]) + QString::fromLatin1(words[(j / 60) % 60]) + QLatin1Char(' ')
                     + QString::fromLatin1(words[j / 3600]));
    }
    return names;
}

// That many services with those names, operational, the categories taken in turn.
inline QList<ProxyService> catalogue(int count)
{
    const auto &categories = ServiceCategories::allCases();
    QList<ProxyService> services;
    services.reserve(count);
    int i = 0;
    for (const QString &name : serviceNames(count))
        services.append(makeService(name, QStringLiteral("operational"), categories[std::size_t(i++) % categories.size()]));
    return services;
}

// The queries of one word typed letter by letter, and the fuzzy worst case: one common letter
// that most names hold somewhere.
inline const QStringList &typedQueries()
{
    static const QStringList queries{QStringLiteral("g"), QStringLiteral("gi"), QStringLiteral("git"), QStringLiteral("gith")};
    return queries;
}
inline QString fuzzyWorstCase() { return QStringLiteral("e"); }

// Milliseconds per keystroke, mean and slowest, by what was measured and the number of services.
class KeystrokeRecord
{
public:
    static KeystrokeRecord &shared()
    {
        static KeystrokeRecord record;
        return record;
    }
    // A measurement run starts: its figures replace those of earlier runs of the same kind.
    void start(const std::string &what, int services) { m_figures[what][services] = {}; }
    void add(const std::string &what, int services, std::chrono::nanoseconds took)
    {
        Figures &f = m_figures[what][services];
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        f.total += ms;
        f.slowest = std::max(f.slowest, ms);
        ++f.count;
    }
    double mean(const std::string &what, int services) const
    {
        const Figures &f = m_figures.at(what).at(services);
        return f.count ? f.total / f.count : 0;
    }
    // The table: mean and slowest per size, and how the mean grows from 1,000 to 10,000.
    void print() const
    {
        std::printf("\nms per keystroke          services      mean   slowest\n");
        for (const auto &[what, sizes] : m_figures) {
            for (const auto &[services, f] : sizes)
                std::printf("%-26s %8d %9.3f %9.3f\n", what.c_str(), services, f.count ? f.total / f.count : 0.0, f.slowest);
            if (sizes.count(1000) && sizes.count(10000) && sizes.at(1000).count && sizes.at(10000).count)
                std::printf("%-26s 10,000 / 1,000 = %.1f\n", what.c_str(), mean(what, 10000) / mean(what, 1000));
        }
        std::fflush(stdout);
    }

private:
    struct Figures
    {
        double total = 0;
        double slowest = 0;
        int count = 0;
    };
    std::map<std::string, std::map<int, Figures>> m_figures;
};

// Runs the benchmarks the command line picks, then prints the keystroke table.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    KeystrokeRecord::shared().print();
    return 0;
}

} // namespace ServicesBench
