// Drawing operations: clipping, copies between depths, alpha compositing, tiling, lines and
// outlines, skin picture layouts and the align modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/draw.h"
#include "tests/image/bitmap_test_util.h"

namespace {

// A picture of a bitmap: '#' where the pixel equals ink, '.' where it is 0, 'o' elsewhere.
std::vector<std::string> Art(const XBitmap& b, uint32_t ink)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.height; ++y) {
        std::string row;
        for (int x = 0; x < b.width; ++x) {
            // The match is on the whole value PixelAt returns, alpha included, so a pixel with the
            // ink's colour but a different alpha byte prints as 'o'.
            const uint32_t p = PixelAt(b, x, y);
            row += p == ink ? '#' : p == 0 ? '.' : 'o';
        }
        rows.push_back(row);
    }
    return rows;
}

// Pixels numbered by position: value (y * w + x + 1) in blue and green, alpha 255.
void MakeNumbered(XBitmap& b, int w, int h, int bpp = 32)
{
    // Each value (i + 1) * 0x0101 repeats one byte in blue and green: index 5 gives 0x0606, or
    // 0xFF000606 at 32 bits. Other depths get no alpha. Values stay distinct only while w * h is
    // at most 255; larger counts carry into the next channel.
    std::vector<uint32_t> px;
    for (int i = 0; i < w * h; ++i)
        px.push_back((bpp == 32 ? 0xFF000000u : 0u) | uint32_t(i + 1) * 0x0101u);
    MakeBitmap(b, w, h, bpp, px);
}
// Matches what MakeNumbered stores at (x, y) in a 32-bit bitmap of width w. For w = 9, (2, 1): 1 *
// 9 + 2 + 1 = 12 gives 0xFF000C0C.
uint32_t Numbered(int w, int x, int y) { return 0xFF000000u | uint32_t(y * w + x + 1) * 0x0101u; }

// The expected picture of a layout as a map from each destination pixel to a source pixel
// (or 0 where nothing is drawn).
template <class F>
std::vector<uint32_t> Expected(int w, int h, F sourceOf)
{
    // Rows top to bottom, each left to right: the same row-major order as the pixel lists this
    // file hands to MakeBitmap and PixelsEqual.
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(sourceOf(x, y));
    return out;
}

}  // namespace

// ---- Clipping --------------------------------------------------------------------------------

TEST(DrawClip, ClipBlitRectCases)
{
    // The 10 x 8 source is clipped against either a 20 x 20 destination or a 6-wide one, so one
    // case can show the width limit coming from the destination.
    XBitmap src, dst, narrow;
    MakeBitmap(src, 10, 8, 32);
    MakeBitmap(dst, 20, 20, 32);
    MakeBitmap(narrow, 6, 20, 32);
    // The inputs are followed by the expected result and the expected values of all six in/out
    // arguments. A width or height of -1 takes the rest of the source. In the first case, dx = -5
    // moves the source start to column 5 and leaves 10 - 5 = 5 columns by 8 rows.
    struct Case {
        const XBitmap* dst;
        int dx, dy, sx, sy, w, h;
        bool ok;
        int rdx, rdy, rsx, rsy, rw, rh;
    } cases[] = {
        {&dst, -5, 0, 0, 0, -1, -1, true, 0, 0, 5, 0, 5, 8},        // from source column 5
        {&narrow, 0, 0, 0, 0, -1, -1, true, 0, 0, 0, 0, 6, 8},      // the destination's width
        {&dst, 3, 2, -2, -3, 6, 6, true, 5, 5, 0, 0, 4, 3},         // negative source origin
        {&dst, 18, 19, 0, 0, 5, 5, true, 18, 19, 0, 0, 2, 1},       // cut at the far edges
        {&dst, 20, 0, 0, 0, -1, -1, false, 20, 0, 0, 0, -1, -1},    // beside the destination
        {&dst, 0, 0, 10, 0, 3, 3, false, 0, 0, 10, 0, 3, 3},        // behind the source
        {&dst, -10, 0, 0, 0, 10, 3, false, -10, 0, 0, 0, 10, 3},    // cut away entirely
        {&dst, 0, 0, 0, 0, 0, 3, false, 0, 0, 0, 0, 0, 3},
    };
    // In the negative-origin case, sx = -2 shifts dx from 3 to 5 and cuts w from 6 to 4. sy = -3
    // shifts dy from 2 to 5 and cuts h to 3. In every failing case the arguments are expected back
    // exactly as passed.
    for (const Case& c : cases) {
        // Local copies, because ClipBlitRect rewrites its position and size arguments through
        // references.
        int dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
        EXPECT_EQ(XBitmap::ClipBlitRect(&src, c.dst, dx, dy, sx, sy, w, h), c.ok)
            << c.dx << "," << c.dy << " " << c.sx << "," << c.sy;
        EXPECT_EQ(std::vector<int>({dx, dy, sx, sy, w, h}),
                  std::vector<int>({c.rdx, c.rdy, c.rsx, c.rsy, c.rw, c.rh}))
            << c.dx << "," << c.dy << " " << c.sx << "," << c.sy;
    }
}

// ---- Copies by depth ---------------------------------------------------------------------------

TEST(DrawCopy, ThirtyTwoOnTwentyFourCompositesBySourceAlpha)
{
    XBitmap src, dst;
    MakeBitmap(src, 3, 1, 32, {0x80000000 | 200, 0x00FFFFFF, 0xFF0A0B0C});
    MakeBitmap(dst, 3, 1, 24, {100, 0x112233, 0x445566});
    // The blend flag is false, yet a 32-bit source on a 24-bit destination is still weighted by
    // source alpha. Alpha 0 leaves 0x112233, and alpha 255 copies only the colour, since the
    // destination has no alpha byte.
    ASSERT_TRUE(XBitmap::Draw(&src, &dst, 0, 0, 0, 0, -1, -1, false));
    // blue (100 * 256 + 128 * (200 - 100)) >> 8 = 150; green and red (0 * 256 + 0) >> 8 = 0.
    EXPECT_TRUE(PixelsEqual(dst, {150, 0x112233, 0x0A0B0C}, L"draw-32-on-24"));
}

TEST(DrawCopy, TwentyFourOnThirtyTwoSetsAlpha)
{
    XBitmap src, dst;
    MakeBitmap(src, 2, 1, 24, {0x010203, 0x040506});
    MakeBitmap(dst, 3, 1, 32, {0x11111111, 0x22222222, 0x33333333});
    // The 2-pixel source lands at x = 1 and fills columns 1 and 2 with alpha forced to 0xFF.
    // Column 0 keeps its old value, alpha included.
    ASSERT_TRUE(XBitmap::Draw(&src, &dst, 1, 0, 0, 0, -1, -1, true));
    EXPECT_TRUE(PixelsEqual(dst, {0x11111111, 0xFF010203, 0xFF040506}, L"draw-24-on-32"));
}

TEST(DrawCopy, EqualDepthsCopyRows)
{
    // With sx = 1, source columns 1-2 (values 2, 3 and 5, 6) go to destination columns 2-3 of rows
    // 1-2. That is the whole source width minus one, which exactly fits the 4 x 3 destination. The
    // same holds at 24, 32 and 128 bits.
    for (int bpp : {24, 32, 128}) {
        XBitmap src, dst;
        MakeBitmap(src, 3, 2, bpp, {1, 2, 3, 4, 5, 6});
        MakeBitmap(dst, 4, 3, bpp);
        ASSERT_TRUE(XBitmap::Draw(&src, &dst, 2, 1, 1, 0, -1, -1, false)) << bpp;
        EXPECT_TRUE(PixelsEqual(dst, {0, 0, 0, 0, 0, 0, 2, 3, 0, 0, 5, 6}, L"draw-equal")) << bpp;
    }
    XBitmap a, b;
    MakeBitmap(a, 2, 2, 64);
    MakeBitmap(b, 2, 2, 64);
    // Equal depths are not enough: a 64-bit pair is refused, as is the 24 to 128 pair that
    // follows.
    EXPECT_FALSE(XBitmap::Draw(&a, &b, 0, 0, 0, 0, -1, -1, false));
    XBitmap c24, c128;
    MakeBitmap(c24, 2, 2, 24);
    MakeBitmap(c128, 2, 2, 128);
    EXPECT_FALSE(XBitmap::Draw(&c24, &c128, 0, 0, 0, 0, -1, -1, false));
}

TEST(DrawCopy, ThirtyTwoWithBlendComposites)
{
    XBitmap src, dst, plain;
    MakeBitmap(src, 1, 1, 32, {0x800000C8});
    MakeBitmap(dst, 1, 1, 32, {0x80000064});
    MakeBitmap(plain, 1, 1, 32, {0x80000064});
    // With blending on, a 32-bit copy composites the same way AlphaBlendBitmap does. With it off,
    // the next call stores the source pixel raw, alpha byte and all.
    ASSERT_TRUE(XBitmap::Draw(&src, &dst, 0, 0, 0, 0, -1, -1, true));
    EXPECT_EQ(PixelAt(dst, 0, 0), 0xC00000A6u);   // see AlphaBlend.PartialOverPartial
    ASSERT_TRUE(XBitmap::Draw(&src, &plain, 0, 0, 0, 0, -1, -1, false));
    EXPECT_EQ(PixelAt(plain, 0, 0), 0x800000C8u);
    EXPECT_FALSE(XBitmap::Draw(&src, &dst, 5, 0, 0, 0, -1, -1, true));   // nothing left
}

// ---- Alpha compositing -------------------------------------------------------------------------

TEST(AlphaBlend, OverCompositingCases)
{
    struct Case {
        uint32_t s, d, want;
        const char* what;
    } cases[] = {
        {0x00FFFFFF, 0x80102030, 0x80102030, "transparent source leaves"},
        {0xFF0A0B0C, 0x80102030, 0xFF0A0B0C, "opaque source copies"},
        {0x400A0B0C, 0x00102030, 0x400A0B0C, "transparent destination takes the source"},
        // da 255: (d * 256 + a * (s - d)) >> 8, alpha stays.
        {0x80C86400, 0xFF6432FF, 0xFF964B7F, "opaque destination"},
        // a = da = 128: w = 32768 / (128 + 64) = 170; blue (100*256 + 170*100) >> 8 = 166;
        // alpha 128 + 64 = 192.
        {0x800000C8, 0x80000064, 0xC00000A6, "partial over partial"},
    };
    // In the opaque-destination case with a = 128: red (100 * 256 + 128 * 100) >> 8 = 150 (0x96).
    // Green (50 * 256 + 128 * 50) >> 8 = 75 (0x4B). Blue (255 * 256 - 128 * 255) >> 8 = 127
    // (0x7F).
    for (const Case& c : cases) {
        XBitmap src, dst;
        MakeBitmap(src, 1, 1, 32, {c.s});
        MakeBitmap(dst, 1, 1, 32, {c.d});
        ASSERT_TRUE(AlphaBlendBitmap(&src, &dst, 0, 0, 0, 0, -1, -1)) << c.what;
        EXPECT_EQ(PixelAt(dst, 0, 0), c.want) << c.what;
    }
}

// Unlike XBitmap::Draw, AlphaBlendBitmap reports success when clipping leaves nothing. It still
// refuses a 24-bit destination.
TEST(AlphaBlend, DepthsAndClipping)
{
    XBitmap s32, d32, d24;
    MakeBitmap(s32, 2, 2, 32, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    MakeBitmap(d32, 2, 2, 32);
    MakeBitmap(d24, 2, 2, 24);
    EXPECT_FALSE(AlphaBlendBitmap(&s32, &d24, 0, 0, 0, 0, -1, -1));
    EXPECT_TRUE(AlphaBlendBitmap(&s32, &d32, 9, 9, 0, 0, -1, -1));   // nothing to draw
    // At dx = -1, dy = 1 only source column 1, row 0 (0xFF000002) fits, landing at (0, 1), which
    // is index 2 of the row-major list.
    EXPECT_TRUE(AlphaBlendBitmap(&s32, &d32, -1, 1, 0, 0, -1, -1));
    EXPECT_TRUE(PixelsEqual(d32, {0, 0, 0xFF000002, 0}, L"alphablend-clip"));
}

TEST(AlphaBlendOpacity, ScalesTheSourceAlpha)
{
    // Here the source alpha is first scaled by opacity: p = opacity * a, and nothing changes while
    // p < 256. Otherwise t = p >> 8 replaces a in the plain rules; the next test in this file
    // traces these rules for every alpha pair.
    struct Case {
        int opacity;
        uint32_t s, d, want;
        const char* what;
    } cases[] = {
        {1, 0xFF0000FF, 0xFF000000, 0xFF000000, "1 x 255 < 256 leaves the pixel"},
        // t = (128 * 255) >> 8 = 127; blue (0 * 256 + 127 * 255) >> 8 = 126.
        {128, 0xFF0000FF, 0xFF000000, 0xFF00007E, "opaque destination, weight t"},
        {128, 0xFF0A0B0C, 0x00FFFFFF, 0x7F0A0B0C, "transparent destination takes alpha t"},
        // t = 127, da = 128: w = 32512 / (127 + 64) = 170; blue (0 + 170 * 200) >> 8 = 132;
        // alpha 128 + ((128 * 127) >> 8) = 191.
        {128, 0xFF0000C8, 0x80000000, 0xBF000084, "partial destination"},
        {255, 0x800000C8, 0x80000064, 0xC00000A6, "255 is the plain blend"},
        {0, 0xFF0000FF, 0x80000000, 0x80000000, "0 changes nothing"},
    };
    // In the transparent-destination case the source colour is stored with alpha t = 127 (0x7F)
    // rather than the source's own 0xFF.
    for (const Case& c : cases) {
        XBitmap src, dst;
        MakeBitmap(src, 1, 1, 32, {c.s});
        MakeBitmap(dst, 1, 1, 32, {c.d});
        ASSERT_TRUE(AlphaBlendBitmapOpacity(&src, c.opacity, &dst, 0, 0, 0, 0, -1, -1)) << c.what;
        EXPECT_EQ(PixelAt(dst, 0, 0), c.want) << c.what;
    }
}

// A skin's control alpha can be any int: above 255 it must act as 255 (no alpha byte above
// 255, no negative weights), below 0 as 0.
TEST(AlphaBlendOpacity, OutOfRangeOpacityIsClamped)
{
    // Nine source/destination pairs cover an opaque, a half and a faint source over transparent,
    // half and opaque destinations. Without clamping, 300 * 255 >> 8 = 298 would exceed an alpha
    // byte.
    const uint32_t sources[] = {0xFF0000FF, 0x800000C8, 0x20102030};
    const uint32_t dests[] = {0x00FFFFFF, 0x80000064, 0xFF804020};
    for (uint32_t s : sources) {
        for (uint32_t d : dests) {
            XBitmap src, high, plain, low;
            MakeBitmap(src, 1, 1, 32, {s});
            MakeBitmap(high, 1, 1, 32, {d});
            MakeBitmap(plain, 1, 1, 32, {d});
            MakeBitmap(low, 1, 1, 32, {d});
            ASSERT_TRUE(AlphaBlendBitmapOpacity(&src, 300, &high, 0, 0, 0, 0, -1, -1));
            ASSERT_TRUE(AlphaBlendBitmap(&src, &plain, 0, 0, 0, 0, -1, -1));
            ASSERT_TRUE(AlphaBlendBitmapOpacity(&src, -20, &low, 0, 0, 0, 0, -1, -1));
            // Each opacity above 255 must reproduce the plain AlphaBlendBitmap result exactly, and
            // each negative one must leave the destination untouched.
            EXPECT_EQ(PixelAt(high, 0, 0), PixelAt(plain, 0, 0)) << std::hex << s << " " << d;
            EXPECT_EQ(PixelAt(low, 0, 0), d) << std::hex << s << " " << d;
        }
    }
}

TEST(DrawAlpha, SourceAlphaOnlyAndDestinationAlphaKept)
{
    XBitmap src, dst;
    MakeBitmap(src, 3, 1, 32, {0x800000C8, 0x00FFFFFF, 0xFF0A0B0C});
    MakeBitmap(dst, 3, 1, 32, {0x40000064, 0x40102030, 0x11223344});
    // DrawAlpha weighs source against destination with a and 255 - a, not the over rule: alpha 0
    // keeps the destination pixel, and alpha 255 copies the colour. Every destination alpha byte
    // is kept, so the third pixel ends up 0x110A0B0C.
    ASSERT_TRUE(XBitmap::DrawAlpha(&src, &dst, 0, 0));
    // blue (200 * 128 + 100 * 127) >> 8 = 149.
    EXPECT_TRUE(PixelsEqual(dst, {0x40000095, 0x40102030, 0x110A0B0C}, L"drawalpha"));
    XBitmap d24;
    MakeBitmap(d24, 3, 1, 24);
    // A 24-bit destination, or a position that puts the source wholly outside, makes DrawAlpha
    // fail.
    EXPECT_FALSE(XBitmap::DrawAlpha(&src, &d24, 0, 0));
    EXPECT_FALSE(XBitmap::DrawAlpha(&src, &dst, 3, 0));
}

// ---- Tiling and state frames -------------------------------------------------------------------

TEST(DrawTiled, RepeatsAndCutsAtTheEdges)
{
    XBitmap src, dst;
    MakeNumbered(src, 2, 2);
    MakeBitmap(dst, 6, 4, 32);
    // RECT right and bottom are exclusive, so {1, 1, 6, 4} covers columns 1-5 and rows 1-3. The -1
    // block sizes take the whole source. Tiles start at the rectangle's corner, hence (x - 1) % 2
    // and (y - 1) % 2.
    EXPECT_TRUE(XBitmap::DrawTiled(&src, &dst, RECT{1, 1, 6, 4}, -1, -1, -1, -1, false));
    EXPECT_TRUE(PixelsEqual(dst, Expected(6, 4, [](int x, int y) -> uint32_t {
        if (x < 1 || y < 1)
            return 0;
        return Numbered(2, (x - 1) % 2, (y - 1) % 2);
    }), L"tiled"));
}

TEST(DrawTiled, SourceBlockAndRegionsOutsideTheBitmap)
{
    XBitmap src, dst;
    MakeNumbered(src, 4, 4);
    MakeBitmap(dst, 5, 2, 32);
    // Block (1, 2) of 3 x 1 from x = -4: tiles at -4, -1, 2, 5 ...
    EXPECT_TRUE(XBitmap::DrawTiled(&src, &dst, RECT{-4, 0, 100, 1}, 1, 2, 3, 1, false));
    EXPECT_TRUE(PixelsEqual(dst, Expected(5, 2, [](int x, int y) -> uint32_t {
        return y == 0 ? Numbered(4, 1 + (x + 4) % 3, 2) : 0;
    }), L"tiled-block"));
    XBitmap untouched;
    MakeBitmap(untouched, 5, 2, 32);
    // A source block of width 0 draws nothing, yet the call still succeeds.
    EXPECT_TRUE(XBitmap::DrawTiled(&src, &untouched, RECT{0, 0, 5, 2}, 0, 0, 0, 2, false));
    EXPECT_TRUE(PixelsEqual(untouched, std::vector<uint32_t>(10, 0), L"tiled-none"));
}

TEST(DrawStateFrame, DrawsOneOfFourBlended)
{
    XBitmap strip, dst;
    // The 8-wide strip holds four pictures of 2 columns each, so picture 2 is columns 4-5: an
    // opaque 0xFF0000C8 and a half-alpha 0x800000C8.
    MakeBitmap(strip, 8, 1, 32, {1, 2, 3, 4, 0xFF0000C8, 0x800000C8, 7, 8});
    MakeBitmap(dst, 3, 1, 32, {0x80000064, 0x80000064, 0x80000064});
    EXPECT_TRUE(XBitmap::DrawStateFrame(&strip, &dst, 1, 0, 2));
    // Drawn at x = 1 in the 3-wide destination, the opaque pixel replaces column 1. The half-alpha
    // one composites to 0xC00000A6 as in AlphaBlend. Column 0 is untouched.
    EXPECT_TRUE(PixelsEqual(dst, {0x80000064, 0xFF0000C8, 0xC00000A6}, L"stateframe"));
    EXPECT_FALSE(XBitmap::DrawStateFrame(&strip, &dst, 0, 0, 4));   // no fifth picture
}

TEST(DrawBitBlt, CopiesADibSectionToADC)
{
    XBitmap src, target;
    // Create, unlike MakeBitmap, gives a bitmap that can hand out a DC. The heap-built bitmap at
    // the end of the test is refused for that reason.
    ASSERT_TRUE(src.Create(3, 2, 32));
    src.Fill(0xFF102030);
    ASSERT_TRUE(target.Create(3, 2, 32));
    HDC dc = target.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(XBitmap::BitBltTo(&src, dc));   // through a temporary DC
    // GDI may batch drawing calls, so GdiFlush is needed before the target's pixel memory is read
    // directly. The alpha byte is masked off because only the colour is checked after the blit.
    GdiFlush();
    EXPECT_EQ(target.GetPixel(2, 1) & 0xFFFFFF, 0x102030u);
    target.Fill(0);
    // The second blit runs while the source holds a DC of its own, checking the other path through
    // BitBltTo; target was cleared first so the colour must come from this blit.
    ASSERT_NE(src.GetDC(), nullptr);
    EXPECT_TRUE(XBitmap::BitBltTo(&src, dc));   // from its own DC
    GdiFlush();
    EXPECT_EQ(target.GetPixel(0, 0) & 0xFFFFFF, 0x102030u);
    src.ReleaseDC();
    target.ReleaseDC();

    XBitmap heap;
    MakeBitmap(heap, 2, 2, 32);
    EXPECT_FALSE(XBitmap::BitBltTo(&heap, dc));
}

// ---- Lines and rectangles ------------------------------------------------------------------------

TEST(DrawLines, ClampedToTheBitmap)
{
    XBitmap b;
    MakeBitmap(b, 6, 4, 32);
    // The arguments are x1, y, x2, and both ends are inclusive. The colour's red and blue bytes
    // swap when stored, so 0xFF0000FF becomes the ink 0xFFFF0000.
    b.DrawHLine(-3, 0, 2, 0xFF0000FF);   // clamped to 0..2
    b.DrawHLine(4, 1, 99, 0xFF0000FF);   // clamped to 4..5
    b.DrawHLine(3, 2, 2, 0xFF0000FF);    // x2 < x1: nothing
    b.DrawHLine(0, 4, 5, 0xFF0000FF);    // below the bitmap
    // A vertical line from row 2 down to 9 is cut at row 3. Its alpha 0x80 makes the stored
    // 0x800000FF differ from the ink, so it prints as 'o'.
    b.DrawVLine(1, 2, 9, 0x80FF0000);
    EXPECT_EQ(Art(b, 0xFFFF0000), (std::vector<std::string>{
        "###...",
        "....##",
        ".o....",
        ".o....",
    }));
    EXPECT_EQ(PixelAt(b, 1, 3), 0x800000FFu);   // alpha from bits 24-31
}

// A line wholly beside the bitmap draws nothing rather than a pixel on the near edge.
TEST(DrawLines, LinesBesideTheBitmapDrawNothing)
{
    XBitmap b;
    MakeBitmap(b, 4, 4, 32);
    // Each line here lies wholly outside the 4 x 4 bitmap on one side, and the rectangle is wholly
    // above and to the left of it.
    b.DrawHLine(-5, 1, -2, 0xFFFFFFFF);
    b.DrawHLine(4, 2, 9, 0xFFFFFFFF);
    b.DrawVLine(1, -9, -1, 0xFFFFFFFF);
    b.DrawVLine(2, 4, 8, 0xFFFFFFFF);
    b.DrawRect(RECT{-10, -10, -2, -2}, 0xFFFFFFFF);
    EXPECT_TRUE(PixelsEqual(b, std::vector<uint32_t>(16, 0), L"lines-beside"));
}

TEST(DrawLines, TwentyFourBitsAndOtherDepths)
{
    XBitmap b24, b64;
    MakeBitmap(b24, 3, 1, 24);
    // At 24 bits the alpha byte is dropped and the red/blue swap still applies: 0xFF112233 is
    // stored as 0x332211 on columns 0-1.
    b24.DrawHLine(0, 0, 1, 0xFF112233);
    EXPECT_TRUE(PixelsEqual(b24, {0x332211, 0x332211, 0}, L"lines-24"));
    MakeBitmap(b64, 2, 1, 64);
    // Depths other than 24 and 32 are left untouched.
    b64.DrawHLine(0, 0, 1, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(b64, 0, 0), 0u);
}

TEST(DrawRect, InclusiveOutline)
{
    XBitmap b;
    MakeBitmap(b, 5, 4, 32);
    // Right and bottom are inclusive here, unlike the RECTs of DrawTiled: {1, 0, 3, 2} outlines
    // columns 1-3 and rows 0-2.
    b.DrawRect(RECT{1, 0, 3, 2}, 0xFFFFFFFF);
    EXPECT_EQ(Art(b, 0xFFFFFFFF), (std::vector<std::string>{
        ".###.",
        ".#.#.",
        ".###.",
        ".....",
    }));
}

TEST(DrawRoundRect, CornerStyles)
{
    struct Case {
        int size, style;
        std::vector<std::string> art;
    } cases[] = {
        {10, 2, {"..######..",
                 ".#......#.",
                 "#........#",
                 "#........#",
                 "#........#",
                 "#........#",
                 "#........#",
                 "#........#",
                 ".#......#.",
                 "..######.."}},
        {12, 4, {"....####....",
                 "..##....##..",
                 ".#........#.",
                 ".#........#.",
                 "#..........#",
                 "#..........#",
                 "#..........#",
                 "#..........#",
                 ".#........#.",
                 ".#........#.",
                 "..##....##..",
                 "....####...."}},
        {12, 6, {"....####....",   // 5 to 7 act as 4
                 "..##....##..",
                 ".#........#.",
                 ".#........#.",
                 "#..........#",
                 "#..........#",
                 "#..........#",
                 "#..........#",
                 ".#........#.",
                 ".#........#.",
                 "..##....##..",
                 "....####...."}},
        {18, 8, {".....########.....",
                 "....#........#....",
                 "..##..........##..",
                 "..#............#..",
                 ".#..............#.",
                 "#................#",
                 "#................#",
                 "#................#",
                 "#................#",
                 "#................#",
                 "#................#",
                 "#................#",
                 "#................#",
                 ".#..............#.",
                 "..#............#..",
                 "..##..........##..",
                 "....#........#....",
                 ".....########....."}},
        // Style 9: the corners of 8, lines inset by 9.
        {20, 9, {".....###.##.###.....",
                 "....#..........#....",
                 "..##............##..",
                 "..#..............#..",
                 ".#................#.",
                 "#..................#",
                 "#..................#",
                 "#..................#",
                 "....................",
                 "#..................#",
                 "#..................#",
                 "....................",
                 "#..................#",
                 "#..................#",
                 "#..................#",
                 ".#................#.",
                 "..#..............#..",
                 "..##............##..",
                 "....#..........#....",
                 ".....###.##.###....."}},
        // Too small for style 3 (4 < 6): a plain rectangle.
        {5, 3, {"#####", "#...#", "#...#", "#...#", "#####"}},
        {4, 0, {"####", "#..#", "#..#", "####"}},
    };
    // The rectangle's far edges are size - 1 because DrawRoundRect treats them as inclusive, so
    // each outline spans the whole square.
    for (const Case& c : cases) {
        XBitmap b;
        MakeBitmap(b, c.size, c.size, 32);
        b.DrawRoundRect(RECT{0, 0, c.size - 1, c.size - 1}, 0xFFFFFFFF, c.style);
        EXPECT_EQ(Art(b, 0xFFFFFFFF), c.art) << "style " << c.style;
    }
}

// Every case fills the square with ink and clears the corners to 0, so '#' marks what ClearCorners
// keeps. Style 1 removes just the four corner pixels.
TEST(ClearCorners, CornerStyles)
{
    struct Case {
        int size, style;
        std::vector<std::string> art;
    } cases[] = {
        {4, 1, {".##.", "####", "####", ".##."}},
        {10, 4, {"....##....",
                 "..######..",
                 ".########.",
                 ".########.",
                 "##########",
                 "##########",
                 ".########.",
                 ".########.",
                 "..######..",
                 "....##...."}},
        {17, 8, {".....#######.....",
                 "....#########....",
                 "..#############..",
                 "..#############..",
                 ".###############.",
                 "#################",
                 "#################",
                 "#################",
                 "#################",
                 "#################",
                 "#################",
                 "#################",
                 ".###############.",
                 "..#############..",
                 "..#############..",
                 "....#########....",
                 ".....#######....."}},
        {20, 9, std::vector<std::string>(20, std::string(20, '#'))},   // 9 clears nothing
        {7, 4, std::vector<std::string>(7, std::string(7, '#'))},     // too small
        {6, 0, std::vector<std::string>(6, std::string(6, '#'))},
    };
    for (const Case& c : cases) {
        XBitmap b;
        MakeBitmap(b, c.size, c.size, 32);
        b.Fill(0xFFFFFFFF);
        // Style 9 keeps every pixel, as does style 4 on a 7 x 7 square and style 0.
        b.ClearCorners(RECT{0, 0, c.size - 1, c.size - 1}, c.style);
        EXPECT_EQ(Art(b, 0xFFFFFFFF), c.art) << "style " << c.style;
    }
}

// What the controls do with their back buffer: outline, then clear outside it.
TEST(ClearCorners, AfterRoundRectKeepsTheOutline)
{
    XBitmap b;
    MakeBitmap(b, 12, 12, 32);
    // The grey fill (0x80808080) marks the interior. Clearing with the same style as the outline
    // removes only pixels outside the curve, so each '#' of the outline and every 'o' inside
    // survive.
    b.Fill(0x80808080);
    const RECT r{0, 0, 11, 11};
    b.DrawRoundRect(r, 0xFFFFFFFF, 4);
    b.ClearCorners(r, 4);
    EXPECT_EQ(Art(b, 0xFFFFFFFF), (std::vector<std::string>{
        "....####....",
        "..##oooo##..",
        ".#oooooooo#.",
        ".#oooooooo#.",
        "#oooooooooo#",
        "#oooooooooo#",
        "#oooooooooo#",
        "#oooooooooo#",
        ".#oooooooo#.",
        ".#oooooooo#.",
        "..##oooo##..",
        "....####....",
    }));
}

TEST(SetBitmapAlpha, ClampsAndKeepsColours)
{
    XBitmap b;
    MakeBitmap(b, 3, 1, 32, {0x10203040, 0x50607080, 0x90A0B0C0});
    // The rectangle is clipped to the 3 x 1 bitmap, leaving pixels 1-2. The alpha 300 is stored as
    // 0xFF while the colour bytes stay as they were.
    EXPECT_TRUE(SetBitmapAlpha(&b, RECT{1, -5, 9, 9}, 300));
    EXPECT_TRUE(PixelsEqual(b, {0x10203040, 0xFF607080, 0xFFA0B0C0}, L"setalpha-300"));
    // -4 clamps to 0, so pixel 0 keeps 0x203040 with alpha 0.
    EXPECT_TRUE(SetBitmapAlpha(&b, RECT{0, 0, 1, 1}, -4));
    EXPECT_EQ(PixelAt(b, 0, 0), 0x00203040u);
    // A rectangle wholly beside the bitmap, or any 24-bit bitmap, makes the call fail.
    EXPECT_FALSE(SetBitmapAlpha(&b, RECT{3, 0, 5, 1}, 10));
    XBitmap b24;
    MakeBitmap(b24, 3, 1, 24);
    EXPECT_FALSE(SetBitmapAlpha(&b24, RECT{0, 0, 3, 1}, 10));
}

// ---- Nine-grid and slices ------------------------------------------------------------------------

// A 9 x 9 source into 30 x 30 with the centre: corners 3 x 3 at full size, edges repeated
// every 3 pixels, the centre every 3 x 3.
TEST(DrawNineGrid, LargerDestinationRepeatsTheMiddleBands)
{
    XBitmap src, dst;
    MakeNumbered(src, 9, 9);
    MakeBitmap(dst, 30, 30, 32);
    // The two flags after the rectangles are passed true, false; the tests below pass false for
    // the first one to leave the centre empty.
    XBitmap::DrawNineGrid(&src, &dst, RECT{0, 0, 9, 9}, RECT{0, 0, 30, 30}, true, false);
    // map(v) gives the source row or column for a destination one. Below 3 it is the same. From 27
    // on it is v - 21, so 27-29 take the last band 6-8. Between, 3 + (v - 3) % 3 repeats the
    // middle band.
    auto map = [](int v) { return v < 3 ? v : v >= 27 ? v - 21 : 3 + (v - 3) % 3; };
    EXPECT_TRUE(PixelsEqual(dst, Expected(30, 30, [&](int x, int y) {
        return Numbered(9, map(x), map(y));
    }), L"ninegrid-30"));
}

TEST(DrawNineGrid, SmallerDestinationShrinksEveryPart)
{
    XBitmap src, dst;
    MakeNumbered(src, 9, 9);
    MakeBitmap(dst, 5, 5, 32);
    // The 5-pixel destination splits 2, 1, 2: source columns 0-1, 2 and 7-8.
    XBitmap::DrawNineGrid(&src, &dst, RECT{0, 0, 9, 9}, RECT{0, 0, 5, 5}, true, false);
    // Destination 0-1 take source 0-1, 2 takes the middle band's first column 2, and 3-4 take the
    // far corner's last two columns 7-8.
    const int map[5] = {0, 1, 2, 7, 8};
    EXPECT_TRUE(PixelsEqual(dst, Expected(5, 5, [&](int x, int y) {
        return Numbered(9, map[x], map[y]);
    }), L"ninegrid-5"));
}

TEST(DrawNineGrid, WithoutCentreAndDegenerateSizes)
{
    XBitmap src, dst;
    MakeNumbered(src, 6, 6);
    MakeBitmap(dst, 8, 8, 32);
    // With 2-pixel parts, destination 6-7 take source 4-5 (v - 2), and the centre region 2-5 in
    // both directions must stay 0.
    XBitmap::DrawNineGrid(&src, &dst, RECT{0, 0, 6, 6}, RECT{0, 0, 8, 8}, false, false);
    auto map = [](int v) { return v < 2 ? v : v >= 6 ? v - 2 : 2 + (v - 2) % 2; };
    EXPECT_TRUE(PixelsEqual(dst, Expected(8, 8, [&](int x, int y) -> uint32_t {
        if (x >= 2 && x < 6 && y >= 2 && y < 6)
            return 0;
        return Numbered(6, map(x), map(y));
    }), L"ninegrid-frame"));

    XBitmap empty;
    MakeBitmap(empty, 8, 8, 32);
    // A destination width of zero, and then a source width of zero, each draw nothing.
    XBitmap::DrawNineGrid(&src, &empty, RECT{0, 0, 6, 6}, RECT{0, 0, 0, 8}, false, false);
    XBitmap::DrawNineGrid(&src, &empty, RECT{0, 0, 0, 6}, RECT{0, 0, 8, 8}, false, false);
    EXPECT_TRUE(PixelsEqual(empty, std::vector<uint32_t>(64, 0), L"ninegrid-none"));
}

TEST(DrawNineGrid, EqualHeightsWithCentreIsAThreeSlice)
{
    XBitmap src, a, b;
    MakeNumbered(src, 9, 3);
    MakeBitmap(a, 20, 3, 32);
    MakeBitmap(b, 20, 3, 32);
    // With heights equal at 3, the first call must produce exactly what DrawThreeSliceH gives.
    XBitmap::DrawNineGrid(&src, &a, RECT{0, 0, 9, 3}, RECT{0, 0, 20, 3}, true, false);
    XBitmap::DrawThreeSliceH(&src, &b, RECT{0, 0, 9, 3}, RECT{0, 0, 20, 3}, false);
    EXPECT_TRUE(PixelsEqual(a, PixelsOf(b), L"ninegrid-threeslice"));
}

TEST(DrawThreeSlice, Horizontal)
{
    XBitmap src;
    MakeNumbered(src, 9, 2);
    // Wide: pieces of (9 + 1) / 3 = 3 columns; the middle tiled from column 3.
    XBitmap wide;
    MakeBitmap(wide, 14, 2, 32);
    // The destination rectangle starts at x = 1, so column 0 stays 0. The left piece is source 0-2
    // at 1-3, the right piece source 6-8 at 11-13 (x - 5), and the middle tiles 3-5 from x = 4.
    XBitmap::DrawThreeSliceH(&src, &wide, RECT{0, 0, 9, 2}, RECT{1, 0, 14, 2}, false);
    EXPECT_TRUE(PixelsEqual(wide, Expected(14, 2, [](int x, int y) -> uint32_t {
        if (x == 0)
            return 0;
        if (x < 4)
            return Numbered(9, x - 1, y);
        if (x >= 11)
            return Numbered(9, x - 5, y);
        return Numbered(9, 3 + (x - 4) % 3, y);
    }), L"threeslice-h-wide"));
    // Narrow (9 / 2 = 4 is not below 4): halves of 4 / 2 + 1 = 3 columns that overlap.
    XBitmap narrow;
    MakeBitmap(narrow, 4, 2, 32);
    XBitmap::DrawThreeSliceH(&src, &narrow, RECT{0, 0, 9, 2}, RECT{0, 0, 4, 2}, false);
    // Column 0 comes from the left half. Columns 1-3 show source 6-8, so the right half is drawn
    // last and covers the overlap.
    const int map[4] = {0, 6, 7, 8};
    EXPECT_TRUE(PixelsEqual(narrow, Expected(4, 2, [&](int x, int y) {
        return Numbered(9, map[x], y);
    }), L"threeslice-h-narrow"));
}

TEST(DrawThreeSlice, Vertical)
{
    XBitmap src;
    MakeNumbered(src, 2, 9);
    XBitmap tall;
    MakeBitmap(tall, 4, 14, 32);
    // Bands of 9 / 3 = 3 rows, each tiled across the destination width.
    XBitmap::DrawThreeSliceV(&src, &tall, RECT{0, 0, 2, 9}, RECT{0, 0, 4, 14}, false);
    EXPECT_TRUE(PixelsEqual(tall, Expected(4, 14, [](int x, int y) {
        const int sy = y < 3 ? y : y >= 11 ? y - 5 : 3 + (y - 3) % 3;
        return Numbered(2, x % 2, sy);
    }), L"threeslice-v-tall"));
    XBitmap shortDst;
    MakeBitmap(shortDst, 2, 4, 32);
    XBitmap::DrawThreeSliceV(&src, &shortDst, RECT{0, 0, 2, 9}, RECT{0, 0, 2, 4}, false);
    // The same overlap rule as the narrow horizontal case: the bottom band covers rows 1-3.
    const int map[4] = {0, 6, 7, 8};
    EXPECT_TRUE(PixelsEqual(shortDst, Expected(2, 4, [&](int x, int y) {
        return Numbered(2, x, map[y]);
    }), L"threeslice-v-short"));
}

TEST(DrawSideCap, CapAtEitherEndAndTheRestTiled)
{
    XBitmap src;
    MakeNumbered(src, 4, 1);   // half = 2: the rest tiles columns 2-3
    XBitmap right;
    MakeBitmap(right, 7, 1, 32);
    RECT d{0, 0, 7, 1};
    // With the last argument true the cap goes at the right: source columns 0-1 fill x = 5-6.
    // d.right shrinks by the cap's 2 columns to 5, and columns 2-3 tile the rest from x = 0.
    XBitmap::DrawSideCap(&src, &right, RECT{0, 0, 4, 1}, d, false, true);
    EXPECT_EQ(d.right, 5);
    const int rightMap[7] = {2, 3, 2, 3, 2, 0, 1};
    EXPECT_TRUE(PixelsEqual(right, Expected(7, 1, [&](int x, int) {
        return Numbered(4, rightMap[x], 0);
    }), L"sidecap-right"));

    XBitmap left;
    MakeBitmap(left, 7, 1, 32);
    d = RECT{0, 0, 7, 1};
    // With the cap at the left, the whole 4-wide source is drawn at 0-3 and d.left moves to 4.
    // Only then does the tiling of columns 2-3 fill 4-6.
    XBitmap::DrawSideCap(&src, &left, RECT{0, 0, 4, 1}, d, false, false);
    EXPECT_EQ(d.left, 4);
    const int leftMap[7] = {0, 1, 2, 3, 2, 3, 2};
    EXPECT_TRUE(PixelsEqual(left, Expected(7, 1, [&](int x, int) {
        return Numbered(4, leftMap[x], 0);
    }), L"sidecap-left"));
}

// ---- Align modes -----------------------------------------------------------------------------------

TEST(DrawAligned, CopyCentreAndLeftCentre)
{
    // Every case draws into a 5 x 5 area of a 6 x 6 destination, so row 5 and column 5 must stay 0
    // in each mode.
    XBitmap big, small;
    MakeNumbered(big, 10, 10);
    MakeNumbered(small, 3, 3);
    struct Case {
        int mode;
        const XBitmap* src;
        std::vector<uint32_t> want;
        const wchar_t* name;
    } cases[] = {
        {XIMAGE_ALIGN_DEFAULT, &small,
         Expected(6, 6, [](int x, int y) { return x < 3 && y < 3 ? Numbered(3, x, y) : 0; }),
         L"aligned-default"},
        // 10 x 10 centred in 5 x 5: dx = dy = -2, source 2-4 lands on 0-2, the rest stays.
        {XIMAGE_ALIGN_CENTER, &big,
         Expected(6, 6, [](int x, int y) {
             return x < 3 && y < 3 ? Numbered(10, x + 2, y + 2) : 0;
         }),
         L"aligned-center-big"},
        {XIMAGE_ALIGN_CENTER, &small,
         Expected(6, 6, [](int x, int y) {
             // The 3 x 3 source centred in 5 x 5 sits at (5 - 3) / 2 = 1 on both axes.
             return x >= 1 && x < 4 && y >= 1 && y < 4 ? Numbered(3, x - 1, y - 1) : 0;
         }),
         L"aligned-center-small"},
        {XIMAGE_ALIGN_LEFT_CENTER, &small,
         Expected(6, 6, [](int x, int y) {
             // Left-centre keeps x at 0 and centres only vertically, at y = 1.
             return x < 3 && y >= 1 && y < 4 ? Numbered(3, x, y - 1) : 0;
         }),
         L"aligned-left-center"},
        {XIMAGE_ALIGN_TILE, &small,
         Expected(6, 6, [](int x, int y) { return x < 5 && y < 5 ? Numbered(3, x % 3, y % 3) : 0; }),
         L"aligned-tile"},
    };
    for (const Case& c : cases) {
        XBitmap dst;
        MakeBitmap(dst, 6, 6, 32);
        EXPECT_TRUE(DrawBitmapAligned(c.mode, c.src, &dst, 5, 5, false, false));
        EXPECT_TRUE(PixelsEqual(dst, c.want, c.name)) << "mode " << c.mode;
    }
}

TEST(DrawAligned, ModesOutsideTheTableAndEmptySources)
{
    XBitmap src, dst, empty;
    MakeNumbered(src, 3, 3);
    MakeBitmap(dst, 4, 4, 32);
    // Modes 11 and -1 are refused outright.
    EXPECT_FALSE(DrawBitmapAligned(11, &src, &dst, 4, 4, false, false));
    EXPECT_FALSE(DrawBitmapAligned(-1, &src, &dst, 4, 4, false, false));
    // An empty source in tile mode and a negative area width in default mode both succeed, yet the
    // destination must stay all 0.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_TILE, &empty, &dst, 4, 4, false, false));
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_DEFAULT, &src, &dst, -1, 4, false, false));
    EXPECT_TRUE(PixelsEqual(dst, std::vector<uint32_t>(16, 0), L"aligned-nothing"));
}

TEST(DrawAligned, FrameAndFillFrame)
{
    XBitmap src;
    MakeNumbered(src, 6, 6);
    // With 2-pixel parts of the 6 x 6 source in a 10 x 10 area, 8-9 take source 4-5 (v - 4). The
    // middle repeats 2-3.
    auto map = [](int v) { return v < 2 ? v : v >= 8 ? v - 4 : 2 + (v - 2) % 2; };
    for (int mode : {XIMAGE_ALIGN_FRAME, XIMAGE_ALIGN_FILLFRAME}) {
        XBitmap dst;
        MakeBitmap(dst, 10, 10, 32);
        EXPECT_TRUE(DrawBitmapAligned(mode, &src, &dst, 10, 10, false, false));
        EXPECT_TRUE(PixelsEqual(dst, Expected(10, 10, [&](int x, int y) -> uint32_t {
            const bool centre = x >= 2 && x < 8 && y >= 2 && y < 8;
            // The two modes differ only in the centre: frame leaves x, y in 2-7 at 0, while
            // fill-frame repeats the source's middle there too.
            return centre && mode == XIMAGE_ALIGN_FRAME ? 0 : Numbered(6, map(x), map(y));
        }), mode == XIMAGE_ALIGN_FRAME ? L"aligned-frame" : L"aligned-fillframe")) << mode;
    }
}

TEST(DrawAligned, SlicesAcrossAndDown)
{
    XBitmap src;
    MakeNumbered(src, 6, 6);
    XBitmap h;
    MakeBitmap(h, 8, 8, 32);
    // Only the area's 4 rows are drawn, so rows 4-7 of the 8-row destination stay 0.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_HFRAME, &src, &h, 8, 4, false, false));
    // Height min(6, 4) = 4; pieces (6 + 1) / 3 = 2 columns, the middle tiled from column 2.
    EXPECT_TRUE(PixelsEqual(h, Expected(8, 8, [](int x, int y) -> uint32_t {
        if (y >= 4)
            return 0;
        const int sx = x < 2 ? x : x >= 6 ? x - 2 : 2 + (x - 2) % 2;
        return Numbered(6, sx, y);
    }), L"aligned-hframe"));
    XBitmap v;
    MakeBitmap(v, 8, 8, 32);
    // The vertical case mirrors it: a 4-wide area leaves columns 4-7 at 0, and 2-row bands stack
    // down the 8 rows.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_VFRAME, &src, &v, 4, 8, false, false));
    EXPECT_TRUE(PixelsEqual(v, Expected(8, 8, [](int x, int y) -> uint32_t {
        if (x >= 4)
            return 0;
        const int sy = y < 2 ? y : y >= 6 ? y - 2 : 2 + (y - 2) % 2;
        return Numbered(6, x, sy);
    }), L"aligned-vframe"));
}

TEST(DrawAligned, FollowCapAtEitherEnd)
{
    XBitmap src;
    MakeNumbered(src, 4, 2);
    XBitmap right;
    MakeBitmap(right, 7, 3, 32);
    // The sixth argument puts the cap at the right, as DrawSideCap's last flag does, and the
    // column maps repeat that test.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_FOLLOW, &src, &right, 7, 3, true, false));
    const int rightMap[7] = {2, 3, 2, 3, 2, 0, 1};
    // The cap has the source's rows; the tiled rest repeats them down the whole area.
    EXPECT_TRUE(PixelsEqual(right, Expected(7, 3, [&](int x, int y) -> uint32_t {
        // The cap is drawn once at the source's 2-row height, so row 2 of the cap columns stays 0.
        if (x >= 5)
            return y < 2 ? Numbered(4, rightMap[x], y) : 0;
        return Numbered(4, rightMap[x], y % 2);
    }), L"aligned-follow-right"));
    XBitmap left;
    MakeBitmap(left, 7, 3, 32);
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_FOLLOW, &src, &left, 7, 3, false, false));
    const int leftMap[7] = {0, 1, 2, 3, 2, 3, 2};
    EXPECT_TRUE(PixelsEqual(left, Expected(7, 3, [&](int x, int y) -> uint32_t {
        if (x < 4)
            return y < 2 ? Numbered(4, leftMap[x], y) : 0;
        return Numbered(4, leftMap[x], y % 2);
    }), L"aligned-follow-left"));
}

// Expected values of the two scaled modes come from the bilinear formulas evaluated in single
// precision, order as written (so a uniform area may come out one below its value).
TEST(DrawAligned, StretchAndCover)
{
    XBitmap src;
    MakeBitmap(src, 2, 2, 32, {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00});
    XBitmap stretched;
    MakeBitmap(stretched, 4, 4, 32);
    // Corner pixels keep their source values exactly. Interior values follow the bilinear
    // formulas, and some alpha bytes come out 0xFE from single-precision rounding.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_STRETCH, &src, &stretched, 4, 4, false, true));
    EXPECT_TRUE(PixelsEqual(stretched, {
        0xFF000000, 0xFE000055, 0xFF0000AA, 0xFF0000FF,
        0xFE550000, 0xFE381C38, 0xFE1C3871, 0xFE0055A9,
        0xFFAA0000, 0xFE71381C, 0xFF387138, 0xFF00AA54,
        0xFFFF0000, 0xFEA95500, 0xFF54AA00, 0xFF00FF00}, L"aligned-stretch"));

    // 4 x 2 covering 4 x 4: scaled by height to 8 x 4 at x = -2, so the middle columns show.
    XBitmap wide;
    MakeBitmap(wide, 4, 2, 32, {0xFF000000, 0xFF000040, 0xFF0000C0, 0xFF0000FF,
                                0xFF100000, 0xFF100050, 0xFF1000D0, 0xFF1000FF});
    XBitmap covered;
    MakeBitmap(covered, 4, 4, 32);
    // Scaled by 4 / 2 = 2 to 8 x 4 and centred at x = (4 - 8) / 2 = -2, destination column 0 shows
    // what was scaled column 2. That is why row 0 starts at source column 1's value 0xFF000040.
    EXPECT_TRUE(DrawBitmapAligned(XIMAGE_ALIGN_COVER, &wide, &covered, 4, 4, false, true));
    EXPECT_TRUE(PixelsEqual(covered, {
        0xFF000040, 0xFF00006A, 0xFF000095, 0xFF0000C0,
        0xFE050045, 0xFE050070, 0xFE05009A, 0xFE0500C5,
        0xFF0A004A, 0xFE0A0075, 0xFF0A00A0, 0xFF0A00CA,
        0xFF100050, 0xFF10007A, 0xFF1000A5, 0xFF1000D0}, L"aligned-cover"));
}

// ---- Every alpha pair -------------------------------------------------------------------------

namespace {

// The over-compositing rules as written, one pixel at a time.
uint32_t OverReference(uint32_t s, uint32_t d, int opacity)
{
    // a is the source alpha and da the destination alpha. The colour channels are blended and the
    // alpha byte is built separately in each branch.
    const int a = int(s >> 24), da = int(d >> 24);
    auto ch = [](uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); };
    // For 0 <= w <= 256 each channel (d * 256 + w * (s - d)) >> 8 stays between the two values, so
    // the shift never sees a negative number and no channel spills into the next byte.
    auto mix = [&](int w) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= uint32_t((ch(d, c) * 256 + w * (ch(s, c) - ch(d, c))) >> 8) << (8 * c);
        return out;
    };
    // Opacity 255 takes the unscaled rules. A zero source alpha keeps d, and an opaque source or
    // transparent destination takes s, alpha included.
    if (opacity == 255) {
        if (a == 0)
            return d;
        if (a == 255 || da == 0)
            return s;
        if (da == 255)
            return mix(a) | 0xFF000000u;
        // The weight grows as destination alpha shrinks. With a = da = 128: (128 * 128) >> 8 = 64,
        // so w = 32768 / 192 = 170. The alpha becomes 128 + 64 = 192.
        const int w = (a * 256) / (a + (((256 - a) * da) >> 8));
        return mix(w) | uint32_t(da + (((256 - da) * a) >> 8)) << 24;
    }
    // Scaled path: nothing changes while opacity * a < 256. Otherwise t = p >> 8 plays a's part,
    // but an opaque source is still mixed rather than copied. With opacity 254 and a = 255, t =
    // 253.
    const int p = opacity * a;
    if (p < 256)
        return d;
    const int t = p >> 8;
    if (da == 0)
        return (s & 0xFFFFFF) | uint32_t(t) << 24;
    if (da == 255)
        return mix(t) | (d & 0xFF000000u);
    // Checked against the opacity test: t = 127 and da = 128 give (129 * 128) >> 8 = 64 and w =
    // 32512 / 191 = 170. The alpha is 128 + ((128 * 127) >> 8) = 191.
    const int w = (t * 256) / (t + (((256 - t) * da) >> 8));
    return mix(w) | uint32_t(da + (((256 - da) * t) >> 8)) << 24;
}

// 259 x 256 pixels: source alpha x & 255 against destination alpha y, with varied colours
// (the width leaves a tail of three pixels after each group of four).
void MakeAlphaGrid(XBitmap& src, XBitmap& dst)
{
    // Source alpha is the column (x & 255), so columns 256-258 repeat alphas 0-2, and destination
    // alpha is the row. Each colour byte is masked to 0-255 so no channel bleeds into the alpha
    // byte.
    std::vector<uint32_t> s, d;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 259; ++x) {
            const uint32_t a = x & 255;
            s.push_back(a << 24 | ((255 - a + y * 3) & 255) << 16 | ((a * 31 ^ y) & 255) << 8 |
                        ((a * 7 + y * 13) & 255));
            d.push_back(y << 24 | ((x * 5 + 40) & 255) << 16 | ((y * 17) & 255) << 8 |
                        ((y * 11 + x) & 255));
        }
    MakeBitmap(src, 259, 256, 32, s);
    MakeBitmap(dst, 259, 256, 32, d);
}

}  // namespace

TEST(AlphaBlend, EveryAlphaPairFollowsTheFormula)
{
    // With opacity 2, p = 2 * a stays below 256 up to a = 127, so about half of each row must come
    // back unchanged.
    for (int opacity : {255, 254, 200, 128, 2}) {
        XBitmap src, dst;
        // The grid is rebuilt for each opacity because the blend writes into dst. The expected
        // pixels are computed from the untouched pair before the call.
        MakeAlphaGrid(src, dst);
        std::vector<uint32_t> want;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 259; ++x)
                want.push_back(OverReference(PixelAt(src, x, y), PixelAt(dst, x, y), opacity));
        ASSERT_TRUE(AlphaBlendBitmapOpacity(&src, opacity, &dst, 0, 0, 0, 0, -1, -1));
        EXPECT_TRUE(PixelsEqual(dst, want, L"alphablend-pairs")) << "opacity " << opacity;
    }
}
