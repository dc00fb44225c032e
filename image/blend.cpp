#include "image/blend.h"

#include <algorithm>
#include <cstdlib>

#include "image/pixel_kernels.h"
#include "image/worker_pool.h"

namespace {

inline int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

// A channel result stored as a byte. The modes' formulas stay in 0..255 except at a few
// extreme inputs (a saturated hue over white gives a target of 256), which are clamped.
inline uint32_t ToByte(int v) { return uint32_t(std::clamp(v, 0, 255)); }

// MIX: the destination channel moved towards the target by weight w (0 < w <= 256).
inline int Mix(int d, int t, int w) { return (d * 256 + (t - d) * w) >> 8; }

// What a mode makes of one pixel's colour (blue, green, red in the low 24 bits), given the
// source and destination pixels, the weight w ("o"), the factor f and the destination alpha.
struct PixelArgs {
    uint32_t s, d;
    int w, f, da;
};

struct TargetMultiply { static int Of(int s, int d) { return d * s / 255; } };
struct TargetColorBurn {
    static int Of(int s, int d)
    {
        if (s == 0)
            return d == 255 ? 255 : 0;
        return std::max(0, (255 * d - 65025) / s + 255);
    }
};
struct TargetLinearBurn { static int Of(int s, int d) { return s < 255 - d ? 0 : s + d - 255; } };
struct TargetSubtract { static int Of(int s, int d) { return std::max(d - s, 0); } };
// Lighten mixes towards s where s >= d and leaves the channel elsewhere; a MIX towards d
// leaves d, so the target is the larger of the two.
struct TargetLighten { static int Of(int s, int d) { return std::max(s, d); } };
struct TargetScreen { static int Of(int s, int d) { return 255 - (((255 - s) * (255 - d)) >> 8); } };
struct TargetColorDodge {
    static int Of(int s, int d)
    {
        if (s == 255)
            return d != 0 ? 255 : 0;
        return std::min(255, 255 * d / (255 - s));
    }
};
struct TargetAdd { static int Of(int s, int d) { return std::min(s + d, 255); } };
struct TargetOverlay {
    static int Of(int s, int d)
    {
        const int dark = (d * s) >> 7, light = 255 - (((255 - d) * (255 - s)) >> 7);
        return d < 128 ? dark : light;
    }
};
struct TargetSoftLight {
    static int Of(int s, int d)
    {
        return (((255 - (((255 - s) * (255 - d)) >> 8)) * d) >> 8) + ((((d * s) >> 8) * (255 - d)) >> 8);
    }
};
struct TargetHardLight {
    static int Of(int s, int d)
    {
        const int dark = (d * s) >> 7, light = 255 - (((255 - d) * (255 - s)) >> 7);
        return s < 128 ? dark : light;
    }
};
struct TargetLinearLight { static int Of(int s, int d) { return std::clamp(d + 2 * s - 255, 0, 255); } };
struct TargetPinLight {
    static int Of(int s, int d) { return s >= 128 ? std::max(d, 2 * s - 256) : std::min(d, 2 * s); }
};
struct TargetHardMix { static int Of(int s, int d) { return s + d > 255 ? 255 : 0; } };
struct TargetDifference { static int Of(int s, int d) { return std::abs(d - s); } };
struct TargetExclusion { static int Of(int s, int d) { return d + s - ((d * s) >> 7); } };
struct TargetDivide {
    static int Of(int s, int d)
    {
        if (s == 0)
            return d != 0 ? 255 : 0;
        return std::min(255, 255 * d / s);
    }
};

struct DarkenMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        const int f = a.f, g = a.da;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int s = Channel(a.s, c), d = Channel(a.d, c);
            const int v = s < d ? (f * s * 256 + d * g * (255 - f)) >> 16
                                : (d * g * 256 + f * s * (255 - g)) >> 16;
            out |= ToByte(v) << (8 * c);
        }
        return out;
    }
};

struct GlowDodgeMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int s = Channel(a.s, c), d = Channel(a.d, c);
            const int k = s * a.w + 127;
            const int t = k >= 65025 ? (d != 0 ? 255 : 0) : std::min(255, 255 * d / (255 - k / 255));
            out |= ToByte((t * 255 + d) >> 8) << (8 * c);
        }
        return out;
    }
};

struct VividLightMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        const int w = std::min(a.w, 255);
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int s = Channel(a.s, c), d = Channel(a.d, c);
            int t;
            if (s < 128)
                t = s == 0 ? 0 : std::clamp((255 * d - 65025) / (2 * s) + 255, 0, 255);
            else
                t = s == 255 ? 255 : std::clamp(255 * d / (511 - 2 * s), 0, 255);
            out |= ToByte((t * w + d * (255 - w)) / 255) << (8 * c);
        }
        return out;
    }
};

struct PassThroughMode {
    uint32_t operator()(const PixelArgs& a) const { return a.s & 0xFFFFFF; }
};

struct KeepColourMode {
    uint32_t operator()(const PixelArgs& a) const { return a.d & 0xFFFFFF; }
};

// 0.587 green + 0.299 red + 0.114 blue in double precision.
double Luma(uint32_t p)
{
    return 0.587 * Channel(p, 1) + 0.299 * Channel(p, 2) + 0.114 * Channel(p, 0);
}

// Every channel MIXed towards the source.
uint32_t MixAll(const PixelArgs& a)
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= ToByte(Mix(Channel(a.d, c), Channel(a.s, c), a.w)) << (8 * c);
    return out;
}

template <bool lighter>
struct LumaCompareMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        const double ls = Luma(a.s), ld = Luma(a.d);
        const bool take = lighter ? ls > ld : ls <= ld;
        return take ? MixAll(a) : (a.d & 0xFFFFFF);
    }
};

struct Hsl {
    int h, s, l;
};

Hsl ToHsl(uint32_t p)
{
    const int r = Channel(p, 2), g = Channel(p, 1), b = Channel(p, 0);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl out{0, 0, (mx + mn + 1) >> 1};
    if (mx == mn)
        return out;
    const int range = mx - mn;
    out.s = out.l < 128 ? 255 * range / (mx + mn) : 255 * range / (511 - mx - mn);
    int h;
    if (r == mx)
        h = 60 * (g - b) / range;
    else if (g == mx)
        h = 60 * (b - r) / range + 120;
    else
        h = 60 * (r - g) / range + 240;
    out.h = (h + 360) % 360;
    return out;
}

// MIX of each channel towards targets given as exact ints.
uint32_t MixTargets(const PixelArgs& a, const int t[3])
{
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= ToByte(Mix(Channel(a.d, c), t[c], a.w)) << (8 * c);
    return out;
}

// Exact targets of an HSL colour (blue, green, red order), not clamped.
void HslTargets(const Hsl& c, int t[3])
{
    if (c.s == 0) {
        t[0] = t[1] = t[2] = c.l;
        return;
    }
    const int q = c.l < 128 ? c.l + ((c.s * c.l) >> 8) : c.l + c.s - ((c.s * c.l) >> 8);
    const int p = 2 * c.l - q;
    auto channel = [p, q](int a) {
        if (a < 60)
            return p + (q - p) * a / 60;
        if (a < 180)
            return q;
        if (a < 240)
            return p + (q - p) * (240 - a) / 60;
        return p;
    };
    t[2] = channel((c.h + 120) % 360);
    t[1] = channel(c.h);
    t[0] = channel((c.h + 240) % 360);
}

template <int mode>
struct HslMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        const Hsl hs = ToHsl(a.s), hd = ToHsl(a.d);
        Hsl target;
        if constexpr (mode == XBLEND_HUE)
            target = hs.s == 0 ? Hsl{0, 0, hd.l} : Hsl{hs.h, hd.s, hd.l};
        else if constexpr (mode == XBLEND_SATURATION)
            target = hd.s == 0 ? Hsl{0, 0, hd.l} : Hsl{hd.h, hs.s, hd.l};
        else
            target = Hsl{hs.h, hs.s, hd.l};
        int t[3];
        HslTargets(target, t);
        return MixTargets(a, t);
    }
};

// trunc(v * 255 + 0.5) in single precision, bounded to a byte (NaN gives 0).
int BrightnessTarget(float v)
{
    const float x = v * 255.0f + 0.5f;
    if (!(x > 0.0f))
        return 0;
    if (x >= 255.0f)
        return 255;
    return int(x);
}

struct BrightnessMode {
    uint32_t operator()(const PixelArgs& a) const
    {
        const float sR = float(Channel(a.s, 2)) / 255.0f, sG = float(Channel(a.s, 1)) / 255.0f;
        const float sB = float(Channel(a.s, 0)) / 255.0f;
        const float dR = float(Channel(a.d, 2)) / 255.0f, dG = float(Channel(a.d, 1)) / 255.0f;
        const float dB = float(Channel(a.d, 0)) / 255.0f;
        const float diff = (0.3f * sR + 0.59f * sG + 0.11f * sB) - (0.59f * dG + 0.3f * dR + 0.11f * dB);
        float c[3] = {dB + diff, dG + diff, dR + diff};   // blue, green, red
        const float l = 0.59f * c[1] + 0.3f * c[2] + 0.11f * c[0];
        const float n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
        // Where a denominator is 0 all three values equal l and the adjustment leaves them.
        if (n < 0.0f && l - n != 0.0f) {
            for (float& v : c)
                v = l + (v - l) * l / (l - n);
        }
        if (x > 1.0f && x - l != 0.0f) {
            for (float& v : c)
                v = l + (v - l) * (1.0f - l) / (x - l);
        }
        const int t[3] = {BrightnessTarget(c[0]), BrightnessTarget(c[1]), BrightnessTarget(c[2])};
        return MixTargets(a, t);
    }
};

// The pixel walk shared by every mode: f = opacity * sa / 255; f = 0 leaves the pixel; a
// transparent destination takes the source colour with alpha f; otherwise the weight w is f
// over an opaque destination, else (f * 256) / ((((256 - f) * da) >> 8) + f), the alpha becomes
// da + (((256 - da) * f) >> 8), and the mode makes the colour.
template <class Mode>
void BlendRows(int opacity, const uint8_t* src, uint8_t* dst, int width, int rows,
               int64_t srcStride, int64_t dstStride, Mode mode)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* __restrict s = src + y * srcStride;
        uint8_t* __restrict d = dst + y * dstStride;
        for (int x = 0; x < width; ++x) {
            const uint32_t sp = LoadPixel32(s + 4 * x);
            const uint32_t dp = LoadPixel32(d + 4 * x);
            const int f = opacity * int(sp >> 24) / 255;
            const int da = int(dp >> 24);
            const int w = OverWeight<false>(f, da);
            const uint32_t alpha = uint32_t(da + (((256 - da) * f) >> 8));
            const uint32_t mixed = mode(PixelArgs{sp, dp, w, f, da}) | (alpha << 24);
            const uint32_t copied = (sp & 0xFFFFFF) | (uint32_t(f) << 24);
            // Selections by mask: a branch here would keep the loop from being vectorised.
            const uint32_t toCopy = -uint32_t(da == 0), unchanged = -uint32_t(f == 0);
            uint32_t out = (copied & toCopy) | (mixed & ~toCopy);
            out = (dp & unchanged) | (out & ~unchanged);
            StorePixel32(d + 4 * x, out);
        }
    }
}

// Modes whose target is a function of one source and one destination channel. The targets of a
// stretch of pixels are made first (with the source's alpha, and the source's own colour where
// the destination is transparent, which the walk copies), then MIXed towards by the over
// kernel: MIX = (d * 256 + (T - d) * o) >> 8 is its (d * (256 - o) + T * o) >> 8, and every
// one of these targets lies in 0..255.
template <class Target>
void MixRows(int opacity, const uint8_t* src, uint8_t* dst, int width, int rows,
             int64_t srcStride, int64_t dstStride)
{
    constexpr int kChunk = 256;
    alignas(16) uint8_t targets[4 * kChunk];
    for (int y = 0; y < rows; ++y) {
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int m = std::min(kChunk, width - x0);
            const uint8_t* __restrict s = src + y * srcStride + 4 * int64_t(x0);
            uint8_t* d = dst + y * dstStride + 4 * int64_t(x0);
            for (int i = 0; i < m; ++i) {
                const uint32_t sp = LoadPixel32(s + 4 * i), dp = LoadPixel32(d + 4 * i);
                uint32_t t = sp & 0xFF000000u;
                for (int c = 0; c < 3; ++c)
                    t |= uint32_t(Target::Of(Channel(sp, c), Channel(dp, c))) << (8 * c);
                const uint32_t keepSource = -uint32_t((dp >> 24) == 0);
                StorePixel32(targets + 4 * i, (sp & keepSource) | (t & ~keepSource));
            }
            OverRow<false, XEffectiveAlpha::Opacity255>(targets, d, m, opacity);
        }
    }
}

}  // namespace

void BlendRowsWithMode(int mode, int opacity, const uint8_t* srcRow, uint8_t* dstRow, int width,
                       int rows, int64_t srcStride, int64_t dstStride)
{
    if (!srcRow || !dstRow || width <= 0 || rows <= 0)
        return;
    const int o = std::clamp(opacity, 0, 255);
    if (o == 0)
        return;
    auto run = [&](auto m) { BlendRows(o, srcRow, dstRow, width, rows, srcStride, dstStride, m); };
    auto mix = [&](auto target) {
        MixRows<decltype(target)>(o, srcRow, dstRow, width, rows, srcStride, dstStride);
    };
    switch (mode) {
    case XBLEND_DEFAULT:
        // MIX towards the source colour is the over-compositing of the plain blend with weight
        // f over an opaque destination (no copy at f = 255).
        for (int y = 0; y < rows; ++y)
            OverRow<false, XEffectiveAlpha::Opacity255>(srcRow + y * srcStride,
                                                        dstRow + y * dstStride, width, o);
        break;
    case XBLEND_DARKEN: run(DarkenMode()); break;
    case XBLEND_MULTIPLY: mix(TargetMultiply()); break;
    case XBLEND_COLORBURN: mix(TargetColorBurn()); break;
    case XBLEND_LINEARBURN: mix(TargetLinearBurn()); break;
    case XBLEND_SUBTRACT: mix(TargetSubtract()); break;
    case XBLEND_DARKERCOLOR: run(LumaCompareMode<false>()); break;
    case XBLEND_LIGHTEN: mix(TargetLighten()); break;
    case XBLEND_SCREEN: mix(TargetScreen()); break;
    case XBLEND_COLORDODGE: mix(TargetColorDodge()); break;
    case XBLEND_GLOWDODGE: run(GlowDodgeMode()); break;
    case XBLEND_ADD:
    case XBLEND_ADDGLOW: mix(TargetAdd()); break;
    case XBLEND_LIGHTERCOLOR: run(LumaCompareMode<true>()); break;
    case XBLEND_OVERLAY: mix(TargetOverlay()); break;
    case XBLEND_SOFTLIGHT: mix(TargetSoftLight()); break;
    case XBLEND_HARDLIGHT: mix(TargetHardLight()); break;
    case XBLEND_VIVIDLIGHT: run(VividLightMode()); break;
    case XBLEND_LINEARLIGHT: mix(TargetLinearLight()); break;
    case XBLEND_PINLIGHT: mix(TargetPinLight()); break;
    case XBLEND_HARDMIX: mix(TargetHardMix()); break;
    case XBLEND_DIFFERENCE: mix(TargetDifference()); break;
    case XBLEND_EXCLUSION: mix(TargetExclusion()); break;
    case XBLEND_HUE: run(HslMode<XBLEND_HUE>()); break;
    case XBLEND_SATURATION: run(HslMode<XBLEND_SATURATION>()); break;
    case XBLEND_COLOR: run(HslMode<XBLEND_COLOR>()); break;
    case XBLEND_BRIGHTNESS: run(BrightnessMode()); break;
    case XBLEND_PASSTHROUGH: run(PassThroughMode()); break;
    case XBLEND_DIVIDE: mix(TargetDivide()); break;
    default: run(KeepColourMode()); break;
    }
}

int SplitBlendRows(int count, int width, int height, XRowSpan spans[XBLEND_MAX_WORKERS])
{
    const int n = std::min(count, XBLEND_MAX_WORKERS);
    if (n < 2 || width <= XBLEND_MIN_PARALLEL_SIDE || height <= XBLEND_MIN_PARALLEL_SIDE) {
        spans[0] = XRowSpan{0, height};
        return 1;
    }
    const int q = height / n;
    for (int i = 0; i < n; ++i)
        spans[i] = XRowSpan{i * q, i == n - 1 ? height : (i + 1) * q};
    return n;
}

bool AlphaBlendBitmapParallel(int mode, int count, const XBitmap* src, XBitmap* dst, int opacity,
                              int x, int y)
{
    if (!src || !dst || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32)
        return false;
    return AlphaBlendBitmapRectParallel(mode, count, src, 0, 0, src->width, src->height, dst,
                                        opacity, x, y);
}

bool AlphaBlendBitmapRectParallel(int mode, int count, const XBitmap* src, int sx, int sy, int w,
                                  int h, XBitmap* dst, int opacity, int dx, int dy)
{
    if (!src || !dst || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32)
        return false;
    if (src->IsEmpty() || dst->IsEmpty() || w <= 0 || h <= 0)
        return true;
    // Clip in 64 bits: the block to the source, then the placed block to the destination.
    int64_t x0 = sx, y0 = sy, x1 = int64_t(sx) + w, y1 = int64_t(sy) + h;
    int64_t tx = dx, ty = dy;
    auto cut = [](int64_t& lo, int64_t& hi, int64_t& target, int64_t limitLo, int64_t limitHi) {
        if (lo < limitLo) {
            target += limitLo - lo;
            lo = limitLo;
        }
        if (hi > limitHi)
            hi = limitHi;
    };
    cut(x0, x1, tx, 0, src->width);
    cut(y0, y1, ty, 0, src->height);
    if (tx < 0) {
        x0 -= tx;
        tx = 0;
    }
    if (ty < 0) {
        y0 -= ty;
        ty = 0;
    }
    x1 = std::min<int64_t>(x1, x0 + (int64_t(dst->width) - tx));
    y1 = std::min<int64_t>(y1, y0 + (int64_t(dst->height) - ty));
    const int64_t cw = x1 - x0, ch = y1 - y0;
    if (cw <= 0 || ch <= 0)
        return true;
    const uint8_t* srcStart = src->pixels + y0 * src->stride + x0 * 4;
    uint8_t* dstStart = dst->pixels + ty * dst->stride + tx * 4;

    XRowSpan spans[XBLEND_MAX_WORKERS];
    const int n = SplitBlendRows(count, int(cw), int(ch), spans);
    auto work = [&](int block) {
        const XRowSpan& span = spans[block];
        BlendRowsWithMode(mode, opacity, srcStart + span.first * int64_t(src->stride),
                          dstStart + span.first * int64_t(dst->stride), int(cw),
                          span.last - span.first, src->stride, dst->stride);
    };
    if (XPoolWorthIt(n, cw * ch)) {
        XRunBlocksOf(n, work);
    } else {
        spans[0] = XRowSpan{0, int(ch)};   // too little work to share: all rows here
        work(0);
    }
    return true;
}
