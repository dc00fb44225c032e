// The HDR colour conversion: properties of the transform (reference levels, black, monotony,
// finiteness, tone-mapping limits, grey), the fallback of invalid H.273 codes and the halves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/hdr_transform.h"

namespace {

// The PQ signal of an absolute luminance, by the ST 2084 formula in double.
double PqSignal(double nits)
{
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    // Dividing by 10000 maps the PQ peak of 10000 cd/m2 to 1.0 before the curve is applied.
    const double p = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

XColorSpace Space(int primaries, int transfer, int matrix, bool full)
{
    return XColorSpace{primaries, transfer, matrix, full};
}

// HdrOutputSetup with 16 as its first argument gives the scRGB destination, as the tone-mapping
// test checks; a peak of 0 keeps tone mapping off and an sdrWhite of 0 takes the default.
XHdrTransform ScRgb(const XColorSpace& cs, int depth, double peakNits = 0, uint32_t maxCll = 0)
{
    const XHdrOutputSetup s = HdrOutputSetup(16, depth, 0, float(peakNits), maxCll, 0);
    return XHdrTransform(cs, s.destination, s.options, s.runtime);
}

// Every transfer H.273 defines (3 is reserved), in both ranges, with three matrices.
std::vector<XColorSpace> AllSpaces()
{
    // PQ (16) and HLG (18) are paired with primaries 9, all others with 1: 17 transfers x 5
    // matrices x 2 ranges = 170 spaces.
    std::vector<XColorSpace> out;
    for (int t = 1; t <= 18; ++t) {
        if (t == 3)
            continue;
        for (int m : {0, 1, 6, 8, 9})
            for (bool full : {false, true})
                out.push_back(Space(t == 16 || t == 18 ? 9 : 1, t, m, full));
    }
    return out;
}

TEST(HdrTransform, ReferenceWhiteOfPqAndHlgIsTheScRgbOfItsLuminance)
{
    const float pq203 = float(PqSignal(203));
    // 203 cd/m2 in scRGB (1.0 = 80 cd/m2) is 2.5375; the only error is the float input's.
    const XHdrTransform pq = ScRgb(Space(9, 16, 0, true), 10);
    // With no tone mapping the result for 203 cd/m2 is exact: 203 / 80 = 2.5375.
    EXPECT_FALSE(pq.ToneMaps());
    float rgb[3];
    pq.Transform(pq203, pq203, pq203, rgb);
    for (float c : rgb)
        EXPECT_NEAR(c, 2.5375, 4e-6);
    EXPECT_NEAR(pq.TransformGray(pq203), 2.5375, 4e-6);
    // HLG's 75 % signal is BT.2408's reference white on a 1000 cd/m2 display: about 203 cd/m2.
    const XHdrTransform hlg = ScRgb(Space(9, 18, 9, true), 10);
    // In full range, chroma values of 0.5 are neutral, so the colour is a grey with the luma of
    // reference white.
    hlg.Transform(0.75f, 0.5f, 0.5f, rgb);
    EXPECT_NEAR(rgb[1], 2.5375, 0.03);
    EXPECT_NEAR(hlg.TransformGray(0.75f), 2.5375, 0.03);
}

TEST(HdrTransform, BlackIsZeroAndOutputRisesWithTheSignal)
{
    for (const XColorSpace& cs : AllSpaces()) {
        SCOPED_TRACE(testing::Message() << "transfer " << cs.transfer << " matrix " << cs.matrix
                                        << (cs.fullRange ? " full" : " limited"));
        for (int depth : {8, 10, 12}) {
            const XHdrTransform t = ScRgb(cs, depth);
            const float max = float((1 << depth) - 1);
            // Limited-range black is 16 << (depth - 8): at 10 bits that is 64 / 1023; neutral
            // chroma is 512 / 1023 at 10 bits in both ranges.
            const float black = cs.fullRange ? 0 : float(16 << (depth - 8)) / max;
            const float neutral = float(cs.fullRange ? 1 << (depth - 1) : 128 << (depth - 8)) / max;
            // With matrix 0 the three inputs are colour channels, so black needs all three at the
            // black level.
            const float chroma = cs.matrix == 0 ? black : neutral;
            float rgb[3];
            t.Transform(black, chroma, chroma, rgb);
            for (float c : rgb)
                EXPECT_NEAR(c, 0, 1e-6);
            EXPECT_NEAR(t.TransformGray(black), 0, 1e-6);
            float previous = -std::numeric_limits<float>::infinity();
            // Every code is checked in turn, so any fall in the grey curve, even by one code,
            // fails.
            for (int code = 0; code <= (1 << depth) - 1; ++code) {
                const float y = t.TransformGray(float(code) / max);
                ASSERT_GE(y, previous) << "code " << code;
                previous = y;
            }
        }
    }
}

TEST(HdrTransform, NoCodeValueGivesNanOrInfinity)
{
    for (int transfer = 1; transfer <= 18; ++transfer) {
        if (transfer == 3)
            continue;
        const bool hdr = transfer == 16 || transfer == 18;
        for (int matrix : {0, 9})
            for (bool full : {false, true})
                for (int depth : {8, 10, 12})
                    for (bool toneMap : {false, hdr}) {
                        SCOPED_TRACE(testing::Message() << "transfer " << transfer << " matrix " << matrix
                                                        << " full " << full << " depth " << depth);
                        const XHdrTransform t = ScRgb(Space(9, transfer, matrix, full), depth, toneMap ? 400 : 0);
                        const int top = (1 << depth) - 1;
                        const float max = float(top);
                        for (int code = 0; code <= top; ++code) {
                            const float v = float(code) / max;
                            ASSERT_TRUE(std::isfinite(t.TransformGray(v)));
                            // Each component over every code, the other two at their extremes.
                            for (float a : {0.0f, 1.0f})
                                for (float b : {0.0f, 1.0f})
                                    for (int which = 0; which < 3; ++which) {
                                        // The component picked by which takes v, and the other two
                                        // take a and b in order, so each channel meets every code
                                        // against extreme partners.
                                        const float yuv[3] = {which == 0 ? v : a, which == 1 ? v : (which == 0 ? a : b),
                                                              which == 2 ? v : b};
                                        float rgb[3];
                                        t.Transform(yuv[0], yuv[1], yuv[2], rgb);
                                        ASSERT_TRUE(std::isfinite(rgb[0]) && std::isfinite(rgb[1]) &&
                                                    std::isfinite(rgb[2]))
                                            << "code " << code << " component " << which;
                                    }
                        }
                    }
    }
}

TEST(HdrTransform, PeakOfTenThousandTurnsToneMappingOnAndAnyOtherLeavesItOff)
{
    const struct {
        float peak;
        bool on;
    } cases[] = {{10000, true}, {1000, true}, {0.5f, true}, {10001, false}, {0, false}, {-5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        for (int bytes : {8, 16}) {
            const XHdrOutputSetup s = HdrOutputSetup(bytes, 10, 0, c.peak, 0, 0);
            EXPECT_EQ(s.destination, XHdrDestination::SCRGB_LINEAR_80_NITS);
            EXPECT_EQ(s.options.toneMapPqAndHlg, c.on);
            // The destination maximum is the peak over 203: for 1000 that is about 4.926; when
            // tone mapping is off it is 1.0.
            EXPECT_DOUBLE_EQ(s.runtime.dstMaxLuminanceRelative, c.on ? c.peak / 203.0 : 1.0);
        }
    }
    // 4 bytes: always on, to the SDR white, whatever the peak says.
    const XHdrOutputSetup s4 = HdrOutputSetup(4, 10, 0, 1000, 0, 0);
    EXPECT_EQ(s4.destination, XHdrDestination::LINEAR_HDR);
    EXPECT_TRUE(s4.options.toneMapPqAndHlg);
    EXPECT_DOUBLE_EQ(s4.runtime.dstMaxLuminanceRelative, 1.0);
    EXPECT_TRUE(ScRgb(Space(9, 16, 0, true), 10, 10000).ToneMaps());
    EXPECT_FALSE(ScRgb(Space(9, 16, 0, true), 10, 10001).ToneMaps());
    EXPECT_FALSE(ScRgb(Space(9, 16, 0, true), 10, 0).ToneMaps());
    EXPECT_FALSE(ScRgb(Space(1, 13, 6, true), 10, 1000).ToneMaps());   // SDR content never
    // Off, PQ's peak is 10000 / 80 in scRGB; on at 1000 cd/m2 it is compressed to 1000 / 80.
    const float top = 1.0f;
    // A PQ signal of 1.0 is 10000 cd/m2, so 10000 / 80 = 125; at a peak of 1000 it is limited to
    // 1000 / 80 = 12.5.
    EXPECT_NEAR(ScRgb(Space(9, 16, 0, true), 10, 0).TransformGray(top), 125, 1e-3);
    EXPECT_NEAR(ScRgb(Space(9, 16, 0, true), 10, 1000).TransformGray(top), 12.5, 1e-3);
    // The content light level replaces PQ's 10000 as the source maximum: content that fits the
    // destination is left alone.
    const XHdrTransform fits = ScRgb(Space(9, 16, 0, true), 10, 1000, 800);
    EXPECT_TRUE(fits.ToneMaps());
    EXPECT_NEAR(fits.TransformGray(float(PqSignal(600))), 7.5, 1e-4);
}

TEST(HdrTransform, ToneMappedOutputNeverExceedsTheDestinationMaximum)
{
    struct Case {
        int bytes;
        float peak;
        int32_t sdrWhite;
        uint32_t maxCll;
    };
    // The 4-byte cases keep tone mapping on even with a peak of 0.
    const Case cases[] = {{16, 1000, 0, 0}, {8, 400, 0, 0}, {16, 600, 100, 4000}, {4, 0, 0, 0},
                          {4, 0, 300, 1000}};
    for (const Case& c : cases) {
        for (int transfer : {16, 18}) {
            SCOPED_TRACE(testing::Message() << c.bytes << " bytes, peak " << c.peak << ", transfer " << transfer);
            const XHdrOutputSetup s = HdrOutputSetup(c.bytes, 10, c.sdrWhite, c.peak, c.maxCll, 0);
            for (int matrix : {0, 9}) {
                const XHdrTransform t(Space(9, transfer, matrix, true), s.destination, s.options, s.runtime);
                ASSERT_TRUE(t.ToneMaps());
                // The limit allows a relative float error of one millionth.
                const double limit = t.DestinationMax() * (1 + 1e-6);
                float previous = 0;
                for (int code = 0; code < 1024; code += 1) {
                    const float v = float(code) / 1023;
                    const float g = t.TransformGray(v);
                    ASSERT_LE(g, limit);
                    ASSERT_GE(g, previous);
                    previous = g;
                    // Chroma at 0, mid and top gives saturated colours whose channels can
                    // overshoot where the grey does not.
                    for (int other : {0, 512, 1023}) {
                        const float o = float(other) / 1023;
                        float rgb[3];
                        t.Transform(v, o, o, rgb);
                        for (float x : rgb)
                            ASSERT_LE(x, limit) << "code " << code << " other " << other;
                    }
                }
            }
        }
    }
}

TEST(HdrTransform, SdrWhiteOfLinearHdrIsOne)
{
    // sRGB full-range white, 10-bit: 1.0 = the SDR white, whatever its level in cd/m2.
    for (int32_t sdrWhite : {0, 100, 203, 480}) {
        const XHdrOutputSetup s = HdrOutputSetup(4, 10, sdrWhite, 0, 0, 0);
        const XHdrTransform t(Space(1, 13, 6, true), s.destination, s.options, s.runtime);
        // A full-range sRGB code of 1.0 must map to exactly 1.0 for every SDR white level, and SDR
        // content is never tone-mapped.
        EXPECT_FLOAT_EQ(t.TransformGray(1.0f), 1.0f);
        EXPECT_FALSE(t.ToneMaps());
    }
}

TEST(HdrTransform, GreyKeepsItsChannelsEqualThroughEveryPrimaries)
{
    // This covers primaries with white points other than D65, which the transform must adapt
    // without tinting a grey.
    for (int primaries : {1, 4, 5, 6, 8, 9, 10, 11, 12, 22}) {
        SCOPED_TRACE(primaries);
        const XHdrTransform t = ScRgb(Space(primaries, 13, 0, true), 8);
        // Identity matrix: equal G, B, R codes are a grey.
        for (int code : {0, 17, 128, 255}) {
            float rgb[3];
            const float v = float(code) / 255;
            t.Transform(v, v, v, rgb);
            // White points other than D65 are adapted: a grey stays grey up to rounding.
            EXPECT_NEAR(rgb[0], rgb[1], 1e-4 * (1 + rgb[1]));
            EXPECT_NEAR(rgb[2], rgb[1], 1e-4 * (1 + rgb[1]));
        }
    }
}

// An invalid code replaces the whole triple, not just the bad part: limited range falls back to
// 1/1/1 and full range to 1/13/6; the valid first and last cases are kept as they are.
TEST(HdrTransform, InvalidCodesFallBackToFixedColourSpaces)
{
    const struct {
        int p, t, m;
        bool full;
        XColorSpace expected;
    } cases[] = {
        {9, 16, 9, false, {9, 16, 9, false}},
        {2, 2, 2, true, {1, 13, 6, true}},     // unspecified: BT.709, sRGB, BT.601
        {1, 3, 1, false, {1, 1, 1, false}},    // reserved transfer, limited: BT.709 throughout
        {1, 3, 1, true, {1, 13, 6, true}},     // reserved transfer, full: the JPEG-like space
        {3, 13, 6, true, {1, 13, 6, true}},    // reserved primaries
        {15, 13, 6, false, {1, 1, 1, false}},
        {23, 13, 6, true, {1, 13, 6, true}},
        {1, 19, 6, true, {1, 13, 6, true}},
        {1, 13, 3, false, {1, 1, 1, false}},   // reserved matrix
        {1, 13, 12, true, {1, 13, 6, true}},
        {22, 18, 0, true, {22, 18, 0, true}},
    };
    for (const auto& c : cases) {
        const XColorSpace cs = XColorSpaceFromCicp(c.p, c.t, c.m, c.full);
        EXPECT_EQ(cs.primaries, c.expected.primaries) << c.p << "/" << c.t << "/" << c.m;
        EXPECT_EQ(cs.transfer, c.expected.transfer) << c.p << "/" << c.t << "/" << c.m;
        EXPECT_EQ(cs.matrix, c.expected.matrix) << c.p << "/" << c.t << "/" << c.m;
        EXPECT_EQ(cs.fullRange, c.expected.fullRange) << c.p << "/" << c.t << "/" << c.m;
    }
}

TEST(HdrTransform, HalvesRoundToNearestEven)
{
    const struct {
        float in;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00}, {65536.0f, 0x7C00}, {1e9f, 0x7C00}, {-1e9f, 0xFC00},
        {1.0f + 1.0f / 2048, 0x3C00},            // a tie rounds to the even neighbour
        {1.0f + 3.0f / 2048, 0x3C02},
        {5.9604645e-8f, 0x0001},                 // the smallest subnormal
        {2.9802322e-8f, 0x0000},                 // half of it: a tie to even zero
        {6.097555e-5f, 0x03FF},                  // the largest subnormal
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToHalf(c.in), c.half) << c.in;
        // A round trip is checked only for finite results whose half value equals the input
        // exactly.
        if ((c.half & 0x7C00) != 0x7C00 && c.in == HalfToFloat(c.half)) {
            EXPECT_EQ(HalfToFloat(FloatToHalf(c.in)), c.in);
        }
    }
    // NaN must stay NaN: the exponent is all ones and the mantissa is not zero, so it can't be
    // read as infinity.
    const uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    // Every finite half survives a round trip through float.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) != 0x7C00) {
            ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h))), h);
        }
    }
}

}  // namespace
