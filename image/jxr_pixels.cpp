// Pixel conversions and tone mapping of the JPEG XR adapter.
#include "image/jxr_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Fixed-point samples carry 13 fraction bits.
constexpr float kFixedOne = 8192.0f;
// scRGB places 80 cd/m2 at 1.0; the HDR reference white of 203 cd/m2 is 203 / 80 there.
constexpr float kScRgbNits = 80.0f;
constexpr double kReferenceWhite = 2.5375;
// The brightest peak tone mapping accepts, in cd/m2.
constexpr float kMaxPeak = 10000.0f;
// 1000 / 203: the headroom over reference white at which the curve's shoulder is full.
constexpr double kFullShoulder = 4.926108374384237;
// The ten-bit sample range.
constexpr float kTenBitOne = 1024.0f;

// Unaligned loads and stores of samples.
template <class T>
T Load(const uint8_t* p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(uint8_t* p, T v)
{
    memcpy(p, &v, sizeof v);
}
float LoadFloat(const uint8_t* p) { return Load<float>(p); }
uint16_t LoadU16(const uint8_t* p) { return Load<uint16_t>(p); }
void StoreFloat(uint8_t* p, float f) { Store(p, f); }
void StoreU16(uint8_t* p, uint16_t v) { Store(p, v); }

// NaN and non-positive alpha both fail the `a > 0` test and give 0; otherwise the value is rounded
// to the nearest step, so 0.5 gives 128.
uint8_t AlphaByte(float a)
{
    if (!(a > 0.0f))
        return 0;
    if (a >= 1.0f)
        return 255;
    return uint8_t(a * 255.0f + 0.5f);
}

// One pixel of scRGB floats to 8-bit sRGB B, G, R(, A) at reference white 1.0.
void FloatPixelToSrgb(float r, float g, float b, float a, uint8_t* out, int dstBytes)
{
    // Colours are divided by the reference white before encoding, so a channel of 2.5375 becomes
    // 1.0 and encodes to 255; anything brighter clips to 255.
    const float w = float(kReferenceWhite);
    out[0] = SrgbEncodeByte(b / w);
    out[1] = SrgbEncodeByte(g / w);
    out[2] = SrgbEncodeByte(r / w);
    if (dstBytes == 4)
        out[3] = AlphaByte(a);
}

}  // namespace

// Bytes per pixel of each decoder output layout; 0 for a value outside the enum, which
// JxrWriteRows then rejects at its end.
int JxrFormatBytes(JxrFormat f)
{
    switch (f) {
    case JxrFormat::Bgr24: return 3;
    case JxrFormat::Bgra32: return 4;
    case JxrFormat::Gray8: return 1;
    case JxrFormat::RgbFixed48: return 6;
    case JxrFormat::RgbaFloat128: return 16;
    case JxrFormat::Rgb101010: return 4;
    case JxrFormat::RgbaHalf64: return 8;
    }
    return 0;
}

// The sRGB transfer curve: linear slope 12.92 near black, then the 1/2.4 power. NaN and
// non-positive values give 0, values of 1 or more give 255. For example 0.5 gives about 188.
uint8_t SrgbEncodeByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v <= 0.0031308f)
        return uint8_t(v * 255.0f * 12.92f + 0.5f);
    if (v >= 1.0f)
        return 255;
    // Evaluated in double; the min in the next line keeps rounding from passing 255.
    const float curve = float(1.055f * float(std::pow(double(v), 1.0 / 2.4)) - 0.055f);
    return uint8_t(std::min(255.0f, curve * 255.0f + 0.5f));
}

// Inverse of the curve above, from an encoded value in 0..1 to linear light, clamped to 0..1. NaN
// gives 0.
float SrgbDecode(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    if (t >= 1.0f)
        return 1.0f;
    if (t < 0.04045f)
        return t / 12.92f;
    return float(std::pow((double(t) + 0.055) / 1.055, 2.4));
}

void JxrHalfToFloatRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                        int n, int rows)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        // Each pixel holds four halves, so a row converts n*4 samples, reading 2 bytes and writing
        // 4 for each.
        for (int i = 0; i < n * 4; ++i)
            StoreFloat(d + i * 4, HalfToFloat(LoadU16(s + i * 2)));
    }
}

void JxrFixedToSrgbRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                        int n, int rows, int dstBytes)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < n; ++x, s += 6, d += dstBytes) {
            // Samples are signed 16-bit with 13 fraction bits: 8192 is 1.0 and encodes to 255,
            // while negatives encode to 0.
            const float r = float(int16_t(LoadU16(s))) / kFixedOne;
            const float g = float(int16_t(LoadU16(s + 2))) / kFixedOne;
            const float b = float(int16_t(LoadU16(s + 4))) / kFixedOne;
            d[0] = SrgbEncodeByte(b);
            d[1] = SrgbEncodeByte(g);
            d[2] = SrgbEncodeByte(r);
            if (dstBytes == 4)
                d[3] = 255;
        }
    }
}

bool JxrWriteRows(JxrFormat format, int depth, const uint8_t* src, size_t srcStride, int rows,
                  int n, uint8_t* dst, size_t dstStride, int dstBytes)
{
    const size_t srcBytes = size_t(JxrFormatBytes(format));
    // Returns false before touching dst when a buffer is null or a stride cannot hold n pixels.
    // rows of 0 passes and copies nothing.
    if (!src || !dst || n < 1 || rows < 0 || srcStride < srcBytes * size_t(n) ||
        dstStride < size_t(dstBytes) * size_t(n))
        return false;
    const bool eightBit = dstBytes == 3 || dstBytes == 4;
    switch (format) {
    case JxrFormat::Bgr24:
    case JxrFormat::Bgra32:
        // Equal sizes copy whole rows, whatever depth asks for. Between 3 and 4 bytes only B, G, R
        // are kept, and any alpha written is 255.
        if (size_t(dstBytes) == srcBytes) {
            for (int y = 0; y < rows; ++y)
                memcpy(dst + y * dstStride, src + y * srcStride, srcBytes * size_t(n));
        } else if (eightBit) {
            for (int y = 0; y < rows; ++y) {
                const uint8_t* s = src + y * srcStride;
                uint8_t* d = dst + y * dstStride;
                for (int x = 0; x < n; ++x, s += srcBytes, d += dstBytes) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    if (dstBytes == 4)
                        d[3] = 255;
                }
            }
        } else {
            return false;
        }
        return true;
    case JxrFormat::Gray8:
        if (!eightBit)
            return false;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* s = src + y * srcStride;
            uint8_t* d = dst + y * dstStride;
            for (int x = 0; x < n; ++x, d += dstBytes) {
                // Gray is repeated into B, G and R, so one source byte feeds a whole 3- or 4-byte
                // pixel.
                d[0] = d[1] = d[2] = s[x];
                if (dstBytes == 4)
                    d[3] = 255;
            }
        }
        return true;
    case JxrFormat::RgbFixed48:
        // Only a 128-bit request keeps the fixed-point values, as linear floats with alpha 1.0.
        if (depth == 128 && dstBytes == 16) {
            for (int y = 0; y < rows; ++y) {
                const uint8_t* s = src + y * srcStride;
                uint8_t* d = dst + y * dstStride;
                for (int x = 0; x < n; ++x, s += 6, d += 16) {
                    for (int c = 0; c < 3; ++c)
                        StoreFloat(d + c * 4, float(int16_t(LoadU16(s + c * 2))) / kFixedOne);
                    StoreFloat(d + 12, 1.0f);
                }
            }
            return true;
        }
        // Every other request of 8-bit output gets the sRGB conversion.
        if (!eightBit)
            return false;
        JxrFixedToSrgbRows(src, srcStride, dst, dstStride, n, rows, dstBytes);
        return true;
    case JxrFormat::RgbaFloat128:
        if (depth == 128 && dstBytes == 16) {
            for (int y = 0; y < rows; ++y)
                memcpy(dst + y * dstStride, src + y * srcStride, size_t(n) * 16);
            return true;
        }
        // Unlike the half layout below, a depth of 0 is refused here.
        if ((depth != 32 && depth != 24) || !eightBit)
            return false;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* s = src + y * srcStride;
            uint8_t* d = dst + y * dstStride;
            for (int x = 0; x < n; ++x, s += 16, d += dstBytes)
                FloatPixelToSrgb(LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8), LoadFloat(s + 12), d,
                                 dstBytes);
        }
        return true;
    case JxrFormat::RgbaHalf64:
        if (depth == 64 && dstBytes == 8) {
            for (int y = 0; y < rows; ++y)
                memcpy(dst + y * dstStride, src + y * srcStride, size_t(n) * 8);
            return true;
        }
        if (depth == 128 && dstBytes == 16) {
            JxrHalfToFloatRows(src, srcStride, dst, dstStride, n, rows);
            return true;
        }
        // Halves pass through at 64 bits and widen at 128. Otherwise depth 0, 24 or 32 with 8-bit
        // output goes through the sRGB encoding.
        if ((depth != 0 && depth != 32 && depth != 24) || !eightBit)
            return false;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* s = src + y * srcStride;
            uint8_t* d = dst + y * dstStride;
            for (int x = 0; x < n; ++x, s += 8, d += dstBytes)
                FloatPixelToSrgb(HalfToFloat(LoadU16(s)), HalfToFloat(LoadU16(s + 2)),
                                 HalfToFloat(LoadU16(s + 4)), HalfToFloat(LoadU16(s + 6)), d, dstBytes);
        }
        return true;
    case JxrFormat::Rgb101010:
        if (depth == 128 && dstBytes == 16) {
            for (int y = 0; y < rows; ++y) {
                const uint8_t* s = src + y * srcStride;
                uint8_t* d = dst + y * dstStride;
                for (int x = 0; x < n; ++x, s += 4, d += 16) {
                    uint32_t v;
                    memcpy(&v, s, 4);
                    // The word packs red in bits 20 to 29, green in 10 to 19 and blue in 0 to 9.
                    // Each field is scaled by 1/1024 and decoded from sRGB to linear.
                    StoreFloat(d, SrgbDecode(float((v >> 20) & 0x3FF) / kTenBitOne));
                    StoreFloat(d + 4, SrgbDecode(float((v >> 10) & 0x3FF) / kTenBitOne));
                    StoreFloat(d + 8, SrgbDecode(float(v & 0x3FF) / kTenBitOne));
                    StoreFloat(d + 12, 1.0f);
                }
            }
            return true;
        }
        if ((depth != 32 && depth != 24) || !eightBit)
            return false;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* s = src + y * srcStride;
            uint8_t* d = dst + y * dstStride;
            for (int x = 0; x < n; ++x, s += 4, d += dstBytes) {
                uint32_t v;
                memcpy(&v, s, 4);
                // Each shift keeps the top eight bits of one field: blue's bits 2 to 9, green's
                // bits 12 to 19 and red's bits 22 to 29.
                d[0] = uint8_t(v >> 2);
                d[1] = uint8_t(v >> 12);
                d[2] = uint8_t(v >> 22);
                if (dstBytes == 4)
                    d[3] = 255;
            }
        }
        return true;
    }
    return false;
}

// Mixes the components with a fixed 3x3 matrix and returns the largest result. Each row sums to 1,
// so a grey with r = g = b = x gives x.
double Bt2020MaxComponent(double r, double g, double b)
{
    const double r2 = 0.627404 * r + 0.329282 * g + 0.043314 * b;
    const double g2 = 0.069097 * r + 0.919541 * g + 0.011362 * b;
    const double b2 = 0.016392 * r + 0.088013 * g + 0.895595 * b;
    return std::max(r2, std::max(g2, b2));
}

// Builds a log2-gain curve over input x. Its ends are gain c for x up to 1 and output b at x = a.
// Between them, eight samples of a rational quadratic (input control points 1, d, a; output c, e,
// b) become seven cubic Bezier segments in (u, log2 gain).
ToneCurve ToneCurve::Build(double a, double b, double c)
{
    ToneCurve curve;
    const double d = 1 + 0.65 * (b / c - 1);
    const double e = c + 0.65 * (b - c);
    double u[8], v[8], s[8];
    for (int i = 0; i < 8; ++i) {
        const double o = i / 7.0, r = 1 - o;
        u[i] = r * r + 2 * r * o * d + o * o * a;
        const double t = r * r * c + 2 * r * o * e + o * o * b;
        // v is log2 of output over input, and s is its slope dv/du, scaled from a natural log to
        // log2.
        v[i] = std::log2(t / u[i]);
        s[i] = ((r * (e - c) + o * (b - e)) / (r * (d - 1) + o * (a - d)) / t - 1 / u[i]) / std::log(2.0);
    }
    for (int k = 0; k < 7; ++k) {
        const double du = u[k + 1] - u[k];
        // Control points p1 and p2 lie a third of the span along the end slopes, so neighbouring
        // segments meet with equal slope.
        curve.segments[k] = {u[k], u[k + 1], v[k], v[k] + s[k] * du / 3, v[k + 1] - s[k + 1] * du / 3,
                             v[k + 1]};
    }
    curve.log2c = std::log2(c);
    curve.a = a;
    curve.b = b;
    return curve;
}

double ToneCurve::Evaluate(double x) const
{
    // Below 1 the gain is the constant c. At or above a the output is held at b, so the gain falls
    // as b/x.
    if (x <= 1)
        return log2c;
    if (x >= a)
        return std::log2(b / x);
    // The first segment whose right end is not below x is chosen. x past segments[5].u1 falls to
    // the last segment.
    int k = 6;
    for (int i = 0; i < 6; ++i)
        if (!(segments[i].u1 < x)) {
            k = i;
            break;
        }
    const Segment& sg = segments[k];
    const double t = (x - sg.u0) / (sg.u1 - sg.u0), mt = 1 - t;
    return mt * mt * mt * sg.p0 + 3 * mt * mt * t * sg.p1 + 3 * mt * t * t * sg.p2 + t * t * t * sg.p3;
}

namespace {

// Reads and writes the colour of one pixel of halves or floats.
struct HdrPixels {
    uint8_t* base;
    int stride;
    bool half;

    // Offsets use 64-bit arithmetic so y * stride does not overflow on large images.
    uint8_t* At(int x, int y) const { return base + int64_t(y) * stride + int64_t(x) * (half ? 8 : 16); }
    // Only R, G and B are read and written; alpha is left as it is.
    void Get(int x, int y, float* rgb) const
    {
        const uint8_t* p = At(x, y);
        for (int c = 0; c < 3; ++c)
            rgb[c] = half ? HalfToFloat(LoadU16(p + c * 2)) : LoadFloat(p + c * 4);
    }
    void Put(int x, int y, const double* rgb) const
    {
        uint8_t* p = At(x, y);
        for (int c = 0; c < 3; ++c) {
            if (half)
                StoreU16(p + c * 2, FloatToHalf(float(rgb[c])));
            else
                StoreFloat(p + c * 4, float(rgb[c]));
        }
    }
};

bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

void ToneMapHdrRows(int width, int height, uint8_t* pixels, int stride, int depth, float peak)
{
    // A NaN peak fails the range test. Bad arguments leave the pixels untouched.
    if (!(peak > 0.0f && peak <= kMaxPeak) || (depth != 64 && depth != 128) || !pixels || width <= 0 ||
        height <= 0 || stride <= 0 || int64_t(stride) < int64_t(width) * (depth / 8))
        return;
    const HdrPixels px{pixels, stride, depth == 64};
    // Peak in scRGB units: 400 cd/m2 gives D = 5.
    const double D = double(peak) / kScRgbNits;
    double C = 0;
    float rgb[3];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            px.Get(x, y, rgb);
            if (Finite3(rgb))
                C = std::max(C, Bt2020MaxComponent(rgb[0], rgb[1], rgb[2]));
        }
    // The first pass finds the brightest finite pixel. Content that already fits under the peak is
    // not changed.
    if (C <= D)
        return;

    // Worked example: peak 400, brightest C = 10. Then W = 2.5375, K ≈ 3.94, M ≈ 1.98, O ≈ 0.86, F
    // ≈ 1.22, G ≈ 0.98.
    const double W = std::min(D, kReferenceWhite);
    const double K = C / W;
    const double M = std::log2(K);
    const double O = std::min(M / std::log2(kFullShoulder), 1.0);
    const double F = O * std::log2(8.0 / 3.0);
    const double G = std::log2(D / W);
    // Curve A brings K down to reference white and dims everything below by 1 - O/2. Curve B
    // brings K to 2^F and keeps the lower range at gain 1.
    const ToneCurve A = ToneCurve::Build(K, 1, 1 - O / 2);
    const ToneCurve B = ToneCurve::Build(K, std::exp2(F), 1);
    double R, Q;
    // With the numbers above, F > G, so R ≈ 0.80 and Q ≈ 0.57^0.2 ≈ 0.90. Q equals the
    // interpolated gain at v = 1, so the flat part and the curve meet.
    if (F > G) {
        R = G / F;
        Q = std::exp2((1 - R) * std::log2(1 - O / 2));
    } else {
        R = (G - F) / (M - F);
        Q = 1;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            px.Get(x, y, rgb);
            if (!Finite3(rgb))
                continue;
            const double m = Bt2020MaxComponent(rgb[0], rgb[1], rgb[2]);
            if (m <= 0)
                continue;
            // v is brightness relative to W. At v = K either branch gives a gain of 2^G / K, which
            // puts the brightest pixel exactly at D.
            const double v = m / W;
            double gain;
            if (v <= 1) {
                gain = Q;
            } else if (F > G) {
                const double a = A.Evaluate(v), b = B.Evaluate(v);
                gain = std::exp2(a + (b - a) * R);
            } else {
                // B's log gain is scaled by 1 - R = (M - G) / (M - F). At K this gives G - M,
                // which again maps the brightest pixel to D.
                gain = std::exp2(B.Evaluate(v) * (1 - R));
            }
            // One gain for all three channels keeps their ratios, so hue is kept while brightness
            // is compressed.
            const double out[3] = {rgb[0] * gain, rgb[1] * gain, rgb[2] * gain};
            px.Put(x, y, out);
        }
}
