// The JPEG XR adapter on files made by the reference encoder (JxrEncApp) from PNM and TIFF files
// the tests write, compared with the source pixels and with the reference decoder (JxrDecApp):
// every decoded layout, the sink's depths, scaling, orientation, the format checks, tone mapping
// and the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image/errors.h"
#include "image/jxr_codec.h"
#include "image/jxr_pixels.h"
#include "image/load.h"
#include "image/xlibjxr.h"
#include "tests/image/codec_test_util.h"
#include "tests/image/native_tools.h"

namespace {

const std::string kEnc = "/usr/bin/JxrEncApp";
const std::string kDec = "/usr/bin/JxrDecApp";

// Odd sizes, 37 × 21, are not multiples of the 16 × 16 macroblock, so edge blocks are partial.
constexpr int kW = 37, kH = 21;

// JxrEncApp of an input file (".pnm" or ".tif") with the pixel format code and extra arguments.
Bytes JxrEnc(const NativeWorkDir& dir, const Bytes& input, const char* ext, int format,
             std::vector<std::string> extra = {})
{
    // The input is written as in.pnm or in.tif, and the format code is passed as decimal text
    // after -c. Callers treat an empty result as failure.
    const std::string in = std::string("in") + ext;
    dir.Write(in, input);
    std::vector<std::string> args = {"-i", dir.UnixPath(in), "-o", dir.UnixPath("out.jxr"), "-c",
                                     std::to_string(format)};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunNativeForFile(dir, kEnc, args, "out.jxr");
}

// JxrDecApp's decode into a BMP (colour) or PNM (grey).
RefImage JxrDec(const NativeWorkDir& dir, const Bytes& jxr, const char* ext = ".bmp")
{
    dir.Write("ref.jxr", jxr);
    // The extension picks the reference decoder's output format: BMP for colour, PNM for grey.
    const std::string out = std::string("ref") + ext;
    return ReadRefImage(
        RunNativeForFile(dir, kDec, {"-i", dir.UnixPath("ref.jxr"), "-o", dir.UnixPath(out)}, out));
}

Bytes LittleEndian16(const std::vector<uint16_t>& v)
{
    Bytes b;
    for (uint16_t x : v) {
        // Each value is written low byte first.
        b.push_back(uint8_t(x));
        b.push_back(uint8_t(x >> 8));
    }
    return b;
}
Bytes Floats(const std::vector<float>& v)
{
    // Each float is copied as its 4 bytes in host order.
    Bytes b(v.size() * 4);
    memcpy(b.data(), v.data(), b.size());
    return b;
}

// HDR test values per pixel (linear scRGB): a ramp to 4.75 in red, 3.3 in green, 0.5 blue.
float HdrR(int x) { return x / 8.0f; }
float HdrG(int y) { return y / 6.0f; }

Bytes HalfRgbaTiff(bool alpha)
{
    std::vector<uint16_t> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Alpha alternates across columns: 0.5 on even x and 1.0 on odd x.
            v.insert(v.end(), {FloatToHalf(HdrR(x)), FloatToHalf(HdrG(y)), FloatToHalf(0.5f)});
            if (alpha)
                v.push_back(FloatToHalf(x % 2 ? 1.0f : 0.5f));
        }
    return MakeTiff(kW, kH, alpha ? 4 : 3, 16, 3, alpha, LittleEndian16(v));
}
Bytes FloatRgbaTiff()
{
    std::vector<float> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            v.insert(v.end(), {HdrR(x), HdrG(y), 0.5f, 1.0f});
    return MakeTiff(kW, kH, 4, 32, 3, true, Floats(v));
}
// Fixed point: 13 fraction bits, values up to about 2.
Bytes FixedTiff(bool alpha)
{
    std::vector<uint16_t> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // 8192 is 1.0 at 13 fraction bits. At x = 36, red is 14400, about 1.76; blue is 1.0
            // everywhere.
            v.insert(v.end(), {uint16_t(x * 400), uint16_t(y * 700), uint16_t(8192)});
            if (alpha)
                v.push_back(8192);
        }
    return MakeTiff(kW, kH, alpha ? 4 : 3, 16, 2, alpha, LittleEndian16(v));
}
// 16-bit unsigned RGB, which the encoder stores as 10-bit.
uint16_t Wide(int x, int y, int c) { return uint16_t(c == 0 ? x * 1700 : c == 1 ? y * 3100 : 40000); }
Bytes Rgb16Tiff()
{
    std::vector<uint16_t> v;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            v.insert(v.end(), {Wide(x, y, 0), Wide(x, y, 1), Wide(x, y, 2)});
    return MakeTiff(kW, kH, 3, 16, 1, false, LittleEndian16(v));
}

// Sets the value of an entry of the file's first IFD (a JPEG XR container is TIFF-like).
void SetIfdValue(Bytes& f, uint16_t tag, uint32_t value)
{
    const uint32_t ifd = f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24;
    const int n = f[ifd] | f[ifd + 1] << 8;
    for (int i = 0; i < n; ++i) {
        // An entry is tag (2 bytes), type (2), count (4), value (4), so the value sits at bytes 8
        // to 11, little-endian. Only the first matching entry changes, and only a value held
        // inside the entry.
        uint8_t* e = &f[ifd + 2 + i * 12];
        if ((e[0] | e[1] << 8) == tag) {
            e[8] = uint8_t(value);
            e[9] = uint8_t(value >> 8);
            e[10] = uint8_t(value >> 16);
            e[11] = uint8_t(value >> 24);
            return;
        }
    }
    // Without the tag, the file stays unchanged and the test fails.
    ADD_FAILURE() << "no IFD entry " << tag;
}

RefImage FromRaw(const RawImage& im)
{
    // Swapping bytes 0 and 2 turns RGB(A) into the bitmap's BGR(A) with alpha left in place; grey
    // needs no swap.
    RefImage r{im.width, im.height, im.channels, im.samples};
    if (im.channels >= 3)
        for (size_t i = 0; i < r.pixels.size(); i += im.channels)
            std::swap(r.pixels[i], r.pixels[i + 2]);
    return r;
}

bool Load(const Bytes& file, XBitmapLoadInfo& r, XBitmap& bmp)
{
    return LoadBytes(file, r, bmp);
}

TEST(JpegXr, EightBitLayoutsDecodeLosslesslyAndAsTheReferenceDecoder)
{
    REQUIRE_TOOLS(kEnc, kDec);
    struct Case {
        const char* name;
        int channels, format;
        std::vector<std::string> extra;
        int32_t sourceFormat, natural;
        const char* refExt;
    } cases[] = {
        {"RGB", 3, 9, {}, 4, 24, ".bmp"},
        {"BGR", 3, 0, {}, 4, 24, ".bmp"},
        {"grey", 1, 2, {}, 65, 24, ".pnm"},
        {"BGRA, planar alpha", 4, 22, {}, 6, 32, ".bmp"},
        {"BGRA, interleaved alpha", 4, 22, {"-a", "3"}, 6, 32, ".bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeWorkDir dir;
        const RawImage im = MakePicture(kW, kH, c.channels);
        // Four-channel pictures travel as TIFF with alpha, and the others as PNM.
        const Bytes input = c.channels == 4 ? MakeTiff(kW, kH, 4, 8, 1, true, im.samples) : MakePnm(im);
        const Bytes file = JxrEnc(dir, input, c.channels == 4 ? ".tif" : ".pnm", c.format, c.extra);
        ASSERT_FALSE(file.empty());
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(Load(file, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(r.sourceFormat, c.sourceFormat);
        EXPECT_EQ(r.naturalBitsPerPixel, c.natural);
        EXPECT_FALSE(r.highPrecisionSource);
        // Zero differing pixels against both the source and the reference decoder.
        EXPECT_EQ(CountDifferentPixels(bmp, FromRaw(im)), 0);
        EXPECT_EQ(CountDifferentPixels(bmp, JxrDec(dir, file, c.refExt)), 0);
    }
}

TEST(JpegXr, HighPrecisionLayoutsOpen)
{
    REQUIRE_TOOLS(kEnc);
    struct Case {
        const char* name;
        Bytes input;
        int format;
        int32_t sourceFormat, natural;
    } cases[] = {
        {"half with alpha", HalfRgbaTiff(true), 25, 15, 32},
        {"float with alpha", FloatRgbaTiff(), 28, 16, 32},
        {"fixed point", FixedTiff(false), 11, 12, 24},
        {"10-bit", Rgb16Tiff(), 31, 7, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeWorkDir dir;
        // Only Open runs here; the header fields are all that is checked.
        const Bytes file = JxrEnc(dir, c.input, ".tif", c.format);
        ASSERT_FALSE(file.empty());
        XLibJxr jxr;
        BytesStream s(file);
        XBitmapLoadInfo r;
        ASSERT_TRUE(jxr.Open(s, r));
        EXPECT_EQ(r.sourceFormat, c.sourceFormat);
        EXPECT_EQ(r.naturalBitsPerPixel, c.natural);
        EXPECT_TRUE(r.highPrecisionSource);
        EXPECT_EQ(r.colorPrimaries, 8);
        EXPECT_TRUE(r.convertsDepth);
        EXPECT_TRUE(r.canDecodeScaled);
        EXPECT_EQ(r.width, kW);
        EXPECT_EQ(r.height, kH);
    }
}

// A container signature and an empty first IFD, with nothing behind them.
Bytes NotACodestream()
{
    // The bytes are II and 0xBC 0x01, then 8 as the first IFD offset. Zero bytes pad the buffer to
    // 30, so that IFD counts no entries.
    Bytes b = {'I', 'I', 0xBC, 1, 8, 0, 0, 0};
    b.resize(30, 0);
    return b;
}

TEST(JpegXr, RefusedLayouts)
{
    REQUIRE_TOOLS(kEnc);
    NativeWorkDir dir;
    // A valid RGBA file is made first, then its alpha byte count is zeroed.
    Bytes alphaWithoutCount = JxrEnc(dir, MakeTiff(kW, kH, 4, 8, 1, true, MakePicture(kW, kH, 4).samples),
                                     ".tif", 22);
    ASSERT_FALSE(alphaWithoutCount.empty());
    SetIfdValue(alphaWithoutCount, 0xBCC3, 0);   // alpha byte count
    struct Case {
        const char* name;
        Bytes file;
        uint32_t code;
    } cases[] = {
        {"half without alpha", JxrEnc(dir, HalfRgbaTiff(false), ".tif", 12), XBMP_ERR_PIXEL_FORMAT},
        {"fixed point with alpha", JxrEnc(dir, FixedTiff(true), ".tif", 24), XBMP_ERR_PIXEL_FORMAT},
        {"alpha offset without byte count", alphaWithoutCount, XBMP_ERR_PIXEL_FORMAT},
        {"not a codestream", NotACodestream(), XBMP_ERR_CODEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        XLibJxr jxr;
        BytesStream s(c.file);
        XBitmapLoadInfo r;
        XBitmapError e;
        EXPECT_FALSE(jxr.Open(s, r));
        EXPECT_EQ(jxr.GetError(&e)->code, c.code);
    }
}

TEST(JpegXr, SinkDepths)
{
    REQUIRE_TOOLS(kEnc);
    NativeWorkDir dir;
    const Bytes tenBit = JxrEnc(dir, Rgb16Tiff(), ".tif", 31);
    const Bytes half = JxrEnc(dir, HalfRgbaTiff(true), ".tif", 25);
    const Bytes floats = JxrEnc(dir, FloatRgbaTiff(), ".tif", 28);
    const Bytes fixed = JxrEnc(dir, FixedTiff(false), ".tif", 11);
    ASSERT_FALSE(tenBit.empty() || half.empty() || floats.empty() || fixed.empty());

    // Refused pairs fail in the sink.
    for (const Bytes* f : {&tenBit, &floats}) {
        XBitmapLoadInfo r;
        XBitmap bmp;
        EXPECT_FALSE(Load(*f, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_DECODE);
    }
    // 10-bit at 32 bits: the top eight bits of each component.
    {
        XBitmapLoadInfo r;
        r.bitsPerPixel = 32;
        XBitmap bmp;
        ASSERT_TRUE(Load(tenBit, r, bmp)) << std::hex << bmp.errorCode;
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + x * 4;
                for (int c = 0; c < 3; ++c)
                    wrong += std::abs(p[2 - c] - (Wide(x, y, c) >> 8)) > 1;
                wrong += p[3] != 255;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Half floats at the natural depth and fixed point at the default 24 bits: 8-bit sRGB, half
    // at reference white 1.0 = 203 cd/m2, fixed point as it is.
    {
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(Load(half, r, bmp));
        ASSERT_EQ(bmp.bitsPerPixel, 32);
        const uint8_t* p = bmp.pixels + int64_t(5) * bmp.stride + 9 * 4;
        // scRGB 1.0 is 80 nits, so 203 nits is 2.5375. At x = 9, red 1.125 / 2.5375 ≈ 0.443 before
        // sRGB encoding.
        EXPECT_NEAR(p[2], SrgbEncodeByte(HdrR(9) / 2.5375f), 1);
        EXPECT_NEAR(p[1], SrgbEncodeByte(HdrG(5) / 2.5375f), 1);
        EXPECT_NEAR(p[3], 255 * 1.0, 1);
    }
    {
        XBitmapLoadInfo r;
        XBitmap bmp;
        // The buffer starts out dirty: the decode must write every pixel.
        r.kind = XBITMAP_ALLOC_HEAP;
        ASSERT_TRUE(Load(fixed, r, bmp)) << std::hex << bmp.errorCode;
        ASSERT_EQ(bmp.bitsPerPixel, 24);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + x * 3;
                // 8192 is 1.0, so blue must be exactly 255.
                wrong += std::abs(p[2] - SrgbEncodeByte(x * 400 / 8192.0f)) > 1;
                wrong += std::abs(p[1] - SrgbEncodeByte(y * 700 / 8192.0f)) > 1;
                wrong += p[0] != 255;
            }
        EXPECT_EQ(wrong, 0);
    }
    // 128-bit floats come through as they are.
    {
        XBitmapLoadInfo r;
        r.bitsPerPixel = 128;
        r.kind = XBITMAP_ALLOC_HEAP_ZERO;   // high-precision bitmaps live in heap memory
        XBitmap bmp;
        ASSERT_TRUE(Load(floats, r, bmp));
        float px[4];
        // Pixel (11, 7) is 16 bytes per pixel: four floats.
        memcpy(px, bmp.pixels + int64_t(7) * bmp.stride + 11 * 16, 16);
        EXPECT_NEAR(px[0], HdrR(11), 0.01);
        EXPECT_NEAR(px[1], HdrG(7), 0.01);
        EXPECT_NEAR(px[2], 0.5, 0.01);
        EXPECT_NEAR(px[3], 1.0, 0.01);
    }
}

TEST(JpegXr, ScaleDenominatorsAreClampedAndAlphaDroppedOverTheDecodedSize)
{
    REQUIRE_TOOLS(kEnc);
    NativeWorkDir dir;
    const Bytes rgba = MakeTiff(kW, kH, 4, 8, 1, true, MakePicture(kW, kH, 4).samples);
    const Bytes file = JxrEnc(dir, rgba, ".tif", 22);
    ASSERT_FALSE(file.empty());
    struct Case {
        int scale, w, h;
    } cases[] = {{0, kW, kH}, {1, kW, kH}, {2, 19, 11}, {3, 13, 7}, {5, 8, 5}, {8, 5, 3}, {9, 5, 3}, {100, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        XLibJxr jxr;
        BytesStream s(file);
        XBitmapLoadInfo r;
        ASSERT_TRUE(jxr.Open(s, r));
        r.scaleDenominator = c.scale;
        r.dropAlpha = true;
        // Exactly the decoded size, then a guard that must stay untouched.
        const size_t bytes = size_t(c.w) * c.h * 4;
        std::vector<uint8_t> buffer(bytes + 4096, 0xCD);
        // Rows are packed with stride w × 4 and no padding.
        ASSERT_TRUE(jxr.Decode(s, r, buffer.data(), c.w * 4, 0, 4));
        // The guard proves nothing is written past the decoded size.
        EXPECT_TRUE(std::all_of(buffer.begin() + bytes, buffer.end(), [](uint8_t v) { return v == 0xCD; }));
        // With dropAlpha, every fourth byte is 255 whatever the source alpha.
        for (size_t i = 3; i < bytes; i += 4)
            ASSERT_EQ(buffer[i], 255);
    }
}

TEST(JpegXr, OrientationIsReportedNotApplied)
{
    REQUIRE_TOOLS(kEnc);
    NativeWorkDir dir;
    const RawImage im = MakePicture(kW, kH, 3);
    const Bytes plain = JxrEnc(dir, MakePnm(im), ".pnm", 9);
    ASSERT_FALSE(plain.empty());
    struct Case {
        uint32_t container;
        int32_t orientation;
    } cases[] = {{0, 0}, {1, 0}, {3, 3}, {4, 6}, {7, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        Bytes file = plain;
        SetIfdValue(file, 0xBC02, c.container);
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(Load(file, r, bmp));
        EXPECT_EQ(r.orientation, c.orientation);
        // The pixels still equal the source, unrotated.
        EXPECT_EQ(CountDifferentPixels(bmp, FromRaw(im)), 0);
    }
}

// The largest BT.2020 component of the image's finite pixels, read from 64- or 128-bit rows.
double BrightestComponent(const XBitmap& bmp)
{
    double m = 0;
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + int64_t(x) * bmp.bytesPerPixel;
            float c[3];
            for (int i = 0; i < 3; ++i) {
                // A 64-bit pixel holds half floats of 2 bytes each; any other depth is read as
                // 4-byte floats, so only 64 and 128 bits read correctly.
                if (bmp.bitsPerPixel == 64) {
                    uint16_t h;
                    memcpy(&h, p + i * 2, 2);
                    c[i] = HalfToFloat(h);
                } else {
                    memcpy(&c[i], p + i * 4, 4);
                }
            }
            m = std::max(m, Bt2020MaxComponent(c[0], c[1], c[2]));
        }
    return m;
}

TEST(JpegXr, HdrOutputIsToneMappedToThePeak)
{
    REQUIRE_TOOLS(kEnc);
    NativeWorkDir dir;
    const Bytes file = JxrEnc(dir, HalfRgbaTiff(true), ".tif", 25);
    ASSERT_FALSE(file.empty());
    auto decode = [&](int bits, float peak, XBitmap& bmp) {
        XBitmapLoadInfo r;
        r.bitsPerPixel = bits;
        r.peakNits = peak;
        r.kind = XBITMAP_ALLOC_HEAP_ZERO;
        // Each decode gets its own heap-zeroed bitmap.
        return Load(file, r, bmp);
    };
    XBitmap untouched;
    ASSERT_TRUE(decode(64, 0, untouched));
    const double brightest = BrightestComponent(untouched);
    // The brightest value must exceed 203 / 80 = 2.5375, a 203-nit peak in scRGB units, or mapping
    // to 203 would lower nothing.
    ASSERT_GT(brightest, 203 / 80.0);
    // Off: a peak of 0, below 0 or above 10000; unchanged: a peak at or above the brightest.
    for (float peak : {0.0f, -5.0f, 10001.0f, float(brightest * 80 + 1)}) {
        SCOPED_TRACE(peak);
        XBitmap bmp;
        // brightest × 80 converts to nits, and one more keeps the peak above the brightest.
        ASSERT_TRUE(decode(64, peak, bmp));
        // Whole rows, stride padding included, must match byte for byte.
        EXPECT_EQ(memcmp(bmp.pixels, untouched.pixels, size_t(bmp.stride) * bmp.height), 0);
    }
    // Mapped: the brightest component comes down to the peak, alpha stays.
    for (int bits : {64, 128}) {
        SCOPED_TRACE(bits);
        XBitmap bmp;
        ASSERT_TRUE(decode(bits, 203, bmp));
        // The brightest value ends no more than 1% above the peak and above half of it.
        EXPECT_LE(BrightestComponent(bmp), 203 / 80.0 * 1.01);
        EXPECT_GT(BrightestComponent(bmp), 203 / 80.0 * 0.5);
        // bits / 8 bytes per pixel lands on pixel (1, 0); odd x carries alpha 1.0. Alpha, the
        // fourth component, is at byte 6 for half floats and byte 12 for floats.
        const uint8_t* p = bmp.pixels + (bits / 8) * 1;   // pixel (1, 0): alpha 1.0
        float alpha;
        if (bits == 64) {
            uint16_t h;
            memcpy(&h, p + 6, 2);
            alpha = HalfToFloat(h);
        } else {
            memcpy(&alpha, p + 12, 4);
        }
        EXPECT_EQ(alpha, 1.0f);
    }
    // 8-bit output is never tone-mapped.
    XBitmap eight, eightMapped;
    ASSERT_TRUE(decode(32, 0, eight));
    // A peak of 203 on 32-bit output must leave every byte as in the unmapped decode.
    ASSERT_TRUE(decode(32, 203, eightMapped));
    EXPECT_EQ(memcmp(eight.pixels, eightMapped.pixels, size_t(eight.stride) * eight.height), 0);
}

TEST(JpegXr, EncoderRoundTrips)
{
    struct Case {
        int bits;
        double tolerance;
    } cases[] = {{32, 0}, {64, 0.01}, {128, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        XBitmap src;
        XBitmapAllocInfo heap;
        heap.kind = XBITMAP_ALLOC_HEAP_ZERO;
        ASSERT_TRUE(src.CreateEx(kW, kH, c.bits, heap));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = src.pixels + int64_t(y) * src.stride + int64_t(x) * (c.bits / 8);
                // Red is x / 32, up to 1.125 at x = 36. Green is y / 24, blue 0.25, and alpha
                // alternates by column.
                const float v[4] = {HdrR(x) / 4, HdrG(y) / 4, 0.25f, x % 2 ? 1.0f : 0.5f};
                for (int i = 0; i < 4; ++i) {
                    if (c.bits == 32) {
                        // At 32 bits each value × 200 is rounded to a byte. 1.125 × 200 = 225
                        // fits, and alpha becomes 100 or 200.
                        p[i] = uint8_t(std::lround(v[i] * 200));
                    } else if (c.bits == 64) {
                        const uint16_t h = FloatToHalf(v[i]);
                        memcpy(p + i * 2, &h, 2);
                    } else {
                        memcpy(p + i * 4, &v[i], 4);
                    }
                }
            }
        XLibJxr jxr;
        SeekableBytesWriter out;
        XBitmapEncodeOptions options;
        // A tolerance of 0 at 32 bits needs an exact round trip from this setting.
        options.jxrQuality = 1;
        ASSERT_TRUE(jxr.Encode(&src, &out, &options));
        XBitmapLoadInfo r;
        r.bitsPerPixel = c.bits;
        r.kind = XBITMAP_ALLOC_HEAP_ZERO;
        XBitmap back;
        ASSERT_TRUE(LoadBytes(out.bytes, r, back)) << std::hex << back.errorCode;
        ASSERT_EQ(back.bitsPerPixel, c.bits);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int i = 0; i < 4; ++i) {
                    const uint8_t* p = src.pixels + int64_t(y) * src.stride + int64_t(x) * (c.bits / 8);
                    const uint8_t* q = back.pixels + int64_t(y) * back.stride + int64_t(x) * (c.bits / 8);
                    double a, b;
                    if (c.bits == 32) {
                        a = p[i];
                        b = q[i];
                    } else if (c.bits == 64) {
                        uint16_t ha, hb;
                        memcpy(&ha, p + i * 2, 2);
                        memcpy(&hb, q + i * 2, 2);
                        a = HalfToFloat(ha);
                        b = HalfToFloat(hb);
                    } else {
                        float fa, fb;
                        memcpy(&fa, p + i * 4, 4);
                        memcpy(&fb, q + i * 4, 4);
                        a = fa;
                        b = fb;
                    }
                    // All four components are compared, alpha included.
                    wrong += std::abs(a - b) > c.tolerance;
                }
        EXPECT_EQ(wrong, 0);
    }
    XBitmap rgb;
    ASSERT_TRUE(rgb.Create(4, 4, 24));
    XLibJxr jxr;
    SeekableBytesWriter out;
    XBitmapEncodeOptions options;
    XBitmapError e;
    // A 24-bit bitmap is refused with PIXEL_FORMAT.
    EXPECT_FALSE(jxr.Encode(&rgb, &out, &options));
    EXPECT_EQ(jxr.GetError(&e)->code, XBMP_ERR_PIXEL_FORMAT);
}

// A source over bytes for the stream adapters.
class ByteSource : public JxrByteSource {
public:
    explicit ByteSource(Bytes b) : bytes(std::move(b)) {}
    int64_t Size() override { return int64_t(bytes.size()); }
    int64_t Position() override { return position; }
    // Seek clamps into [0, Size] and returns the position reached.
    int64_t Seek(int64_t p) override { return position = std::clamp<int64_t>(p, 0, Size()); }
    bool ReadExact(void* dest, int64_t n) override
    {
        // The read is all or nothing: a short read copies nothing and leaves position as it was.
        if (position + n > Size())
            return false;
        memcpy(dest, bytes.data() + position, size_t(n));
        position += n;
        return true;
    }
    Bytes bytes;
    int64_t position = 0;
};

TEST(JpegXr, StreamReadsPastTheEndZeroTheRest)
{
    ByteSource source(Bytes{1, 2, 3, 4, 5});
    WMPStream* stream = JxrMakeReadStream(&source);
    ASSERT_NE(stream, nullptr);
    uint8_t buffer[8];
    memset(buffer, 0xEE, sizeof buffer);
    // A zero-length read succeeds and leaves the buffer untouched.
    EXPECT_EQ(JxrStreamRead(stream, buffer, 0), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(JxrStreamSetPos(stream, 2), 0);
    // Five bytes from position 2 leave three to read. Those are copied, the rest of the buffer is
    // zeroed, and the call still returns 0.
    EXPECT_EQ(JxrStreamRead(stream, buffer, 8), 0);   // three bytes remain
    const uint8_t want[8] = {3, 4, 5, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(buffer, want, 8), 0);
    EXPECT_TRUE(JxrStreamEos(stream));
    memset(buffer, 0xEE, sizeof buffer);
    // At the end, a read returns −1 and zeroes the whole buffer.
    EXPECT_EQ(JxrStreamRead(stream, buffer, 8), -1);  // nothing left
    EXPECT_TRUE(std::all_of(buffer, buffer + 8, [](uint8_t v) { return v == 0; }));
    // Position 9 lies past the 5-byte source and is refused, and GetPos shows the position still
    // at 5.
    EXPECT_EQ(JxrStreamSetPos(stream, 9), -1);
    size_t pos = 99;
    EXPECT_EQ(JxrStreamGetPos(stream, &pos), 0);
    EXPECT_EQ(pos, 5u);
    // Close takes the pointer's address and sets it to null.
    JxrStreamClose(&stream);
    EXPECT_EQ(stream, nullptr);
}

TEST(JpegXr, DecodeWithoutOpenFails)
{
    XLibJxr jxr;
    Bytes none;
    BytesStream s(none);
    XBitmapLoadInfo r;
    uint8_t px[16];
    XBitmapError e;
    // Decode without Open fails with INVALID_SIZE.
    EXPECT_FALSE(jxr.Decode(s, r, px, 4, 0, 4));
    EXPECT_EQ(jxr.GetError(&e)->code, XBMP_ERR_INVALID_SIZE);
}

}  // namespace
