/*
 * Tests XTextShadow by driving it in the order the drawing code needs: SetShadow parses the
 * attribute into specs, PrepareMask gives a blank mask for the text, ComputeContentBox finds the
 * ink in it, RenderLayers builds coloured bitmaps from the mask and specs, and DrawLayers
 * composites them onto a target. Rather than rendering glyphs, the tests paint a square into the
 * mask the way GDI leaves white text, with colour white and alpha 0. Layers are read back pixel by
 * pixel in 0xAABBGGRR, so opaque red is 0xFF0000FF.
 */
#include <gtest/gtest.h>

#include "skin/controls/textshadow.h"
#include "tests/skin/controls/text_test_util.h"

namespace {

// A shadow whose mask is a white square (as GDI leaves white text: alpha 0) at square.
void MakeSquareMask(XTextShadow& shadow, int width, int height, const RECT& square) {
    // The square is painted after PrepareMask, and the box is computed last so it sees the square.
    ASSERT_TRUE(shadow.PrepareMask(L"text", width, height, 255));
    shadow.mask.FillRect(square, 0x00FFFFFF);
    shadow.ComputeContentBox();
}

uint32_t Pixel(const XBitmap& b, int x, int y) { return b.GetPixel(x, y); }

}  // namespace

// Each comma-separated entry is dx, dy, blur and a colour, with offsets and blur scaled by dpi/96
// and cut toward zero: 3 at 144 DPI is 4.5, stored as 4, and -3 at 120 DPI is -3.75, stored as -3.
// A fifth token counts only as "@"; an entry without a colour is dropped, empty entries are
// skipped, words in number places give 0, and transparent gives -1. Colours are 0x00BBGGRR, so red
// is 0x0000FF.
TEST(XTextShadow, ParsesEntries) {
    struct Case {
        const wchar_t* value;
        int dpi;
        std::vector<XShadowSpec> specs;   // dy, dx, blur, colour, blend
    } cases[] = {
        {L"2 2 3 red", 144, {{3, 3, 4, 0x0000FF, 0}}},
        {L"2 2 3 red", 96, {{2, 2, 3, 0x0000FF, 0}}},
        {L"-3 1 0 black", 120, {{1, -3, 0, 0, 0}}},
        {L"1 2 3 #00ff00 @ extra", 96, {{2, 1, 3, 0x00FF00, 1}}},
        {L"1 2 3 #00ff00 x", 96, {{2, 1, 3, 0x00FF00, 0}}},
        {L"1 1 1", 96, {}},
        {L"1 1 1, 4 5 6 blue", 96, {{5, 4, 6, 0xFF0000, 0}}},
        {L" 1  1   0 blue ,, ,2 2 0 red,", 96, {{1, 1, 0, 0xFF0000, 0}, {2, 2, 0, 0x0000FF, 0}}},
        {L"a b c red", 96, {{0, 0, 0, 0x0000FF, 0}}},
        {L"0 0 2 transparent", 96, {{0, 0, 2, -1, 0}}},
        {L"", 96, {}},
    };
    for (const auto& c : cases) {
        XTextShadow shadow(c.dpi);
        // Every value, the empty one included, is accepted.
        EXPECT_TRUE(shadow.SetShadow(c.value));
        ASSERT_EQ(shadow.specs.size(), c.specs.size()) << c.value;
        for (size_t i = 0; i < c.specs.size(); ++i) {
            const XShadowSpec& got = shadow.specs[i];
            const XShadowSpec& want = c.specs[i];
            EXPECT_EQ(got.dx, want.dx) << c.value;
            EXPECT_EQ(got.dy, want.dy) << c.value;
            EXPECT_EQ(got.blur, want.blur) << c.value;
            EXPECT_EQ(got.colour, want.colour) << c.value;
            EXPECT_EQ(got.blendIntoPrevious, want.blendIntoPrevious) << c.value;
        }
    }
}

// A second SetShadow is refused and leaves the first list as it was.
TEST(XTextShadow, ParsesOnlyOnce) {
    XTextShadow shadow(96);
    EXPECT_TRUE(shadow.SetShadow(L"1 1 0 red"));
    EXPECT_FALSE(shadow.SetShadow(L"2 2 0 blue, 3 3 0 green"));
    ASSERT_EQ(shadow.specs.size(), 1u);
    EXPECT_EQ(shadow.specs[0].dx, 1);
}

TEST(XTextShadow, ContentBox) {
    XTextShadow shadow(96);
    MakeSquareMask(shadow, 40, 30, RECT{5, 7, 12, 20});
    // The box is left and top, then width 12-5=7 and height 20-7=13.
    EXPECT_EQ(shadow.contentBox, (XShadowBox{5, 7, 7, 13}));

    XTextShadow empty(96);
    ASSERT_TRUE(empty.PrepareMask(L"x", 40, 30, 255));
    empty.ComputeContentBox();
    // A mask with nothing painted has no ink, and its box has zero height.
    EXPECT_EQ(empty.contentBox, (XShadowBox{0, 30, 40, 0}));
}

// The red layer moves the square at 10..19 by dx 2, dy 3 to x 12..21, y 13..22; the blue one by
// -2, -3 to x 8..17, y 7..16. Each spec gets its own layer, in order.
TEST(XTextShadow, LayersAreShiftedColouredMasks) {
    XTextShadow shadow(96);
    ASSERT_TRUE(shadow.SetShadow(L"2 3 0 red, -2 -3 0 blue"));
    MakeSquareMask(shadow, 40, 40, RECT{10, 10, 20, 20});
    shadow.RenderLayers();
    ASSERT_EQ(shadow.layers.size(), 2u);
    const XBitmap& red = *shadow.layers[0];
    EXPECT_EQ(Pixel(red, 12, 13), 0xFF0000FFu);
    EXPECT_EQ(Pixel(red, 21, 22), 0xFF0000FFu);
    EXPECT_EQ(Pixel(red, 10, 10) >> 24, 0u);   // left transparent where the mask did not move
    const XBitmap& blue = *shadow.layers[1];
    EXPECT_EQ(Pixel(blue, 8, 7), 0xFFFF0000u);
    EXPECT_EQ(Pixel(blue, 19, 19) >> 24, 0u);
}

// The "@" on blue merges it into the red layer, so there is one layer; at 15,15, which both
// squares cover, blue is drawn over red.
TEST(XTextShadow, AtSignBlendsIntoThePreviousLayer) {
    XTextShadow shadow(96);
    ASSERT_TRUE(shadow.SetShadow(L"2 3 0 red, -2 -3 0 blue @"));
    MakeSquareMask(shadow, 40, 40, RECT{10, 10, 20, 20});
    shadow.RenderLayers();
    ASSERT_EQ(shadow.layers.size(), 1u);
    const XBitmap& layer = *shadow.layers[0];
    EXPECT_EQ(Pixel(layer, 21, 22), 0xFF0000FFu);   // red alone
    EXPECT_EQ(Pixel(layer, 8, 7), 0xFFFF0000u);     // blue alone
    EXPECT_EQ(Pixel(layer, 15, 15), 0xFFFF0000u);   // blue over red
}

// Both blur sizes must glow past the square's edge at 19,20 and soften it at 20,20, while the
// colour stays white.
TEST(XTextShadow, BlurSoftensTheEdges) {
    for (const wchar_t* value : {L"0 0 3 white", L"0 0 500 white"}) {
        XTextShadow shadow(96);
        ASSERT_TRUE(shadow.SetShadow(value));
        MakeSquareMask(shadow, 60, 40, RECT{20, 10, 40, 30});
        shadow.RenderLayers();
        ASSERT_EQ(shadow.layers.size(), 1u) << value;
        const XBitmap& layer = *shadow.layers[0];
        const uint32_t outside = Pixel(layer, 19, 20) >> 24;
        const uint32_t inside = Pixel(layer, 20, 20) >> 24;
        EXPECT_GT(outside, 0u) << value;       // the glow reaches past the square
        EXPECT_LT(inside, 255u) << value;      // and the edge is soft
        EXPECT_EQ(Pixel(layer, 19, 20) & 0xFFFFFF, 0xFFFFFFu) << value;
    }
}

// A transparent entry still makes a layer, but it has no ink: the ink box ends at 0.
TEST(XTextShadow, TransparentColourDrawsNothing) {
    XTextShadow shadow(96);
    ASSERT_TRUE(shadow.SetShadow(L"1 1 0 transparent"));
    MakeSquareMask(shadow, 40, 40, RECT{10, 10, 20, 20});
    shadow.RenderLayers();
    ASSERT_EQ(shadow.layers.size(), 1u);
    EXPECT_EQ(InkBox(*shadow.layers[0], 0, true).right, 0);
}

// A system colour is kept as a negative value below -1, and negating it gives the index for
// GetSysColor; only the colour bytes are compared.
TEST(XTextShadow, SystemColoursAreLookedUp) {
    XTextShadow shadow(96);
    ASSERT_TRUE(shadow.SetShadow(L"0 0 0 COLOR_WINDOWTEXT"));
    ASSERT_LT(shadow.specs[0].colour, -1);
    MakeSquareMask(shadow, 40, 40, RECT{10, 10, 20, 20});
    shadow.RenderLayers();
    ASSERT_EQ(shadow.layers.size(), 1u);
    EXPECT_EQ(Pixel(*shadow.layers[0], 15, 15) & 0xFFFFFF,
              GetSysColor(-shadow.specs[0].colour) & 0xFFFFFF);
}

// The square at 10..29 drawn at offset 50,20 lands at 60..79 by 30..49; the clip then cuts it to
// end at 70,40.
TEST(XTextShadow, DrawLayersCompositesWithinTheClip) {
    XTextShadow shadow(96);
    ASSERT_TRUE(shadow.SetShadow(L"0 0 0 red"));
    MakeSquareMask(shadow, 40, 40, RECT{10, 10, 30, 30});
    shadow.RenderLayers();
    XBitmap target;
    ASSERT_TRUE(MakeFilledBitmap(target, 100, 100, 0xFFFFFFFF));
    shadow.DrawLayers(&target, 50, 20, nullptr);
    EXPECT_EQ(InkBox(target, 0xFFFFFF), (RECT{60, 30, 80, 50}));
    EXPECT_EQ(Pixel(target, 65, 35), 0xFF0000FFu);

    target.Fill(0xFFFFFFFF);
    const RECT clip{0, 0, 70, 40};
    shadow.DrawLayers(&target, 50, 20, &clip);
    EXPECT_EQ(InkBox(target, 0xFFFFFF), (RECT{60, 30, 70, 40}));

    // Nothing without layers or a bitmap.
    XTextShadow none(96);
    none.DrawLayers(&target, 0, 0, nullptr);
    shadow.DrawLayers(nullptr, 0, 0, nullptr);
}
