#pragma once
// Timing for the plain benchmarks: the best of a few runs, in seconds.
#include <algorithm>
#include <chrono>

template <class F>
double BestSeconds(int reps, F&& f)
{
    double best = 1e9;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
