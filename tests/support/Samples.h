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

// True when the samples show an item in the tree and in mid-motion (`moving`) before it left
// the tree, and gone from then on to the end.
template<typename T, typename InTree, typename Moving>
bool goneOnlyAfterMoving(const std::vector<T> &samples, InTree inTree, Moving moving)
{
    bool sawItMoving = false;
    bool gone = false;
    for (const T &sample : samples) {
        if (inTree(sample)) {
            if (gone)
                return false;
            sawItMoving = sawItMoving || moving(sample);
        } else {
            if (!sawItMoving)
                return false;
            gone = true;
        }
    }
    return gone;
}
