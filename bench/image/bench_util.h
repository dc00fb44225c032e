// Shared parts of the image benchmarks: a clock, best-of timing of two decoders run by turns,
// and photographic test content.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>
#include "bench/bench_clock.h"

using Bytes = std::vector<uint8_t>;

inline bool Timed(const std::function<bool()>& run, double* best)
{
    const double t0 = Now();
    if (!run()) {
        fprintf(stderr, "image_bench: a decode failed\n");
        exit(1);
    }
    const double t = Now() - t0;
    *best = std::min(*best, t);
    return true;
}

// The best times of the two decoders, run by turns (at least three times each, and as often
// as fits in the budget), so that a change in the machine's load hits both alike.
inline void BestOfPairs(double budget, const std::function<bool()>& a,
                        const std::function<bool()>& b, double* bestA, double* bestB)
{
    *bestA = *bestB = 1e30;
    const double start = Now();
    for (int i = 0; i < 3 || Now() - start < budget; ++i) {
        Timed(a, bestA);
        Timed(b, bestB);
    }
}

// Photographic-looking content: smooth shading, a few soft shapes, fine texture and sensor
// noise, so that both codecs see realistic amounts of detail.
inline std::vector<uint8_t> MakePhoto(int w, int h, int channels, uint32_t seed)
{
    std::vector<uint8_t> px(size_t(w) * h * channels);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    const float cx = w * 0.4f, cy = h * 0.55f, radius = std::min(w, h) * 0.3f;
    for (int y = 0; y < h; ++y) {
        const float fy = float(y) / float(h);
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w);
            const float d = std::hypot(float(x) - cx, float(y) - cy) / radius;
            const float shape = d < 1.0f ? 1.0f - d * d : 0.0f;
            const float texture = 12.0f * std::sin(x * 0.21f + std::sin(y * 0.05f) * 3.0f) *
                                  std::sin(y * 0.17f);
            const float sky = 180.0f - 120.0f * fy;
            float r = sky * 0.6f + 90.0f * shape + texture + 40.0f * fx;
            float g = sky * 0.8f + 60.0f * shape + texture * 0.7f;
            float b = sky + 20.0f * shape - 30.0f * fx + texture * 0.5f;
            uint8_t* p = &px[(size_t(y) * w + x) * channels];
            const float n = noise(rng);
            p[0] = uint8_t(std::clamp(r + n, 0.0f, 255.0f));
            p[1] = uint8_t(std::clamp(g + n, 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(b + n, 0.0f, 255.0f));
            if (channels == 4)
                p[3] = uint8_t(std::clamp(255.0f - 200.0f * shape + n, 0.0f, 255.0f));
        }
    }
    return px;
}

// A picture size of a case.
struct Size {
    const char* name;
    int w, h;
};

// One result line: sizes, both best times and their ratio.
inline void Report(const char* what, const Size& s, size_t bytes, double pipeline, double direct)
{
    printf("%-22s %-5s %9.1f KiB  pipeline %8.2f ms  direct %8.2f ms  ratio %5.3f\n", what, s.name,
           double(bytes) / 1024.0, pipeline * 1e3, direct * 1e3, pipeline / direct);
    fflush(stdout);
}

// Times the pipeline and the direct decoder by turns and prints the line of the case.
inline void Compare(const char* what, const Size& s, size_t bytes, double budget,
                    const std::function<bool()>& pipeline, const std::function<bool()>& direct)
{
    double p = 0, d = 0;
    BestOfPairs(budget, pipeline, direct, &p, &d);
    Report(what, s, bytes, p, d);
}
