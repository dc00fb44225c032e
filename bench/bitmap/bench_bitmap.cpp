// Bitmap benchmark: megapixels per second of the blends, the bilinear scales, the blur and a few
// blend modes on 3840 x 2160 32-bit bitmaps, and each one's bytes moved per second over the
// bytes moved per second of a plain memcpy measured in the same run.
//
// Bytes moved: a memcpy of n bytes reads n and writes n. A blend reads the source and the
// destination and writes the destination: 12 bytes a pixel. A scale reads the source once and
// writes the destination once. The blur is counted as one read and one write of the bitmap,
// although it makes several passes over it.
//
// Usage: bitmap_bench [seconds per operation, default 1]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "image/blend.h"
#include "image/blur.h"
#include "image/draw.h"
#include "image/framework.h"
#include "image/scale.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

// The best time of repeated runs: at least three, and as many as fit in the given seconds.
double BestSeconds(double budget, const std::function<void()>& run)
{
    double best = 1e30, spent = 0;
    for (int i = 0; i < 3 || spent < budget; ++i) {
        const double t0 = Now();
        run();
        const double t = Now() - t0;
        best = std::min(best, t);
        spent += t;
        if (i > 1000)
            break;
    }
    return best;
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

// The compositor's rows over the workers with the threads started beforehand: how fast the
// row work itself goes when thread start-up (slow under Wine) is not counted.
double BestReadyThreadsSeconds(double budget, int workers, int mode, const XBitmap& src, XBitmap& dst)
{
    struct Job {
        HANDLE start;
        int mode;
        const uint8_t* s;
        uint8_t* d;
        int width, rows;
        int64_t srcStride, dstStride;
    };
    XRowSpan spans[XBLEND_MAX_WORKERS];
    const int n = SplitBlendRows(workers, src.width, src.height, spans);
    double best = 1e30, spent = 0;
    for (int rep = 0; rep < 3 || spent < budget; ++rep) {
        HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Job jobs[XBLEND_MAX_WORKERS];
        HANDLE threads[XBLEND_MAX_WORKERS];
        for (int i = 0; i < n; ++i) {
            jobs[i] = Job{start, mode, src.pixels + int64_t(spans[i].first) * src.stride,
                          dst.pixels + int64_t(spans[i].first) * dst.stride, src.width,
                          spans[i].last - spans[i].first, src.stride, dst.stride};
            threads[i] = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
                auto* j = static_cast<Job*>(p);
                WaitForSingleObject(j->start, INFINITE);
                BlendRowsWithMode(j->mode, 255, j->s, j->d, j->width, j->rows, j->srcStride,
                                  j->dstStride);
                return 0;
            }, &jobs[i], 0, nullptr);
        }
        Sleep(20);   // let every thread reach its wait
        const double t0 = Now();
        SetEvent(start);
        WaitForMultipleObjects(DWORD(n), threads, TRUE, INFINITE);
        const double t = Now() - t0;
        for (int i = 0; i < n; ++i)
            CloseHandle(threads[i]);
        CloseHandle(start);
        best = std::min(best, t);
        spent += t + 0.02;
        if (rep > 200)
            break;
    }
    return best;
}

struct Row {
    const char* name;
    double seconds;
    double megapixels;   // pixels the operation produces, in millions
    double bytes;        // bytes it moves
};

}  // namespace

int main(int argc, char** argv)
{
    const double budget = argc > 1 ? atof(argv[1]) : 1.0;
    XFrameworkConfig& config = XFrameworkConfig::Get();
    config.Install(XFrameworkSettings());
    const int workers = std::min(config.processorCount, 8);

    XBitmap src, dst, half, large;
    if (!MakeHeapBitmap(src, kWidth, kHeight, 1) || !MakeHeapBitmap(dst, kWidth, kHeight, 2) ||
        !MakeHeapBitmap(half, kWidth / 2, kHeight / 2, 3) ||
        !MakeHeapBitmap(large, kWidth * 3 / 2, kHeight * 3 / 2, 4))
        return 1;
    const double pixels = double(kWidth) * kHeight;
    const double imageBytes = pixels * 4;

    std::vector<Row> rows;
    auto measure = [&](const char* name, double megapixels, double bytes,
                       const std::function<void()>& run) {
        rows.push_back(Row{name, BestSeconds(budget, run), megapixels, bytes});
    };

    measure("memcpy (1 thread)", pixels / 1e6, 2 * imageBytes,
            [&] { memcpy(dst.pixels, src.pixels, size_t(imageBytes)); });
    FillRandom(dst, 2);
    // What starting and joining the workers costs by itself (under Wine it is most of a
    // parallel call at this size).
    measure("start and join the workers (no work)", 0, 0, [&] {
        HANDLE threads[8];
        for (int i = 0; i < workers; ++i)
            threads[i] = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0,
                                      nullptr);
        WaitForMultipleObjects(DWORD(workers), threads, TRUE, INFINITE);
        for (int i = 0; i < workers; ++i)
            CloseHandle(threads[i]);
    });
    FillRandom(dst, 2);
    measure("AlphaBlendBitmap (1 thread)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmap(&src, &dst, 0, 0, 0, 0, -1, -1); });
    {
        // A picture as skins have them: opaque shapes on a transparent ground with soft edges.
        XBitmap shapes;
        if (!MakeHeapBitmap(shapes, kWidth, kHeight, 5))
            return 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int cx = x % 256 - 128, cy = y % 256 - 128, r2 = cx * cx + cy * cy;
                const uint32_t a = r2 < 90 * 90 ? 255 : r2 < 100 * 100 ? (100 * 100 - r2) / 75 : 0;
                uint8_t* p = shapes.pixels + int64_t(y) * shapes.stride + 4 * x;
                p[3] = uint8_t(a);
            }
        measure("AlphaBlendBitmap, picture-like source", pixels / 1e6, 12 * pixels,
                [&] { AlphaBlendBitmap(&shapes, &dst, 0, 0, 0, 0, -1, -1); });
    }
    measure("AlphaBlendBitmapOpacity 200 (1 thread)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapOpacity(&src, 200, &dst, 0, 0, 0, 0, -1, -1); });
    measure("blend mode 0 default (workers)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_DEFAULT, workers, &src, &dst, 255, 0, 0); });
    rows.push_back(Row{"blend mode 0 rows on ready workers",
                       BestReadyThreadsSeconds(budget, workers, XBLEND_DEFAULT, src, dst),
                       pixels / 1e6, 12 * pixels});
    rows.push_back(Row{"blend mode 2 rows on ready workers",
                       BestReadyThreadsSeconds(budget, workers, XBLEND_MULTIPLY, src, dst),
                       pixels / 1e6, 12 * pixels});
    measure("blend mode 0 default (1 thread)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_DEFAULT, 1, &src, &dst, 255, 0, 0); });
    measure("blend mode 2 multiply (workers)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_MULTIPLY, workers, &src, &dst, 255, 0, 0); });
    measure("blend mode 2 multiply (1 thread)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_MULTIPLY, 1, &src, &dst, 255, 0, 0); });
    measure("blend mode 8 screen (workers)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_SCREEN, workers, &src, &dst, 255, 0, 0); });
    measure("blend mode 14 overlay (workers)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_OVERLAY, workers, &src, &dst, 255, 0, 0); });
    measure("blend mode 14 overlay (1 thread)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_OVERLAY, 1, &src, &dst, 255, 0, 0); });
    measure("blend mode 23 hue (workers)", pixels / 1e6, 12 * pixels,
            [&] { AlphaBlendBitmapParallel(XBLEND_HUE, workers, &src, &dst, 255, 0, 0); });
    measure("scale to 1/2 bilinear (workers)", pixels / 4 / 1e6, imageBytes * 1.25, [&] {
        ScaleBitmapBilinearParallel(workers, &src, &half, 0, 0, half.width, half.height, 0, 0,
                                    kWidth, kHeight);
    });
    measure("scale to 1/2 bilinear (1 thread)", pixels / 4 / 1e6, imageBytes * 1.25, [&] {
        ScaleBitmapRect(&src, &half, 0, 0, half.width, half.height, 0, 0, kWidth, kHeight);
    });
    measure("scale to 3/2 bilinear (workers)", pixels * 2.25 / 1e6, imageBytes * 3.25, [&] {
        ScaleBitmapBilinearParallel(workers, &src, &large, 0, 0, large.width, large.height, 0, 0,
                                    kWidth, kHeight);
    });
    measure("scale to 3/2 bilinear (1 thread)", pixels * 2.25 / 1e6, imageBytes * 3.25, [&] {
        ScaleBitmapRect(&src, &large, 0, 0, large.width, large.height, 0, 0, kWidth, kHeight);
    });
    measure("blur radius 8 (1 thread)", pixels / 1e6, 2 * imageBytes, [&] { dst.Blur(8); });
    measure("blur radius 40 (1 thread)", pixels / 1e6, 2 * imageBytes, [&] { dst.Blur(40); });

    const double memcpyRate = rows[0].bytes / rows[0].seconds;
    printf("3840 x 2160 x 32 bits, %d workers, best of repeated runs\n", workers);
    printf("%-42s %9s %10s %9s %14s\n", "operation", "ms", "Mpixel/s", "GB/s", "vs memcpy");
    for (const Row& r : rows) {
        if (r.bytes == 0) {
            printf("%-42s %9.2f\n", r.name, r.seconds * 1e3);
            continue;
        }
        const double rate = r.bytes / r.seconds;
        printf("%-42s %9.2f %10.1f %9.2f %14.2f\n", r.name, r.seconds * 1e3,
               r.megapixels / r.seconds, rate / 1e9, rate / memcpyRate);
    }
    config.Release();
    return 0;
}
