// Compositing row loops: canvas start-up, coverage, blend-if, rasters over canvases, colour
// overlays and the group-close steps.
#include "image/psd/psd_composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/psd/psd_blend.h"

namespace {

// Blend keys compared against the record's blend mode and the overlay's blend mode below.
constexpr uint32_t kNorm = PsdKey("norm"), kDiff = PsdKey("diff");

// Only the two comparisons are tested, so a NaN passes through unchanged; PsdLayerCoverage screens
// NaN out before calling this.
double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The sample index of (x, y) in a rectangle.
int64_t At(const PsdRect& r, int64_t x, int64_t y)
{
    // Row-major sample index with no bounds check: for a rectangle with left 10, top 5 and width
    // 20, pixel (12, 7) is 2 x 20 + 2 = 42. Callers multiply by the sample size to get a byte
    // offset.
    return (y - r.top) * r.Width() + (x - r.left);
}

// The rectangle is half-open: right and bottom lie outside it.
bool Inside(const PsdRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Returns null both for an index past the set and for an empty plane, so callers treat either case
// as an absent (opaque) alpha.
const uint8_t* PlaneOrNull(const PsdPlaneSet& planes, size_t i)
{
    return i < planes.size() && !planes[i].empty() ? planes[i].data() : nullptr;
}

// i is a sample index; it is scaled by bps to reach the byte offset.
double Fetch(const std::vector<uint8_t>& plane, int64_t i, int bps)
{
    return PsdFetchSample(plane.data() + i * bps, bps);
}

void Store(std::vector<uint8_t>& plane, int64_t i, int bps, double v)
{
    PsdStoreSample(plane.data() + i * bps, bps, v);
}

// The alpha of a pixel of planes with N colour planes: 1 when there is no alpha plane (a base
// raster without transparency playing the canvas).
double AlphaAt(const PsdPlaneSet& planes, int N, int64_t i, int bps)
{
    return size_t(N) < planes.size() && !planes[size_t(N)].empty() ? Fetch(planes[size_t(N)], i, bps) : 1;
}

// A set bit c in blendChannelMask leaves channel c of the canvas untouched. Channels from 32 up
// are never excluded, which keeps the shift within the mask's 32 bits.
bool Excluded(const PsdLayerRecord& rec, int channel)
{
    return channel < 32 && (rec.blendChannelMask >> channel) & 1;
}

// The blend of source colours over backdrop colours for a separable or non-separable key.
void BlendAll(uint32_t key, const double* s, const double* b, int channels, int bps, double* out)
{
    // Non-separable keys are blended as a whole only with exactly three colour channels. Grayscale
    // and CMYK fall through to per-channel separable blending, even for those keys.
    if (channels == 3 && PsdIsNonSeparableBlendMode(key)) {
        PsdBlendNonSeparable(key, s, b, bps, out);
        return;
    }
    for (int i = 0; i < channels; ++i)
        out[i] = PsdBlendSeparable(key, s[i], b[i], bps);
}

// The colours of a pixel of planes at index i.
void FetchColors(const PsdPlaneSet& planes, int64_t i, int channels, int bps, double* out)
{
    // Each of the first channels planes must hold sample i; emptiness is not checked here.
    for (int c = 0; c < channels; ++c)
        out[c] = Fetch(planes[size_t(c)], i, bps);
}

// A layer-mask factor of the record at (x, y), or 1 when the mask is disabled.
double MaskFactor(const PsdLayerRecord& rec, const PsdLayerRaster& raster, int32_t x, int32_t y, int bps)
{
    // Bit 0x02 disables the mask. The factor is then 1, so coverage reduces to transparency alone.
    if (rec.maskFlags & 0x02)
        return 1;
    // Outside the mask rectangle, or with no mask samples at all, the default colour applies,
    // scaled from 0..255 to 0..1.
    double m = rec.maskDefaultColor / 255.0;
    if (!raster.mask.empty() && Inside(raster.maskBounds, x, y))
        m = Fetch(raster.mask, At(raster.maskBounds, x, y), bps);
    if (rec.maskFlags & 0x04)
        m = 1 - m;
    // Density blends between no mask and the full mask. For example, m 0.2 at density 128 gives 1
    // - 0.502 x 0.8, about 0.598; density 255 gives m and density 0 gives 1.
    return 1 - rec.maskDensity / 255.0 * (1 - m);
}

}  // namespace

// The value is encoded once. When every byte of the encoding is equal, the byte-wise assign
// already holds the answer; otherwise the encoding is copied sample by sample. A trailing partial
// sample keeps the first byte.
void PsdFillPlane(std::vector<uint8_t>& plane, int64_t bytes, int bps, double v)
{
    uint8_t enc[4];
    PsdStoreSample(enc, bps, v);
    plane.assign(size_t(bytes), enc[0]);
    if (std::all_of(enc, enc + bps, [&](uint8_t b) { return b == enc[0]; }))
        return;
    for (int64_t i = 0; i + bps <= bytes; i += bps)
        memcpy(plane.data() + i, enc, size_t(bps));
}

void PsdInitCanvas(PsdPlaneSet& canvas, int64_t planeBytes, int channels, int bps, const PsdArtboardInfo* artboard,
                   bool white8)
{
    // Colour planes are 0..channels-1 and alpha is the last plane. Without an artboard, type 1
    // applies, which is the plain document start.
    canvas.assign(size_t(channels) + 1, {});
    const int type = artboard ? artboard->backgroundType : 1;
    for (int i = 0; i <= channels; ++i) {
        const bool alpha = i == channels;
        double v = 0;
        if (type == 1)
            v = !alpha && white8 ? 1 : 0;
        else if (type == 2)
            v = 1;
        else if (type == 4)
            v = alpha ? 1 : i < 3 ? artboard->color[i] : 0;
        // For type 4, only the first three colour planes take the artboard colour. The compositor
        // admits artboards only in RGB with that colour present.
        PsdFillPlane(canvas[size_t(i)], planeBytes, bps, v);
    }
}

double PsdLayerCoverage(const PsdLayerRecord& rec, const PsdLayerRaster& raster, const uint8_t* alpha,
                        int64_t pixel, int32_t x, int32_t y, int bps)
{
    // With no alpha plane the layer is opaque. A NaN sample, which is possible at float depth,
    // counts as fully transparent, and values outside 0..1 are clamped before the mask factor is
    // applied.
    double a = 1;
    if (alpha) {
        a = PsdFetchSample(alpha + pixel * bps, bps);
        a = std::isnan(a) ? 0 : Clamp01(a);
    }
    return a * MaskFactor(rec, raster, x, y, bps);
}

double PsdBlendIfRangeWeight(const PsdBlendRange& r, double v, int bps)
{
    // The value is measured on the 0..255 slider scale and, at 8 bits, rounded to a whole level.
    double x = 255 * v;
    if (bps == 1)
        x = std::floor(x + 0.5);
    // e widens each ramp by one step (one level at 8 bits, 255/32768 otherwise), so the end levels
    // get a small weight instead of zero. With blackLow 50 and blackHigh 100, x 50 gives 1/51; x
    // 49 gives 0.
    const double e = bps == 1 ? 1 : 255.0 / 32768;
    if (x < r.blackLow || x > r.whiteHigh)
        return 0;
    const double rising = x >= r.blackHigh ? 1 : (x - r.blackLow + e) / (r.blackHigh + e - r.blackLow);
    const double falling = x <= r.whiteLow ? 1 : (r.whiteHigh - x + e) / (r.whiteHigh + e - r.whiteLow);
    return std::min(rising, falling);
}

double PsdBlendIfWeight(const PsdLayerRecord& rec, const double* src, const double* dst, int channels, int bps)
{
    // Range 0 is the gray range and range i is channel i-1; only ranges present in the record
    // count. A single-channel document weighs every range against its one channel. Because weights
    // multiply, any zero range drops the pixel.
    const int n = std::min(channels + 1, int(rec.blendingRanges.size()));
    double w = 1;
    for (int i = 0; i < n; ++i) {
        double s, d;
        if (channels == 1) {
            s = src[0];
            d = dst[0];
        } else if (i == 0) {
            // The gray range of a colour document reads a 0.3/0.59/0.11 weighted mix of the first
            // three channels.
            s = 0.3 * src[0] + 0.59 * src[1] + 0.11 * src[2];
            d = 0.3 * dst[0] + 0.59 * dst[1] + 0.11 * dst[2];
        } else {
            s = src[i - 1];
            d = dst[i - 1];
        }
        const PsdBlendRangePair& pair = rec.blendingRanges[size_t(i)];
        w *= PsdBlendIfRangeWeight(pair.source, s, bps) * PsdBlendIfRangeWeight(pair.destination, d, bps);
    }
    return w;
}

void PsdBlendFillPixel(const PsdLayerRecord& rec, const double* s, const double* g, double l, double c,
                       bool opaque, int channels, int bps, double* out, double* outAlpha)
{
    const uint32_t key = rec.blendMode;
    const uint8_t fill = rec.fillOpacity;
    // An opaque backdrop (a clipped layer painting into its base) is treated as full alpha, and
    // *outAlpha is left as the caller set it.
    if (opaque)
        l = 1;
    // Over a full backdrop alpha the fill-sensitive result is simply mixed over the backdrop by
    // coverage c.
    if (l == 1) {
        for (int i = 0; i < channels; ++i)
            out[i] = PsdBlendFillSensitive(key, s[i], g[i], fill, bps) * c + (1 - c) * g[i];
        if (!opaque)
            *outAlpha = 1;
        return;
    }
    // As used here, PsdAlphaSplit returns an alpha (.alpha) and the weight of its first part
    // (.share). t folds fill over the partial backdrop, u is the weight that plain source colour
    // keeps where the backdrop is transparent, and vw gives the final alpha and source weight
    // under coverage c.
    const double m = fill / 255.0;
    const double t = PsdAlphaSplit(m, (1 - m) * l, bps).alpha;
    const double u = PsdAlphaSplit((1 - l) * m, l, bps).share;
    const PsdAlphaShare vw = PsdAlphaSplit(t * c, (1 - c) * l, bps);
    for (int i = 0; i < channels; ++i) {
        double e = PsdBlendFillSensitive(key, s[i], g[i], fill, bps);
        // At 8 bits the blended value is rounded to a 0..255 level before it is mixed, so results
        // land on the same steps.
        if (bps == 1)
            e = PsdRound255(e);
        out[i] = (1 - vw.share) * g[i] + vw.share * (e * (1 - u) + s[i] * u);
    }
    *outAlpha = vw.alpha;
}

void PsdCompositeRaster(const PsdLayerRecord& rec, const PsdLayerRaster& r, PsdPlaneView cv, int N, int bps)
{
    const PsdRect& R = r.bounds;
    if (R.IsEmpty() || r.planes.size() < size_t(N))
        return;
    PsdPlaneSet& canvas = *cv.planes;
    const uint8_t* alpha = PlaneOrNull(r.planes, size_t(N));
    const uint32_t key = rec.blendMode;
    const int64_t w = R.Width();
    // Fast path: normal mode, full opacity and fill, no alpha plane, mask disabled, no blend-if,
    // and integer samples. Rows are copied byte for byte. The raster's bounds must lie inside the
    // canvas rectangle, because no clipping is done.
    if (key == kNorm && rec.opacity == 255 && rec.fillOpacity == 255 && !alpha && (rec.maskFlags & 0x02) &&
        !rec.hasBlendingRanges && bps != 4) {
        for (int32_t y = R.top; y < R.bottom; ++y) {
            const int64_t ci = At(cv.rect, R.left, y) * bps, ri = At(R, R.left, y) * bps;
            for (int ch = 0; ch < N; ++ch)
                if (!Excluded(rec, ch))
                    memcpy(canvas[size_t(ch)].data() + ci, r.planes[size_t(ch)].data() + ri, size_t(w * bps));
            // A clipped layer keeps its base's alpha, since the base bounds where it shows. Any
            // other layer sets the alpha bytes to 0xFF.
            if (!rec.clipped)
                memset(canvas[size_t(N)].data() + ci, 0xFF, size_t(w * bps));
        }
        return;
    }
    // The combined opacity times fill, used by every mode that is not fill-sensitive.
    const double g = rec.opacity / 255.0 * (rec.fillOpacity / 255.0);
    const bool fillSensitive = PsdIsFillSensitiveKey(key, false);
    const bool text = rec.isText && bps <= 2 && N == 3 && key == kNorm;
    double src[kPsdMaxChannels], dst[kPsdMaxChannels], mixed[kPsdMaxChannels], out[kPsdMaxChannels];
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = At(R, x, y), ci = At(cv.rect, x, y);
            FetchColors(r.planes, ri, N, bps, src);
            FetchColors(canvas, ci, N, bps, dst);
            // ad is the blend-if weight times the layer's coverage at this pixel.
            double ad = rec.hasBlendingRanges ? PsdBlendIfWeight(rec, src, dst, N, bps) : 1;
            ad *= PsdLayerCoverage(rec, r, alpha, ri, x, y, bps);
            const double canvasAlpha = AlphaAt(canvas, N, ci, bps);
            if (fillSensitive) {
                // Fill-sensitive modes take only opacity here; fill is applied inside
                // PsdBlendFillPixel. At 8 bits both the coverage and the product are rounded, as
                // in the fill-first path.
                double c = ad * rec.opacity / 255;
                if (bps == 1)
                    c = PsdRound255(PsdRound255(ad) * rec.opacity / 255);
                // Written as !(c > 0) so that NaN is skipped as well.
                if (!(c > 0))
                    continue;
                double a = canvasAlpha;
                PsdBlendFillPixel(rec, src, dst, canvasAlpha, c, rec.clipped, N, bps, out, &a);
                for (int ch = 0; ch < N; ++ch)
                    if (!Excluded(rec, ch))
                        Store(canvas[size_t(ch)], ci, bps, out[ch]);
                if (!rec.clipped)
                    Store(canvas[size_t(N)], ci, bps, a);
                continue;
            }
            const double wt = g * ad;
            if (!(wt > 0))
                continue;
            // A clipped layer blends against a backdrop of alpha 1, because its canvas is the
            // base's raster. an is the backdrop's remaining weight and E the new alpha. With wt
            // 0.5 and b 1, an is 0.5, E is 1, and v = 0.5 I + 0.5 D.
            const double b = rec.clipped ? 1 : canvasAlpha;
            const double an = b * (1 - wt), E = wt + an;
            // A transparent backdrop or a fully weighted normal pixel takes the source sample
            // bytes unchanged.
            const bool copy = b == 0 || (key == kNorm && wt == 1);
            if (!copy && key != kNorm)
                BlendAll(key, src, dst, N, bps, mixed);
            for (int ch = 0; ch < N; ++ch) {
                if (Excluded(rec, ch))
                    continue;
                if (copy) {
                    memcpy(canvas[size_t(ch)].data() + ci * bps, r.planes[size_t(ch)].data() + ri * bps, size_t(bps));
                    continue;
                }
                const double I = dst[ch], J = src[ch];
                // The blended colour is mixed with the plain source by backdrop alpha, so over
                // transparency the layer shows its own colour.
                const double D = key == kNorm ? J : b * mixed[ch] + (1 - b) * J;
                // Text layers of normal mode at 8 or 16 bits in three-channel documents mix
                // perceptually, with the share wt/E.
                const double v = text ? PsdBlendPerceptual(J, I, wt / E) : (I * an + wt * D) / E;
                Store(canvas[size_t(ch)], ci, bps, v);
            }
            if (!rec.clipped)
                Store(canvas[size_t(N)], ci, bps, E);
        }
}

void PsdCompositeRasterFillFirst(const PsdLayerRecord& rec, PsdLayerRaster& r, PsdPlaneView cv, int N, int bps,
                                 std::vector<uint8_t>* savedAlpha)
{
    const PsdRect& R = r.bounds;
    // Callers must provide an alpha slot (N + 1 planes). In the clipped role the canvas is the
    // base's raster; otherwise the base is composited over the canvas into its own planes.
    if (R.IsEmpty() || r.planes.size() < size_t(N) + 1)
        return;
    PsdPlaneSet& canvas = *cv.planes;
    const bool clipped = rec.clipped;
    const int64_t w = R.Width();
    // A base with fill 0 and no blend-if shows only the canvas. Its raster becomes a copy of the
    // canvas over its bounds, alpha included, and empty planes are sized first.
    if (!clipped && rec.fillOpacity == 0 && !rec.hasBlendingRanges) {
        for (int32_t y = R.top; y < R.bottom; ++y)
            for (int ch = 0; ch <= N; ++ch) {
                std::vector<uint8_t>& dst = r.planes[size_t(ch)];
                if (dst.empty())
                    dst.resize(size_t(w * R.Height() * bps));
                memcpy(dst.data() + At(R, R.left, y) * bps, canvas[size_t(ch)].data() + At(cv.rect, R.left, y) * bps,
                       size_t(w * bps));
            }
        return;
    }
    // An absent alpha is taken as opaque for a clipped layer and as transparent for a base.
    if (r.planes[size_t(N)].empty())
        PsdFillPlane(r.planes[size_t(N)], w * R.Height() * bps, bps, clipped ? 1 : 0);
    const uint32_t key = rec.blendMode;
    const double E0 = rec.fillOpacity / 255.0, D0 = rec.opacity / 255.0;
    const bool fillSensitive = PsdIsFillSensitiveKey(key, false);
    const bool text = rec.isText && bps <= 2 && N == 3 && key == kNorm;
    // For a base with blend-if, the weight is folded into the saved copy of the base's own alpha.
    // CrossfadeFillFirst later reads that copy as the base's coverage.
    const bool useSaved = !clipped && savedAlpha && !savedAlpha->empty() && rec.hasBlendingRanges;
    const uint8_t* alpha = r.planes[size_t(N)].data();
    double src[kPsdMaxChannels], dst[kPsdMaxChannels], mixed[kPsdMaxChannels], out[kPsdMaxChannels];
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = At(R, x, y), ci = At(cv.rect, x, y);
            FetchColors(r.planes, ri, N, bps, src);
            FetchColors(canvas, ci, N, bps, dst);
            const double c = rec.hasBlendingRanges ? PsdBlendIfWeight(rec, src, dst, N, bps) : 1;
            double d = 1;
            // Only a clipped layer is weighed by its coverage and opacity here. A base keeps d =
            // 1, and its own coverage is applied later when the result is cross-faded onto the
            // canvas.
            if (clipped) {
                const double cover = PsdLayerCoverage(rec, r, alpha, ri, x, y, bps) * c;
                d = bps == 1 ? PsdRound255(PsdRound255(cover) * D0) : cover * D0;
            } else if (useSaved) {
                Store(*savedAlpha, ri, bps, Fetch(*savedAlpha, ri, bps) * c);
            }
            if (!(d > 0))
                continue;
            PsdPlaneSet& target = clipped ? canvas : r.planes;
            const int64_t ti = clipped ? ci : ri;
            const double t = AlphaAt(canvas, N, ci, bps);
            if (fillSensitive) {
                double a = t;
                PsdBlendFillPixel(rec, src, dst, t, d, false, N, bps, out, &a);
                for (int ch = 0; ch < N; ++ch)
                    Store(target[size_t(ch)], ti, bps, out[ch]);
                Store(target[size_t(N)], ti, bps, a);
                continue;
            }
            // Difference uses the bare fill and applies d through a second split (oe). Other modes
            // fold d into the fill weight E, rounded to a level at 8 bits.
            double E = key == kDiff ? E0 : d * E0;
            if (bps == 1)
                E = PsdRound255(E);
            const PsdAlphaShare on = PsdAlphaSplit(E, t * (1 - E), bps);
            double O = on.alpha, f = on.share, e = on.share;
            if (key != kNorm) {
                // f is the weight the plain source keeps where the canvas alpha t is low, so over
                // transparency the layer shows its own colour instead of a blend.
                f = PsdAlphaSplit((1 - t) * E, t, bps).share;
                if (key == kDiff) {
                    const PsdAlphaShare oe = PsdAlphaSplit(O * d, (1 - d) * t, bps);
                    O = oe.alpha;
                    e = oe.share;
                }
            }
            if (key != kNorm && key != kDiff) {
                BlendAll(key, src, dst, N, bps, mixed);
            }
            for (int ch = 0; ch < N; ++ch) {
                const double o = src[ch], m = dst[ch];
                double v;
                if (key == kNorm) {
                    v = text ? PsdBlendPerceptual(o, m, on.share) : o * on.share + (1 - on.share) * m;
                } else if (key == kDiff) {
                    // Difference of the backdrop and the fill-scaled source, mixed toward the
                    // source by f and then over the backdrop by e. Each step is rounded at 8 bits.
                    double W = o * E0, X;
                    if (bps == 1)
                        W = PsdRound255(W);
                    X = (1 - f) * std::fabs(m - W) + o * f;
                    if (bps == 1)
                        X = PsdRound255(X);
                    v = (1 - e) * m + X * e;
                } else {
                    double G = mixed[ch];
                    if (bps == 1)
                        G = PsdRound255(G);
                    // The blended colour goes over the backdrop by E, then toward the plain source
                    // by f.
                    double l = G * E + (1 - E) * m;
                    if (bps == 1)
                        l = PsdRound255(l);
                    v = (1 - f) * l + o * f;
                }
                Store(target[size_t(ch)], ti, bps, v);
            }
            Store(target[size_t(N)], ti, bps, O);
        }
}

void PsdApplyColorOverlay(const PsdLayerRecord& rec, PsdLayerRaster& r, int N, int bps, bool group)
{
    const PsdColorOverlay& ov = rec.colorOverlay;
    if (ov.opacity == 0 || r.planes.empty() || r.bounds.IsEmpty())
        return;
    const double l = ov.opacity / 255.0;
    const int64_t n = r.bounds.Width() * r.bounds.Height();
    const uint32_t key = ov.blendMode;
    double color[kPsdMaxChannels], over[kPsdMaxChannels], mixed[kPsdMaxChannels];
    // Overlay colour per channel; a fourth channel reuses the third component.
    for (int ch = 0; ch < N; ++ch)
        over[ch] = ov.color[ch < 3 ? ch : 2];
    const bool nonSeparable = N == 3 && PsdIsNonSeparableBlendMode(key);
    // A normal overlay on a group copy with fill below 255 rescales alpha. An absent alpha is
    // therefore first filled with 1 so it can be scaled.
    const bool groupFill = group && rec.fillOpacity < 255 && key == kNorm;
    if (groupFill && r.planes.size() > size_t(N) && r.planes[size_t(N)].empty())
        PsdFillPlane(r.planes[size_t(N)], n * bps, bps, 1);
    for (int64_t i = 0; i < n; ++i) {
        for (int ch = 0; ch < N; ++ch)
            color[ch] = r.planes[size_t(ch)].empty() ? 0 : Fetch(r.planes[size_t(ch)], i, bps);
        if (groupFill) {
            // The overlay is placed over the layer colour weighted by fill x (1 - l), and alpha
            // grows by u. With fill 128 and l 0.5: o is about 0.251 and u about 0.751, colour =
            // (0.5 over + 0.251 colour) / 0.751, and alpha is multiplied by 0.751.
            const double o = rec.fillOpacity / 255.0 * (1 - l), u = o + l;
            for (int ch = 0; ch < N; ++ch)
                color[ch] = (l * over[ch] + o * color[ch]) / u;
            std::vector<uint8_t>& alpha = r.planes[size_t(N)];
            if (!alpha.empty())
                Store(alpha, i, bps, Fetch(alpha, i, bps) * u);
        } else if (nonSeparable) {
            PsdBlendNonSeparable(key, over, color, bps, mixed);
            for (int ch = 0; ch < N; ++ch)
                color[ch] = (mixed[ch] - color[ch]) * l + color[ch];
        } else if (PsdIsFillSensitiveKey(key, true)) {
            for (int ch = 0; ch < N; ++ch)
                color[ch] = PsdBlendFillSensitive(key, over[ch], color[ch], ov.opacity, bps);
        } else if (key == kDiff) {
            for (int ch = 0; ch < N; ++ch) {
                // Difference subtracts the opacity-scaled overlay, rounded to a level at 8 bits,
                // instead of mixing by l afterwards.
                double u = over[ch] * l;
                if (bps == 1)
                    u = PsdRound255(u);
                color[ch] = std::fabs(color[ch] - u);
            }
        } else {
            for (int ch = 0; ch < N; ++ch)
                color[ch] = (PsdBlendSeparable(key, over[ch], color[ch], bps) - color[ch]) * l + color[ch];
        }
        for (int ch = 0; ch < N; ++ch)
            if (!r.planes[size_t(ch)].empty())
                Store(r.planes[size_t(ch)], i, bps, color[ch]);
    }
}

void PsdApplyColorOverlayFill(const PsdLayerRecord& rec, PsdLayerRaster& r, const PsdPlaneSet& backdrop, int N,
                              int bps)
{
    const PsdColorOverlay& ov = rec.colorOverlay;
    // Zero opacity, full fill or a normal overlay need no backdrop, so the plain group form
    // handles them.
    if (ov.opacity == 0 || rec.fillOpacity == 255 || ov.blendMode == kNorm) {
        PsdApplyColorOverlay(rec, r, N, bps, true);
        return;
    }
    if (r.planes.size() < size_t(N) + 1 || r.bounds.IsEmpty())
        return;
    const int64_t n = r.bounds.Width() * r.bounds.Height();
    if (r.planes[size_t(N)].empty())
        PsdFillPlane(r.planes[size_t(N)], n * bps, bps, 1);
    // The backdrop planes are indexed like the raster, so they must cover the raster's bounds. e
    // is fill, f is overlay opacity, and m is the overlay's alpha over the fill. With e 0.5 and f
    // 0.5, m is 0.75.
    const double e = rec.fillOpacity / 255.0, f = ov.opacity / 255.0, m = e + f * (1 - e);
    double over[kPsdMaxChannels], X[kPsdMaxChannels], O[kPsdMaxChannels], b[kPsdMaxChannels];
    for (int ch = 0; ch < N; ++ch)
        over[ch] = ov.color[ch < 3 ? ch : 2];
    for (int64_t i = 0; i < n; ++i) {
        // C is the backdrop's share under the fill and D the combined alpha; X is the layer colour
        // over the backdrop at that fill.
        const double B = Fetch(backdrop[size_t(N)], i, bps), C = B * (1 - e), D = C + e;
        for (int ch = 0; ch < N; ++ch) {
            b[ch] = Fetch(backdrop[size_t(ch)], i, bps);
            const double x = Fetch(r.planes[size_t(ch)], i, bps);
            X[ch] = D != 0 ? (b[ch] * C + e * x) / D : 0;
        }
        BlendAll(ov.blendMode, over, X, N, bps, O);
        for (int ch = 0; ch < N; ++ch) {
            // The overlay is composited over X, the backdrop's own contribution B(1 - m)b is
            // removed, and the remainder is divided by m. Clamping keeps the result a colour.
            const double v = ((1 - f) * D * X[ch] + f * (D * O[ch] + (1 - D) * over[ch]) - B * (1 - m) * b[ch]) / m;
            Store(r.planes[size_t(ch)], i, bps, Clamp01(v));
        }
        Store(r.planes[size_t(N)], i, bps, Fetch(r.planes[size_t(N)], i, bps) * m);
    }
}

void PsdBakeMask(PsdLayerRecord& rec, PsdLayerRaster& r, const PsdRect& rect, int bps)
{
    // Positions of rect outside the raster's bounds stay 0, which matches the default colour set
    // below.
    std::vector<uint8_t> mask(size_t(rect.Width() * rect.Height() * bps), 0);
    // The last plane is taken as the alpha plane.
    const int N = int(r.planes.size()) - 1;
    const uint8_t* alpha = N >= 0 ? PlaneOrNull(r.planes, size_t(N)) : nullptr;
    for (int32_t y = r.bounds.top; y < r.bounds.bottom; ++y)
        for (int32_t x = r.bounds.left; x < r.bounds.right; ++x)
            Store(mask, At(rect, x, y), bps, PsdLayerCoverage(rec, r, alpha, At(r.bounds, x, y), x, y, bps));
    r.mask = std::move(mask);
    r.maskBounds = rect;
    // With the mask enabled, not inverted, default 0 and density 255, MaskFactor returns the baked
    // sample exactly: 1 - 1 x (1 - m) = m.
    rec.maskFlags = uint8_t(rec.maskFlags & ~0x06);
    rec.maskDefaultColor = 0;
    rec.maskDensity = 255;
}

void PsdCrossfadeRaster(const PsdLayerRecord& rec, const PsdLayerRaster& r, PsdPlaneView tv, int N, int bps)
{
    PsdPlaneSet& target = *tv.planes;
    const PsdRect& R = tv.rect;
    const uint8_t* contentAlpha = PlaneOrNull(r.planes, size_t(N));
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            // Only pixels lying in both the target rectangle and the raster's bounds change.
            if (!Inside(r.bounds, x, y))
                continue;
            const int64_t ri = At(r.bounds, x, y), ti = At(R, x, y);
            // Coverage is taken without alpha, so m is the mask factor times opacity; the
            // content's own alpha comes in as d.
            const double m = PsdLayerCoverage(rec, r, nullptr, ri, x, y, bps) * rec.opacity / 255;
            const double d = contentAlpha ? PsdFetchSample(contentAlpha + ri * bps, bps) : 1;
            const double e = Fetch(target[size_t(N)], ti, bps);
            // Alpha moves from the target's e toward the content's d by m. Colours move in
            // premultiplied form and are divided back by o. For e 1, d 0 and m 0.5: o is 0.5 and
            // the colour stays b.
            const double o = e + (d - e) * m;
            for (int ch = 0; ch < N; ++ch) {
                const double c = Fetch(r.planes[size_t(ch)], ri, bps), b = Fetch(target[size_t(ch)], ti, bps);
                Store(target[size_t(ch)], ti, bps, o > 0 ? ((c * d - b * e) * m + b * e) / o : 0);
            }
            Store(target[size_t(N)], ti, bps, o);
        }
}

void PsdMergeGroupContent(PsdLayerRaster& r, const PsdPlaneSet& backdrop, const PsdPlaneSet& content, int N, int bps)
{
    const int64_t n = r.bounds.Width() * r.bounds.Height();
    // An absent raster alpha reads as opaque.
    if (r.planes[size_t(N)].empty())
        PsdFillPlane(r.planes[size_t(N)], n * bps, bps, 1);
    for (int64_t i = 0; i < n; ++i) {
        const double d = Fetch(r.planes[size_t(N)], i, bps), e = Fetch(content[size_t(N)], i, bps),
                     f = Fetch(backdrop[size_t(N)], i, bps);
        for (int ch = 0; ch < N; ++ch) {
            const double a = Fetch(content[size_t(ch)], i, bps), b = Fetch(r.planes[size_t(ch)], i, bps),
                         c = Fetch(backdrop[size_t(ch)], i, bps);
            // This removes the backdrop's share from the group result. Where the content alpha is
            // 0 the term is dropped to avoid dividing by zero.
            const double inner = e > 0 ? (b * d - (1 - e) * f * c) / e : 0;
            Store(r.planes[size_t(ch)], i, bps, ((1 - e) * a + inner) / (2 - e));
        }
        // The raster leaves with the content's alpha.
        Store(r.planes[size_t(N)], i, bps, e);
    }
}
