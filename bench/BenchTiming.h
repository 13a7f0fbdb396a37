#pragma once
// Timing for the plain benchmarks: the best of a few runs, in seconds. A run that returns a number of
// seconds has timed itself (to leave its preparation out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <type_traits>

#include <sys/resource.h>

// The machine's load averages (1, 5 and 15 minutes), printed beside a benchmark's figures.
inline std::string LoadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
    return text;
}

// Processor time of this whole process (user and system), in seconds: where the service runs in the benchmark's
// own process, on a busy machine it says more than the clock.
inline double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Page faults this process has taken without reading from disk: memory the system hands it afresh (or again after
// it was given back), each zeroed and mapped one page at a time.
inline long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// CI runs every benchmark once with DUMO_BENCH_SMALLEST=1, so that none rots unseen: the same steps on a few rows
// and one run of each, in seconds. Its figures say nothing; by hand a benchmark runs at its full size.
inline bool BenchSmallest()
{
    const char* s = std::getenv("DUMO_BENCH_SMALLEST");
    return s && *s && std::string(s) != "0";
}

// The benchmark's size: its full one, or the smallest that still walks every step.
inline int BenchSize(int full, int smallest) { return BenchSmallest() ? smallest : full; }

template <class F>
double BestSeconds(int reps, F&& f)
{
    double best = 1e9;
    if (BenchSmallest()) reps = 1;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if constexpr (std::is_same_v<decltype(f()), double>) {
            best = std::min(best, f());
        } else {
            f();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    return best;
}

// Runs a benchmark on SQLite, then on PostgreSQL when DUMO_TEST_PG names a server; the exit status of main.
template <class F>
int RunOnBothBackends(const char* name, F&& run)
{
    try {
        run(false);
        const char* pg = std::getenv("DUMO_TEST_PG");
        if (pg && *pg) run(true);
        else std::printf("PostgreSQL: skipped (DUMO_TEST_PG not set)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}
