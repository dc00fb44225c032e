// Region and progress benchmark.
//
// 1. CreateRegionFromAlpha of a 1000 x 1000 32-bit image whose opaque part is a disc of radius
//    450 in the middle (transparent elsewhere): milliseconds per call, and the ratio over one
//    plain scan of the same image's alpha bytes (counting the transparent ones), measured in the
//    same run.
// 2. XProgress::DrawContent of a 400 x 400 control at 37 % in the circular style over the same
//    in the bar style (back and front images of the control's size).
//
// Usage: region_bench [rounds, default 15]. Run it under Wine (tools/wine-run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/skin/bench_util.h"
#include "image/bitmap.h"
#include "skin/controls/progress.h"
#include "skin/skinbitmap.h"

namespace {

constexpr int kImageSize = 1000;
constexpr int kDiscRadius = 450;
constexpr int kProgressSize = 400;
constexpr int kProgressPos = 37;
// Calls per timed sample of the cheap operations.
constexpr int kScansPerSample = 20;
constexpr int kDrawsPerSample = 20;

volatile uint64_t g_sink = 0;

uint64_t CountTransparent(const XBitmap& image) {
    uint64_t count = 0;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + size_t(y) * size_t(image.stride);
        for (int x = 0; x < image.width; ++x) count += row[size_t(x) * 4 + 3] == 0;
    }
    return count;
}

// Median microseconds of one call of work over rounds samples of perSample calls.
template <typename Work>
double Time(int rounds, int perSample, Work work) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        const double start = NowMicroseconds();
        for (int i = 0; i < perSample; ++i) work();
        samples.push_back((NowMicroseconds() - start) / perSample);
    }
    return Median(samples);
}

std::shared_ptr<XBitmap> SolidImage(uint32_t colour) {
    auto image = std::make_shared<XBitmap>();
    if (!image->Create(kProgressSize, kProgressSize, 32)) return {};
    image->Fill(colour);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    XBitmap disc;
    if (!disc.Create(kImageSize, kImageSize, 32)) {
        fprintf(stderr, "cannot create the image\n");
        return 1;
    }
    disc.Fill(0);
    const int centre = kImageSize / 2;
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x) {
            const int dx = x - centre, dy = y - centre;
            if (dx * dx + dy * dy <= kDiscRadius * kDiscRadius) disc.SetPixel(x, y, 0xFF4080C0u);
        }

    const double scan = Time(rounds, kScansPerSample, [&] { g_sink = g_sink + CountTransparent(disc); });
    const double region = Time(rounds, 1, [&] {
        HRGN made = CreateRegionFromAlpha(disc);
        if (made) {
            g_sink = g_sink + GetRegionData(made, 0, nullptr);
            DeleteObject(made);
        }
    });
    printf("CreateRegionFromAlpha %dx%d, disc r=%d: %.3f ms per call\n", kImageSize, kImageSize,
           kDiscRadius, region / 1000.0);
    printf("  plain alpha scan:                 %.3f ms per scan\n", scan / 1000.0);
    printf("  ratio region / scan:              %.1f\n", scan > 0 ? region / scan : 0.0);

    XSkinSettings settings;
    settings.dpi = 96;
    const auto back = SolidImage(0xFFFF0000u);
    const auto front = SolidImage(0xFF0000FFu);
    if (!back || !front) {
        fprintf(stderr, "cannot create the progress images\n");
        return 1;
    }
    double draws[2] = {};
    for (int style : {XPROGRESS_BAR, XPROGRESS_CIRCULAR}) {
        XProgress progress(&settings);
        progress.backImage = back;
        progress.frontImage = front;
        progress.style = style;
        progress.min = 0;
        progress.max = 100;
        progress.pos = kProgressPos;
        progress.rect = RECT{0, 0, kProgressSize, kProgressSize};
        if (!progress.bitmap.Create(kProgressSize, kProgressSize, 32)) {
            fprintf(stderr, "cannot create the content bitmap\n");
            return 1;
        }
        progress.DrawContent(false);   // the work bitmap is made here, outside the timing
        // Left of twelve o'clock nothing shows at 37 %; near the left edge the bar does.
        const uint32_t expected = style == XPROGRESS_BAR ? 0xFF0000FFu : 0xFFFF0000u;
        if (progress.bitmap.GetPixel(10, 10) != expected) {
            fprintf(stderr, "the progress picture is wrong\n");
            return 1;
        }
        draws[style] = Time(rounds, kDrawsPerSample, [&] { progress.DrawContent(false); });
    }
    printf("Progress DrawContent %dx%d at %d%%: bar %.3f ms, circular %.3f ms\n", kProgressSize,
           kProgressSize, kProgressPos, draws[XPROGRESS_BAR] / 1000.0,
           draws[XPROGRESS_CIRCULAR] / 1000.0);
    printf("  ratio circular / bar:             %.2f\n",
           draws[XPROGRESS_BAR] > 0 ? draws[XPROGRESS_CIRCULAR] / draws[XPROGRESS_BAR] : 0.0);
    return 0;
}
