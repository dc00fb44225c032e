// Blend formulas and pixel functions of the layer compositor.
#include "image/psd/psd_blend.h"
#include "image/srgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Four-character blend keys packed by PsdKey; each blend function compares its key argument
// against these constants.
constexpr uint32_t kNorm = PsdKey("norm"), kDark = PsdKey("dark"), kLite = PsdKey("lite"),
                   kMul = PsdKey("mul "), kScrn = PsdKey("scrn"), kOver = PsdKey("over"),
                   kSLit = PsdKey("sLit"), kHLit = PsdKey("hLit"), kPLit = PsdKey("pLit"),
                   kDiff = PsdKey("diff"), kSmud = PsdKey("smud"), kFsub = PsdKey("fsub"),
                   kFdiv = PsdKey("fdiv"), kLddg = PsdKey("lddg"), kLbrn = PsdKey("lbrn"),
                   kIdiv = PsdKey("idiv"), kDiv = PsdKey("div "), kVLit = PsdKey("vLit"),
                   kLLit = PsdKey("lLit"), kHMix = PsdKey("hMix"), kColr = PsdKey("colr"),
                   kHue = PsdKey("hue "), kSat = PsdKey("sat "), kLum = PsdKey("lum "),
                   kDkCl = PsdKey("dkCl"), kLgCl = PsdKey("lgCl");

// A NaN fails both comparisons and comes back unchanged.
double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// std::lround rounds halves away from zero, so 0.5 gives 127.5 and then 128.
int Round255(double v)
{
    return int(std::lround(255 * v));
}

// The weights sum to 1, so a grey triple (g, g, g) has luminosity g.
double Lum(const double* c)
{
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

// The 8-bit luma of the integer variant, on round(255 c) components.
int Luma8(const double* c)
{
    // The three weights sum to 16384, so adding 8192 and shifting by 14 divides by 16384 with
    // halves rounded up; white (255 in each channel) gives (16384 * 255 + 8192) >> 14 = 255.
    return (1802 * Round255(c[2]) + 4915 * Round255(c[0]) + 9667 * Round255(c[1]) + 8192) >> 14;
}

// Rescales the triple so its minimum becomes 0 and its maximum becomes x, with the middle channel
// keeping its relative place: (0.2, 0.5, 0.8) with x = 0.3 gives (0, 0.15, 0.3). A grey triple (mx
// == mn) becomes all zeros.
void SetSat(double* c, double x)
{
    const double mn = std::min({c[0], c[1], c[2]}), mx = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i)
        c[i] = mx > mn ? (c[i] - mn) * x / (mx - mn) : 0;
}

double Sat(const double* c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// Burn and dodge of the exact variant, h the source term.
double BurnExact(double b, double h)
{
    // The early returns keep 1 - h away from zero, and a backdrop of 1 wins over h = 1. Example: b
    // = 0.5, h = 0.5 gives 1 - 0.5 / 0.5 = 0.
    if (b >= 1)
        return 1;
    if (h >= 1)
        return 0;
    return std::max(1 - (1 - b) / (1 - h), 0.0);
}

// A backdrop of 0 stays 0 even when h is 1. Example: b = 0.25, h = 0.5 gives 0.5.
double DodgeExact(double b, double h)
{
    if (b <= 0)
        return 0;
    if (h >= 1)
        return 1;
    return std::min(b / (1 - h), 1.0);
}

// Burn and dodge of the integer variant on bytes, F the source term.
double BurnInt(int B, int F)
{
    if (B == 255)
        return 1;
    // This branch needs F > 255 - B >= 0, so F is never zero here. Example: B = 200, F = 100 gives
    // (50 + 14025) / 100 = 140, so the result is 115/255.
    if (255 - B < F)
        return (255 - (F / 2 + 255 * (255 - B)) / F) / 255.0;
    return 0;
}

double DodgeInt(int B, int F)
{
    if (B == 0)
        return 0;
    // B < F implies F > 0. Example: B = 50, F = 100 gives (12750 + 50) / 100 = 128, so the result
    // is 128/255.
    if (B < F)
        return ((255 * B + F / 2) / F) / 255.0;
    return 1;
}

double FillSensitiveExact(uint32_t key, double s, double b, double r)
{
    if (key == kHMix) {
        if (r < 1)
            return Clamp01(((s - 1) * r + b) / (1 - r));
        // At full fill the result is a hard threshold on a 1/32768 scale. For s = b = 0.5, S + B =
        // 32768, and S > 16383 raises the bar to 32769, so the result is 0.
        const long S = std::lround(32768 * s), B = std::lround(32768 * b);
        return S + B >= 32768 + (S > 16383 ? 1 : 0) ? 1 : 0;
    }
    if (key == kLLit)
        return Clamp01((2 * s - 1) * r + b);
    if (key == kVLit) {
        // Returning s directly differs from the burn path: s = 0 over b = 1 gives 0 here, where
        // BurnExact(1, 1) would return 1.
        if (r == 1 && (s == 0 || s == 1))
            return s;
        return s < 0.5 ? BurnExact(b, (1 - 2 * s) * r) : DodgeExact(b, (2 * s - 1) * r);
    }
    if (key == kIdiv)
        return BurnExact(b, (1 - s) * r);
    if (key == kLbrn)
        return std::max(b - (1 - s) * r, 0.0);
    // Any key not matched above, including "div ", takes the dodge with the source scaled by the
    // fill.
    return DodgeExact(b, s * r);
}

double FillSensitiveInt(uint32_t key, double s, double b, int f)
{
    const int S = Round255(s), B = Round255(b);
    const double r = f / 255.0;
    if (key == kHMix) {
        // The fill is 255 only on this path, so the division below never meets 255 - f = 0.
        // Example: S = 128, B = 127 sums to 255, below the 256 needed, so the result is 0.
        if (f == 255)
            return B + S >= 255 + (S > 127 ? 1 : 0) ? 1 : 0;
        return Clamp01(((S - 255) * r + B) / (255 - f));
    }
    if (key == kLLit)
        return std::clamp(B + int(std::floor((2 * S - 256) * r)), 0, 255) / 255.0;
    if (key == kVLit) {
        if (f == 255 && (S == 0 || S == 255))
            return s;
        if (S <= 127)
            return BurnInt(B, 255 - (f * (255 - (255 * S + 64) / 128) + 127) / 255);
        return DodgeInt(B, 255 - (f * ((255 * S - 32577) / 127) + 127) / 255);
    }
    if (key == kLbrn) {
        // The fill-scaled amount to subtract, rounded to the nearest byte by adding 127 before
        // dividing by 255.
        const int W = (f * (255 - S) + 127) / 255;
        return std::max(B - W, 0) / 255.0;
    }
    if (key == kIdiv)
        return BurnInt(B, 255 - (f * (255 - S) + 127) / 255);
    return DodgeInt(B, 255 - (f * S + 127) / 255);
}

}  // namespace

double PsdRound255(double v)
{
    // Unlike Round255, this keeps the value as a real on the 1/255 grid.
    return std::round(255 * v) / 255;
}

bool PsdIsFillSensitiveKey(uint32_t key, bool withLinearDodge)
{
    return key == kLbrn || key == kIdiv || key == kDiv || key == kVLit || key == kLLit || key == kHMix ||
           (withLinearDodge && key == kLddg);
}

double PsdBlendSeparable(uint32_t key, double s, double b, int sel)
{
    const bool integer = sel != 2;
    switch (key) {
    case kDark:
        return std::min(s, b);
    case kLite:
        return std::max(s, b);
    case kMul:
        return s * b;
    case kDiff:
        return std::fabs(s - b);
    case kFsub:
        return std::max(b - s, 0.0);
    case kLddg:
        return std::min(s + b, 1.0);
    case kScrn: {
        const double v = 1 - (1 - s) * (1 - b);
        // Only 8-bit documents round the screen result to 1/255.
        return sel == 1 ? PsdRound255(v) : v;
    }
    case kOver:
        // Overlay chooses its branch on the backdrop; hard light below makes the same choice on
        // the source.
        return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case kSLit: {
        if (s <= 0.5)
            return b - (1 - 2 * s) * b * (1 - b);
        // The two curves meet at b = 0.25: ((4 - 12) * 0.25 + 4) * 0.25 = 0.5 = sqrt(0.25).
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return (d - b) * (2 * s - 1) + b;
    }
    case kHLit:
        if (!integer)
            return s <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
        // At s = 1 the integer hard light gives 1 - (1/255)(1 - b), not exactly 1.
        return s < 128 / 255.0 ? 2 * s * b : 1 - (2 * (1 - s) + 1 / 255.0) * (1 - b);
    case kPLit:
        if (!integer)
            return s <= 0.5 ? std::min(2 * s, b) : std::max(2 * s - 1, b);
        if (s < 128 / 255.0)
            return std::min(std::round(255 * s * 255 / 128) / 255, b);
        return std::max(std::round((255 * s - 128) * 255 / 127) / 255, b);
    case kFdiv: {
        // A zero backdrop gives 0 even for a zero source. s <= b catches s = 0 with b > 0, so b /
        // s never divides by zero.
        if (b == 0)
            return 0;
        if (s <= b)
            return 1;
        const long S = std::lround(255 * s), B = std::lround(255 * b);
        // A source that rounds to 0 (possible only for float samples) divides exactly.
        if (!integer || S == 0)
            return b / s;
        // Example: b = 0.5 gives B = 128 and s = 0.8 gives S = 204; (32640 + 102) / 204 = 160, so
        // the result is 160/255.
        return double((255 * B + S / 2) / S) / 255;
    }
    case kSmud:
        return integer ? s + b - 2 * std::round(255 * s * b) / 255 : s + b - 2 * s * b;
    default:
        return s;
    }
}

double PsdBlendFillSensitive(uint32_t key, double s, double b, uint8_t fill, int sel)
{
    const double r = fill / 255.0;
    // Linear dodge scales the source by the fill in both variants, so it skips the selector.
    if (key == kLddg)
        return std::min(r * s + b, 1.0);
    return sel == 2 ? FillSensitiveExact(key, s, b, r) : FillSensitiveInt(key, s, b, fill);
}

void PsdSetLum(double* c, double t, double current)
{
    // After the uniform shift, a channel below 0 or above 1 pulls every channel towards t by one
    // factor. Example: (-0.2, 0.4, 1.0) with t = 0.4 scales by 0.4/0.6 and gives (0, 0.4, 0.8).
    // The x > t test keeps the second divisor nonzero.
    const double d = t - current;
    for (int i = 0; i < 3; ++i)
        c[i] += d;
    const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0) {
        for (int i = 0; i < 3; ++i)
            c[i] = t + (c[i] - t) * t / (t - n);
    } else if (x > 1 && x > t) {
        for (int i = 0; i < 3; ++i)
            c[i] = t + (c[i] - t) * (1 - t) / (x - t);
    }
}

void PsdBlendNonSeparable(uint32_t key, const double* cs, const double* cb, int sel, double* out)
{
    switch (key) {
    case kColr:
        std::copy(cs, cs + 3, out);
        // out is still a copy of cs, so Lum(cs) is its current luminosity.
        PsdSetLum(out, Lum(cb), Lum(cs));
        return;
    case kHue:
        std::copy(cs, cs + 3, out);
        SetSat(out, Sat(cb));
        // SetSat changed the triple, so its luminosity is measured again.
        PsdSetLum(out, Lum(cb), Lum(out));
        return;
    case kSat:
        std::copy(cb, cb + 3, out);
        SetSat(out, Sat(cs));
        PsdSetLum(out, Lum(cb), Lum(out));
        return;
    case kLum:
        std::copy(cb, cb + 3, out);
        if (sel == 2)
            PsdSetLum(out, Lum(cs), Lum(cb));
        else
            PsdSetLum(out, Luma8(cs) / 255.0, Luma8(cb) / 255.0);
        return;
    case kDkCl:
    case kLgCl: {
        // The comparison is strict, so equal luminosities keep the backdrop.
        const bool srcWins = sel == 2 ? (key == kDkCl ? Lum(cs) < Lum(cb) : Lum(cb) < Lum(cs))
                                      : (key == kDkCl ? Luma8(cs) < Luma8(cb) : Luma8(cb) < Luma8(cs));
        const double* c = srcWins ? cs : cb;
        std::copy(c, c + 3, out);
        return;
    }
    default:
        std::copy(cs, cs + 3, out);
        return;
    }
}

double PsdBlendPerceptual(double s, double b, double w)
{
    // Clamps the value, undoes the sRGB curve to linear light, then raises it to 1/1.45. The mix
    // happens in that space, in float; a negative result is floored at 0 before the power is
    // reapplied and LinearToSrgb converts back.
    auto decode = [](double v) {
        const float x = float(Clamp01(v));
        const float lin = x < 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
        return std::pow(lin, 1.0f / 1.45f);
    };
    const float S = decode(s), B = decode(b);
    const float mixed = B + float(w) * (S - B);
    const float lin = std::pow(std::max(mixed, 0.0f), 1.45f);
    return LinearToSrgb(lin);
}

PsdAlphaShare PsdAlphaSplit(double a, double c, int sel)
{
    if (sel == 1) {
        // 8-bit only: when both contributions round to 0 the share is 0. Example: a = 0.5, c =
        // 0.25 gives A = 128, T = 192, share (32640 + 96) / 192 = 170, so 170/255; the summed
        // alpha is not clamped.
        const long A = std::lround(255 * a), T = A + std::lround(255 * c);
        return {T / 255.0, T < 1 ? 0.0 : double((255 * A + T / 2) / T) / 255};
    }
    const double t = a + c;
    return {t, t > 0 ? a / t : 0.0};
}

void PsdFetchRgbPair(uint32_t key, const uint8_t* const* ra, int64_t ro, const uint8_t* const* ca, int64_t co,
                     int bps, double* out)
{
    double src[3], dst[3];
    for (int i = 0; i < 3; ++i) {
        src[i] = PsdFetchSample(ra[i] + ro, bps);
        dst[i] = PsdFetchSample(ca[i] + co, bps);
    }
    // The sample size is the selector, so 16-bit pairs take the exact luminosities and 8-bit and
    // float pairs take Luma8.
    PsdBlendNonSeparable(key, src, dst, bps, out);
}
