// Button cross-fade benchmark.
//
// One cross-fade step of a 200 x 50 button: the content bitmap is cleared and the two state
// snapshots are blended into it at a fade level, once with the image library's blend table and
// once with computed arithmetic. Both are printed in microseconds per step and as a ratio over
// copying the same pixels (200 x 50 x 4 bytes) with memcpy, measured in the same run. The
// snapshots look like button pictures: opaque faces with transparent rounded corners and a
// half-transparent outer ring.
//
// Usage: button_bench [rounds, default 25]. Run it under Wine (tools/wine-run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/skin/bench_util.h"
#include "image/bitmap.h"
#include "image/framework.h"
#include "skin/controls/button.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 50;
// Steps per timed sample; the fade level cycles through 1..254 so no two steps are alike.
constexpr int kStepsPerSample = 2000;

// A button-like picture: an opaque face of one colour, a half-transparent ring one pixel
// inside the edge, and transparent corners.
void PaintButton(XBitmap& bitmap, uint32_t face) {
    bitmap.Fill(face | 0xFF000000u);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int edge = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
            const bool corner = (x < 3 || x >= kWidth - 3) && (y < 3 || y >= kHeight - 3);
            if (corner)
                bitmap.SetPixel(x, y, 0);
            else if (edge == 0)
                bitmap.SetPixel(x, y, (face & 0x00FFFFFF) | 0x80000000u);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    XBitmap from, to, target;
    if (!from.Create(kWidth, kHeight, 32) || !to.Create(kWidth, kHeight, 32) ||
        !target.Create(kWidth, kHeight, 32)) {
        fprintf(stderr, "cannot create the bitmaps\n");
        return 1;
    }
    PaintButton(from, 0x00D0D0D0);
    PaintButton(to, 0x00F0C080);
    const uint8_t* table = XFrameworkConfig::Get().GetBlendTable();
    if (!table) {
        fprintf(stderr, "no blend table\n");
        return 1;
    }
    const size_t bytes = size_t(target.stride) * size_t(kHeight);
    std::vector<uint8_t> copy(bytes);

    std::vector<double> copyTimes, tableTimes, computedTimes;
    volatile uint32_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = NowMicroseconds();
        for (int i = 0; i < kStepsPerSample; ++i) {
            memcpy(copy.data(), to.pixels, bytes);
            sink = sink + copy[size_t(i) % bytes];
        }
        copyTimes.push_back((NowMicroseconds() - start) / kStepsPerSample);

        start = NowMicroseconds();
        for (int i = 0; i < kStepsPerSample; ++i) {
            target.Fill(0);
            BlendFadeStep(from, to, target, 1 + i % 254, table);
            sink = sink + target.pixels[size_t(i) % bytes];
        }
        tableTimes.push_back((NowMicroseconds() - start) / kStepsPerSample);

        start = NowMicroseconds();
        for (int i = 0; i < kStepsPerSample; ++i) {
            target.Fill(0);
            BlendFadeStep(from, to, target, 1 + i % 254, nullptr);
            sink = sink + target.pixels[size_t(i) % bytes];
        }
        computedTimes.push_back((NowMicroseconds() - start) / kStepsPerSample);
    }
    const double copyUs = Median(copyTimes);
    const double tableUs = Median(tableTimes);
    const double computedUs = Median(computedTimes);
    printf("cross-fade step of a %d x %d button, median of %d rounds of %d steps\n", kWidth,
           kHeight, rounds, kStepsPerSample);
    printf("  memcpy of the same pixels : %8.3f us\n", copyUs);
    printf("  blend table               : %8.3f us  (%.1f x memcpy)\n", tableUs, tableUs / copyUs);
    printf("  computed arithmetic       : %8.3f us  (%.1f x memcpy)\n", computedUs,
           computedUs / copyUs);
    return sink == 0xFFFFFFFFu ? 2 : 0;
}
