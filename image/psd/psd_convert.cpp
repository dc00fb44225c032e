// Document planes to the caller's pixels, by colour mode, with the tables the conversions use.
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <new>

#include "common/buffer.h"
#include "image/errors.h"
#include "image/icc.h"
#include "image/psd/psd_render.h"

namespace {

// Known points of the tint curve; the values between follow a monotone cubic through them.
constexpr int kTintPoints = 9;
// Turns decoded channel planes into the caller's rows: 8-bit BGR or BGRA, or, on the RGB path with
// bpp 16, 32-bit float RGBA. PsdConvertToOutput sets the size from the header, an artboard and
// preview scaling, and builds an ICC transform for RGB or 8-bit CMYK when managed output is
// wanted. It then runs the loop for the colour mode. The tint curve and the linear-to-sRGB byte
// table are built on first use and serve the ink path. The RGB and ink loops report progress and
// stop with a cancelled error when told to.
constexpr int kTintIndex[kTintPoints] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
constexpr double kTintValue[kTintPoints] = {0, 2831, 8080, 14905, 23098, 32324, 42605, 53889, 65535};

// A 256-entry curve from a byte to 0..65535, built by cubic Hermite interpolation between the nine
// knots.
struct TintTable {
    uint16_t v[256];
    TintTable()
    {
        // Fritsch-Carlson slopes keep the interpolation strictly rising.
        double slope[kTintPoints - 1], m[kTintPoints];
        // Secant slope of each segment; the first is (2831 - 0) / 32, about 88.47.
        for (int i = 0; i + 1 < kTintPoints; ++i)
            slope[i] = (kTintValue[i + 1] - kTintValue[i]) / (kTintIndex[i + 1] - kTintIndex[i]);
        // Each end knot takes the slope of its only neighbouring segment.
        m[0] = slope[0];
        m[kTintPoints - 1] = slope[kTintPoints - 2];
        // Inner tangents are the harmonic mean of the two adjacent secants. With 88.47 and 164.03
        // the second knot gets about 114.95, which lies between them because every secant here is
        // positive.
        for (int i = 1; i + 1 < kTintPoints; ++i)
            m[i] = 2 / (1 / slope[i - 1] + 1 / slope[i]);
        for (int i = 0; i + 1 < kTintPoints; ++i) {
            const double h = kTintIndex[i + 1] - kTintIndex[i];
            // The range is inclusive, so each inner knot is written by two segments. Both give its
            // knot value, since t is 1 at the end of one and 0 at the start of the next.
            for (int x = kTintIndex[i]; x <= kTintIndex[i + 1]; ++x) {
                const double t = (x - kTintIndex[i]) / h, t2 = t * t, t3 = t2 * t;
                // Hermite basis: the first and third terms weigh the end values, the others the
                // tangents scaled by the segment width h.
                const double y = (2 * t3 - 3 * t2 + 1) * kTintValue[i] + (t3 - 2 * t2 + t) * h * m[i] +
                                 (-2 * t3 + 3 * t2) * kTintValue[i + 1] + (t3 - t2) * h * m[i + 1];
                v[x] = uint16_t(std::lround(y));
            }
        }
    }
};

// sRGB transfer on a linear value in 0..1: linear below the 0.0031308 knee, a 1/2.4 power curve
// above it.
double SrgbEncode(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Maps every 16-bit linear value to its 8-bit sRGB code; index 0 gives 0 and index 65535 gives
// 255.
struct SrgbTable {
    uint8_t v[65536];
    SrgbTable()
    {
        for (int i = 0; i < 65536; ++i)
            v[i] = uint8_t(std::lround(SrgbEncode(i / 65535.0) * 255));
    }
};


// The high byte of a sample at depth 8 or 16.
inline uint8_t High(const uint8_t* plane, int64_t i, int bps)
{
    // i counts samples, not bytes, so the first byte of sample i sits at i * bps.
    return plane[i * bps];
}

// A 32-bit float sample as a byte: clamped to 0..1, NaN as 0, truncated.
inline uint8_t FloatToByte(const uint8_t* p)
{
    const uint32_t bits = PsdLoadU32(p);
    float f;
    memcpy(&f, &bits, 4);
    // The negated test sends NaN, zero and negatives to 0. The cast below truncates, so 0.5 gives
    // 127.
    if (!(f > 0))
        return 0;
    if (f > 1)
        f = 1;
    return uint8_t(f * 255);
}

inline float LoadFloat(const uint8_t* p)
{
    const uint32_t bits = PsdLoadU32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Output size in pixels after artboard and preview adjustments; bps is the byte width of one
// stored sample.
struct Geometry {
    int64_t width, height;
    int bps;
};

bool ConvertRgb(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, const std::vector<const uint8_t*>& planes,
                int bpp, const Geometry& g, XIccTransform& transform)
{
    // Fewer than three planes return false with no error set, and the caller turns that into a
    // corrupt-file error.
    const int n = int(planes.size());
    if (n < 3)
        return false;
    const int depth = d.header.depth;
    const int64_t W = g.width, H = g.height;
    // bpp 16 means four floats per pixel. Samples are read at byte offset (y * W + x) * 4, and
    // alpha is 1.0 unless exactly four planes exist.
    if (bpp == 16) {
        for (int64_t y = 0; y < H; ++y) {
            float* o = reinterpret_cast<float*>(q.pixels + y * q.stride);
            for (int64_t x = 0; x < W; ++x, o += 4) {
                const int64_t i = (y * W + x) * 4;
                o[0] = LoadFloat(planes[0] + i);
                o[1] = LoadFloat(planes[1] + i);
                o[2] = LoadFloat(planes[2] + i);
                o[3] = n == 4 ? LoadFloat(planes[3] + i) : 1.0f;
            }
            // Progress is reported once every kPsdProgressRows rows; a false answer cancels the
            // conversion.
            if (y % kPsdProgressRows == 0 && !PsdReportProgress(d, int(y), int(H)))
                return d.Fail(XBMP_ERR_CANCELLED);
        }
        return true;
    }
    // Planes arrive as R, G, B, A and go to bytes 2, 1, 0, 3, which gives BGRA order.
    static constexpr int kByteOfChannel[4] = {2, 1, 0, 3};
    // Alpha is copied only when a fourth plane exists and the output has a byte for it.
    const int copied = n == 4 && bpp == 4 ? 4 : 3;
    // Progress counts every row of every copied plane; three planes of 100 rows give a total of
    // 300.
    const int64_t total = int64_t(copied) * H;
    int64_t counter = 0;
    // One channel is written across the whole image before the next, stepping bpp bytes per pixel.
    for (int c = 0; c < copied; ++c) {
        const uint8_t* plane = planes[size_t(c)];
        for (int64_t y = 0; y < H; ++y, ++counter) {
            if (counter % kPsdProgressRows == 0 && !PsdReportProgress(d, int(counter), int(total)))
                return d.Fail(XBMP_ERR_CANCELLED);
            uint8_t* o = q.pixels + y * q.stride + kByteOfChannel[c];
            const uint8_t* s = plane + y * W * g.bps;
            if (depth == 8) {
                for (int64_t x = 0; x < W; ++x, o += bpp)
                    *o = s[x];
            } else if (depth == 16) {
                for (int64_t x = 0; x < W; ++x, o += bpp)
                    *o = uint8_t((PsdLoadU16(s + x * 2) + 128) / 257);
            } else {
                for (int64_t x = 0; x < W; ++x, o += bpp)
                    *o = FloatToByte(s + x * 4);
            }
        }
    }
    // Three channels in a four-byte output leave alpha unwritten, so it is set opaque here.
    if (copied == 3 && bpp == 4)
        SetAlphaOpaque(int(W), int(H), q.pixels, q.stride, 4);
    // The in-place ICC pass runs only on 24- or 32-bit output, and it marks the result colour
    // managed.
    if (transform.HasTransform() || transform.IsIdentity()) {
        if (r.bitsPerPixel == 24 || r.bitsPerPixel == 32) {
            transform.Apply(q.pixels, int(W), int(H), q.stride);
            r.colorManaged = true;
        }
    }
    return true;
}

bool ConvertCmyk(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, const std::vector<const uint8_t*>& planes,
                 int bpp, const Geometry& g, XIccTransform& transform)
{
    // Four ink planes are required; a fifth plane, when present, is alpha.
    const int n = int(planes.size());
    if (n < 4)
        return d.Fail(XBMP_ERR_CORRUPT);
    const int64_t W = g.width, H = g.height;
    const uint8_t* alpha = n == 5 ? planes[4] : nullptr;
    XRowBuffers* converter = nullptr;
    // Without an embedded-profile transform, the loader's CMYK profile is used when its transform
    // exists, is not empty and can reserve a row of W pixels.
    if (!transform.HasTransform()) {
        r.FetchCmykProfile();
        if (r.cmykProfile && r.cmykProfile->transform && !r.cmykProfile->transform->IsEmpty() &&
            r.cmykProfile->Reserve(int(W)))
            converter = r.cmykProfile.get();
    }
    std::vector<uint8_t> cmyk, bgr;
    // Row buffers exist only when some transform will run; if they are empty, the plain formula
    // below is used.
    if (transform.HasTransform() || converter) {
        cmyk.resize(size_t(W) * 4);
        bgr.resize(size_t(W) * 3);
    }
    for (int64_t y = 0; y < H; ++y) {
        const int64_t row = y * W;
        uint8_t* o = q.pixels + y * q.stride;
        if (!cmyk.empty()) {
            // Interleaves the first byte of each of the four planes into CMYK for one row.
            for (int64_t x = 0; x < W; ++x)
                for (int k = 0; k < 4; ++k)
                    cmyk[size_t(x * 4 + k)] = High(planes[size_t(k)], row + x, g.bps);
            // The converter is set only when no embedded transform exists, so only one of the two
            // applies.
            if (converter)
                converter->transform->Convert(cmyk.data(), bgr.data(), int(W));
            else
                transform.Convert(cmyk.data(), bgr.data(), int(W));
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                o[0] = bgr[size_t(x * 3)];
                o[1] = bgr[size_t(x * 3 + 1)];
                o[2] = bgr[size_t(x * 3 + 2)];
                if (bpp == 4)
                    o[3] = alpha ? High(alpha, row + x, g.bps) : 255;
            }
        } else {
            // Without a transform, each output byte is K times the matching ink byte, shifted
            // right by 8. Y goes to blue and C to red, and 255 with 255 gives 254.
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                const unsigned C = High(planes[0], row + x, g.bps), M = High(planes[1], row + x, g.bps),
                               Y = High(planes[2], row + x, g.bps), K = High(planes[3], row + x, g.bps);
                o[0] = uint8_t((K * Y) >> 8);
                o[1] = uint8_t((K * M) >> 8);
                o[2] = uint8_t((K * C) >> 8);
                if (bpp == 4)
                    o[3] = alpha ? High(alpha, row + x, g.bps) : 255;
            }
        }
    }
    // Only the embedded-profile transform marks the output managed; the loader's converter leaves
    // the flag unchanged.
    if (transform.HasTransform())
        r.colorManaged = true;
    return true;
}

bool ConvertInks(XLibPsd& d, PsdRenderRequest& q, const std::vector<const uint8_t*>& planes, int bpp,
                 const Geometry& g)
{
    // The tint curve maps a stored byte to a weight; byte 255 gives 65535.
    const uint16_t* tint = PsdTintCurve();
    const int64_t W = g.width, H = g.height;
    const bool duotone = d.header.mode == PSD_MODE_DUOTONE;
    // Duotone reads only the first plane, so a 256-entry byte-to-sRGB table is built once up
    // front.
    uint8_t table[256][3] = {};
    if (duotone) {
        // Duotone needs at least one ink colour; the two-ink mix also needs duotoneInkCount 2 and
        // at least three colours.
        if (d.inkColors.empty())
            return d.Fail(XBMP_ERR_UNSUPPORTED_FORMAT);
        const PsdInkColor& a = d.inkColors[0];
        for (int v = 0; v < 256; ++v) {
            const double c = tint[v] / 65535.0, e = 1 - c;
            double rgb[3];
            if (d.duotoneInkCount == 2 && d.inkColors.size() >= 3) {
                const PsdInkColor &b = d.inkColors[1], &o = d.inkColors[2];
                rgb[0] = (a.r + b.r) * c * e + c * c + e * e * o.r;
                rgb[1] = (a.g + b.g) * c * e + c * c + e * e * o.g;
                rgb[2] = (a.b + b.b) * c * e + c * c + e * e * o.b;
            } else {
                // With one ink, c is the tint weight and e its complement: byte 255 gives white
                // and byte 0 gives the ink colour.
                rgb[0] = e * a.r + c;
                rgb[1] = e * a.g + c;
                rgb[2] = e * a.b + c;
            }
            for (int k = 0; k < 3; ++k)
                table[v][k] = LinearToSrgb8(rgb[k]);
        }
    } else if (d.inkColors.size() != planes.size() || planes.empty()) {
        return d.Fail(XBMP_ERR_CORRUPT);
    }
    for (int64_t y = 0; y < H; ++y) {
        if (y % kPsdProgressRows == 0 && !PsdReportProgress(d, int(y), int(H)))
            return d.Fail(XBMP_ERR_CANCELLED);
        uint8_t* o = q.pixels + y * q.stride;
        for (int64_t x = 0; x < W; ++x, o += bpp) {
            const int64_t i = y * W + x;
            if (duotone) {
                const uint8_t* t = table[planes[0][i]];
                o[2] = t[0];
                o[1] = t[1];
                o[0] = t[2];
            } else {
                // Starts from white and lays each plane's ink over the running colour. A weight f
                // of 0 gives pure ink and 1 leaves the colour unchanged; byte 128 gives tint
                // 23098, so f is about 0.352.
                double rgb[3] = {1, 1, 1};
                for (size_t k = 0; k < planes.size(); ++k) {
                    const double f = tint[planes[k][i]] / 65535.0;
                    const PsdInkColor& ink = d.inkColors[k];
                    rgb[0] = (1 - f) * ink.r + f * rgb[0];
                    rgb[1] = (1 - f) * ink.g + f * rgb[1];
                    rgb[2] = (1 - f) * ink.b + f * rgb[2];
                }
                // Linear results go through the sRGB table; red lands in byte 2 and blue in byte
                // 0.
                o[2] = LinearToSrgb8(rgb[0]);
                o[1] = LinearToSrgb8(rgb[1]);
                o[0] = LinearToSrgb8(rgb[2]);
            }
            // Ink modes read no alpha plane, so four-byte output is opaque.
            if (bpp == 4)
                o[3] = 255;
        }
    }
    return true;
}

}  // namespace

const uint16_t* PsdTintCurve()
{
    static const TintTable table;
    return table.v;
}

uint8_t LinearToSrgb8(double v)
{
    // The 64 KiB table is allocated on the first call and kept for the life of the process.
    static const SrgbTable* const table = new SrgbTable();
    // The negated test sends NaN to 0 as well as negatives.
    if (!(v > 0))
        v = 0;
    if (v > 1)
        v = 1;
    // Rounds to the nearest of 65536 entries; 0.5 reads entry 32768.
    return table->v[std::lround(v * 65535)];
}

// Takes L in 0..100 with a and b as signed offsets, and converts through CIE XYZ relative to a D65
// white into 8-bit sRGB.
void LabToRgb(int L, int a, int b, uint8_t* R, uint8_t* G, uint8_t* B)
{
    const double d = (L + 16) / 116.0;
    double base[3] = {a / 500.0 + d, d, d - b / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) {
        const double cube = base[i] * base[i] * base[i];
        // Inverse of the CIE cube-root step: above 0.008856 the cube is used, below it the linear
        // segment.
        xyz[i] = cube > 0.008856 ? cube : (base[i] - 16.0 / 116) / 7.787;
    }
    // Scales by the D65 white point, whose X and Z are 0.95047 and 1.08883 for a Y of 1.
    const double X = xyz[0] * 0.95047, Y = xyz[1], Z = xyz[2] * 1.08883;
    // XYZ to linear sRGB; L 100 with a and b at 0 gives about 1.0 in every channel.
    const double rgb[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                           0.0557 * X - 0.2040 * Y + 1.0570 * Z};
    uint8_t out[3];
    for (int i = 0; i < 3; ++i) {
        // Negative values give 0. The encoded value is scaled by 256 and clamped, so 1.0 reads 256
        // and ends as 255.
        const double v = rgb[i] > 0 ? SrgbEncode(rgb[i]) * 256 : 0;
        out[i] = uint8_t(v >= 255 ? 255 : v <= 0 ? 0 : int(v));
    }
    *R = out[0];
    *G = out[1];
    *B = out[2];
}

// Writes the planes into q.pixels row by row at q.stride, with bpp bytes per pixel. Failure paths
// return through d.Fail.
bool PsdConvertToOutput(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r,
                        const std::vector<const uint8_t*>& planes, int bpp)
{
    // bps is 2 for 16-bit, 4 for 32-bit and 1 otherwise, which includes 1-bit bitmaps; those index
    // their packed rows separately.
    Geometry g{int64_t(d.header.width), int64_t(d.header.height), d.header.depth == 16 ? 2 : d.header.depth == 32 ? 4 : 1};
    // An artboard replaces the document size with its bounds.
    if (d.artboardBounds.IsPresent()) {
        g.width = d.artboardBounds.Width();
        g.height = d.artboardBounds.Height();
    }
    // Preview sizes use integer division, so leftover columns and rows are dropped.
    if (q.preview) {
        g.width /= kPsdPreviewScale;
        g.height /= kPsdPreviewScale;
    }
    const int mode = d.header.mode;
    const int depth = d.header.depth;

    XIccTransform transform;
    // A transform is built only when the output is not already managed, management is on, a
    // non-empty embedded profile exists and the output is not float.
    const bool managed = !r.colorManaged && r.colorManagement != 0 && r.embeddedProfile &&
                         r.embeddedProfile->size > 0 && bpp != 16;
    // RGB transforms work in place on the BGR or BGRA bytes, so input and output share one format.
    if (managed && mode == PSD_MODE_RGB && (bpp == 3 || bpp == 4)) {
        const uint32_t format = bpp == 3 ? TYPE_BGR_8 : TYPE_BGRA_8;
        XIccProfileData srgb = BuiltinSrgbProfile();
        // Mode 2 with a non-empty target profile converts to that profile; otherwise the built-in
        // sRGB profile is the target.
        const bool custom = r.colorManagement == 2 && !r.targetProfile.empty();
        transform.Create(r.embeddedProfile->data, uint64_t(r.embeddedProfile->size), format,
                         custom ? r.targetProfile.data() : srgb.data,
                         custom ? r.targetProfile.size() : srgb.size, format, false);
    } else if (managed && mode == PSD_MODE_CMYK && depth == 8) {
        XIccProfileData srgb = BuiltinSrgbProfile();
        const bool custom = r.colorManagement == 2 && !r.targetProfile.empty();
        // CMYK input uses lcms's inverted 8-bit CMYK layout and yields separate BGR rows, so this
        // transform goes between buffers.
        transform.Create(r.embeddedProfile->data, uint64_t(r.embeddedProfile->size), TYPE_CMYK_8_REV,
                         custom ? r.targetProfile.data() : srgb.data,
                         custom ? r.targetProfile.size() : srgb.size, TYPE_BGR_8, true);
    }

    const int64_t W = g.width, H = g.height;
    switch (mode) {
    case PSD_MODE_BITMAP: {
        if (depth != 1)
            return d.Fail(XBMP_ERR_INVALID_SIZE);
        // Packed 1-bit rows are rounded up to whole bytes; a width of 10 gives 2 bytes per row.
        const int64_t rowBytes = (W + 7) / 8;
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* o = q.pixels + y * q.stride;
            const uint8_t* s = planes[0] + y * rowBytes;
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                // Bits run most significant first, and a set bit is black. Pixel 9 tests byte 1
                // with mask 0x40.
                const uint8_t v = (s[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                o[0] = o[1] = o[2] = v;
                if (bpp == 4)
                    o[3] = 255;
            }
        }
        return true;
    }
    case PSD_MODE_GRAYSCALE:
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* o = q.pixels + y * q.stride;
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                const int64_t i = y * W + x;
                // One gray byte fills all three colour bytes; when there are exactly two planes,
                // the second becomes alpha.
                o[0] = o[1] = o[2] = High(planes[0], i, g.bps);
                if (bpp == 4)
                    o[3] = planes.size() == 2 ? High(planes[1], i, g.bps) : 255;
            }
        }
        return true;
    case PSD_MODE_INDEXED: {
        if (depth != 8)
            return d.Fail(XBMP_ERR_INVALID_SIZE);
        const PsdPixelBuffer& p = d.palette;
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* o = q.pixels + y * q.stride;
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                const int index = planes[0][y * W + x];
                // Indices at or past the palette count give black, and transparent in four-byte
                // output.
                const bool known = index < p.count;
                o[0] = known ? p.blue[index] : 0;
                o[1] = known ? p.green[index] : 0;
                o[2] = known ? p.red[index] : 0;
                if (bpp == 4)
                    o[3] = known ? 255 : 0;
            }
        }
        // The palette is released once every pixel has been mapped.
        d.palette.Free();
        return true;
    }
    case PSD_MODE_RGB:
        // A false result from ConvertRgb with no error set becomes a corrupt-file error; an error
        // already set, such as a cancellation, is kept.
        return ConvertRgb(d, q, r, planes, bpp, g, transform) || (d.error.code ? false : d.Fail(XBMP_ERR_CORRUPT));
    case PSD_MODE_CMYK:
        return ConvertCmyk(d, q, r, planes, bpp, g, transform);
    case PSD_MODE_MULTICHANNEL:
    case PSD_MODE_DUOTONE:
        return ConvertInks(d, q, planes, bpp, g);
    case PSD_MODE_LAB:
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* o = q.pixels + y * q.stride;
            for (int64_t x = 0; x < W; ++x, o += bpp) {
                const int64_t i = y * W + x;
                // Scales a byte to 0..99 for L, since 255 * 100 >> 8 is 99; a and b are centred by
                // subtracting 128.
                const int L = (High(planes[0], i, g.bps) * 100) >> 8;
                // R, G and B go to bytes 2, 1 and 0, which gives BGR order.
                LabToRgb(L, High(planes[1], i, g.bps) - 128, High(planes[2], i, g.bps) - 128, &o[2], &o[1], &o[0]);
                if (bpp == 4)
                    o[3] = planes.size() == 4 ? High(planes[3], i, g.bps) : 255;
            }
        }
        return true;
    default:
        return d.Fail(XBMP_ERR_UNSUPPORTED_FORMAT);
    }
}
