// Blend formulas and pixel functions: tables of cases per blend key and sample selector, worked
// out by hand from the formulas, with the edge cases that decide a branch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image/psd/psd_blend.h"
#include "image/psd/psd_layers.h"

namespace {

// Lets 8-bit levels be written as fractions, e.g. 191 / k255 for a screen result that rounds to
// level 191.
constexpr double k255 = 255.0;
// Exact formulas are held this tightly, so an integer variant must return a whole level over 255
// and not a nearby real value.
constexpr double kTolerance = 1e-9;

// Packs a four-character blend key big-endian with the first character in the top byte, so "mul "
// keeps its trailing space as 0x20 in the low byte. The string must have at least four characters.
uint32_t Key(const char* k)
{
    // Going through uint8_t first keeps a char above 127 from sign-extending into the higher
    // bytes.
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) | (uint32_t(uint8_t(k[2])) << 8) |
           uint32_t(uint8_t(k[3]));
}

TEST(PsdBlend, SeparableModes)
{
    struct Case {
        const char* key;
        double s, b;
        int selector;
        double expected;
    };
    // Screen at 1 byte: 1 − 0.5 × 0.5 = 0.75 is 191.25 levels and rounds to 191. Hard light with
    // source 0.25 multiplies, 2 × 0.25 × 0.6 = 0.3, while source 0.75 screens, 1 − 0.4 × 0.5 =
    // 0.8.
    const Case cases[] = {
        {"dark", 0.2, 0.6, 2, 0.2},
        {"lite", 0.2, 0.6, 2, 0.6},
        {"mul ", 0.2, 0.6, 2, 0.12},
        {"diff", 0.2, 0.6, 2, 0.4},
        {"fsub", 0.2, 0.6, 2, 0.4},
        {"fsub", 0.6, 0.2, 2, 0},
        {"lddg", 0.7, 0.6, 2, 1},
        // Screen rounds to 1/255 only with 1-byte samples.
        {"scrn", 0.5, 0.5, 2, 0.75},
        {"scrn", 0.5, 0.5, 4, 0.75},
        {"scrn", 0.5, 0.5, 1, 191 / k255},
        {"over", 0.5, 0.4, 2, 0.4},
        {"over", 0.5, 0.6, 2, 0.6},
        {"sLit", 0.25, 0.5, 2, 0.375},
        {"sLit", 0.75, 0.16, 2, (0.398336 - 0.16) * 0.5 + 0.16},
        {"sLit", 0.75, 0.64, 2, 0.72},
        {"hLit", 0.25, 0.6, 2, 0.3},
        {"hLit", 0.75, 0.6, 2, 0.8},
        // At 128/255 the integer variant takes the screen branch with the extra 1/255.
        {"hLit", 128 / k255, 0.6, 1, 0.6},
        {"hLit", 128 / k255, 0.6, 2, 1 - 2 * (127 / k255) * 0.4},
        {"hLit", 100 / k255, 0.5, 1, 100 / k255},
        {"pLit", 0.2, 0.6, 2, 0.4},
        {"pLit", 0.8, 0.3, 2, 0.6},
        {"pLit", 64 / k255, 1, 1, 128 / k255},
        {"pLit", 200 / k255, 0, 1, 145 / k255},
        {"pLit", 200 / k255, 0, 4, 145 / k255},
        {"fdiv", 0, 0, 1, 0},
        {"fdiv", 0.5, 0, 2, 0},
        {"fdiv", 0.4, 0.5, 2, 1},
        {"fdiv", 0.8, 0.4, 2, 0.5},
        {"fdiv", 200 / k255, 100 / k255, 1, 128 / k255},
        {"smud", 0.5, 0.5, 2, 0.5},
        {"smud", 100 / k255, 100 / k255, 1, 122 / k255},
        {"norm", 0.3, 0.9, 1, 0.3},
        {"lum ", 0.3, 0.9, 2, 0.3},
    };
    // Each failure prints the key, inputs and selector, since one table covers many modes.
    for (const Case& c : cases)
        EXPECT_NEAR(PsdBlendSeparable(Key(c.key), c.s, c.b, c.selector), c.expected, kTolerance)
            << c.key << " s " << c.s << " b " << c.b << " selector " << c.selector;
}

// Fill is a byte where 255 is full strength, and a partial fill scales the source. For example,
// linear dodge at fill 128 adds 128/255 × 0.5 to 0.2 at both selectors. For "div " at 1 byte, 100
// × 255 / 127 = 200.8 rounds to 201, and selector 4 is expected to give the same 201/255.
TEST(PsdBlend, FillSensitiveModes)
{
    struct Case {
        const char* key;
        double s, b;
        int fill;
        int selector;
        double expected;
    };
    // Exact hard mix returns the backdrop at fill 0; at fill 255 a sum of exactly 1 gives 0, and
    // only a larger sum gives 1. Vivid light below one half uses 2s, so 1 − 0.2 / 0.5 = 0.6; above
    // one half it uses 2s − 1, so 0.3 / (1 − 0.5) = 0.6.
    const Case cases[] = {
        {"lddg", 0.5, 0.2, 128, 2, 128 / k255 * 0.5 + 0.2},
        {"lddg", 0.5, 0.2, 128, 1, 128 / k255 * 0.5 + 0.2},
        {"lddg", 0.9, 0.5, 255, 2, 1},
        // Exact variant.
        {"hMix", 0.7, 0.3, 0, 2, 0.3},
        {"hMix", 0.5, 0.5, 255, 2, 0},
        {"hMix", 0.5, 0.51, 255, 2, 1},
        {"lLit", 0.75, 0.2, 255, 2, 0.7},
        {"lLit", 0.0, 0.2, 255, 2, 0},
        {"vLit", 0, 0.4, 255, 2, 0},
        {"vLit", 1, 0.4, 255, 2, 1},
        {"vLit", 0.25, 0.8, 255, 2, 0.6},
        {"vLit", 0.75, 0.3, 255, 2, 0.6},
        {"idiv", 0.5, 0.6, 255, 2, 0.2},
        {"idiv", 0.5, 1, 255, 2, 1},
        {"idiv", 0, 0.6, 255, 2, 0},
        {"lbrn", 0.5, 0.6, 255, 2, 0.1},
        {"div ", 0.5, 0.3, 255, 2, 0.6},
        {"div ", 0.5, 0, 255, 2, 0},
        {"div ", 1, 0.3, 255, 2, 1},
        // Integer variant.
        {"hMix", 128 / k255, 127 / k255, 255, 1, 0},
        {"hMix", 127 / k255, 128 / k255, 255, 1, 1},
        {"hMix", 200 / k255, 100 / k255, 128, 1, ((200 - 255) * (128 / k255) + 100) / 127},
        {"hMix", 1, 0, 128, 1, 0},
        {"lLit", 192 / k255, 50 / k255, 255, 1, 178 / k255},
        {"lLit", 0, 100 / k255, 128, 1, 0},
        // With fill 255 and a source of 0 the source comes back without the burn formula.
        {"vLit", 0, 200 / k255, 255, 1, 0},
        {"vLit", 64 / k255, 200 / k255, 255, 1, 145 / k255},
        {"vLit", 192 / k255, 100 / k255, 255, 1, 202 / k255},
        {"lbrn", 100 / k255, 200 / k255, 255, 1, 45 / k255},
        {"idiv", 128 / k255, 200 / k255, 255, 1, 145 / k255},
        {"idiv", 128 / k255, 1, 255, 1, 1},
        {"div ", 128 / k255, 100 / k255, 255, 1, 201 / k255},
        {"div ", 128 / k255, 127 / k255, 255, 1, 1},
        {"div ", 128 / k255, 0, 255, 1, 0},
        {"div ", 128 / k255, 100 / k255, 255, 4, 201 / k255},
    };
    // The fill is narrowed to uint8_t here; every table value already lies in 0..255.
    for (const Case& c : cases)
        EXPECT_NEAR(PsdBlendFillSensitive(Key(c.key), c.s, c.b, uint8_t(c.fill), c.selector), c.expected, kTolerance)
            << c.key << " s " << c.s << " b " << c.b << " fill " << c.fill << " selector " << c.selector;
}

// Colours are RGB triples in 0..1, and the expected values follow luma weights 0.3, 0.59 and 0.11.
// For hue, red takes the backdrop's saturation 0.4, giving (0.4, 0, 0) with luma 0.12. Shifting by
// 0.362 − 0.12 = 0.242 gives (0.642, 0.242, 0.242).
TEST(PsdBlend, NonSeparableModes)
{
    struct Case {
        const char* key;
        double src[3], dst[3];
        int selector;
        double expected[3];
    };
    const double lumaTarget = 76 / k255 - 92 / k255;   // "lum " at 8 bits: luma 76 over luma 92
    // For colour, red over mid grey has its luma 0.3 shifted to 0.5, giving (1.2, 0.2, 0.2). The
    // top is over 1, so each part becomes 0.5 + (c − 0.5) × 0.5 / 0.7, which makes 1 and 0.2 /
    // 0.7.
    const Case cases[] = {
        {"colr", {1, 0, 0}, {0.5, 0.5, 0.5}, 2, {1, 0.2 / 0.7, 0.2 / 0.7}},
        {"colr", {1, 0, 0}, {0.5, 0.5, 0.5}, 1, {1, 0.2 / 0.7, 0.2 / 0.7}},
        {"hue ", {1, 0, 0}, {0.2, 0.4, 0.6}, 2, {0.642, 0.242, 0.242}},
        {"sat ", {1, 0, 0}, {0.2, 0.4, 0.6}, 2, {0, 0.362 + 0.095 * 0.362 / 0.405, 0.362 + 0.595 * 0.362 / 0.405}},
        {"lum ", {0.2, 0.2, 0.2}, {1, 0, 0}, 2, {0.2 + 0.7 * 2 / 3.0, 0, 0}},
        {"lum ", {1, 0, 0}, {0.2, 0.4, 0.6}, 1, {0.2 + lumaTarget, 0.4 + lumaTarget, 0.6 + lumaTarget}},
        // Equal lumas give the backdrop, for the darker and for the lighter colour.
        {"dkCl", {1, 0, 0}, {76 / k255, 76 / k255, 76 / k255}, 1, {76 / k255, 76 / k255, 76 / k255}},
        {"lgCl", {1, 0, 0}, {76 / k255, 76 / k255, 76 / k255}, 1, {76 / k255, 76 / k255, 76 / k255}},
        {"dkCl", {1, 0, 0}, {0.5, 0.5, 0.5}, 2, {1, 0, 0}},
        {"lgCl", {1, 0, 0}, {0.5, 0.5, 0.5}, 2, {0.5, 0.5, 0.5}},
        {"lgCl", {0, 1, 0}, {0.5, 0.5, 0.5}, 1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        double out[3];
        PsdBlendNonSeparable(Key(c.key), c.src, c.dst, c.selector, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6) << c.key << " selector " << c.selector << " component " << i;
    }
}

// PsdSetLum adds target − current to each part, then pulls parts towards the target only when one
// leaves 0..1. The first case is a plain shift of +0.2.
TEST(PsdBlend, SetLum)
{
    struct Case {
        double c[3];
        double target, current;
        double expected[3];
    };
    // In the last case the low end −0.1 sets the scale 0.356 / (0.356 + 0.1), which leaves the top
    // at about 1.015.
    const Case cases[] = {
        {{0.2, 0.3, 0.4}, 0.5, 0.3, {0.4, 0.5, 0.6}},
        // Over the top only: pulled down towards the target.
        {{1, 0, 0}, 0.5, 0.3, {1, 0.2 / 0.7, 0.2 / 0.7}},
        // Under zero only.
        {{0.9, -0.1, -0.1}, 0.2, 0.2, {0.2 + 0.7 * 2 / 3.0, 0, 0}},
        // Both ends: only the low end is pulled up; the top stays above 1.
        {{1.2, -0.1, 0.5}, 0.356, 0.356, {0.356 + 0.844 * 0.356 / 0.456, 0, 0.356 + 0.144 * 0.356 / 0.456}},
    };
    for (const Case& c : cases) {
        double v[3] = {c.c[0], c.c[1], c.c[2]};
        PsdSetLum(v, c.target, c.current);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-9) << "component " << i;
    }
}

// Weight 0 returns the backdrop and weight 1 the source; the 2e-6 tolerance allows for the
// single-precision path.
TEST(PsdBlend, Perceptual)
{
    // sRGB decoded, raised to 1/1.45, mixed, raised to 1.45 and encoded (single precision).
    struct Case {
        double s, b, w, expected;
    };
    const Case cases[] = {
        {1, 0, 0.5, 0.639033},
        {0.2, 0.8, 0.25, 0.682958},
        {200 / k255, 100 / k255, 128 / k255, 155.153836 / k255},
        {0.7, 0.3, 0, 0.3},
        {0.7, 0.3, 1, 0.7},
        {1.5, -0.5, 1, 1},   // inputs clamped to 0..1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PsdBlendPerceptual(c.s, c.b, c.w), c.expected, 2e-6) << c.s << " " << c.b << " " << c.w;
}

// Expected alpha is a + c, e.g. 0.5 + 0.25 = 0.75, and share is a / alpha. At selector 1, 0.001 ×
// 255 = 0.255 rounds to level 0, so alpha and share both come out 0, as in the exact zero case.
TEST(PsdBlend, AlphaSplit)
{
    struct Case {
        double a, c;
        int selector;
        double alpha, share;
    };
    const Case cases[] = {
        {0.5, 0.25, 2, 0.75, 0.5 / 0.75},
        {0, 0, 2, 0, 0},
        {0.5, 0.25, 4, 0.75, 0.5 / 0.75},
        // 128 + 64 = 192; (255 x 128 + 96) / 192 = 170.
        {0.5, 0.25, 1, 192 / k255, 170 / k255},
        {0.001, 0.001, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const PsdAlphaShare r = PsdAlphaSplit(c.a, c.c, c.selector);
        EXPECT_NEAR(r.alpha, c.alpha, kTolerance) << c.a << " " << c.c << " " << c.selector;
        EXPECT_NEAR(r.share, c.share, kTolerance) << c.a << " " << c.c << " " << c.selector;
    }
}

// Ten keys are accepted at 8, 16 and 32 bits and sixteen only at 8 and 16, while "diss", "pass"
// and the unknown "abcd" are accepted at none.
TEST(PsdBlend, KeysPerDepth)
{
    const char* everywhere[] = {"norm", "dark", "lite", "mul ", "scrn", "over", "sLit", "diff", "lddg", "colr"};
    const char* notAt32[] = {"smud", "fsub", "fdiv", "hLit", "pLit", "idiv", "div ", "lbrn",
                             "vLit", "lLit", "hMix", "hue ", "sat ", "lum ", "dkCl", "lgCl"};
    for (int depth : {8, 16, 32}) {
        for (const char* k : everywhere)
            EXPECT_TRUE(PsdIsBlendModeSupported(Key(k), depth)) << k << " at " << depth;
        for (const char* k : notAt32)
            EXPECT_EQ(PsdIsBlendModeSupported(Key(k), depth), depth != 32) << k << " at " << depth;
        for (const char* k : {"diss", "pass", "abcd"})
            EXPECT_FALSE(PsdIsBlendModeSupported(Key(k), depth)) << k << " at " << depth;
    }
}

// Storing rounds and saturates. At 1 byte, 0.5 × 255 = 127.5 gives 128, 1.004 × 255 = 256.02 clips
// to 255, and NaN stores 0. At 2 bytes the value is big-endian, and 0.5 × 65535 = 32767.5 gives
// 0x8000.
TEST(PsdBlend, SamplesFetchAndSaturatingStore)
{
    struct Case {
        int bps;
        double v;
        uint8_t expected[4];
    };
    // The expected 4-byte output is the raw float bit pattern, big-endian and not clamped to 1.
    // memcpy reads the bits without aliasing a float as an integer.
    const float over = 1.5f;
    uint32_t overBits;
    memcpy(&overBits, &over, 4);
    const Case cases[] = {
        {1, 0.5, {128}},
        {1, 1.004, {255}},   // would be 256 before saturation
        {1, 3.2, {255}},
        {1, -0.01, {0}},
        {1, std::nan(""), {0}},
        {2, 0.5, {0x80, 0x00}},
        {2, 1.5, {0xFF, 0xFF}},
        {2, -2, {0, 0}},
        {4, 1.5, {uint8_t(overBits >> 24), uint8_t(overBits >> 16), uint8_t(overBits >> 8), uint8_t(overBits)}},
    };
    for (const Case& c : cases) {
        // Zeroed so that bytes past bps hold a known value; only the first bps bytes are compared.
        uint8_t out[4] = {};
        PsdStoreSample(out, c.bps, c.v);
        for (int i = 0; i < c.bps; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << c.v << " at " << c.bps << " byte " << i;
    }
    const uint8_t s16[2] = {0x80, 0x00};
    // 0x8000 reads back as 32768 / 65535, which is slightly above 0.5.
    EXPECT_DOUBLE_EQ(PsdFetchSample(s16, 2), 32768 / 65535.0);
    uint8_t s32[4];
    // A 4-byte sample round-trips unchanged, even outside 0..1.
    PsdStoreSample(s32, 4, 1.5);
    EXPECT_DOUBLE_EQ(PsdFetchSample(s32, 4), 1.5);
}

}  // namespace
