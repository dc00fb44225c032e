// The JPEG XR adapter's pixel work without the codec: half floats, sRGB encoding, the sink's
// row conversions and the tone mapping of HDR pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "image/jxr_pixels.h"

namespace {

TEST(JxrPixels, HalfFloats)
{
    // Each case must be exactly representable as both a half and a float, because the loop checks
    // the conversion in both directions with exact equality.
    struct Case {
        uint16_t half;
        float value;
    } cases[] = {
        {0x0000, 0.0f}, {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x7BFF, 65504.0f},
        {0x0001, 5.9604645e-8f},   // the smallest subnormal
        {0x03FF, 6.0975552e-5f},   // the largest subnormal
        {0x0400, 6.1035156e-5f},   // the smallest normal
        {0x3555, 0.33325195f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HalfToFloat(c.half), c.value) << std::hex << c.half;
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    }
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    // 0x7E01 has every exponent bit set and a nonzero mantissa, so it must decode to a NaN, not to
    // infinity.
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E01)));
    // Rounding to nearest even, and overflow to infinity.
    EXPECT_EQ(FloatToHalf(1.0f + 1.0f / 2048), 0x3C00);        // halfway: down to even
    EXPECT_EQ(FloatToHalf(1.0f + 3.0f / 2048), 0x3C02);        // halfway: up to even
    // At the top exponent halves are 32 apart: 65519 lies below the midpoint 65520 and rounds to
    // 65504 (0x7BFF), while 65520 is a tie that goes to the even neighbour, which is infinity.
    EXPECT_EQ(FloatToHalf(65519.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(70000.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(-1e9f), 0xFC00);
    EXPECT_EQ(FloatToHalf(std::nanf("")) & 0x7E00, 0x7E00);
    // 1e-9 is below half the smallest subnormal (about 3e-8), so it flushes to positive zero.
    EXPECT_EQ(FloatToHalf(1e-9f), 0x0000);
}

TEST(JxrPixels, SrgbEncoding)
{
    // Expected bytes follow the sRGB curve rounded to nearest: 0.5 gives 1.055·0.5^(1/2.4) − 0.055
    // ≈ 0.7354, times 255 ≈ 187.5, hence 188; 0.0031308 ends the linear part, 12.92·0.0031308·255
    // ≈ 10.3, hence 10.
    struct Case {
        float v;
        uint8_t byte;
    } cases[] = {
        {-1.0f, 0}, {0.0f, 0}, {0.001f, 3}, {0.0031308f, 10}, {0.18f, 118}, {0.5f, 188}, {0.999f, 255},
        {1.0f, 255}, {7.0f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SrgbEncodeByte(c.v), c.byte) << c.v;
    EXPECT_FLOAT_EQ(SrgbDecode(0.5f), 0.21404114f);
    EXPECT_FLOAT_EQ(SrgbDecode(0.02f), 0.02f / 12.92f);
    // Decoding clamps its input, so a value above 1 gives exactly 1 rather than following the
    // power curve past it.
    EXPECT_EQ(SrgbDecode(2.0f), 1.0f);
}

TEST(JxrPixels, SinkPairs)
{
    const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[16] = {};
    // Each case pairs a source format, the depth argument and the output bytes per pixel, and
    // states whether JxrWriteRows accepts that combination.
    struct Case {
        JxrFormat format;
        int depth, dstBytes;
        bool ok;
    } cases[] = {
        {JxrFormat::Bgr24, 0, 4, true},   {JxrFormat::Bgr24, 0, 3, true},  {JxrFormat::Bgr24, 0, 8, false},
        {JxrFormat::Rgb101010, 0, 4, false}, {JxrFormat::Rgb101010, 32, 4, true},
        {JxrFormat::RgbaFloat128, 0, 4, false}, {JxrFormat::RgbaFloat128, 128, 16, true},
        {JxrFormat::RgbaHalf64, 64, 8, true}, {JxrFormat::RgbaHalf64, 0, 4, true},
        {JxrFormat::RgbaHalf64, 48, 4, false}, {JxrFormat::RgbFixed48, 0, 3, true},
        {JxrFormat::RgbFixed48, 64, 8, false},
    };
    std::vector<uint8_t> src(64, 0);
    memcpy(src.data(), bgr, 6);
    for (const Case& c : cases)
        EXPECT_EQ(JxrWriteRows(c.format, c.depth, src.data(), 64, 1, 1, out, 16, c.dstBytes), c.ok)
            << int(c.format) << " " << c.depth << " " << c.dstBytes;
    // 3 to 4 bytes adds opaque alpha; 10-bit keeps the top eight bits.
    ASSERT_TRUE(JxrWriteRows(JxrFormat::Bgr24, 0, bgr, 6, 1, 2, out, 8, 4));
    const uint8_t want[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(memcmp(out, want, 8), 0);
    // The 10-bit fields are 0x004 at the bottom, 0x155 in the middle and 0x3FF at bit 20; dropping
    // two low bits each gives out[0] = 0x01, out[1] = 0x55 and out[2] = 0xFF, and out[3] is opaque
    // alpha.
    const uint32_t word = (0x3FFu << 20) | (0x155u << 10) | 0x004u;
    ASSERT_TRUE(JxrWriteRows(JxrFormat::Rgb101010, 32, reinterpret_cast<const uint8_t*>(&word), 4, 1, 1, out, 4, 4));
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x55);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
}

// Rows of RGBA floats.
std::vector<float> Pixels(const std::vector<float>& rgb, float alpha)
{
    std::vector<float> px;
    for (size_t i = 0; i < rgb.size(); i += 3)
        px.insert(px.end(), {rgb[i], rgb[i + 1], rgb[i + 2], alpha});
    return px;
}

TEST(JxrPixels, ToneMapping)
{
    // Colours in scRGB (1.0 = 80 cd/m2): 12.5 is 1000 cd/m2.
    const std::vector<float> rgb = {0.5f, 0.5f, 0.5f, 2.0f, 1.0f, 0.5f, 12.5f, 6.0f, 1.0f, 4.0f, 4.0f, 4.0f};
    const int n = int(rgb.size() / 3);
    // Runs the tone mapper in place on one row of n pixels, as 16-byte float RGBA for depth 128 or
    // 8-byte half RGBA otherwise, and returns floats.
    auto mapped = [&](float peak, int depth) {
        std::vector<float> px = Pixels(rgb, 0.25f);
        if (depth == 128) {
            ToneMapHdrRows(n, 1, reinterpret_cast<uint8_t*>(px.data()), n * 16, 128, peak);
            return px;
        }
        std::vector<uint16_t> halves;
        for (float v : px)
            halves.push_back(FloatToHalf(v));
        ToneMapHdrRows(n, 1, reinterpret_cast<uint8_t*>(halves.data()), n * 8, 64, peak);
        std::vector<float> back;
        for (uint16_t h : halves)
            back.push_back(HalfToFloat(h));
        return back;
    };
    // A zero or negative peak, one above 10000, and 2000 cd/m2 (25.0, above every pixel's
    // brightest BT.2020 component) must all leave every value exactly equal.
    const std::vector<float> original = Pixels(rgb, 0.25f);
    // Off or not needed: unchanged.
    for (float peak : {0.0f, -100.0f, 10001.0f, 2000.0f})
        EXPECT_EQ(mapped(peak, 128), original) << peak;
    // Needed: the brightest BT.2020 component meets the peak, order and alpha are kept.
    for (int depth : {64, 128}) {
        SCOPED_TRACE(depth);
        // A 400 cd/m2 peak is 400/80 = 5.0 in scRGB, so the brightest mapped component must land
        // in (4.5, 5.005].
        const std::vector<float> px = mapped(400, depth);
        double brightest = 0, previous = -1;
        for (int i = 0; i < n; ++i) {
            const double m = Bt2020MaxComponent(px[i * 4], px[i * 4 + 1], px[i * 4 + 2]);
            brightest = std::max(brightest, m);
            EXPECT_EQ(px[i * 4 + 3], 0.25f);
            // Compression may narrow the gaps between bright pixels, so the last two pixels need
            // only stay above half of the mapped pixel before them.
            if (i == 2 || i == 3) {
                EXPECT_GT(m, previous * 0.5);
            }
            previous = m;
        }
        EXPECT_LE(brightest, 400 / 80.0 * 1.001);
        EXPECT_GT(brightest, 400 / 80.0 * 0.9);
        // Reference white and darker keep their colour ratios.
        EXPECT_NEAR(px[4] / px[5], 2.0, 1e-2);
    }
    // Non-finite pixels are left as they are and do not count.
    std::vector<float> px = Pixels({std::numeric_limits<float>::infinity(), 0, 0, 8.0f, 8.0f, 8.0f}, 1.0f);
    // Stride 32 is two 16-byte pixels; the infinite pixel is not taken as the brightest, so the
    // finite 8.0 pixel is still mapped down toward the 203 cd/m2 peak.
    ToneMapHdrRows(2, 1, reinterpret_cast<uint8_t*>(px.data()), 32, 128, 203);
    EXPECT_EQ(px[0], std::numeric_limits<float>::infinity());
    EXPECT_LT(px[4], 8.0f);
}

TEST(JxrPixels, ToneCurveEnds)
{
    // As the expectations show, the curve is a log2 gain: at or below 1.0 it is log2 of the third
    // argument, and from the first argument upward it maps any x onto the second, giving
    // log2(2/x).
    const ToneCurve c = ToneCurve::Build(8.0, 2.0, 0.5);
    EXPECT_DOUBLE_EQ(c.Evaluate(1.0), std::log2(0.5));
    EXPECT_DOUBLE_EQ(c.Evaluate(0.2), std::log2(0.5));
    EXPECT_DOUBLE_EQ(c.Evaluate(8.0), std::log2(2.0 / 8.0));
    EXPECT_DOUBLE_EQ(c.Evaluate(16.0), std::log2(2.0 / 16.0));
    // Continuous at the segment joins and at the ends.
    EXPECT_NEAR(c.Evaluate(1.0 + 1e-9), std::log2(0.5), 1e-6);
    EXPECT_NEAR(c.Evaluate(8.0 - 1e-9), std::log2(2.0 / 8.0), 1e-6);
    // Each segment's upper end is probed 1e-9 on either side; a step between segments would show
    // as a difference above 1e-6.
    for (int k = 0; k < 6; ++k) {
        const double u = c.segments[k].u1;
        EXPECT_NEAR(c.Evaluate(u - 1e-9), c.Evaluate(u + 1e-9), 1e-6) << k;
    }
}

}  // namespace
