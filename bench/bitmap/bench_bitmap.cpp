// Bitmap benchmark on 3840 x 2160 32-bit bitmaps of random pixels (every alpha value).
//
// 1. The worker pool: the cost of its first use (starting the workers) and of one round trip
//    with empty blocks, beside starting and joining as many threads.
// 2. Each parallel operation three ways, measured in turns in the same rounds: over the pool,
//    on one thread (its blocks run one after another on the caller), and with a thread started
//    and joined per block and call (how the library ran them before it had a pool). Printed:
//    median times, pool / one thread, per-call threads / one thread, and the pool's bytes moved
//    per second over a one-thread memcpy's and over a memcpy split over the pool.
// 3. Mode 0 over the pool (its threshold set aside) against one thread at sizes around the
//    pool's threshold (XPOOL_MIN_PIXELS), which is where the library starts to use it.
// 4. The one-thread compositing calls, over memcpy.
//
// Bytes moved: a memcpy of n bytes reads n and writes n. A blend reads the source and the
// destination and writes the destination: 12 bytes a pixel. A scale reads the source once and
// writes the destination once. The blur is counted as one read and one write of the bitmap,
// although it makes several passes over it. XBitmap::Blur allocates a new bitmap in every call,
// whose first touch is part of its time; the Gaussian rows run the same passes over memory
// the process has already touched.
//
// Usage: bitmap_bench [rounds, default 9]. Run it under Wine (tools/wine-run.sh); restrict it
// to cores with taskset to see fewer of them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/block_runners.h"
#include "image/blend.h"
#include "image/blur.h"
#include "image/draw.h"
#include "image/framework.h"
#include "image/scale.h"
#include "image/worker_pool.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double TimeOnce(const std::function<void()>& run)
{
    const double t0 = Now();
    run();
    return Now() - t0;
}

// Median seconds of each way of running, the ways taking turns in every round.
std::vector<double> SideBySide(int rounds, const std::vector<std::function<void()>>& ways)
{
    std::vector<std::vector<double>> times(ways.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < ways.size(); ++i)
            times[i].push_back(TimeOnce(ways[i]));
    std::vector<double> medians;
    for (auto& t : times)
        medians.push_back(Median(t));
    return medians;
}

void FillRandom(XBitmap& b, uint32_t seed)
{
    uint32_t v = seed;
    for (int y = 0; y < b.height; ++y) {
        uint8_t* row = b.pixels + int64_t(y) * b.stride;
        for (int x = 0; x < b.width; ++x) {
            v = v * 1664525u + 1013904223u;
            memcpy(row + 4 * x, &v, 4);
        }
    }
}

bool MakeHeapBitmap(XBitmap& b, int w, int h, uint32_t seed)
{
    XBitmapAllocInfo request;
    request.kind = XBITMAP_ALLOC_HEAP;
    if (!b.CreateEx(w, h, 32, request)) {
        fprintf(stderr, "cannot allocate %dx%d (error %08X)\n", w, h, unsigned(b.errorCode));
        return false;
    }
    FillRandom(b, seed);
    return true;
}

// One operation with the three ways of running its blocks: times in seconds.
struct Three {
    double pool, one, perCall;
};

Three MeasureThreeWays(int rounds, const std::function<void()>& run)
{
    auto with = [&](XBlockRunner runner) {
        return [runner, &run] {
            XSetBlockRunner(runner);
            run();
            XSetBlockRunner(nullptr);
        };
    };
    const std::vector<double> t =
        SideBySide(rounds, {with(nullptr), with(RunOnCaller), with(RunOnNewThreads)});
    return Three{t[0], t[1], t[2]};
}

// memcpy of the rows split over the pool's threads.
void PoolMemcpy(uint8_t* dst, const uint8_t* src, int64_t bytes, int blocks)
{
    XRunBlocksOf(blocks, [&](int i) {
        const int64_t a = bytes * i / blocks, b = bytes * (i + 1) / blocks;
        memcpy(dst + a, src + a, size_t(b - a));
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    XFrameworkConfig& config = XFrameworkConfig::Get();
    config.Install(XFrameworkSettings());
    const int workers = std::min(config.processorCount, 8);

    // The pool's first use before anything else has started it.
    const double firstUse = TimeOnce([&] { XRunBlocksOf(workers, [](int) {}); });
    const int threads = XPoolThreads();
    // Empty blocks (the caller may do them all before a worker wakes), and blocks that each wait
    // until every thread of the pool holds one (every worker woken and answering).
    std::vector<double> trips, meets, starts;
    for (int i = 0; i < 200; ++i)
        trips.push_back(TimeOnce([&] { XRunBlocksOf(workers, [](int) {}); }));
    for (int i = 0; i < 200; ++i) {
        volatile LONG arrived = 0;
        meets.push_back(TimeOnce([&] {
            XRunBlocksOf(threads, [&](int) {
                InterlockedIncrement(&arrived);
                for (int spin = 0; arrived < threads && spin < 1000000; ++spin)
                    SwitchToThread();
            });
        }));
    }
    for (int i = 0; i < 20; ++i)
        starts.push_back(TimeOnce([&] { RunOnNewThreads(workers, [](void*, int) {}, nullptr); }));
    printf("processor count %d, pool threads %d (the caller and %d workers), %d rounds\n\n",
           config.processorCount, threads, threads - 1, rounds);
    printf("pool: first use (starts the workers) %.3f ms\n"
           "      round trip of %d empty blocks %.3f ms, of %d blocks meeting on every thread %.3f ms"
           " (medians of 200)\n"
           "      starting and joining %d threads %.3f ms (median of 20)\n\n",
           firstUse * 1e3, workers, Median(trips) * 1e3, threads, Median(meets) * 1e3, workers,
           Median(starts) * 1e3);

    XBitmap src, dst, half, large, work;
    if (!MakeHeapBitmap(src, kWidth, kHeight, 1) || !MakeHeapBitmap(dst, kWidth, kHeight, 2) ||
        !MakeHeapBitmap(work, kWidth, kHeight, 6) ||
        !MakeHeapBitmap(half, kWidth / 2, kHeight / 2, 3) ||
        !MakeHeapBitmap(large, kWidth * 3 / 2, kHeight * 3 / 2, 4))
        return 1;
    const double pixels = double(kWidth) * kHeight;
    const int64_t imageBytes = int64_t(pixels) * 4;

    const std::vector<double> copies = SideBySide(rounds, {
        [&] { memcpy(dst.pixels, src.pixels, size_t(imageBytes)); },
        [&] { PoolMemcpy(dst.pixels, src.pixels, imageBytes, threads); },
    });
    const double memcpyRate = 2.0 * imageBytes / copies[0];
    const double poolMemcpyRate = 2.0 * imageBytes / copies[1];
    printf("memcpy of 4K frame: one thread %.2f ms (%.2f GB/s), over the pool %.2f ms (%.2f GB/s)\n\n",
           copies[0] * 1e3, memcpyRate / 1e9, copies[1] * 1e3, poolMemcpyRate / 1e9);

    struct Op {
        const char* name;
        double bytes;
        std::function<void()> run;
    };
    auto blend = [&](int mode) {
        return [&, mode] { AlphaBlendBitmapParallel(mode, workers, &src, &dst, 255, 0, 0); };
    };
    const Op ops[] = {
        {"blend mode 0 default", 12 * pixels, blend(XBLEND_DEFAULT)},
        {"blend mode 2 multiply", 12 * pixels, blend(XBLEND_MULTIPLY)},
        {"blend mode 8 screen", 12 * pixels, blend(XBLEND_SCREEN)},
        {"blend mode 14 overlay", 12 * pixels, blend(XBLEND_OVERLAY)},
        {"blend mode 23 hue", 12 * pixels, blend(XBLEND_HUE)},
        {"blend mode 2, opacity 200, 3/4 block", 12 * pixels * 0.5625,
         [&] {
             AlphaBlendBitmapRectParallel(XBLEND_MULTIPLY, workers, &src, kWidth / 8, kHeight / 8,
                                          kWidth * 3 / 4, kHeight * 3 / 4, &dst, 200, 10, 10);
         }},
        {"scale to 1/2 bilinear", double(imageBytes) * 1.25,
         [&] {
             ScaleBitmapBilinearParallel(workers, &src, &half, 0, 0, half.width, half.height, 0, 0,
                                         kWidth, kHeight);
         }},
        {"scale to 3/2 bilinear", double(imageBytes) * 3.25,
         [&] {
             ScaleBitmapBilinearParallel(workers, &src, &large, 0, 0, large.width, large.height, 0,
                                         0, kWidth, kHeight);
         }},
        {"blur radius 8", 2.0 * imageBytes, [&] { dst.Blur(8); }},
        {"blur radius 40", 2.0 * imageBytes, [&] { dst.Blur(40); }},
        {"Gaussian passes sigma 8, no new memory", 2.0 * imageBytes,
         [&] { GaussianBoxBlur(dst.pixels, work.pixels, kWidth, kHeight, 8, 4, dst.stride); }},
        {"Gaussian passes sigma 40, no new memory", 2.0 * imageBytes,
         [&] { GaussianBoxBlur(dst.pixels, work.pixels, kWidth, kHeight, 40, 4, dst.stride); }},
    };
    printf("%-34s %8s %8s %9s %7s %9s %8s %8s %9s\n", "4K operation (median ms)", "pool", "1 thread",
           "per-call", "pool/1", "per-call/1", "pool GB/s", "/memcpy", "/pool cpy");
    for (const Op& op : ops) {
        const Three t = MeasureThreeWays(rounds, op.run);
        const double rate = op.bytes / t.pool;
        printf("%-34s %8.2f %8.2f %9.2f %7.2f %9.2f %8.2f %8.2f %9.2f\n", op.name, t.pool * 1e3,
               t.one * 1e3, t.perCall * 1e3, t.pool / t.one, t.perCall / t.one, rate / 1e9,
               rate / memcpyRate, rate / poolMemcpyRate);
    }

    // Mode 0 around the threshold: the rows split as the compositor splits them, over the pool
    // and on the caller.
    printf("\n%-34s %10s %10s %8s\n", "mode 0 rows, square of side", "pool ms", "1 thread ms",
           "pool/1");
    for (int side : {128, 256, 362, 512, 724, 1024, 1448, 2048}) {
        XRowSpan spans[XBLEND_MAX_WORKERS];
        const int n = SplitBlendRows(workers, side, side, spans);
        auto rows = [&](int i) {
            BlendRowsWithMode(XBLEND_DEFAULT, 255, src.pixels + int64_t(spans[i].first) * src.stride,
                              dst.pixels + int64_t(spans[i].first) * dst.stride, side,
                              spans[i].last - spans[i].first, src.stride, dst.stride);
        };
        const std::vector<double> t = SideBySide(rounds * 20, {
            [&] { XRunBlocksOf(n, rows); },
            [&] {
                for (int i = 0; i < n; ++i)
                    rows(i);
            },
        });
        char name[64];
        snprintf(name, sizeof name, "%d (%d pixels)", side, side * side);
        printf("%-34s %10.3f %10.3f %8.2f\n", name, t[0] * 1e3, t[1] * 1e3, t[0] / t[1]);
    }

    // The one-thread compositing calls.
    XBitmap shapes;   // a picture as skins have them: opaque shapes on a transparent ground
    if (!MakeHeapBitmap(shapes, kWidth, kHeight, 5))
        return 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int cx = x % 256 - 128, cy = y % 256 - 128, r2 = cx * cx + cy * cy;
            const uint32_t a = r2 < 90 * 90 ? 255 : r2 < 100 * 100 ? (100 * 100 - r2) / 75 : 0;
            shapes.pixels[int64_t(y) * shapes.stride + 4 * x + 3] = uint8_t(a);
        }
    const std::vector<double> single = SideBySide(rounds, {
        [&] { AlphaBlendBitmap(&src, &dst, 0, 0, 0, 0, -1, -1); },
        [&] { AlphaBlendBitmap(&shapes, &dst, 0, 0, 0, 0, -1, -1); },
        [&] { AlphaBlendBitmapOpacity(&src, 200, &dst, 0, 0, 0, 0, -1, -1); },
    });
    const char* singleNames[] = {"AlphaBlendBitmap", "AlphaBlendBitmap, picture-like source",
                                 "AlphaBlendBitmapOpacity 200"};
    printf("\n%-40s %8s %9s %8s\n", "one thread (median ms)", "ms", "GB/s", "/memcpy");
    for (size_t i = 0; i < single.size(); ++i) {
        const double rate = 12 * pixels / single[i];
        printf("%-40s %8.2f %9.2f %8.2f\n", singleNames[i], single[i] * 1e3, rate / 1e9,
               rate / memcpyRate);
    }
    config.Release();
    return 0;
}
