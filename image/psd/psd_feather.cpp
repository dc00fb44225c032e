// The feather of a layer mask: a 3 x 3 blur for feathers up to half a pixel, two passes of a
// fixed kernel for the larger ones.
#include <cmath>

#include "image/psd/psd_blend.h"
#include "image/psd/psd_composite.h"

namespace {

// Side weights of the small feathers, by tenths of a pixel.
constexpr double kSmallFeatherWeights[] = {0, 0, 0.036, 0.14, 0.192, 0.216};
// Last index of kSmallFeatherWeights, so hi never reads past the table.
constexpr int kSmallFeatherLast = 5;
// Each kernel sums to 255 (for example 9 + 60 + 117 + 60 + 9), so a pass divided by 255 leaves a
// flat area unchanged.
constexpr int kKernel075[] = {9, 60, 117, 60, 9};
constexpr int kKernel1[] = {2, 18, 60, 95, 60, 18, 2};
constexpr int kKernel2[] = {2, 7, 17, 30, 43, 57, 43, 30, 17, 7, 2};

// The source mask with its default colour outside.
struct Source {
    // A reference to the caller's mask, which is replaced only after both passes have read it.
    const std::vector<uint8_t>& plane;
    PsdRect rect;
    double outside;
    int bps;
    double At(int64_t x, int64_t y) const
    {
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
            return outside;
        return PsdFetchSample(plane.data() + ((y - rect.top) * rect.Width() + (x - rect.left)) * bps, bps);
    }
};

}  // namespace

void PsdFeatherMask(const PsdLayerRecord& rec, const PsdRect& out, std::vector<uint8_t>& mask, PsdRect* maskRect,
                    int bps)
{
    const Source src{mask, *maskRect, rec.maskDefaultColor / 255.0, bps};
    const int64_t w = out.Width(), h = out.Height();
    std::vector<uint8_t> result(size_t(w * h * bps));
    const double f = rec.maskFeather;
    if (f <= 0.5) {
        const double tenths = f * 10;
        // A feather of 0.25 gives tenths 2.5, g 2 and hi 3, so L = 0.036 + 0.104 * 0.5 = 0.088 and
        // M = 0.824; the three weights always sum to 1.
        const int g = int(tenths), hi = g + 1 < kSmallFeatherLast ? g + 1 : kSmallFeatherLast;
        const double L = kSmallFeatherWeights[g] + (kSmallFeatherWeights[hi] - kSmallFeatherWeights[g]) * (tenths - g);
        const double M = 1 - 2 * L;
        const double k[3] = {L, M, L};
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double v = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        v += k[dy + 1] * k[dx + 1] * src.At(out.left + x + dx, out.top + y + dy);
                PsdStoreSample(result.data() + (y * w + x) * bps, bps, v);
            }
    } else {
        // Only exactly 0.75 and 1.0 get their own kernels; every other feather above half a pixel
        // uses the widest, and R is half the kernel's length rounded down.
        const int* kernel = f == 0.75 ? kKernel075 : f == 1.0 ? kKernel1 : kKernel2;
        const int R = f == 0.75 ? 2 : f == 1.0 ? 3 : 5;
        // R extra rows above and below give the vertical pass every row it reads; row j of mid is
        // source row out.top - R + j.
        const int64_t rows = h + 2 * R;
        std::vector<uint8_t> mid(size_t(w * rows * bps));
        for (int64_t j = 0; j < rows; ++j)
            for (int64_t x = 0; x < w; ++x) {
                double v = 0;
                for (int k = -R; k <= R; ++k)
                    v += kernel[k + R] * src.At(out.left + x + k, out.top - R + j);
                // Stored at the mask's sample depth, so the vertical pass reads values already
                // rounded to that depth.
                PsdStoreSample(mid.data() + (j * w + x) * bps, bps, v / 255);
            }
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double v = 0;
                for (int k = 0; k <= 2 * R; ++k)
                    v += kernel[k] * PsdFetchSample(mid.data() + ((y + k) * w + x) * bps, bps);
                PsdStoreSample(result.data() + (y * w + x) * bps, bps, v / 255);
            }
    }
    mask = std::move(result);
    *maskRect = out;
}
