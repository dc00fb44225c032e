// Timing of the image benchmarks: a monotonic clock and the best times of two runs taken by turns.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Seconds on the performance counter.
inline double Now()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

// Runs one timed call, keeping the best time; a failing call ends the program.
inline bool Timed(const std::function<bool()>& run, double* best)
{
    const double t0 = Now();
    if (!run()) {
        fprintf(stderr, "benchmark: a decode failed\n");
        exit(1);
    }
    *best = std::min(*best, Now() - t0);
    return true;
}

// The best times of the two runs, by turns (at least three times each, and as often as fits in
// the budget), so that a change in the machine's load hits both alike.
inline void BestOfPairs(double budget, const std::function<bool()>& a, const std::function<bool()>& b,
                        double* bestA, double* bestB)
{
    *bestA = *bestB = 1e30;
    const double start = Now();
    for (int i = 0; i < 3 || Now() - start < budget; ++i) {
        Timed(a, bestA);
        Timed(b, bestB);
    }
}
