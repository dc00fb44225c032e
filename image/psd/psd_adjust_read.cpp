// The readers of the adjustment blocks: each checks its settings against what the pixel side
// reproduces and turns most of them at once into the tables the pixel side applies.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

#include "image/psd/psd_adjust.h"

namespace {

// Only the first four of the block's 29 records are read; the rest of the block's bytes are left
// unread.
constexpr int kLevelsRecordsUsed = 4;   // composite, red, green, blue
// The curves bit mask may only name components 0..3; any higher bit would ask for a curve with no
// slot in the 256 x 4 table.
constexpr uint32_t kMaxCurveBits = 15;
// Six range records follow the master settings; each must carry zero adjustments, since only the
// master or colorize settings are reproduced.
constexpr int kRangeRecords = 6;       // hue/saturation per-range records
constexpr int kSelectiveRanges = 9;
constexpr int kMaxMixerValue = 200;
constexpr int kMaxWeight = 300;         // black and white weights, percent
constexpr int kMaxGrayComponent = 10000;
constexpr uint32_t kMaxStopLocation = 4096, kMaxMidpoint = 100;
constexpr uint32_t kPerceptual = PsdKey("Perc"), kLinear = PsdKey("Lnr "), kClassic = PsdKey("Gcls");
constexpr cmsUInt32Number kNoOptimisation = 0x100;

// std::round rounds halves away from zero, as the readers require: 2.5 gives 3 and -2.5 gives -3.
double Round(double v)
{
    return std::round(v);
}

double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// The 32 bits come through PsdReadU32 and are reinterpreted as a float; an infinity or NaN answers
// false, so the range checks after it only compare finite numbers.
bool ReadF32(XReadStream& s, float* v)
{
    uint32_t bits;
    if (!PsdReadU32(s, &bits))
        return false;
    memcpy(v, &bits, 4);
    return std::isfinite(*v);
}

// The sRGB decoding curve on 0..1: linear below 0.04045, otherwise the 2.4 power; 0.5 gives about
// 0.214.
double SrgbToLinear(double c)
{
    return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of SrgbToLinear, with no clamp of its own.
double LinearToSrgb(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// Sizes the 8-bit table and, for 16-bit documents, the real one.
void SizeTables(PsdLayerRecord& rec, int depth)
{
    // Both tables are zero-filled before a reader writes them; at depths other than 16 the real
    // table is not touched.
    rec.rgbLut.assign(size_t(kPsdLutSize) * 3, 0);
    if (depth == 16)
        rec.rgbTable16.assign(size_t(kPsdTable16Size) * 3, 0);
}

// Fills every channel of both tables from one function of the input fraction (8-bit: k / 255 with
// a byte result; 16-bit: j / 4096 with a real result).
template <class F8, class F16>
void FillAllChannels(PsdLayerRecord& rec, int depth, F8 f8, F16 f16)
{
    // The same value goes to all three channels of each entry, so this suits adjustments that
    // treat R, G and B alike.
    SizeTables(rec, depth);
    for (int k = 0; k < kPsdLutSize; ++k)
        std::fill_n(&rec.rgbLut[size_t(k) * 3], 3, f8(k));
    if (depth == 16)
        for (int j = 0; j < kPsdTable16Size; ++j)
            std::fill_n(&rec.rgbTable16[size_t(j) * 3], 3, f16(j));
}

// A descriptor block's body read whole, behind its version.
bool ReadWholeDescriptor(XReadStream& s, PsdDescriptorItem& root)
{
    uint32_t version;
    // Each block starts from a full item budget, passed by reference into the descriptor reader.
    int budget = kPsdDescriptorItemBudget;
    return PsdReadU32(s, &version) && version == kPsdDescriptorVersion &&
           PsdReadDescriptor(s, root, false, 0, budget);
}

// A found item carries its key; the shared item of a failed lookup has none.
bool Present(const PsdDescriptorItem& item)
{
    return !item.key.empty();
}

// Natural cubic spline through the points (x, y): the second derivatives at the points.
std::vector<double> SplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y)
{
    // A tridiagonal solve: the forward sweep leaves an elimination factor in m and the reduced
    // right side in u, and back substitution turns m into second derivatives, with both ends held
    // at zero. It needs x strictly rising and at least two points; with two points no loop runs,
    // every value is 0 and the curve is a straight line.
    const size_t n = x.size();
    std::vector<double> m(n, 0), u(n, 0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * m[i - 1] + 2;
        m[i] = (sig - 1) / p;
        const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    m[n - 1] = 0;
    for (size_t i = n - 1; i-- > 1;)
        m[i] = m[i] * m[i + 1] + u[i];
    m[0] = 0;
    return m;
}

}  // namespace

// For u >= a the curve is u^l. Below a, a quadratic in u/a scaled by o meets u^l at a with the
// same value o = a^l and the same slope l*a^(l-1). It starts at 0 with slope m*o/a, which works
// out to 2^(gamma/100), so a brightening gamma keeps a finite slope at black. When l >= 1, a is 0
// and the pure power holds on all of 0..1.
double PsdLevelsRecord::Curve(double u) const
{
    if (u >= a)
        return std::pow(u, l);
    return ((l - 1) * u / a + m) * (u / a) * o;
}

bool PsdReadLevelsRecord(XReadStream& s, uint8_t* table, PsdLevelsRecord& r)
{
    if (!PsdReadU16(s, &r.inFloor) || !PsdReadU16(s, &r.inCeiling) || !PsdReadU16(s, &r.outFloor) ||
        !PsdReadU16(s, &r.outCeiling) || !PsdReadU16(s, &r.gamma))
        return false;
    // The input floor must be strictly below the ceiling so the stretch never divides by zero; an
    // output floor above the ceiling is allowed and inverts the range. Gamma is 100 times the
    // value, 10..999.
    if (!(r.inFloor < r.inCeiling && r.inCeiling <= 255 && r.outFloor <= 255 && r.outCeiling <= 255 &&
          r.gamma >= 10 && r.gamma <= 999))
        return false;
    // Worked example, gamma 200: l = 0.5, m = 1.5, slope0 = 4, a = (1.5 / 4)^2 = 0.140625, o =
    // 0.375.
    r.l = 100.0 / r.gamma;
    r.m = 2 - r.l;
    const double slope0 = std::pow(2.0, r.gamma / 100.0);
    r.a = r.l < 1 ? std::pow((2 - r.l) / slope0, 1 / (1 - r.l)) : 0;
    r.o = std::pow(r.a, r.l);
    // Each byte passes three rounded stages: it is clamped into the input range and stretched to
    // 0..255, bent by the curve, then scaled into the output range. With floor 10, ceiling 245,
    // gamma 100 and output 0..255, k = 5 clamps to 10 and gives 0, and k = 128 gives Round(118 *
    // 255 / 235) = 128.
    for (int k = 0; k < kPsdLutSize; ++k) {
        const int t = std::clamp<int>(k, r.inFloor, r.inCeiling);
        const double w = Round(double(t - r.inFloor) * 255 / (r.inCeiling - r.inFloor));
        const double z = Round(r.Curve(w / 255) * 255);
        table[k] = uint8_t(Round(z / 255 * (r.outCeiling - r.outFloor) + r.outFloor));
    }
    return true;
}

bool PsdReadLevels(XReadStream& s, PsdLayerRecord& rec, int depth)
{
    uint16_t version;
    // The whole 292-byte block must be present, though only the version and four records are read.
    if (PsdBytesLeft(s) < kPsdLevelsBlockBytes || !PsdReadU16(s, &version) || version != 2)
        return false;
    // The records and their tables go to local arrays first, so rec changes only once all four
    // have been read.
    PsdLevelsRecord r[kLevelsRecordsUsed];
    uint8_t t[kLevelsRecordsUsed][kPsdLutSize];
    for (int i = 0; i < kLevelsRecordsUsed; ++i)
        if (!PsdReadLevelsRecord(s, t[i], r[i]))
            return false;
    SizeTables(rec, depth);
    // Each channel's own table is applied first and the composite table to its result: entry k is
    // t[0][t[c+1][k]].
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < kPsdLutSize; ++k)
            rec.rgbLut[size_t(k) * 3 + size_t(c)] = t[0][t[c + 1][k]];
    if (depth != 16)
        return true;
    const PsdLevelsRecord& C = r[0];
    // The 16-bit table repeats the same composition on j / 4096 with real arithmetic and no
    // intermediate rounding, so it may differ slightly from the 8-bit table at the same level.
    for (int c = 0; c < 3; ++c) {
        const PsdLevelsRecord& K = r[c + 1];
        for (int j = 0; j < kPsdTable16Size; ++j) {
            const double x = j / 4096.0;
            const double t = Clamp01((x - K.inFloor / 255.0) / ((K.inCeiling - K.inFloor) / 255.0));
            const double y = K.outFloor / 255.0 + (K.outCeiling - K.outFloor) / 255.0 * K.Curve(t);
            const double w = Clamp01((y - C.inFloor / 255.0) / ((C.inCeiling - C.inFloor) / 255.0));
            rec.rgbTable16[size_t(j) * 3 + size_t(c)] =
                C.outFloor / 255.0 + (C.outCeiling - C.outFloor) / 255.0 * C.Curve(w);
        }
    }
    return true;
}

bool PsdReadCurve(XReadStream& s, std::vector<double>& table, int component)
{
    uint16_t count;
    if (!PsdReadU16(s, &count) || count < kPsdCurveMinPoints || count > kPsdCurveMaxPoints)
        return false;
    std::vector<double> x, y;
    for (int i = 0; i < count; ++i) {
        uint16_t out, in;
        // Each point is stored output first, then input; inputs must rise strictly, which keeps
        // every spline interval h above zero.
        if (!PsdReadU16(s, &out) || !PsdReadU16(s, &in) || out > 255 || in > 255 || (i > 0 && in <= x.back()))
            return false;
        x.push_back(in);
        y.push_back(out);
    }
    const std::vector<double> m = SplineSecondDerivatives(x, y);
    // For each level, the segment runs from the point before it to the first point at or beyond
    // it. Clamping j to 1..n-1 puts levels outside the points on the end segments, and clamping t
    // to 0..1 then holds them at the end point's output; with points at 20 and 200, level 5 gets
    // y[0].
    for (int level = 0; level < kPsdLutSize; ++level) {
        size_t j = 0;
        while (j < x.size() && x[j] < level)
            ++j;
        j = std::clamp<size_t>(j, 1, x.size() - 1);
        const double h = x[j] - x[j - 1];
        const double t = std::clamp((level - x[j - 1]) / h, 0.0, 1.0), u = 1 - t;
        const double v = u * y[j - 1] + t * y[j] + h * h / 6 * ((u * u * u - u) * m[j - 1] + (t * t * t - t) * m[j]);
        // Spline overshoot beyond 0..255 is cut off by Clamp01.
        table[size_t(level) * 4 + size_t(component)] = Clamp01(v / 255);
    }
    return true;
}

bool PsdReadCurves(XReadStream& s, PsdLayerRecord& rec)
{
    uint8_t kind;
    uint16_t version;
    uint32_t bits;
    if (!PsdReadU8(s, &kind) || kind != 0 || !PsdReadU16(s, &version) || version != 1 || !PsdReadU32(s, &bits) ||
        bits > kMaxCurveBits)
        return false;
    // Every component starts as the identity k / 255, so a component whose bit is clear passes
    // values through unchanged.
    rec.curvesTable.resize(size_t(kPsdLutSize) * 4);
    for (int k = 0; k < kPsdLutSize; ++k)
        std::fill_n(&rec.curvesTable[size_t(k) * 4], 4, k / 255.0);
    // The curves follow in bit order, composite first, and each is read only if its bit is set.
    for (int c = 0; c < 4; ++c)
        if ((bits >> c) & 1)
            if (!PsdReadCurve(s, rec.curvesTable, c))
                return false;
    return true;
}

bool PsdReadHueSaturation(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version;
    uint8_t colorize, pad;
    int16_t v[6];
    if (!PsdReadU16(s, &version) || version != 2 || !PsdReadU8(s, &colorize) || colorize > 1 || !PsdReadU8(s, &pad))
        return false;
    for (int16_t& x : v)
        if (!PsdReadI16(s, &x))
            return false;
    for (int i = 0; i < kRangeRecords; ++i) {
        if (!PsdSkip(s, 8))
            return false;
        for (int j = 0; j < 3; ++j) {
            int16_t a;
            if (!PsdReadI16(s, &a) || a != 0)
                return false;
        }
    }
    // Colorize uses the first triple of values, otherwise the second triple is used. Hue must lie
    // within 360, saturation and lightness within 100, and colorize saturation must not be
    // negative.
    const int16_t* t = colorize ? v : v + 3;
    if (std::abs(t[0]) > 360 || std::abs(t[1]) > 100 || std::abs(t[2]) > 100 || (colorize && t[1] < 0))
        return false;
    // Without colorize, all-zero settings mark an identity and leave hueSaturation untouched.
    if (colorize || t[0] != 0 || t[1] != 0 || t[2] != 0) {
        rec.hueSaturation = {t[0], t[1], t[2], colorize};
        rec.identityAdjustment = false;
    } else {
        rec.identityAdjustment = true;
    }
    return true;
}

bool PsdReadColorBalance(XReadStream& s, PsdLayerRecord& rec, int depth)
{
    int16_t v[9];   // shadows, midtones, highlights; each cyan-red, magenta-green, yellow-blue
    uint8_t preserve, pad;
    for (int16_t& x : v)
        if (!PsdReadI16(s, &x) || std::abs(x) > 100)
            return false;
    if (!PsdReadU8(s, &preserve) || preserve > 1 || !PsdReadU8(s, &pad))
        return false;
    // With preserve, d is the midpoint of the smallest and largest midtone values, sh the largest
    // shadow value and hi the smallest highlight value. Without it all three stay 0, so low =
    // max(-S, 0) and high = 255 - max(H, 0).
    double d = 0, sh = 0, hi = 0;
    if (preserve) {
        d = (std::min({v[3], v[4], v[5]}) + std::max({v[3], v[4], v[5]})) / 2.0;
        sh = std::max({v[0], v[1], v[2]});
        hi = std::min({v[6], v[7], v[8]});
    }
    double low[3], high[3], gamma[3];
    for (int c = 0; c < 3; ++c) {
        const double S = v[c], M = v[3 + c], H = v[6 + c];
        low[c] = std::max(sh - S, 0.0);
        high[c] = 255 - std::max(H - hi, 0.0);
        // With preserve, low can reach 200 and high can fall to 55, so an empty input range is
        // possible and rejects the block.
        if (!(low[c] < high[c]))
            return false;
        const double x = M - d + (preserve ? 0 : (S + H) / 2);
        // Gamma is 2^(x/100) rounded to two decimals. For example, without preserve and with S = H
        // = 0 and M = 50: x = 50, gamma = 1.41, and k = 128 maps to Round(255 *
        // (128/255)^(1/1.41)) = 156.
        gamma[c] = Round(100 * std::pow(2.0, x / 100)) / 100;
    }
    SizeTables(rec, depth);
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < kPsdLutSize; ++k) {
            const double A = std::clamp(double(k), low[c], high[c]);
            const double w = Round((A - low[c]) * 255 / (high[c] - low[c]));
            rec.rgbLut[size_t(k) * 3 + size_t(c)] = uint8_t(Round(255 * std::pow(w / 255, 1 / gamma[c])));
        }
        if (depth == 16)
            for (int j = 0; j < kPsdTable16Size; ++j) {
                const double A = std::clamp(j * 255.0 / 4096, low[c], high[c]);
                rec.rgbTable16[size_t(j) * 3 + size_t(c)] = std::pow((A - low[c]) / (high[c] - low[c]), 1 / gamma[c]);
            }
    }
    return true;
}

bool PsdReadSelectiveColor(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version, method;
    // Method 0 is stored as relative and 1 as not; the 8 bytes after the method are skipped
    // unread.
    if (!PsdReadU16(s, &version) || version != 1 || !PsdReadU16(s, &method) || method > 1 || !PsdSkip(s, 8))
        return false;
    rec.selectiveRelative = method == 0;
    rec.selectiveColor.clear();
    for (int i = 0; i < kSelectiveRanges; ++i) {
        int16_t v[4];
        for (int16_t& x : v)
            if (!PsdReadI16(s, &x) || std::abs(x) > 100)
                return false;
        // Each of the nine ranges holds four percentages. The fourth, k, folds into the first
        // three as -c - (c + 1) * k, giving 27 values in all; c = 20 and k = 10 give -0.2 - 1.2 *
        // 0.1 = -0.32.
        const double k = v[3] / 100.0;
        for (int j = 0; j < 3; ++j) {
            const double c = v[j] / 100.0;
            rec.selectiveColor.push_back(-c - (c + 1) * k);
        }
    }
    return true;
}

bool PsdReadChannelMixer(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version, mono;
    if (!PsdReadU16(s, &version) || version != 1 || !PsdReadU16(s, &mono) || mono > 1)
        return false;
    rec.channelMixer.clear();
    // A mono block has one row, otherwise there are three; the fourth of each row's five values is
    // dropped, leaving 4 or 12 entries.
    for (int row = 0; row < (mono ? 1 : 3); ++row)
        for (int i = 0; i < 5; ++i) {
            int16_t v;
            if (!PsdReadI16(s, &v) || std::abs(v) > kMaxMixerValue)
                return false;
            if (i != 3)
                rec.channelMixer.push_back(v * 1024 / 100);
        }
    return true;
}

bool PsdReadColorLookup(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version;
    PsdDescriptorItem root;
    if (!PsdReadU16(s, &version) || version != 1 || !ReadWholeDescriptor(s, root))
        return false;
    const PsdDescriptorItem& type = PsdFindItem(root, "lookupType");
    // The lookup type may come as an enumerated value or as text, and either form is accepted.
    const std::string& kind = type.enumValue.empty() ? type.text : type.enumValue;
    const std::vector<uint8_t>& profile = PsdFindItem(root, "profile").data;
    if ((kind != "3DLUT" && kind != "deviceLinkProfile") || PsdFindItem(root, "Dthr").value != 0 || profile.empty())
        return false;
    cmsHPROFILE link = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (!link)
        return false;
    cmsHTRANSFORM transform = nullptr;
    // Only a device link profile from RGB to RGB yields a transform, and it works on 8-bit RGB
    // triples in and out.
    if (cmsGetDeviceClass(link) == cmsSigLinkClass && cmsGetColorSpace(link) == cmsSigRgbData &&
        cmsGetPCS(link) == cmsSigRgbData)
        transform = cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_RGB_8, INTENT_PERCEPTUAL, kNoOptimisation);
    // The profile is closed on every path, whether or not a transform was built.
    cmsCloseProfile(link);
    if (!transform)
        return false;
    // The shared pointer owns the transform and deletes it through lcms when the last copy is
    // released.
    rec.colorLookup = std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
    rec.hasColorLookup = true;
    return true;
}

bool PsdReadBlackWhite(XReadStream& s, PsdLayerRecord& rec)
{
    PsdDescriptorItem root;
    if (!ReadWholeDescriptor(s, root))
        return false;
    // Without the tint flag the stored tint is left as it was; with it, an unreadable colour
    // rejects the block.
    if (PsdFindItem(root, "useTint").value != 0) {
        double c[3];
        if (!PsdReadDescriptorColor(PsdFindItem(root, "tintColor"), &c[0], &c[1], &c[2]))
            return false;
        std::copy(c, c + 3, rec.blackWhiteTint);
    }
    rec.blackWhite.clear();
    // Six weights in this fixed order fill blackWhite. Each must be present and within 0..300, a
    // NaN fails the test, and any fraction is truncated when stored.
    for (const char* key : {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"}) {
        const PsdDescriptorItem& w = PsdFindItem(root, key);
        if (!Present(w) || !(w.value >= 0 && w.value <= kMaxWeight))
            return false;
        rec.blackWhite.push_back(int32_t(w.value));
    }
    return true;
}

bool PsdReadVibrance(XReadStream& s, PsdLayerRecord& rec)
{
    PsdDescriptorItem root;
    if (!ReadWholeDescriptor(s, root))
        return false;
    const double v = PsdFindItem(root, "vibrance").value, sat = PsdFindItem(root, "saturation").value;
    // Both values must be whole numbers in 0..100; a NaN fails the range test.
    for (double x : {v, sat})
        if (!(x >= 0 && x <= 100) || x != std::floor(x))
            return false;
    // The values are stored before the support check, so a rejected block still leaves them in
    // rec.
    rec.vibrance[0] = int32_t(v);
    rec.vibrance[1] = int32_t(sat);
    // Only vibrance up to kPsdMaxVibrance with zero saturation is reproduced.
    if (v > kPsdMaxVibrance || sat != 0)
        return false;
    rec.identityAdjustment = v == 0;
    return true;
}

bool PsdReadExposure(XReadStream& s, PsdLayerRecord& rec, int depth)
{
    uint16_t version;
    float e, o, g;
    if (!PsdReadU16(s, &version) || version != 1 || !ReadF32(s, &e) || !ReadF32(s, &o) || !ReadF32(s, &g) ||
        !(std::fabs(e) <= 20.0f && std::fabs(o) <= 0.5f && g >= 0.01f && g <= 10.0f))
        return false;
    const double scale = std::pow(2.0, double(e)), offset = o, gamma = g;
    FillAllChannels(
        rec, depth,
        [&](int k) {
            const double v = Clamp01(std::pow(k / 255.0, 2.2) * scale + offset);
            return uint8_t(Round(255 * std::pow(std::pow(v, 1 / gamma), 1 / 2.2)));
        },
        [&](int j) {
            const double v = Clamp01(std::pow(j / 4096.0, 2.2) * scale + offset);
            // The two powers of the 8-bit path are folded into one here.
            return std::pow(v, 1 / (gamma * 2.2));
        });
    return true;
}

bool PsdReadBrightnessContrast(XReadStream& s, PsdLayerRecord& rec, int depth)
{
    int16_t B, C;
    uint16_t M;
    uint8_t labOnly;
    if (!PsdReadI16(s, &B) || !PsdReadI16(s, &C) || !PsdReadU16(s, &M) || !PsdReadU8(s, &labOnly) ||
        std::abs(B) > 100 || std::abs(C) > 100 || M > 255 || labOnly != 0)
        return false;
    // Zero brightness and contrast leave the tables unsized and mark an identity, which the "CgEd"
    // case reads later.
    if (B == 0 && C == 0) {
        rec.identityAdjustment = true;
        return true;
    }
    rec.identityAdjustment = false;
    // The contrast curve at v (0..255) with the contrast step t.
    const auto curve = [&](double v, double t) {
        // Full contrast is a threshold: every value at or above M - B becomes 255 and the rest
        // become 0.
        if (C == 100)
            return B + v - M >= 0 ? 255.0 : 0.0;
        // Negative contrast squeezes values toward M by (255 - t)/255 before brightness is added;
        // positive contrast adds brightness first and stretches around M by 255/(255 - t).
        if (C <= 0)
            return (v - M) * (255 - t) / 255 + M + B;
        return (B + v - M) * 255 / (255 - t) + M;
    };
    // t8 uses integer arithmetic and truncates (contrast 50 gives 127), while t16 keeps the
    // fraction (127.5). With B = 0, C = 50 and M = 127, k = 150 gives 23 * 255 / 128 + 127 =
    // 172.8, stored as 173.
    const double t8 = std::abs(C) * 255 / 100, t16 = std::abs(C) * 2.55;
    FillAllChannels(
        rec, depth, [&](int k) { return uint8_t(Round(std::clamp(curve(k, t8), 0.0, 255.0))); },
        [&](int j) { return Clamp01(curve(j * 255.0 / 4096, t16) / 255); });
    return true;
}

void PsdSrgbToLms(const double* rgb, double* lms)
{
    static const double M[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                   {0.2119034982, 0.6806995451, 0.1073969566},
                                   {0.0883024619, 0.2817188376, 0.6299787005}};
    // The components are linearised, mixed by the 3x3 matrix, then cube-rooted; gradient stops of
    // the perceptual method are interpolated in this space.
    const double l[3] = {SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]), SrgbToLinear(rgb[2])};
    for (int i = 0; i < 3; ++i)
        lms[i] = std::cbrt(M[i][0] * l[0] + M[i][1] * l[1] + M[i][2] * l[2]);
}

void PsdLmsToSrgb(const double* lms, double* rgb)
{
    static const double M[3][3] = {{4.0767416621, -3.3077115913, 0.2309699292},
                                   {-1.2684380046, 2.6097574011, -0.3413193965},
                                   {-0.0041960863, -0.7034186147, 1.707614701}};
    // These are the reverse steps: cube, inverse matrix, sRGB encode, then a clamp, since a mix in
    // this space can land outside 0..1.
    const double c[3] = {lms[0] * lms[0] * lms[0], lms[1] * lms[1] * lms[1], lms[2] * lms[2] * lms[2]};
    for (int i = 0; i < 3; ++i)
        rgb[i] = Clamp01(LinearToSrgb(M[i][0] * c[0] + M[i][1] * c[1] + M[i][2] * c[2]));
}

bool PsdReadGradientStops(XReadStream& s, std::vector<PsdGradientStop>& stops, bool opacity, uint32_t method)
{
    uint16_t count;
    // A colour stop takes 20 bytes and an opacity stop 10, so a count the block cannot hold is
    // rejected before any stop is read.
    if (!PsdReadU16(s, &count) || count == 0 || PsdBytesLeft(s) < int64_t(count) * (opacity ? 10 : 20))
        return false;
    stops.clear();
    for (int i = 0; i < count; ++i) {
        PsdGradientStop st;
        // Locations must not decrease, though two stops may share one.
        if (!PsdReadU32(s, &st.location) || st.location > kMaxStopLocation ||
            (i > 0 && st.location < stops.back().location) || !PsdReadU32(s, &st.midpoint) ||
            st.midpoint > kMaxMidpoint)
            return false;
        if (opacity) {
            uint16_t a;
            if (!PsdReadU16(s, &a) || a > 255)
                return false;
            st.c[0] = a / 255.0;
        } else {
            uint16_t space, v[4], type;
            if (!PsdReadU16(s, &space) || !PsdReadU16(s, &v[0]) || !PsdReadU16(s, &v[1]) || !PsdReadU16(s, &v[2]) ||
                !PsdReadU16(s, &v[3]) || !PsdReadU16(s, &type))
                return false;
            // Space 0 gives three 16-bit components scaled to 0..1. Space 8 gives one gray value
            // in 0..10000, inverted and used for all three, so 2500 becomes 0.75. Any other space
            // rejects the block.
            if (space == 0) {
                for (int c = 0; c < 3; ++c)
                    st.c[c] = v[c] / 65535.0;
            } else if (space == 8 && v[0] <= kMaxGrayComponent) {
                std::fill_n(st.c, 3, 1 - v[0] / 10000.0);
            } else {
                return false;
            }
            // Colours are converted once here into the space their method interpolates in, and
            // classic stays as read; opacity stops are never converted.
            if (method == kPerceptual) {
                const double rgb[3] = {st.c[0], st.c[1], st.c[2]};
                PsdSrgbToLms(rgb, st.c);
            } else if (method == kLinear) {
                for (double& c : st.c)
                    c = Clamp01(SrgbToLinear(c));
            }
        }
        stops.push_back(st);
    }
    return true;
}

void PsdGradientMapColorAt(const std::vector<PsdGradientStop>& stops, double position, double smoothness,
                           double* out)
{
    // stops must not be empty. j becomes the first stop strictly beyond position, so P.location <=
    // position < N.location and the divide below never sees zero, even when stops share a
    // location.
    size_t j = 0;
    while (j < stops.size() && !(stops[j].location > position))
        ++j;
    // Before the first stop, or at or past the last, the nearest end stop's values are copied.
    if (j == 0 || j == stops.size()) {
        const PsdGradientStop& st = j == 0 ? stops.front() : stops.back();
        std::copy(st.c, st.c + 3, out);
        return;
    }
    const PsdGradientStop &P = stops[j - 1], &N = stops[j];
    const double a = (position - P.location) / (double(N.location) - P.location);
    const double q = P.midpoint / 100.0;
    // The midpoint remaps a so that a = q lands at 0.5, with each half linear. Smoothness then
    // moves d toward the smoothstep (3 - 2d)d^2. With stops at 0 and 4096, midpoint 25, position
    // 512 and s = 0.5: a = 0.125, d = 0.25, w = 0.25 + 0.5 * (0.15625 - 0.25) = 0.203125.
    const double d = a <= 0 ? 0 : a < q ? a * 0.5 / q : (a - q) * 0.5 / (1 - q) + 0.5;
    const double w = d + smoothness * ((3 - 2 * d) * d * d - d);
    // Only three values are written; for opacity stops only out[0] carries meaning.
    for (int c = 0; c < 3; ++c)
        out[c] = P.c[c] + (N.c[c] - P.c[c]) * w;
}

bool PsdReadGradientMap(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version;
    uint8_t reverse, dither;
    uint32_t method;
    // Any non-zero reverse byte reverses the map; dither must be 0 and the method one of the three
    // keys. The Unicode string that follows is skipped.
    if (!PsdReadU16(s, &version) || version != 3 || !PsdReadU8(s, &reverse) || !PsdReadU8(s, &dither) ||
        dither != 0 || !PsdReadU32(s, &method) || (method != kLinear && method != kPerceptual && method != kClassic) ||
        !PsdSkipUnicodeString(s))
        return false;
    std::vector<PsdGradientStop> colors, alphas;
    uint16_t two, amount, size, mode;
    if (!PsdReadGradientStops(s, colors, false, method) || !PsdReadGradientStops(s, alphas, true, method) ||
        !PsdReadU16(s, &two) || two != 2 || !PsdReadU16(s, &amount) || amount > 4096 || !PsdReadU16(s, &size) ||
        size != 32 || !PsdReadU16(s, &mode) || mode != 0)
        return false;
    // An amount of 0..4096 gives smoothness 0..0.5; the perceptual method gets none.
    const double smoothness = method == kPerceptual ? 0 : amount / 8192.0;
    rec.gradientMapLut.assign(size_t(kPsdLutSize) * 4, 0);
    rec.gradientMapTable.assign(size_t(kPsdLutSize) * 4, 0);
    // Each output level o (or 255 - o when reversed) samples colour and opacity at position t *
    // 4096 / 255, so o = 255 unreversed samples 4096. The colour is brought back to sRGB according
    // to its method, then stored as reals in gradientMapTable and as clamped, rounded bytes in
    // gradientMapLut.
    for (int o = 0; o < kPsdLutSize; ++o) {
        const int t = reverse ? 255 - o : o;
        const double position = t * 4096.0 / 255;
        double c[3], rgb[3], a[3];
        PsdGradientMapColorAt(colors, position, smoothness, c);
        if (method == kPerceptual) {
            PsdLmsToSrgb(c, rgb);
        } else {
            for (int i = 0; i < 3; ++i)
                rgb[i] = method == kLinear ? LinearToSrgb(c[i]) : c[i];
        }
        PsdGradientMapColorAt(alphas, position, smoothness, a);
        double* e = &rec.gradientMapTable[size_t(o) * 4];
        std::copy(rgb, rgb + 3, e);
        e[3] = a[0];
        for (int i = 0; i < 4; ++i)
            rec.gradientMapLut[size_t(o) * 4 + size_t(i)] = uint8_t(Round(std::clamp(e[i], 0.0, 1.0) * 255));
    }
    rec.hasGradientMap = true;
    return true;
}

bool PsdReadPhotoFilter(XReadStream& s, PsdLayerRecord& rec)
{
    uint16_t version, space, L;
    int16_t a, b;
    uint32_t density;
    uint8_t preserve;
    // L must be within 0..10000, density within 0..100, and preserve must be 0.
    if (!PsdReadU16(s, &version) || version != 2 || !PsdReadU16(s, &space) || space != 7 || !PsdReadU16(s, &L) ||
        L > 10000 || !PsdReadI16(s, &a) || !PsdReadI16(s, &b) || !PsdSkip(s, 2) || !PsdReadU32(s, &density) ||
        density > 100 || !PsdReadU8(s, &preserve) || preserve != 0)
        return false;
    const double fy = (L / 100.0 + 16) / 116, fx = fy + a / 50000.0, fz = fy - b / 20000.0;
    rec.photoFilter.clear();
    for (double f : {fx, fy, fz}) {
        // Each of fx, fy, fz is cubed, or below 6/29 goes through the linear segment, and density
        // blends the result toward 1, so density 0 gives factor 1. With L = 10000 and a = b = 0,
        // fy = 116 / 116 = 1 and all factors are 1 at any density.
        const double t = f > 6.0 / 29 ? f * f * f : (f - 4.0 / 29) * 108 / 841;
        rec.photoFilter.push_back(density / 100.0 * (t - 1) + 1);
    }
    return true;
}

bool PsdIsAdjustmentKey(uint32_t key)
{
    static constexpr uint32_t kKeys[] = {PsdKey("levl"), PsdKey("curv"), PsdKey("hue2"), PsdKey("blnc"),
                                         PsdKey("selc"), PsdKey("mixr"), PsdKey("clrL"), PsdKey("vibA"),
                                         PsdKey("expA"), PsdKey("brit"), PsdKey("CgEd"), PsdKey("grdm"),
                                         PsdKey("phfl"), PsdKey("blwh")};
    // A linear search through the fourteen keys.
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

bool PsdReadAdjustmentBlock(XReadStream& s, uint32_t key, PsdLayerRecord& rec, int depth)
{
    switch (key) {
    // Readers gated on depth 8 answer false at any other depth without reading the stream.
    case PsdKey("levl"):
        return PsdReadLevels(s, rec, depth);
    case PsdKey("curv"):
        return PsdReadCurves(s, rec);
    case PsdKey("hue2"):
        return PsdReadHueSaturation(s, rec);
    case PsdKey("blnc"):
        return PsdReadColorBalance(s, rec, depth);
    case PsdKey("selc"):
        return depth == 8 && PsdReadSelectiveColor(s, rec);
    case PsdKey("mixr"):
        return PsdReadChannelMixer(s, rec);
    case PsdKey("clrL"):
        return depth == 8 && PsdReadColorLookup(s, rec);
    case PsdKey("vibA"):
        return depth == 8 && PsdReadVibrance(s, rec);
    case PsdKey("expA"):
        return PsdReadExposure(s, rec, depth);
    case PsdKey("brit"):
        return PsdReadBrightnessContrast(s, rec, depth);
    case PsdKey("grdm"):
        return PsdReadGradientMap(s, rec);
    case PsdKey("phfl"):
        return depth == 8 && PsdReadPhotoFilter(s, rec);
    case PsdKey("blwh"):
        return PsdReadBlackWhite(s, rec);
    case PsdKey("CgEd"): {
        // The newer brightness/contrast settings: reproduced only when they add nothing to what
        // the legacy settings gave.
        if (!rec.rgbLut.empty())
            return false;
        // A record already marked non-identity but without a table is accepted unread.
        if (!rec.identityAdjustment)
            return true;
        uint32_t version;
        PsdScanResult result;
        // Only whether the descriptor scans under PSD_SCAN_CURVES_EDIT decides the answer; the
        // scan result is not kept.
        return PsdReadU32(s, &version) && version == kPsdDescriptorVersion &&
               PsdScanDescriptor(s, result, PSD_SCAN_CURVES_EDIT, false, 0, nullptr);
    }
    default:
        return false;
    }
}
