#include "image/hdr_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// --- H.273 code validity -------------------------------------------------------------------

bool ValidPrimaries(int p)
{
    return p >= 1 && p <= 22 && p != 3 && !(p >= 13 && p <= 21);
}
bool ValidTransfer(int t)
{
    return t >= 1 && t <= 18 && t != 3;
}
bool ValidMatrix(int m)
{
    return m >= 0 && m <= 11 && m != 3;
}

// --- Step 2: transfer characteristics (non-linear signal to linear light) -------------------

// The odd extension of a curve defined for non-negative signals, so that negative R'G'B'
// (below-black codes of limited range, out-of-gamut colours) stay finite and monotonic.
template <class F>
double OddExtended(double e, F curve)
{
    return e < 0 ? -curve(-e) : curve(e);
}

// BT.709, BT.601, BT.2020, IEC 61966-2-4 and BT.1361: the inverse of the camera curve
// V = a L^0.45 - (a - 1) (V = 4.5 L below L = b), with BT.2020's exact a and b, which make the
// two pieces meet (the rounded 1.099 and 0.018 leave a small step down at the joint).
constexpr double kBt709A = 1.09929682680944;
constexpr double kBt709B = 0.018053968510807;
double Bt709ToLinear(double v)
{
    return v < 4.5 * kBt709B ? v / 4.5 : std::pow((v + kBt709A - 1) / kBt709A, 1 / 0.45);
}
// SMPTE 240M: V = 1.1115 L^0.45 - 0.1115 (V = 4 L below L = 0.0228).
double Smpte240ToLinear(double v)
{
    return v < 4 * 0.0228 ? v / 4 : std::pow((v + 0.1115) / 1.1115, 1 / 0.45);
}
// IEC 61966-2-1 (sRGB).
double SrgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// SMPTE ST 2084 (PQ), with its constants: the signal gives Y = L / 10000 cd/m2.
constexpr double kPqM1 = 2610.0 / 16384;
constexpr double kPqM2 = 2523.0 / 4096 * 128;
constexpr double kPqC1 = 3424.0 / 4096;
constexpr double kPqC2 = 2413.0 / 4096 * 32;
constexpr double kPqC3 = 2392.0 / 4096 * 32;

// E' in [0, 1] (clamped: beyond 1 the curve has a pole) to Y in [0, 1].
double PqToLinear(double e)
{
    e = std::clamp(e, 0.0, 1.0);
    const double x = std::pow(e, 1 / kPqM2);
    return std::pow(std::max(x - kPqC1, 0.0) / (kPqC2 - kPqC3 * x), 1 / kPqM1);
}
// Y in [0, 1] to E'.
double LinearToPq(double y)
{
    const double p = std::pow(std::clamp(y, 0.0, 1.0), kPqM1);
    return std::pow((kPqC1 + kPqC2 * p) / (1 + kPqC3 * p), kPqM2);
}

// ARIB STD-B67 (HLG): the inverse of its OETF, E' in [0, 1] (clamped) to scene light in [0, 1].
constexpr double kHlgA = 0.17883277;
constexpr double kHlgB = 0.28466892;
constexpr double kHlgC = 0.55991073;
double HlgToSceneLinear(double e)
{
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3 : (std::exp((e - kHlgC) / kHlgA) + kHlgB) / 12;
}
// The HLG OOTF's system gamma for the display peak: 1.2 + 0.42 log10(Lw / 1000) (BT.2100).
const double kHlgGamma = 1.2 + 0.42 * std::log10(XHDR_HLG_DISPLAY_PEAK / 1000);

// Below a tenth of a 16-bit code step.
constexpr double kLogBlack = 1e-6;

enum class Curve { SDR, PQ, HLG };

Curve CurveOf(int transfer)
{
    return transfer == XH273_TRANSFER_PQ ? Curve::PQ : transfer == XH273_TRANSFER_HLG ? Curve::HLG
                                                                                       : Curve::SDR;
}

// Signal to linear: relative to the SDR white (1.0) for the SDR curves, Y of PQ, scene light of
// HLG. Every valid transfer code is handled; a code that is not reaches this only through a
// bug and is taken as sRGB.
double SignalToLinear(int transfer, double e)
{
    switch (transfer) {
    case 1: case 6: case 11: case 12: case 14: case 15:
        return OddExtended(e, Bt709ToLinear);
    case 4:   // BT.470 System M: gamma 2.2
        return OddExtended(e, [](double v) { return std::pow(v, 2.2); });
    case 5:   // BT.470 System B/G: gamma 2.8
        return OddExtended(e, [](double v) { return std::pow(v, 2.8); });
    case 7:
        return OddExtended(e, Smpte240ToLinear);
    case 8:   // linear
        return e;
    // The logarithmic curves jump from 0 (V = 0: below the range) to the range's bottom; a
    // signal within rounding of 0 is the black code.
    case 9:   // logarithmic, 100:1 range: V = 1 + log10(L) / 2
        return e <= kLogBlack ? 0 : std::pow(10.0, (std::min(e, 1.0) - 1) * 2);
    case 10:  // logarithmic, 100 sqrt(10):1 range: V = 1 + log10(L) / 2.5
        return e <= kLogBlack ? 0 : std::pow(10.0, (std::min(e, 1.0) - 1) * 2.5);
    case 16:
        return PqToLinear(e);
    case 17:  // SMPTE ST 428-1: V = (48 L / 52.37)^(1/2.6)
        return OddExtended(e, [](double v) { return std::pow(v, 2.6) * 52.37 / 48; });
    case 18:
        return HlgToSceneLinear(e);
    default:
        return OddExtended(e, SrgbToLinear);
    }
}

// --- Step 3: primaries ---------------------------------------------------------------------

struct Chromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};
constexpr Chromaticities kBt709 = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290};

// The chromaticities of a valid primaries code (H.273 table 2).
Chromaticities PrimariesOf(int code)
{
    switch (code) {
    case 4:  return {0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316};           // BT.470 M, C white
    case 5:  return {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.3290};         // BT.470 B/G
    case 6:
    case 7:  return {0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127, 0.3290};   // SMPTE 170M/240M
    case 8:  return {0.681, 0.319, 0.243, 0.692, 0.145, 0.049, 0.310, 0.316};     // generic film
    case 9:  return {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};   // BT.2020
    case 10: return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0 / 3, 1.0 / 3};             // SMPTE ST 428 (XYZ)
    case 11: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};     // DCI-P3
    case 12: return {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};   // Display P3
    case 22: return {0.630, 0.340, 0.295, 0.605, 0.155, 0.077, 0.3127, 0.3290};   // EBU 3213-E
    default: return kBt709;
    }
}

void Multiply(const double* a, const double* b, double* out)
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

void Invert(const double* m, double* out)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const double r[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                         (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                         (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    std::memcpy(out, r, sizeof r);
}

constexpr int kPrimariesXyz = 10;

// Linear RGB of the primaries to CIE XYZ (Y = 1 for white). SMPTE ST 428's "primaries" are X,
// Y and Z themselves (their chromaticities put y = 0 in a denominator).
void RgbToXyz(int code, const Chromaticities& c, double* out)
{
    if (code == kPrimariesXyz) {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(out, identity, sizeof identity);
        return;
    }
    const double m[9] = {c.rx / c.ry, c.gx / c.gy, c.bx / c.by,
                         1, 1, 1,
                         (1 - c.rx - c.ry) / c.ry, (1 - c.gx - c.gy) / c.gy, (1 - c.bx - c.by) / c.by};
    double inv[9];
    Invert(m, inv);
    const double w[3] = {c.wx / c.wy, 1, (1 - c.wx - c.wy) / c.wy};
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = inv[i * 3] * w[0] + inv[i * 3 + 1] * w[1] + inv[i * 3 + 2] * w[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = m[i * 3 + j] * s[j];
}

// Bradford adaptation of XYZ from one white point to another.
void Bradford(double fx, double fy, double tx, double ty, double* out)
{
    static const double kCone[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367,
                                    0.0389, -0.0685, 1.0296};
    double coneInv[9];
    Invert(kCone, coneInv);
    const double from[3] = {fx / fy, 1, (1 - fx - fy) / fy};
    const double to[3] = {tx / ty, 1, (1 - tx - ty) / ty};
    double scale[9] = {};
    for (int i = 0; i < 3; ++i) {
        const double f = kCone[i * 3] * from[0] + kCone[i * 3 + 1] * from[1] + kCone[i * 3 + 2] * from[2];
        const double t = kCone[i * 3] * to[0] + kCone[i * 3 + 1] * to[1] + kCone[i * 3 + 2] * to[2];
        scale[i * 4] = t / f;
    }
    Multiply(scale, kCone, out);
    Multiply(coneInv, out, out);
}

// --- Step 1: matrix coefficients ------------------------------------------------------------

// KR and KB of a Y'CbCr matrix (H.273 table 4). The constant-luminance BT.2020 (10) is taken
// as its non-constant form and SMPTE ST 2085 (11) as BT.709: neither is used by AVIF encoders.
void LumaCoefficients(int matrix, double& kr, double& kb)
{
    switch (matrix) {
    case 4:  kr = 0.30;   kb = 0.11;   break;
    case 5:
    case 6:  kr = 0.299;  kb = 0.114;  break;
    case 7:  kr = 0.212;  kb = 0.087;  break;
    case 9:
    case 10: kr = 0.2627; kb = 0.0593; break;
    default: kr = 0.2126; kb = 0.0722; break;
    }
}

constexpr int kMatrixYCgCo = 8;

}  // namespace

XColorSpace XColorSpaceFromCicp(int primaries, int transfer, int matrix, bool fullRange)
{
    if (primaries == 2)
        primaries = XH273_PRIMARIES_BT709;
    if (transfer == 2)
        transfer = XH273_TRANSFER_SRGB;
    if (matrix == 2)
        matrix = XH273_MATRIX_BT601;
    if (ValidPrimaries(primaries) && ValidTransfer(transfer) && ValidMatrix(matrix))
        return {primaries, transfer, matrix, fullRange};
    if (fullRange)
        return {XH273_PRIMARIES_BT709, XH273_TRANSFER_SRGB, XH273_MATRIX_BT601, true};
    return {XH273_PRIMARIES_BT709, XH273_TRANSFER_BT709, XH273_MATRIX_BT709, false};
}

XHdrOutputSetup HdrOutputSetup(int bytesPerPixel, int sourceDepth, int32_t sdrWhiteNits, float peakNits,
                               uint32_t maxContentLightLevel, uint32_t maxFrameAverageLightLevel)
{
    XHdrOutputSetup s;
    const bool bytes4 = bytesPerPixel == 4;
    const double peak = bytes4 ? 0 : double(peakNits);
    const bool peakValid = peak > 0 && peak <= XHDR_PQ_PEAK;
    s.destination = bytes4 ? XHdrDestination::LINEAR_HDR : XHdrDestination::SCRGB_LINEAR_80_NITS;
    s.options.sourceBitDepth = sourceDepth;
    s.options.toneMapPqAndHlg = bytes4 || peakValid;
    s.runtime.sdrWhiteNits = sdrWhiteNits >= 1 ? double(sdrWhiteNits) : XHDR_DEFAULT_SDR_WHITE;
    s.runtime.dstMaxLuminanceRelative = peakValid ? peak / s.runtime.sdrWhiteNits : 1.0;
    if (peakValid && maxContentLightLevel != 0) {
        s.runtime.maxContentLightLevel = maxContentLightLevel;
        s.runtime.maxFrameAverageLightLevel = maxFrameAverageLightLevel;
    }
    return s;
}

XHdrTransform::XHdrTransform(const XColorSpace& source, XHdrDestination destination,
                             const XHdrTransformOptions& options, const XHdrRuntimeOptions& runtime)
    : src(source)
{
    // Step 2's curve, tabulated over signals in [0, 1] (linear interpolation between entries
    // keeps it monotonic; its relative error is below 1e-7 for PQ, the steepest). The
    // logarithmic curves, which jump at 0, are always computed.
    if (src.transfer != 9 && src.transfer != 10) {
        curveTable.resize(kCurveTableSteps + 1);
        for (int i = 0; i <= kCurveTableSteps; ++i)
            curveTable[size_t(i)] = SignalToLinear(src.transfer, double(i) / kCurveTableSteps);
    }
    const int depth = std::clamp(options.sourceBitDepth, 8, 16);
    sampleMax = double((1u << depth) - 1);
    // Step 1, range: limited range puts black at 16 and white at 235 (chroma 16 to 240 around
    // 128), scaled by 2^(depth - 8); full range uses every code, chroma centred on 2^(depth-1).
    const double unit = double(1u << (depth - 8));
    if (src.fullRange) {
        lumaOffset = 0;
        lumaScale = sampleMax;
        chromaOffset = double(1u << (depth - 1));
        chromaScale = sampleMax;
    } else {
        lumaOffset = 16 * unit;
        lumaScale = 219 * unit;
        chromaOffset = 128 * unit;
        chromaScale = 224 * unit;
    }
    LumaCoefficients(src.matrix, kr, kb);

    // Step 3: linear source RGB -> XYZ -> (adapted to D65) -> linear BT.709.
    identityPrimaries = src.primaries == XH273_PRIMARIES_BT709;
    const Chromaticities c = PrimariesOf(src.primaries);
    double toXyz[9], fromXyz709[9], adapt[9];
    RgbToXyz(src.primaries, c, toXyz);
    RgbToXyz(XH273_PRIMARIES_BT709, kBt709, fromXyz709);
    Invert(fromXyz709, fromXyz709);
    Bradford(c.wx, c.wy, kBt709.wx, kBt709.wy, adapt);
    Multiply(adapt, toXyz, toBt709);
    Multiply(fromXyz709, toBt709, toBt709);

    // Steps 4 and 5: the destination's unit and maximum, in cd/m2.
    sdrWhite = runtime.sdrWhiteNits >= 1 ? runtime.sdrWhiteNits : XHDR_DEFAULT_SDR_WHITE;
    unitNits = destination == XHdrDestination::SCRGB_LINEAR_80_NITS ? XHDR_SCRGB_UNIT : sdrWhite;
    dstMaxNits = runtime.dstMaxLuminanceRelative * sdrWhite;
    const Curve curve = CurveOf(src.transfer);
    if (options.toneMapPqAndHlg && curve != Curve::SDR) {
        double srcMaxNits = curve == Curve::PQ ? XHDR_PQ_PEAK : XHDR_HLG_DISPLAY_PEAK;
        if (runtime.maxContentLightLevel > 0)
            srcMaxNits = std::min<double>(runtime.maxContentLightLevel, XHDR_PQ_PEAK);
        toneMap = dstMaxNits > 0;
        srcMaxNitsValue = srcMaxNits;
        pqSrcMax = LinearToPq(srcMaxNits / XHDR_PQ_PEAK);
        pqDstMax = LinearToPq(dstMaxNits / XHDR_PQ_PEAK);
    } else {
        pqSrcMax = pqDstMax = 1;
    }
}

double XHdrTransform::Linear(double e) const
{
    if (curveTable.empty() || !(e >= 0 && e <= 1))
        return SignalToLinear(src.transfer, e);
    const double p = e * kCurveTableSteps;
    const int i = std::min(int(p), kCurveTableSteps - 1);
    const double f = p - i;
    return curveTable[size_t(i)] + f * (curveTable[size_t(i) + 1] - curveTable[size_t(i)]);
}

// Step 4: the EETF of ITU-R BT.2390 in the PQ domain, source range [0, source maximum] onto
// [0, destination maximum]: linear below the knee KS = 1.5 maxLum - 0.5, a Hermite spline from
// there to the source maximum; content above the source maximum ends at the destination's.
double XHdrTransform::ToneMapNits(double nits) const
{
    // Content that fits the destination is left alone up to its stated maximum.
    if (pqDstMax >= pqSrcMax)
        return std::min(nits, srcMaxNitsValue);
    const double e1 = std::min(LinearToPq(nits / XHDR_PQ_PEAK) / pqSrcMax, 1.0);
    const double maxLum = pqDstMax / pqSrcMax;
    const double ks = std::max(1.5 * maxLum - 0.5, 0.0);
    double e2 = e1;
    if (e1 >= ks) {
        const double t = ks < 1 ? (e1 - ks) / (1 - ks) : 0;
        const double t2 = t * t, t3 = t2 * t;
        e2 = (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
    }
    return std::min(PqToLinear(e2 * pqSrcMax) * XHDR_PQ_PEAK, dstMaxNits);
}

void XHdrTransform::Transform(float y, float u, float v, float rgb[3]) const
{
    // Step 1: codes to R'G'B'. R' = Y' + 2 (1 - KR) Cr, B' = Y' + 2 (1 - KB) Cb,
    // G' = (Y' - KR R' - KB B') / (1 - KR - KB); identity stores G, B, R; YCgCo (8):
    // G = Y + Cg, R = Y - Cg + Co, B = Y - Cg - Co.
    const double dy = double(y) * sampleMax, du = double(u) * sampleMax, dv = double(v) * sampleMax;
    double r, g, b;
    if (src.matrix == XH273_MATRIX_IDENTITY) {
        g = (dy - lumaOffset) / lumaScale;
        b = (du - lumaOffset) / lumaScale;
        r = (dv - lumaOffset) / lumaScale;
    } else {
        const double yy = (dy - lumaOffset) / lumaScale;
        const double cb = (du - chromaOffset) / chromaScale;
        const double cr = (dv - chromaOffset) / chromaScale;
        if (src.matrix == kMatrixYCgCo) {
            g = yy + cb;
            r = yy - cb + cr;
            b = yy - cb - cr;
        } else {
            r = yy + 2 * (1 - kr) * cr;
            b = yy + 2 * (1 - kb) * cb;
            g = (yy - kr * r - kb * b) / (1 - kr - kb);
        }
    }

    // Step 2: to cd/m2.
    r = Linear(r);
    g = Linear(g);
    b = Linear(b);
    switch (CurveOf(src.transfer)) {
    case Curve::PQ:
        r *= XHDR_PQ_PEAK;
        g *= XHDR_PQ_PEAK;
        b *= XHDR_PQ_PEAK;
        break;
    case Curve::HLG: {
        // OOTF (BT.2100): Fd = Lw Ys^(gamma - 1) E, Ys the scene luminance of BT.2100's weights.
        const double ys = std::max(0.2627 * r + 0.6780 * g + 0.0593 * b, 0.0);
        const double k = XHDR_HLG_DISPLAY_PEAK * std::pow(ys, kHlgGamma - 1);
        r *= k;
        g *= k;
        b *= k;
        break;
    }
    case Curve::SDR:
        r *= sdrWhite;
        g *= sdrWhite;
        b *= sdrWhite;
        break;
    }

    // Step 3.
    if (!identityPrimaries) {
        const double* m = toBt709;
        const double r2 = m[0] * r + m[1] * g + m[2] * b;
        const double g2 = m[3] * r + m[4] * g + m[5] * b;
        const double b2 = m[6] * r + m[7] * g + m[8] * b;
        r = r2;
        g = g2;
        b = b2;
    }

    // Step 4, on the largest channel: the others keep their ratios to it.
    if (toneMap) {
        const double peak = std::max({r, g, b});
        if (peak > 0) {
            const double k = ToneMapNits(peak) / peak;
            r *= k;
            g *= k;
            b *= k;
        }
    }

    // Step 5.
    rgb[0] = float(r / unitNits);
    rgb[1] = float(g / unitNits);
    rgb[2] = float(b / unitNits);
}

float XHdrTransform::TransformGray(float y) const
{
    // Neutral chroma: R' = G' = B' = Y' for every matrix (identity included, whose three codes
    // would all be the grey level), and white stays white through the primaries conversion.
    const double e = (double(y) * sampleMax - lumaOffset) / lumaScale;
    double nits = Linear(e);
    switch (CurveOf(src.transfer)) {
    case Curve::PQ:
        nits *= XHDR_PQ_PEAK;
        break;
    case Curve::HLG:
        nits = XHDR_HLG_DISPLAY_PEAK * std::pow(std::max(nits, 0.0), kHlgGamma);
        break;
    case Curve::SDR:
        nits *= sdrWhite;
        break;
    }
    if (toneMap && nits > 0)
        nits = ToneMapNits(nits);
    return float(nits / unitNits);
}

uint16_t FloatToHalf(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, 4);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000);
    const uint32_t exponent = (f >> 23) & 0xFF;
    uint32_t mantissa = f & 0x7FFFFF;
    if (exponent == 0xFF)   // infinity or NaN (kept quiet)
        return uint16_t(sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
    const int e = int(exponent) - 127 + 15;
    if (e >= 31)
        return uint16_t(sign | 0x7C00);
    if (e <= 0) {   // subnormal half, or zero
        if (e < -10)
            return sign;
        mantissa |= 0x800000;
        const int shift = 14 - e;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1), midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half;   // a carry into the exponent is right, up to infinity (0x7C00)
    return uint16_t(sign | half);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t f;
    if (exponent == 0) {
        if (mantissa == 0) {
            f = sign;
        } else {   // subnormal: normalise
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while (!(mantissa & 0x400));
            f = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3FF) << 13);
        }
    } else if (exponent == 31) {
        f = sign | 0x7F800000 | (mantissa << 13);
    } else {
        f = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    }
    float out;
    std::memcpy(&out, &f, 4);
    return out;
}
