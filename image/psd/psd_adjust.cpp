// Adjustment layers on pixels: the adjusted colour of every covered canvas pixel, mixed back by
// coverage, opacity, fill, blend-if and blend key. Canvas alpha is never touched.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <lcms2.h>

#include "image/psd/psd_adjust.h"
#include "image/psd/psd_blend.h"

namespace {

// The normal blend key. With no blending ranges, PsdApplyAdjustment uses a plain linear mix under
// it, and PsdApplyGradientMap copies the gradient colour instead of blending.
constexpr uint32_t kNorm = PsdKey("norm");

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int RoundInt(double v)
{
    return int(std::lround(v));
}

// The coverage factor of the layer at a canvas pixel (opacity, fill unless fill-sensitive).
double LayerFactor(const PsdLayerRecord& rec)
{
    // Fill counts here only for keys that are not fill-sensitive. For those keys BlendOver hands
    // fillOpacity to PsdBlendFillSensitive instead, so fill is never applied twice. Example:
    // opacity 255 and fill 128 under normal give 1 * 128/255 ≈ 0.502.
    const double F = PsdIsFillSensitiveKey(rec.blendMode, true) ? 1 : rec.fillOpacity / 255.0;
    return rec.opacity / 255.0 * F;
}

// planes[N] is the canvas alpha plane after the N colour planes, and it is indexed unchecked, so
// it must exist, though it may be empty. An empty plane counts as non-zero alpha. Pixels with zero
// stored alpha are skipped by both apply functions, so their colour stays as it is.
bool AlphaIsZero(const PsdPlaneSet& planes, int N, int64_t ci, int bps)
{
    const std::vector<uint8_t>& a = planes[size_t(N)];
    return a.empty() ? false : PsdFetchSample(a.data() + ci * bps, bps) == 0;
}

// The blended triple b' of the adjusted colour L over the unadjusted K.
void BlendOver(const PsdLayerRecord& rec, const double* L, const double* K, int N, int bps, double* out)
{
    const uint32_t key = rec.blendMode;
    // Non-separable keys need the whole colour triple, so they apply only with three channels. A
    // single grey channel falls through to the per-channel loop below.
    if (N == 3 && PsdIsNonSeparableBlendMode(key)) {
        PsdBlendNonSeparable(key, L, K, bps, out);
        return;
    }
    for (int i = 0; i < N; ++i)
        out[i] = PsdIsFillSensitiveKey(key, true) ? PsdBlendFillSensitive(key, L[i], K[i], rec.fillOpacity, bps)
                                                  : PsdBlendSeparable(key, L[i], K[i], bps);
}

// Interpolates a real table of entries of width reals (component c) at x in 0..1.
double TableAt(const std::vector<double>& T, int width, int c, double x)
{
    // n entries lie evenly over 0..1 at p = x(n - 1). Example: with 5 entries and x = 0.6, p = 2.4
    // and i = 2, so the result is 40% of the way from entry 2 to entry 3. x = 1 (i = n - 1)
    // returns the last entry.
    const int n = int(T.size()) / width;
    const double p = x * (n - 1);
    const int i = int(p);
    if (i >= n - 1)
        return T[size_t(n - 1) * width + c];
    if (i < 0)
        return T[size_t(c)];
    const double a = T[size_t(i) * width + c], b = T[size_t(i + 1) * width + c];
    return a + (p - i) * (b - a);
}

int Luma16(const double* K)
{
    // Channels are put on a 0..32768 integer scale and weighted 30/59/11 for K[0], K[1], K[2].
    // Adding 50 before the floor of /100 rounds to nearest. Example: K = (1, 0, 0) gives
    // floor((983040 + 50) / 100) = 9830.
    const double v = std::floor((11 * std::round(32768 * K[2]) + 59 * std::round(32768 * K[1]) +
                                 30 * std::round(32768 * K[0]) + 50) /
                                100);
    return int(v);
}

// The adjusted values L of one pixel (K reals, J first stored bytes), except the colour lookup.
void Adjust(const PsdLayerRecord& rec, const double* K, const uint8_t* J, int N, int bps, double* L)
{
    const bool rgb = N == 3;
    // This threshold path handles grey at any depth and 16-bit RGB. 8-bit RGB threshold goes
    // through PsdAdjustPixel8 below. The level is moved to the 32768 scale: a threshold of 128
    // gives round(16448.25) = 16448. 8-bit grey compares the stored byte J[0] directly. Every
    // channel becomes 0 or 1.
    if (rec.threshold != 0 && (!rgb || bps == 2)) {
        bool on;
        const int level16 = RoundInt(rec.threshold * 32768.0 / 255);
        if (!rgb)
            on = bps == 1 ? J[0] >= rec.threshold : RoundInt(32768 * K[0]) >= level16;
        else
            on = Luma16(K) >= level16;
        std::fill_n(L, N, on ? 1.0 : 0.0);
        return;
    }
    // 8-bit RGB with any of these adjustments uses the integer path. That path applies only the
    // first one present, in its own order. Tables, invert, posterize and curves are not in this
    // list, so they go to the per-channel loop at the end.
    if (bps == 1 && rgb &&
        (!rec.photoFilter.empty() || !rec.selectiveColor.empty() || rec.vibrance[0] != 0 || rec.threshold != 0 ||
         !rec.channelMixer.empty() || !rec.hueSaturation.empty() || !rec.blackWhite.empty())) {
        const int in[3] = {J[0], J[1], J[2]};
        int out[3];
        PsdAdjustPixel8(rec, in, out);
        for (int i = 0; i < 3; ++i)
            L[i] = out[i] / 255.0;
        return;
    }
    // A mixer with four entries is one shared row (three channel weights plus a constant), used
    // for every output. Otherwise row k of four entries feeds output k. Weights are in 1024ths.
    // The constant here is on the 0..1 scale, where the 8-bit path adds 255 times it.
    if (bps != 1 && rgb && !rec.channelMixer.empty()) {
        for (int k = 0; k < 3; ++k) {
            const int32_t* c = &rec.channelMixer[rec.channelMixer.size() == 4 ? 0 : size_t(k) * 4];
            L[k] = std::clamp((K[0] * c[0] + K[1] * c[1] + K[2] * c[2] + c[3]) / 1024, 0.0, 1.0);
        }
        return;
    }
    if (bps != 1 && rgb && (!rec.hueSaturation.empty() || !rec.blackWhite.empty())) {
        // Both adjustments work on reals in 0..255 with no flooring (exact), then scale back to
        // 0..1.
        const double in[3] = {K[0] * 255, K[1] * 255, K[2] * 255};
        double out[3];
        if (!rec.hueSaturation.empty()) {
            PsdHueSaturation(rec, in, true, out);
        } else {
            const double mx = std::max({in[0], in[1], in[2]}), mn = std::min({in[0], in[1], in[2]});
            const double mid = in[0] + in[1] + in[2] - mx - mn;
            // w1 is chosen by which channel is largest (R 0, G 2, B 4) and w2 by which is smallest
            // (B 1, R 3, G 5). Example: (200, 100, 50) with w1 = 40 and w2 = 60 gives 50 + (100*40
            // + 50*60)/100 = 120.
            const int w1 = rec.blackWhite[in[0] == mx ? 0 : in[1] == mx ? 2 : 4];
            const int w2 = rec.blackWhite[in[2] == mn ? 1 : in[0] == mn ? 3 : 5];
            const double grey = std::clamp(mn + ((mx - mid) * w1 + (mid - mn) * w2) / 100, 0.0, 255.0);
            // A negative first tint entry means no tint, and the result is an even grey.
            if (rec.blackWhiteTint[0] >= 0)
                PsdSetLum601(grey, rec.blackWhiteTint, true, out);
            else
                std::fill_n(out, 3, grey);
        }
        for (int i = 0; i < 3; ++i)
            L[i] = out[i] / 255;
        return;
    }
    // The first matching case decides each channel: the 16-bit table, the byte LUT (indexed by the
    // first stored byte J[i]), invert, posterize, curves, or an unchanged value.
    for (int i = 0; i < N; ++i) {
        if (bps != 1 && !rec.rgbTable16.empty())
            L[i] = TableAt(rec.rgbTable16, 3, i, K[i]);
        else if (!rec.rgbLut.empty())
            L[i] = rec.rgbLut[size_t(J[i]) * 3 + size_t(i)] / 255.0;
        else if (rec.invert)
            L[i] = 1 - K[i];
        else if (rec.posterize != 0) {
            // The 8-bit level (n*J) >> 8 runs 0..n-1 and is spread over 0..255 by integer
            // division. Example: n = 4 and J = 100 give level 1 and 255/3 = 85, while J = 200
            // gives level 3 and 255. In 16-bit, K = 1 would give level n, so the level is capped
            // at n - 1.
            const int n = rec.posterize;
            if (bps == 1)
                L[i] = ((n * J[i]) >> 8) * 255 / (n - 1) / 255.0;
            else
                L[i] = std::min(std::floor(std::round(32768 * K[i]) * n / 32768), double(n - 1)) / (n - 1);
        } else if (!rec.curvesTable.empty())
            L[i] = PsdCurveLookup(rec.curvesTable, 0, PsdCurveLookup(rec.curvesTable, i + 1, K[i]));
        else
            L[i] = K[i];
    }
}

// Planes store bps bytes per sample, so sample index is found at byte index * bps.
const uint8_t* Sample(const PsdPlaneSet& planes, int ch, int64_t index, int bps)
{
    return planes[size_t(ch)].data() + index * bps;
}

// The 17 x 17 x 17 table of the strongest vibrance, built once.
const std::vector<uint32_t>& VibranceTable()
{
    // std::call_once runs the build a single time even when threads call this at once. Later calls
    // return the filled table, indexed (r*n + g)*n + b with 0xRRGGBB entries.
    static std::vector<uint32_t> table;
    static std::once_flag once;
    std::call_once(once, [] {
        const int n = kPsdVibranceNodes;
        table.resize(size_t(n) * n * n);
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b)
                    table[size_t((r * n + g) * n + b)] = PsdVibranceNode(r, g, b);
    });
    return table;
}

}  // namespace

// Curves tables hold four reals per entry. Adjust reads component i + 1 for channel i, then feeds
// that through component 0.
double PsdCurveLookup(const std::vector<double>& table, int component, double x)
{
    return TableAt(table, 4, component, x);
}

// The strongest vibrance on the node colour (R, G, B) = min(16 i, 255), in 0..255: with M and m
// the largest and smallest channel and s = (M - m) / M the saturation, every channel keeps its
// relative distance r = (M - c) / M from the largest, widened as
//     r' = r + a (1 - s) r^2.5,   c' = round(M (1 - r')), clamped to 0..255,
// so that weakly saturated colours gain most and greys (r = 0) stay as they are. The strength a
// leans on the hue: a = sum(a_c h_c) / sum(h_c) over the channels with h_c = (c - m)^3 and
// a_R = 14/64, a_G = 23/64, a_B = 16/64 (greens gain most, reds least).
uint32_t PsdVibranceNode(int ri, int gi, int bi)
{
    // Node 16 would be 256, so it is capped at 255, which lets the last cell end at full
    // intensity.
    const int in[3] = {std::min(16 * ri, 255), std::min(16 * gi, 255), std::min(16 * bi, 255)};
    static const double strength[3] = {14 / 64.0, 23 / 64.0, 16 / 64.0};
    const double M = std::max({in[0], in[1], in[2]}), m = std::min({in[0], in[1], in[2]});
    int out[3] = {in[0], in[1], in[2]};
    // Greys are left as they are. When M > m, M is positive, and the largest channel has h = (M -
    // m)^3 > 0, so both divisions are defined. A fully saturated colour such as (255, 0, 0) has s
    // = 1, so r' = r and it comes back unchanged.
    if (M > m) {
        const double s = (M - m) / M;
        double num = 0, den = 0;
        for (int c = 0; c < 3; ++c) {
            const double h = (in[c] - m) * (in[c] - m) * (in[c] - m);
            num += strength[c] * h;
            den += h;
        }
        const double a = num / den;
        for (int c = 0; c < 3; ++c) {
            const double r = (M - in[c]) / M;
            const double r2 = r + a * (1 - s) * std::pow(r, 2.5);
            out[c] = std::clamp(RoundInt(M * (1 - r2)), 0, 255);
        }
    }
    return uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
}

// Trilinear interpolation between table nodes, then a move from the input towards that strongest
// result by amount / kPsdMaxVibrance. Negative amounts move the other way. Inputs must lie in
// 0..255.
void PsdVibranceLut(int amount, const int* in, int* out)
{
    const std::vector<uint32_t>& T = VibranceTable();
    const int n = kPsdVibranceNodes;
    int node[3], next[3];
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const int v = in[c];
        node[c] = v / 16;
        next[c] = std::min(node[c] + 1, n - 1);
        // Cells are 16 steps wide, except the top cell 240..255, which ends at node 16 = 255 and
        // so spans 15 steps. Example: v = 255 gives node 15 and f = 1, so node 16 is used. v = 100
        // gives node 6 and f = 0.25.
        f[c] = (v - 16 * node[c]) / (v >= 240 ? 15.0 : 16.0);
    }
    double mix[3] = {0, 0, 0};
    // Bits 4, 2 and 1 of corner pick the upper node for red, green and blue. Each weight is the
    // product of the three matching fractions, and the eight weights sum to 1.
    for (int corner = 0; corner < 8; ++corner) {
        const int r = corner & 4 ? next[0] : node[0], g = corner & 2 ? next[1] : node[1],
                  b = corner & 1 ? next[2] : node[2];
        const double w = (corner & 4 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) * (corner & 1 ? f[2] : 1 - f[2]);
        const uint32_t e = T[size_t((r * n + g) * n + b)];
        mix[0] += w * ((e >> 16) & 0xFF);
        mix[1] += w * ((e >> 8) & 0xFF);
        mix[2] += w * (e & 0xFF);
    }
    for (int c = 0; c < 3; ++c)
        out[c] = std::clamp(RoundInt((mix[c] - in[c]) * amount / kPsdMaxVibrance + in[c]), 0, 255);
}

// Nine range weights: six hue ranges from channel differences, then ranges from the minimum, the
// mid-lightness and the maximum. Only positive weights act. Example: pure red (1, 0, 0) gives w =
// (1, 0, -1, -1, 0, 0, -1, 0, -1), so only range 0 applies. selectiveColor must hold three amounts
// per range.
void PsdSelectiveColor(const PsdLayerRecord& rec, const int* in, int* out)
{
    const double c0[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
    const double r = c0[0], g = c0[1], b = c0[2];
    const double mn = std::min({r, g, b}), mx = std::max({r, g, b});
    const double w[9] = {r - std::max(g, b),
                         std::min(r, g) - b,
                         g - std::max(b, r),
                         std::min(b, g) - r,
                         b - std::max(g, r),
                         std::min(b, r) - g,
                         2 * mn - 1,
                         1 - (std::fabs(mn - 0.5) + std::fabs(mx - 0.5)),
                         1 - 2 * mx};
    double sum[3] = {c0[0], c0[1], c0[2]};
    for (int k = 0; k < 9; ++k) {
        const double* amt = &rec.selectiveColor[size_t(k) * 3];
        if (!(w[k] > 0) || (amt[0] == 0 && amt[1] == 0 && amt[2] == 0))
            continue;
        for (int c = 0; c < 3; ++c) {
            // Relative mode scales an amount by the channel's distance to 1. Each contribution is
            // clamped so that on its own it keeps the channel in 0..1. The sum is clamped again
            // because contributions add.
            const double a = amt[c] * (rec.selectiveRelative ? 1 - c0[c] : 1);
            sum[c] += w[k] * std::clamp(a, -c0[c], 1 - c0[c]);
        }
    }
    for (int c = 0; c < 3; ++c)
        out[c] = RoundInt(255 * std::clamp(sum[c], 0.0, 1.0));
}

void PsdHueSaturation(const PsdLayerRecord& rec, const double* in, bool exact, double* out)
{
    const double H = rec.hueSaturation[0], S = rec.hueSaturation[1], V = rec.hueSaturation[2];
    const bool colorize = rec.hueSaturation[3] != 0;
    const double R = in[0], G = in[1], B = in[2];
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
    double h = 0;
    if (d > 0)
        h = R == mx ? (G - B) / d : G == mx ? (B - R) / d + 2 : (R - G) / d + 4;
    double a = H * 1536 / 360, b = colorize ? 0 : (h + 6) * 256;
    if (!exact) {
        a = std::floor(a);
        b = std::floor(b);
    }
    // Adding 3072 keeps the fmod argument non-negative for hue shifts down to -720 degrees.
    // Example: H = 60 on pure red gives (256 + 1536 + 3072) mod 1536 / 256 = 1. The switch then
    // gives (C, C, 0), which is yellow.
    const double m = std::fmod(a + b + 3072, 1536) / 256;
    double o = (mn + mx) / 2;
    double t = V / 100;
    if (colorize && !exact) {
        t = (std::trunc(std::fabs(V) * 255 / 100) * (V < 0 ? -1 : 1)) / 255;
        o = std::floor(o);
    }
    // o is the mid-lightness. A negative t scales it towards 0, and a positive t moves it that
    // fraction of the way to 255.
    const double v = t < 0 ? (t + 1) * o : (255 - o) * t + o;
    // bound is the widest channel spread that fits around v. Colorize sets chroma to S percent of
    // it. Otherwise the original spread d is rescaled onto bound, which saturation may narrow.
    double bound = 2 * std::min(255 - v, v), C;
    if (colorize) {
        C = S * bound / 100;
        bound = C;
    } else {
        C = d;
        if (d == 0) {
            bound = 0;
        } else if (S != 100) {
            double E = (t < 0 ? t + 1 : 1 - t) * d;
            E = S < 1 ? E * (1 + S / 100) : E / (1 - S / 100);
            bound = std::min(bound, E);
        }
    }
    const double X = (1 - std::fabs(std::fmod(m, 2) - 1)) * C;
    double p[3];
    switch (std::clamp(int(m), 0, 5)) {
    case 0: p[0] = C, p[1] = X, p[2] = 0; break;
    case 1: p[0] = X, p[1] = C, p[2] = 0; break;
    case 2: p[0] = 0, p[1] = C, p[2] = X; break;
    case 3: p[0] = 0, p[1] = X, p[2] = C; break;
    case 4: p[0] = X, p[1] = 0, p[2] = C; break;
    default: p[0] = C, p[1] = 0, p[2] = X; break;
    }
    if (!colorize)
        for (double& q : p) {
            if (d > 0) {
                const double base = exact ? mn + q : std::floor(mn + q);
                // Maps a channel at distance base - o from the mid-lightness onto the new spread.
                // A spread of width d around o becomes one of width bound, centred on bound / 2
                // before v is added.
                q = (base - o) * bound / d + bound / 2;
            } else {
                q = 0;
            }
        }
    for (int i = 0; i < 3; ++i) {
        const double x = std::clamp(p[i] + v - bound / 2, 0.0, 255.0);
        out[i] = exact ? x : std::round(x);
    }
}

// Shifts colour c so its Rec. 601 luma equals x. If a channel then leaves q..255, all channels are
// pulled towards x in proportion, so the extreme lands on the limit. Example: c = (255, 0, 0) and
// x = 128 give p ≈ (306.8, 51.8, 51.8), which scale to about (255, 73.8, 73.8). q is one 16-bit
// step when exact and 1 otherwise.
void PsdSetLum601(double x, const double* c, bool exact, double* out)
{
    if (x == 0 || x == 255) {
        std::fill_n(out, 3, x);
        return;
    }
    double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    if (!exact)
        y = std::floor(y);
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = c[i] + x - y;
    const double n = std::min({p[0], p[1], p[2]}), m = std::max({p[0], p[1], p[2]});
    const double q = exact ? 255.0 / 32768 : 1;
    for (int i = 0; i < 3; ++i) {
        double v = p[i];
        if (n < q)
            v = x + (v - x) * (x - q) / (x - n);
        else if (m > 255)
            v = x + (v - x) * (255 - x) / (m - x);
        v = std::clamp(v, 0.0, 255.0);
        out[i] = exact ? v : std::round(v);
    }
}

// Applies only the first adjustment the record holds, in the order below. With none, the pixel is
// copied.
void PsdAdjustPixel8(const PsdLayerRecord& rec, const int* in, int* out)
{
    const int R = in[0], G = in[1], B = in[2];
    if (!rec.photoFilter.empty()) {
        static const float toXyz[3][3] = {{0.4360747f, 0.3850649f, 0.1430804f},
                                          {0.2225045f, 0.7168786f, 0.0606169f},
                                          {0.0139322f, 0.0971045f, 0.7141733f}};
        static const float toRgb[3][3] = {{3.1338561f, -1.6168667f, -0.4906146f},
                                          {-0.9787684f, 1.9161415f, 0.0334540f},
                                          {0.0719453f, -0.2289914f, 1.4052427f}};
        float lin[3], xyz[3];
        for (int i = 0; i < 3; ++i) {
            const float c = in[i] / 255.0f;
            // sRGB decoding to linear light. The three linear values go through a fixed matrix,
            // are scaled by the filter's three factors, go back through the inverse matrix, and
            // are sRGB encoded.
            lin[i] = std::clamp(c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f), 0.0f, 1.0f);
        }
        for (int i = 0; i < 3; ++i)
            xyz[i] = (toXyz[i][0] * lin[0] + toXyz[i][1] * lin[1] + toXyz[i][2] * lin[2]) * float(rec.photoFilter[size_t(i)]);
        for (int i = 0; i < 3; ++i) {
            float v = std::clamp(toRgb[i][0] * xyz[0] + toRgb[i][1] * xyz[1] + toRgb[i][2] * xyz[2], 0.0f, 1.0f);
            v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
            out[i] = int(std::lround(255.0f * v));
        }
        return;
    }
    if (!rec.selectiveColor.empty()) {
        PsdSelectiveColor(rec, in, out);
        return;
    }
    if (rec.vibrance[0] != 0) {
        PsdVibranceLut(rec.vibrance[0], in, out);
        return;
    }
    if (!rec.hueSaturation.empty()) {
        const double c[3] = {double(R), double(G), double(B)};
        double o[3];
        PsdHueSaturation(rec, c, false, o);
        for (int i = 0; i < 3; ++i)
            out[i] = int(o[i]);
        return;
    }
    if (!rec.blackWhite.empty()) {
        const int mx = std::max({R, G, B}), mn = std::min({R, G, B}), mid = R + G + B - mx - mn;
        const int w1 = rec.blackWhite[R == mx ? 0 : G == mx ? 2 : 4];
        const int w2 = rec.blackWhite[B == mn ? 1 : R == mn ? 3 : 5];
        const int grey = std::clamp(mn + RoundInt(((mx - mid) * w1 + (mid - mn) * w2) / 100.0), 0, 255);
        if (rec.blackWhiteTint[0] >= 0) {
            double o[3];
            PsdSetLum601(grey, rec.blackWhiteTint, false, o);
            for (int i = 0; i < 3; ++i)
                out[i] = int(o[i]);
        } else {
            std::fill_n(out, 3, grey);
        }
        return;
    }
    if (rec.threshold != 0) {
        // The weights sum to 16384, and adding 8192 rounds the shift. Example: white gives
        // (16384*255 + 8192) >> 14 = 255. Lumas at or above the threshold become white.
        const int luma = (1802 * B + 9667 * G + 4915 * R + 8192) >> 14;
        std::fill_n(out, 3, luma < rec.threshold ? 0 : 255);
        return;
    }
    if (!rec.channelMixer.empty()) {
        for (int k = 0; k < 3; ++k) {
            const int32_t* c = &rec.channelMixer[rec.channelMixer.size() == 4 ? 0 : size_t(k) * 4];
            // Adding 512 rounds non-negative sums before the division by 1024. Negative sums clamp
            // to 0.
            out[k] = std::clamp((255 * c[3] + B * c[2] + G * c[1] + R * c[0] + 512) / 1024, 0, 255);
        }
        return;
    }
    std::copy(in, in + 3, out);
}

// ri indexes the layer raster and ci the canvas. The layer bounds must lie inside the canvas rect,
// since ci is used unchecked. The raster plane after the colour planes is the layer's alpha, or
// null when absent.
void PsdApplyAdjustment(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView canvas, int N, int bps)
{
    PsdPlaneSet& planes = *canvas.planes;
    const PsdRect& R = raster.bounds;
    const PsdRect& cr = canvas.rect;
    const uint8_t* alpha =
        raster.planes.size() > size_t(N) && !raster.planes[size_t(N)].empty() ? raster.planes[size_t(N)].data() : nullptr;
    const double factor = LayerFactor(rec);
    // Normal mode without blend-if reduces to out = K + D(L - K). Example: D = 0.5, K = 0.2 and L
    // = 0.8 give 0.5.
    const bool plain = rec.blendMode == kNorm && !rec.hasBlendingRanges;
    const bool lookup = rec.colorLookup && N == 3 && bps == 1;
    std::vector<uint8_t> row(lookup ? size_t(R.Width()) * 3 : 0);
    for (int32_t y = R.top; y < R.bottom; ++y) {
        const int64_t rowStart = (y - cr.top) * cr.Width() + (R.left - cr.left);
        // The colour lookup transforms the row's RGB triples in place in one call, before any
        // pixel of the row is written. Each pixel later writes only its own position, so every
        // triple comes from unadjusted colour.
        if (lookup) {
            for (int32_t x = 0; x < R.Width(); ++x)
                for (int c = 0; c < 3; ++c)
                    row[size_t(x) * 3 + size_t(c)] = planes[size_t(c)][size_t(rowStart + x)];
            cmsDoTransform(cmsHTRANSFORM(rec.colorLookup.get()), row.data(), row.data(), cmsUInt32Number(R.Width()));
        }
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = (y - R.top) * R.Width() + (x - R.left);
            const int64_t ci = rowStart + (x - R.left);
            const double D = factor * PsdLayerCoverage(rec, raster, alpha, ri, x, y, bps);
            // D folds opacity, fill and the layer's coverage together. A zero, negative or NaN D
            // skips the pixel.
            if (!(D > 0) || AlphaIsZero(planes, N, ci, bps))
                continue;
            double K[3], L[3], out[3];
            uint8_t J[3];
            for (int i = 0; i < N; ++i) {
                K[i] = PsdFetchSample(Sample(planes, i, ci, bps), bps);
                J[i] = *Sample(planes, i, ci, bps);
            }
            if (lookup)
                for (int i = 0; i < 3; ++i)
                    L[i] = row[size_t(x - R.left) * 3 + size_t(i)] / 255.0;
            else
                Adjust(rec, K, J, N, bps, L);
            if (plain) {
                for (int i = 0; i < N; ++i)
                    out[i] = K[i] + D * (L[i] - K[i]);
            } else {
                // The blend-if weight scales the coverage, so a blended result is mixed in by W *
                // D.
                const double W = rec.hasBlendingRanges ? PsdBlendIfWeight(rec, L, K, N, bps) : 1;
                double blended[3];
                BlendOver(rec, L, K, N, bps, blended);
                for (int i = 0; i < N; ++i)
                    out[i] = K[i] + W * D * (blended[i] - K[i]);
            }
            for (int i = 0; i < N; ++i)
                PsdStoreSample(planes[size_t(i)].data() + ci * bps, bps, out[i]);
        }
    }
}

// The canvas colour becomes a grey (30/59/11 weights for RGB). The grey is looked up in the
// gradient, and the gradient's alpha g[3] scales the mix along with coverage and blend-if. Under
// normal the gradient colour is taken as is, though blend-if still applies. Example: coverage 1, f
// = 1, g[3] = 0.5, u = 0.2 and result 0.6 give 0.4.
void PsdApplyGradientMap(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView canvas, int N, int bps)
{
    PsdPlaneSet& planes = *canvas.planes;
    const PsdRect& R = raster.bounds;
    const PsdRect& cr = canvas.rect;
    const uint8_t* alpha =
        raster.planes.size() > size_t(N) && !raster.planes[size_t(N)].empty() ? raster.planes[size_t(N)].data() : nullptr;
    const double factor = LayerFactor(rec);
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x) {
            const int64_t ri = (y - R.top) * R.Width() + (x - R.left);
            const int64_t ci = (y - cr.top) * cr.Width() + (x - cr.left);
            const double cover = factor * PsdLayerCoverage(rec, raster, alpha, ri, x, y, bps);
            if (!(cover > 0) || AlphaIsZero(planes, N, ci, bps))
                continue;
            double u[3], g[4], result[3];
            for (int i = 0; i < N; ++i)
                u[i] = PsdFetchSample(Sample(planes, i, ci, bps), bps);
            const double grey = N == 1 ? u[0] : 0.3 * u[0] + 0.59 * u[1] + 0.11 * u[2];
            if (bps == 1) {
                // The 8-bit LUT has 256 entries of four bytes (colour, then alpha), indexed by the
                // rounded grey. 16-bit interpolates a table of four reals per entry instead.
                const int idx = std::clamp(RoundInt(255 * grey), 0, 255);
                for (int i = 0; i < 4; ++i)
                    g[i] = rec.gradientMapLut[size_t(idx) * 4 + size_t(i)] / 255.0;
            } else {
                for (int i = 0; i < 4; ++i)
                    g[i] = TableAt(rec.gradientMapTable, 4, i, grey);
            }
            const double f = rec.hasBlendingRanges ? PsdBlendIfWeight(rec, g, u, N, bps) : 1;
            if (rec.blendMode == kNorm)
                std::copy(g, g + N, result);
            else
                BlendOver(rec, g, u, N, bps, result);
            for (int i = 0; i < N; ++i)
                PsdStoreSample(planes[size_t(i)].data() + ci * bps, bps, u[i] + g[3] * cover * f * (result[i] - u[i]));
        }
}
