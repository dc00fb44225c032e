// PSD decoding benchmark program, driven by bench/psd/run.sh.
//
//   psd_bench decode FILE [full|fast|preview]   one decode through the loading pipeline into a
//                                              32-bit bitmap, discarded (the timed command);
//   psd_bench inprocess FILE...                 for each file, the in-process decode time of each
//                                              route, median of 5 after one warm-up run.
//
// Routes: full, the whole merged image; fast, straight to 400 x 300; preview, the 1/8 preview.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "common/stream.h"
#include "image/load.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kRuns = 5;
constexpr int kFastWidth = 400, kFastHeight = 300;

// One decode of the file by the route; the bitmap's size, or 0 x 0 on failure.
bool Decode(const wchar_t* path, const wchar_t* route, int* width, int* height)
{
    XFileReadStream in;
    if (!in.Open(path))
        return false;
    XBitmapLoadInfo r;
    r.bitsPerPixel = 32;
    r.kind = XBITMAP_ALLOC_HEAP;
    if (wcscmp(route, L"fast") == 0) {
        r.requestedWidth = kFastWidth;
        r.requestedHeight = kFastHeight;
    } else if (wcscmp(route, L"preview") == 0) {
        r.allowPreview = true;
    }
    XBitmap bmp;
    if (!XBitmapLoader::Load(&bmp, in, r)) {
        fprintf(stderr, "psd_bench: error 0x%08X\n", unsigned(bmp.errorCode));
        return false;
    }
    *width = bmp.width;
    *height = bmp.height;
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 3 && wcscmp(argv[1], L"decode") == 0) {
        int w = 0, h = 0;
        return Decode(argv[2], argc > 3 ? argv[3] : L"full", &w, &h) ? 0 : 1;
    }
    if (argc >= 3 && wcscmp(argv[1], L"inprocess") == 0) {
        for (int i = 2; i < argc; ++i)
            for (const wchar_t* route : {L"full", L"fast", L"preview"}) {
                std::vector<double> times;
                int w = 0, h = 0;
                for (int run = 0; run <= kRuns; ++run) {
                    const double t0 = Now();
                    if (!Decode(argv[i], route, &w, &h))
                        return 1;
                    if (run > 0)
                        times.push_back(Now() - t0);
                }
                std::sort(times.begin(), times.end());
                printf("%ls %ls %dx%d: %.1f ms\n", argv[i], route, w, h, times[kRuns / 2] * 1000);
            }
        return 0;
    }
    fprintf(stderr, "usage: psd_bench decode FILE [full|fast|preview] | psd_bench inprocess FILE...\n");
    return 2;
}
