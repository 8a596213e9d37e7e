#pragma once

#include "tests/support/QmlTestHarness.h"

#include <chrono>
#include <vector>

// What `read()` gives every few milliseconds for `duration` while the harness's window runs
// its animations; the first sample is taken at once.
template<typename Read>
auto samplesOver(QmlTestHarness &harness, std::chrono::milliseconds duration, Read read)
{
    std::vector<decltype(read())> samples{read()};
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        harness.settle(std::chrono::milliseconds(8));
        samples.push_back(read());
    }
    return samples;
}

// True when some sample lies strictly between `low` and `high`.
template<typename T>
bool passesBetween(const std::vector<T> &samples, T low, T high)
{
    for (const T &sample : samples) {
        if (sample > low && sample < high)
            return true;
    }
    return false;
}
