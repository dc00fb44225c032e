// Blend-mode compositing: the worker split, the weighting by alphas and opacity, and each
// mode's formula on chosen pixels. The table's values were worked out from the written
// formulas (integer arithmetic, divisions truncating, MIX = (d * 256 + (T - d) * o) >> 8).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/blend.h"
#include "image/draw.h"
#include "tests/image/pool_test_util.h"
#include "tests/image/bitmap_test_util.h"

namespace {

// One table row: a mode, the requested opacity, a source and a destination pixel, and the
// destination value expected after the blend.
struct ModeCase {
    int mode;
    int opacity;
    uint32_t s, d, want;   // memory order: 0xAARRGGBB
};

// Five pixel pairs per mode: opaque over opaque (two), a source of alpha 200 (o = f = 200),
// an opaque source over alpha 128 (o = 256), and alpha 128 over 128 at opacity 200
// (f = 100, o = 143, new alpha 178).
const ModeCase kModeCases[] = {
    {0, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC77F1E},
    {0, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF5AFE00},
    {0, 255, 0xC8C8801E, 0xFF3264C8, 0xFFA77943},
    {0, 255, 0xFFC8801E, 0x803264C8, 0xFFC8801E},
    {0, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2ECA225},
    {1, 255, 0xFFC8801E, 0xFF3264C8, 0xFF31631D},
    {1, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF590000},
    {1, 255, 0xC8C8801E, 0xFF3264C8, 0xFF316342},
    {1, 255, 0xFFC8801E, 0x803264C8, 0xFF7B711D},
    {1, 200, 0x80FAB43C, 0x80DC8C0A, 0xB29E6810},
    {2, 255, 0xFFC8801E, 0xFF3264C8, 0xFF273217},
    {2, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF380000},
    {2, 255, 0xC8C8801E, 0xFF3264C8, 0xFF293C3D},
    {2, 255, 0xFFC8801E, 0x803264C8, 0xFF273217},
    {2, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2D97405},
    {3, 255, 0xFFC8801E, 0xFF3264C8, 0xFF000000},
    {3, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF0000FF},
    {3, 255, 0xC8C8801E, 0xFF3264C8, 0xFF0A152B},
    {3, 255, 0xFFC8801E, 0x803264C8, 0xFF000000},
    {3, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC7104},
    {4, 255, 0xFFC8801E, 0xFF3264C8, 0xFF000000},
    {4, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF000000},
    {4, 255, 0xC8C8801E, 0xFF3264C8, 0xFF0A152B},
    {4, 255, 0xFFC8801E, 0x803264C8, 0xFF000000},
    {4, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2D96204},
    {5, 255, 0xFFC8801E, 0xFF3264C8, 0xFF0000AA},
    {5, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF4600FF},
    {5, 255, 0xC8C8801E, 0xFF3264C8, 0xFF0A15B0},
    {5, 255, 0xFFC8801E, 0x803264C8, 0xFF0000AA},
    {5, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2613D04},
    {6, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3264C8},
    {6, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA000FF},
    {6, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3264C8},
    {6, 255, 0xFFC8801E, 0x803264C8, 0xFF3264C8},
    {6, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC8C0A},
    {7, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC77FC8},
    {7, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA0FEFF},
    {7, 255, 0xC8C8801E, 0xFF3264C8, 0xFFA779C8},
    {7, 255, 0xFFC8801E, 0x803264C8, 0xFFC880C8},
    {7, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2ECA225},
    {8, 255, 0xFFC8801E, 0xFF3264C8, 0xFFD2B2CE},
    {8, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFC1FEFF},
    {8, 255, 0xC8C8801E, 0xFF3264C8, 0xFFAFA1CD},
    {8, 255, 0xFFC8801E, 0x803264C8, 0xFFD3B3CF},
    {8, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFB92A},
    {9, 255, 0xFFC8801E, 0xFF3264C8, 0xFFE6C7E1},
    {9, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFF600FF},
    {9, 255, 0xC8C8801E, 0xFF3264C8, 0xFFBFB2DC},
    {9, 255, 0xFFC8801E, 0x803264C8, 0xFFE7C8E2},
    {9, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFCC0B},
    {10, 255, 0xFFC8801E, 0xFF3264C8, 0xFFE6C7E1},
    {10, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFF600FF},
    {10, 255, 0xC8C8801E, 0xFF3264C8, 0xFF81A3DB},
    {10, 255, 0xFFC8801E, 0x803264C8, 0xFFEBC9E1},
    {10, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2FEE60A},
    {11, 255, 0xFFC8801E, 0xFF3264C8, 0xFFF9E3E5},
    {11, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFF9FEFF},
    {11, 255, 0xC8C8801E, 0xFF3264C8, 0xFFCEC8DF},
    {11, 255, 0xFFC8801E, 0x803264C8, 0xFFFAE4E6},
    {11, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFCC2B},
    {12, 255, 0xFFC8801E, 0xFF3264C8, 0xFFF9E3E5},
    {12, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFF9FEFF},
    {12, 255, 0xC8C8801E, 0xFF3264C8, 0xFFCEC8DF},
    {12, 255, 0xFFC8801E, 0x803264C8, 0xFFFAE4E6},
    {12, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFCC2B},
    {13, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC77F1E},
    {13, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF5AFE00},
    {13, 255, 0xC8C8801E, 0xFF3264C8, 0xFFA77943},
    {13, 255, 0xFFC8801E, 0x803264C8, 0xFFC8801E},
    {13, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2ECA225},
    {14, 255, 0xFFC8801E, 0xFF3264C8, 0xFF4D649F},
    {14, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF8500FF},
    {14, 255, 0xC8C8801E, 0xFF3264C8, 0xFF4764A7},
    {14, 255, 0xFFC8801E, 0x803264C8, 0xFF4E649F},
    {14, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EEA606},
    {15, 255, 0xFFC8801E, 0xFF3264C8, 0xFF4763A5},
    {15, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF8D00FE},
    {15, 255, 0xC8C8801E, 0xFF3264C8, 0xFF4363AC},
    {15, 255, 0xFFC8801E, 0x803264C8, 0xFF4863A5},
    {15, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EB9906},
    {16, 255, 0xFFC8801E, 0xFF3264C8, 0xFFA6652E},
    {16, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF70FE00},
    {16, 255, 0xC8C8801E, 0xFF3264C8, 0xFF8D654F},
    {16, 255, 0xFFC8801E, 0x803264C8, 0xFFA7662E},
    {16, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EEA606},
    {17, 255, 0xFFC8801E, 0xFF3264C8, 0xFF726416},
    {17, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF79FF00},
    {17, 255, 0xC8C8801E, 0xFF3264C8, 0xFF64643C},
    {17, 255, 0xFFC8801E, 0x803264C8, 0xFF726416},
    {17, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFC104},
    {18, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC26405},
    {18, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF55FE00},
    {18, 255, 0xC8C8801E, 0xFF3264C8, 0xFFA3642F},
    {18, 255, 0xFFC8801E, 0x803264C8, 0xFFC36505},
    {18, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFC604},
    {19, 255, 0xFFC8801E, 0xFF3264C8, 0xFF8F643C},
    {19, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA0FD00},
    {19, 255, 0xC8C8801E, 0xFF3264C8, 0xFF7B645A},
    {19, 255, 0xFFC8801E, 0x803264C8, 0xFF90643C},
    {19, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2E98C0A},
    {20, 255, 0xFFC8801E, 0xFF3264C8, 0xFF000000},
    {20, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF000000},
    {20, 255, 0xC8C8801E, 0xFF3264C8, 0xFF0A152B},
    {20, 255, 0xFFC8801E, 0x803264C8, 0xFF000000},
    {20, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFCC04},
    {21, 255, 0xFFC8801E, 0xFF3264C8, 0xFF951CAA},
    {21, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF46FEFF},
    {21, 255, 0xC8C8801E, 0xFF3264C8, 0xFF802BB0},
    {21, 255, 0xFFC8801E, 0x803264C8, 0xFF961CAA},
    {21, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2715420},
    {22, 255, 0xFFC8801E, 0xFF3264C8, 0xFFAB7FB8},
    {22, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF8AFEFF},
    {22, 255, 0xC8C8801E, 0xFF3264C8, 0xFF9179BB},
    {22, 255, 0xFFC8801E, 0x803264C8, 0xFFAC80B8},
    {22, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2788329},
    {23, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC68533},
    {23, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF59FE01},
    {23, 255, 0xC8C8801E, 0xFF3264C8, 0xFFA67E53},
    {23, 255, 0xFFC8801E, 0x803264C8, 0xFFC78633},
    {23, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DB8B0A},
    {24, 255, 0xFFC8801E, 0xFF3264C8, 0xFF225ED7},
    {24, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF9D00FF},
    {24, 255, 0xC8C8801E, 0xFF3264C8, 0xFF255FD4},
    {24, 255, 0xFFC8801E, 0x803264C8, 0xFF225ED8},
    {24, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DD8C08},
    {25, 255, 0xFFC8801E, 0xFF3264C8, 0xFFD78822},
    {25, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF59FE01},
    {25, 255, 0xC8C8801E, 0xFF3264C8, 0xFFB38046},
    {25, 255, 0xFFC8801E, 0x803264C8, 0xFFD88922},
    {25, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DD8C08},
    {26, 255, 0xFFC8801E, 0xFF3264C8, 0xFF5C8EF2},
    {26, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFD58FFF},
    {26, 255, 0xC8C8801E, 0xFF3264C8, 0xFF5385E9},
    {26, 255, 0xFFC8801E, 0x803264C8, 0xFF5D8FF3},
    {26, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2EFA122},
    {27, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3264C8},
    {27, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA000FF},
    {27, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3264C8},
    {27, 255, 0xFFC8801E, 0x803264C8, 0xFF3264C8},
    {27, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC8C0A},
    {30, 255, 0xFFC8801E, 0xFF3264C8, 0xFFC8801E},
    {30, 255, 0xFF5AFF00, 0xFFA000FF, 0xFF5AFF00},
    {30, 255, 0xC8C8801E, 0xFF3264C8, 0xFFC8801E},
    {30, 255, 0xFFC8801E, 0x803264C8, 0xFFC8801E},
    {30, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2FAB43C},
    {33, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3264C8},
    {33, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA000FF},
    {33, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3264C8},
    {33, 255, 0xFFC8801E, 0x803264C8, 0xFF3264C8},
    {33, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC8C0A},
    {36, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3EC6FE},
    {36, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFFE00FF},
    {36, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3CB1F2},
    {36, 255, 0xFFC8801E, 0x803264C8, 0xFF3FC7FF},
    {36, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DEAC1B},
    {37, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3264C8},
    {37, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA000FF},
    {37, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3264C8},
    {37, 255, 0xFFC8801E, 0x803264C8, 0xFF3264C8},
    {37, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC8C0A},
    {99, 255, 0xFFC8801E, 0xFF3264C8, 0xFF3264C8},
    {99, 255, 0xFF5AFF00, 0xFFA000FF, 0xFFA000FF},
    {99, 255, 0xC8C8801E, 0xFF3264C8, 0xFF3264C8},
    {99, 255, 0xFFC8801E, 0x803264C8, 0xFF3264C8},
    {99, 200, 0x80FAB43C, 0x80DC8C0A, 0xB2DC8C0A},
};

// Blends one source pixel over one destination pixel with one worker at offset 0,0, and returns
// the destination's memory word. EXPECT_TRUE records a failed call without stopping the caller's
// loop.
uint32_t BlendOne(int mode, int opacity, uint32_t s, uint32_t d)
{
    XBitmap src, dst;
    MakeBitmap(src, 1, 1, 32, {s});
    MakeBitmap(dst, 1, 1, 32, {d});
    EXPECT_TRUE(AlphaBlendBitmapParallel(mode, 1, &src, &dst, opacity, 0, 0));
    return PixelAt(dst, 0, 0);
}

// Fills a w x h bitmap from a linear congruential sequence started at seed. The same seed always
// gives the same pixels, and all four bytes, alpha included, vary from pixel to pixel.
void MakeVaried32(XBitmap& b, int w, int h, uint32_t seed)
{
    std::vector<uint32_t> px;
    uint32_t v = seed;
    for (int i = 0; i < w * h; ++i) {
        // Unsigned wraparound makes each step modulo 2^32.
        v = v * 1664525u + 1013904223u;
        px.push_back(v);
    }
    MakeBitmap(b, w, h, 32, px);
}

}  // namespace

// Runs every table row; a mismatch prints the mode, the opacity and both inputs in hex.
TEST(BlendModes, FormulasOnChosenPixels)
{
    for (const ModeCase& c : kModeCases)
        EXPECT_EQ(BlendOne(c.mode, c.opacity, c.s, c.d), c.want)
            << "mode " << c.mode << " opacity " << c.opacity << std::hex << " s " << c.s
            << " d " << c.d;
}

// In the default-mode case, (100 * 256 + (200 - 100) * 128) >> 8 = 38400 >> 8 = 150, which is
// 0x96, and the destination's alpha 255 is kept.
TEST(BlendModes, SpecialPixels)
{
    // Multiply of 128 over 200 with o = 255: T = 100, (200 * 256 - 100 * 255) >> 8 = 100.
    EXPECT_EQ(BlendOne(XBLEND_MULTIPLY, 255, 0xFF808080, 0xFFC8C8C8), 0xFF646464u);
    // Mode 0, opacity 255, opaque destination: (d * 256 + (s - d) * sa) >> 8, alpha stays.
    EXPECT_EQ(BlendOne(XBLEND_DEFAULT, 255, 0x800000C8, 0xFF000064), 0xFF000096u);
    // A grey source in hue mode gives grey at the destination's lightness (200 + 40 + 1) / 2.
    EXPECT_EQ(BlendOne(XBLEND_HUE, 255, 0xFF808080, 0xFFC85A28), 0xFF787777u);
    // Vivid light, opaque source over alpha 200: o = 256, so the full target applies.
    EXPECT_EQ(BlendOne(XBLEND_VIVIDLIGHT, 255, 0xFFC89664, 0xC8FA3C0A), 0xFFFF4800u);
    // Colour mode of pure red over white at o = 256: the red target is 256, kept at 255.
    EXPECT_EQ(BlendOne(XBLEND_COLOR, 255, 0xFFFF0000, 0x80FFFFFF), 0xFFFFFEFEu);
}

// A destination of alpha 0 takes the source colour in each listed mode, with alpha f = opacity x
// source alpha / 255: 200 x 255 / 255 = 200, which is 0xC8.
TEST(BlendModes, TransparentDestinationTakesTheSourceWithAlphaF)
{
    for (int mode : {0, 1, 2, 6, 10, 17, 23, 26, 30, 33, 37}) {
        EXPECT_EQ(BlendOne(mode, 200, 0xFF102030, 0x00FFFFFF), 0xC8102030u) << mode;
        EXPECT_EQ(BlendOne(mode, 255, 0xFF102030, 0x00000000), 0xFF102030u) << mode;
    }
}

// Modes without a formula, including values outside the named range such as 1000 and -3, still
// combine the alphas but keep the destination colour.
TEST(BlendModes, UnnamedModesChangeOnlyTheAlpha)
{
    for (int mode : {27, 28, 29, 31, 32, 33, 34, 35, 37, 38, 1000, -3})
        // alpha 128 + ((128 * 255) >> 8) = 255; the colour stays.
        EXPECT_EQ(BlendOne(mode, 255, 0xFF0A0B0C, 0x80405060), 0xFF405060u) << mode;
}

// Opacity 0 or below leaves the destination untouched, and opacity above 255 must give the same
// result as 255, checked for several modes.
TEST(BlendOpacity, ZeroNothingAboveAndBelowClamped)
{
    for (int mode : {0, 2, 8, 14, 23, 26}) {
        EXPECT_EQ(BlendOne(mode, 0, 0xFF102030, 0x80405060), 0x80405060u) << mode;
        EXPECT_EQ(BlendOne(mode, -7, 0xFF102030, 0x80405060), 0x80405060u) << mode;
        EXPECT_EQ(BlendOne(mode, 999, 0x80102030, 0xC0405060),
                  BlendOne(mode, 255, 0x80102030, 0xC0405060)) << mode;
    }
    EXPECT_EQ(BlendOne(0, 255, 0x00102030, 0x80405060), 0x80405060u);   // transparent source
    EXPECT_EQ(BlendOne(0, 1, 0x80102030, 0x80405060), 0x80405060u);     // f = 128 / 255 = 0
}

// A 24-bit destination is refused. Offsets 3 and -2 put the 2-pixel source wholly outside the
// 3-pixel width, so nothing changes, yet the call succeeds. At (-1, 2) only source pixel (1, 0)
// lands, at (0, 2); the destination is transparent there, so the pixel is copied whole.
TEST(BlendCompositor, OverlapAndDepths)
{
    XBitmap src, dst, d24;
    MakeBitmap(src, 2, 2, 32, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    MakeBitmap(dst, 3, 3, 32);
    MakeBitmap(d24, 3, 3, 24);
    EXPECT_FALSE(AlphaBlendBitmapParallel(0, 4, &src, &d24, 255, 0, 0));
    EXPECT_TRUE(AlphaBlendBitmapParallel(0, 4, &src, &dst, 255, 3, 0));    // no overlap
    EXPECT_TRUE(AlphaBlendBitmapParallel(0, 4, &src, &dst, 255, -2, 0));   // no overlap
    EXPECT_TRUE(PixelsEqual(dst, std::vector<uint32_t>(9, 0), L"blend-none"));
    EXPECT_TRUE(AlphaBlendBitmapParallel(0, 4, &src, &dst, 255, -1, 2));
    EXPECT_TRUE(PixelsEqual(dst, {0, 0, 0, 0, 0, 0, 0xFF000002, 0, 0}, L"blend-offset"));
}

// Each case lists the span heights expected. Spans are contiguous, start at row 0 and end at the
// height, and the last span takes the remainder: 130 rows over 4 give 32, 32, 32, 34. A side of
// 127 or a count of 1 keeps one span, and a count of 12 yields only 8 spans of 25 rows.
TEST(BlendCompositor, RowSplit)
{
    struct Case {
        int count, width, height;
        std::vector<int> sizes;
    } cases[] = {
        {4, 128, 128, {32, 32, 32, 32}},
        {4, 127, 500, {500}},   // a side of 127 stays on the calling thread
        {4, 500, 127, {127}},
        {1, 500, 500, {500}},
        {4, 128, 130, {32, 32, 32, 34}},
        {12, 200, 200, {25, 25, 25, 25, 25, 25, 25, 25}},
    };
    for (const Case& c : cases) {
        // Sized for the largest worker count, which no split exceeds.
        XRowSpan spans[XBLEND_MAX_WORKERS];
        const int n = SplitBlendRows(c.count, c.width, c.height, spans);
        std::vector<int> sizes;
        // next carries the end of the previous span, so each span must start where the last one
        // stopped.
        int next = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(spans[i].first, next);
            next = spans[i].last;
            sizes.push_back(spans[i].last - spans[i].first);
        }
        EXPECT_EQ(next, c.height);
        EXPECT_EQ(sizes, c.sizes) << c.count << " " << c.width << "x" << c.height;
    }
}

// Every mode over the worker pool (an overlap above its threshold, split into 8 blocks) gives
// the one-thread result.
TEST(BlendCompositor, WorkersGiveTheSameResultInEveryMode)
{
    LowPoolThreshold low;
    // Offset (5, -3) into the 260 x 210 destination cuts the top 3 rows and keeps the full
    // 250-pixel width.
    const int w = 250, h = 200;   // an overlap of 250 x 197 pixels
    static_assert(250 * 197 >= kTestPoolPixels);
    XBitmap src, base;
    MakeVaried32(src, w, h, 7);
    MakeVaried32(base, w + 10, h + 10, 11);
    // Every mode up to and including XBLEND_UNKNOWN is run; odd modes use opacity 255 and even
    // ones 170, so both opacities are covered across the modes.
    for (int mode = 0; mode <= XBLEND_UNKNOWN; ++mode) {
        const int opacity = mode % 2 ? 255 : 170;
        XBitmap one, many;
        // one and many start as identical copies of base, so any difference comes from the worker
        // split.
        MakeBitmap(one, base.width, base.height, 32);
        MakeBitmap(many, base.width, base.height, 32);
        ASSERT_TRUE(CopyBitmapPixels(&one, &base) && CopyBitmapPixels(&many, &base));
        ASSERT_TRUE(AlphaBlendBitmapParallel(mode, 1, &src, &one, opacity, 5, -3));
        ASSERT_TRUE(AlphaBlendBitmapParallel(mode, 8, &src, &many, opacity, 5, -3));
        EXPECT_TRUE(PixelsEqual(many, PixelsOf(one), L"blend-workers")) << mode;
    }
}

// Mode 0 at opacity 255 and the plain blend agree except where both alphas are opaque: the
// plain blend copies an opaque source, the compositor weighs it by 255.
TEST(BlendCompositor, ModeZeroAgainstThePlainBlend)
{
    // Pixel 0 is alpha 128 over 128, pixel 1 lies over a transparent destination, and pixel 2 is
    // opaque over opaque.
    XBitmap src, a, b;
    MakeBitmap(src, 3, 1, 32, {0x800000C8, 0x400A0B0C, 0xFF0000C8});
    MakeBitmap(a, 3, 1, 32, {0x80000064, 0x00FFFFFF, 0xFF000064});
    MakeBitmap(b, 3, 1, 32, {0x80000064, 0x00FFFFFF, 0xFF000064});
    ASSERT_TRUE(AlphaBlendBitmapParallel(0, 1, &src, &a, 255, 0, 0));
    ASSERT_TRUE(AlphaBlendBitmap(&src, &b, 0, 0, 0, 0, -1, -1));
    EXPECT_EQ(PixelAt(a, 0, 0), PixelAt(b, 0, 0));
    EXPECT_EQ(PixelAt(a, 1, 0), PixelAt(b, 1, 0));
    // The plain blend copies the opaque source exactly.
    EXPECT_EQ(PixelAt(b, 2, 0), 0xFF0000C8u);
    EXPECT_EQ(PixelAt(a, 2, 0), 0xFF0000C7u);   // (100 * 256 + 100 * 255) >> 8
}

// Mode 0 over every pair of source and destination alpha, at a few opacities, against the
// compositor's rules as written.
TEST(BlendModes, ModeZeroEveryAlphaPair)
{
    // Restates mode 0 directly. A transparent source or a zero f leaves d, a transparent
    // destination takes the source with alpha f, an opaque destination mixes with o = f, and
    // otherwise o and the new alpha are rescaled. For source and destination alpha 128 at opacity
    // 255: f = 128, o = 32768 / (64 + 128) = 170 and alpha = 128 + 64 = 192.
    auto reference = [](uint32_t s, uint32_t d, int opacity) -> uint32_t {
        const int sa = int(s >> 24), da = int(d >> 24);
        if (sa == 0)
            return d;
        // Truncating division: opacity 200 and alpha 128 give 25600 / 255 = 100.
        const int f = opacity * sa / 255;
        if (f == 0)
            return d;
        if (da == 0)
            return (s & 0xFFFFFF) | uint32_t(f) << 24;
        int o = f, alpha = da;
        if (da != 255) {
            o = (f * 256) / ((((256 - f) * da) >> 8) + f);
            alpha = da + (((256 - da) * f) >> 8);
        }
        uint32_t out = uint32_t(alpha) << 24;
        for (int c = 0; c < 3; ++c) {
            const int sc = int((s >> (8 * c)) & 0xFF), dc = int((d >> (8 * c)) & 0xFF);
            // o never exceeds 256, so dc * 256 + (sc - dc) * o equals dc * (256 - o) + sc * o,
            // which stays between 0 and 255 * 256; each channel therefore fits its byte after the
            // shift.
            out |= uint32_t((dc * 256 + (sc - dc) * o) >> 8) << (8 * c);
        }
        return out;
    };
    // Opacity 3 makes f zero for every source alpha below 85, so the early return is exercised.
    for (int opacity : {255, 200, 3}) {
        std::vector<uint32_t> s, d, want;
        // Columns take source alpha x & 255, covering 0 to 255 with 0 and 1 again in the last two
        // columns, and rows take destination alpha y, so every pair of alphas appears.
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 258; ++x) {
                const uint32_t a = x & 255;
                s.push_back(a << 24 | ((a * 3 + y) & 255) << 16 | ((a ^ y) & 255) << 8 | (y & 255));
                d.push_back(y << 24 | ((x * 9) & 255) << 16 | ((255 - y) & 255) << 8 | (x & 255));
                want.push_back(reference(s.back(), d.back(), opacity));
            }
        XBitmap src, dst;
        MakeBitmap(src, 258, 256, 32, s);
        MakeBitmap(dst, 258, 256, 32, d);
        // Four workers over the 258 x 256 bitmap must match the reference pixel for pixel.
        ASSERT_TRUE(AlphaBlendBitmapParallel(XBLEND_DEFAULT, 4, &src, &dst, opacity, 0, 0));
        EXPECT_TRUE(PixelsEqual(dst, want, L"blend-mode0-pairs")) << "opacity " << opacity;
    }
}

// A block of the source blends exactly like a whole source cut to that block, wherever the
// block and its place are clipped.
TEST(BlendCompositor, BlockOfTheSource)
{
    XBitmap src;
    MakeVaried32(src, 150, 140, 7);
    const struct {
        int sx, sy, w, h, dx, dy;
    } cases[] = {
        {10, 20, 60, 50, 5, 7},      // inside both
        {-5, 0, 30, 30, 0, 0},       // block starts left of the source
        {140, 130, 40, 40, 2, 2},    // block runs past the source
        {0, 0, 150, 140, -20, -10},  // place starts outside the destination
        {0, 0, 150, 140, 120, 100},  // place runs past the destination
        {0, 0, 0, 10, 0, 0},         // empty block
    };
    for (const auto& c : cases) {
        XBitmap viaBlock, viaCut, cut;
        MakeVaried32(viaBlock, 160, 150, 11);
        MakeVaried32(viaCut, 160, 150, 11);
        // Mode 14 at opacity 200 with 8 workers blends only the requested block of src.
        ASSERT_TRUE(AlphaBlendBitmapRectParallel(14, 8, &src, c.sx, c.sy, c.w, c.h, &viaBlock, 200,
                                                 c.dx, c.dy));
        // The same by hand: copy the clipped block into its own bitmap first.
        const int x0 = std::max(c.sx, 0), y0 = std::max(c.sy, 0);
        const int x1 = std::min(c.sx + c.w, src.width), y1 = std::min(c.sy + c.h, src.height);
        // An empty clipped block blends nothing, so viaCut stays as made and the block call must
        // leave viaBlock the same.
        if (x1 > x0 && y1 > y0) {
            ASSERT_TRUE(cut.Create(x1 - x0, y1 - y0, 32));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) cut.SetPixel(x - x0, y - y0, src.GetPixel(x, y));
            ASSERT_TRUE(AlphaBlendBitmapParallel(14, 1, &cut, &viaCut, 200, c.dx + (x0 - c.sx),
                                                 c.dy + (y0 - c.sy)));
        }
        EXPECT_TRUE(PixelsEqual(viaBlock, PixelsOf(viaCut), L"blend-block"))
            << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " at " << c.dx << "," << c.dy;
    }
    // The block variant refuses a 24-bit destination too.
    XBitmap d24;
    ASSERT_TRUE(d24.Create(4, 4, 24));
    EXPECT_FALSE(AlphaBlendBitmapRectParallel(0, 1, &src, 0, 0, 4, 4, &d24, 255, 0, 0));
}
