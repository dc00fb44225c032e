// Attribute value syntaxes: one table of cases per parser, the DPI sizing of skin images and
// the window region of transparent pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "image/bitmap.h"
#include "skin/attrparse.h"
#include "skin/skinbitmap.h"

namespace {

// In these cases each number is scaled by dpi/96 and cut toward zero: "10" at 144 gives 15, "-3"
// at 120 gives -3.75 cut to -3, and "3" at 97 gives 3. Leading blanks and a sign are read, and
// reading stops at the first non-digit, so "12px" gives 12. Text with no digits gives 0. The
// largest int doubled at 192 stays at the int maximum rather than wrapping.
TEST(SkinAttrParse, DpiInt) {
    struct Case {
        const wchar_t* text;
        int dpi;
        int expected;
    } cases[] = {
        {L"10", 144, 15}, {L"-3", 120, -3}, {L"abc", 96, 0}, {L"12px", 96, 12},
        {L" 7", 192, 14}, {L"+5", 96, 5}, {L"", 144, 0}, {L"3", 97, 3},
        {L"2147483647", 192, 2147483647}, {L"-2147483648", 96, -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDpiInt(c.text, c.dpi), c.expected) << c.text;
}

// Only the integer part is read, so "1.5" gives 1. The scaling itself is not cut: "3" at 120 gives
// 3 × 1.25 = 3.75.
TEST(SkinAttrParse, DpiFloatReadsTheIntegerPart) {
    EXPECT_EQ(ParseDpiFloat(L"1.5", 96), 1.0f);
    EXPECT_EQ(ParseDpiFloat(L"10", 144), 15.0f);
    EXPECT_EQ(ParseDpiFloat(L"3", 120), 3.75f);
    EXPECT_EQ(ParseDpiFloat(L"x", 120), 0.0f);
}

// The four values are in-out. ParseRectAttr overwrites them in order as far as the text parses,
// then scales every value, parsed or kept. With "1,2" at 192 the kept 5 and 6 become 10 and 12,
// and an empty text at 144 turns each 2 into 3. A first field that does not parse stops
// everything, so "a,2" changes nothing. A blank before a comma ends the parse after the first
// number, while blanks after a comma and exponents such as "1e1" are read.
TEST(SkinAttrParse, Rect) {
    struct Case {
        const wchar_t* text;
        int dpi;
        float in[4];
        float out[4];
    } cases[] = {
        {L"1,2,3,4", 96, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {L"1,2", 192, {0, 0, 5, 6}, {2, 4, 10, 12}},
        {L"1.5,2.25,0,-1", 96, {0, 0, 0, 0}, {1.5f, 2.25f, 0, -1}},
        {L" 1, 2, 3, 4", 96, {0, 0, 0, 0}, {1, 2, 3, 4}},
        {L"1 ,2", 96, {0, 7, 7, 7}, {1, 7, 7, 7}},
        {L"", 144, {2, 2, 2, 2}, {3, 3, 3, 3}},
        {L"a,2", 96, {5, 5, 5, 5}, {5, 5, 5, 5}},
        {L"1e1,2,3,4", 96, {0, 0, 0, 0}, {10, 2, 3, 4}},
    };
    // Copies are needed because ParseRectAttr writes through its references and each case must
    // start from its own inputs.
    for (const Case& c : cases) {
        float a = c.in[0], b = c.in[1], cc = c.in[2], d = c.in[3];
        ParseRectAttr(c.text, a, b, cc, d, c.dpi);
        EXPECT_FLOAT_EQ(a, c.out[0]) << c.text;
        EXPECT_FLOAT_EQ(b, c.out[1]) << c.text;
        EXPECT_FLOAT_EQ(cc, c.out[2]) << c.text;
        EXPECT_FLOAT_EQ(d, c.out[3]) << c.text;
    }
}

// Only the exact lowercase "true" and "1" count. Other casing, "yes", padded text, "01", "2", an
// empty string and a null pointer all read as false.
TEST(SkinAttrParse, Bool) {
    EXPECT_TRUE(ParseBoolAttr(L"true"));
    EXPECT_TRUE(ParseBoolAttr(L"1"));
    for (const wchar_t* text : {L"TRUE", L"True", L"yes", L"1 ", L" 1", L"", L"01", L"2"})
        EXPECT_FALSE(ParseBoolAttr(text)) << text;
    EXPECT_FALSE(ParseBoolAttr(nullptr));
}

// Expected values are in COLORREF byte order, with red in the low byte, so "#FF8000" gives
// 0x000080FF. Hex digits are read in pairs as red, green then blue: "#fff" is red 0xFF and green
// 0x0F, "#12" sets only red, and a seventh digit is ignored. Names match in any case, and both
// spellings of gray work. System color names give the negated system color index, "Transparent"
// shares -1 with COLOR_BACKGROUND, and unknown or blank-led text gives 0.
TEST(SkinAttrParse, Color) {
    struct Case {
        const wchar_t* text;
        int32_t expected;
    } cases[] = {
        {L"#FF8000", 0x000080FF}, {L"#ff8000", 0x000080FF}, {L"#fff", 0x00000FFF},
        {L"#", 0}, {L"#12", 0x12}, {L"#1234567", 0x00563412}, {L"#zz", 0},
        {L"Red", 0x000000FF}, {L"IndianRed", 0x005C5CCD}, {L"indigo", 0x0082004B},
        {L"gray", 0x00808080}, {L"grey", 0x00808080}, {L"green", 0x00008000},
        {L"rebeccapurple", 0x00993366}, {L"yellowgreen", 0x0032CD9A}, {L"aliceblue", 0x00FFF8F0},
        {L"color_window", -5}, {L"COLOR_BTNFACE", -15}, {L"COLOR_3DFACE", -15},
        {L"COLOR_BACKGROUND", -1}, {L"Transparent", -1}, {L"COLOR_BTNHIGHLIGHT", -20},
        {L"", 0}, {L"nocolour", 0}, {L" red", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColorAttr(c.text), c.expected) << c.text;

    // Twenty calls bound "random": the result is never negative and no channel reaches 255.
    for (int i = 0; i < 20; ++i) {
        const int32_t random = ParseColorAttr(L"random");
        EXPECT_GE(random, 0);
        EXPECT_LT(random & 0xFF, 255);
        EXPECT_LT((random >> 8) & 0xFF, 255);
        EXPECT_LT((random >> 16) & 0xFF, 255);
    }
}

// Names match only in upper case, and unknown or empty names give -2. With rtl set, only the
// bottom corners trade places here: HTBOTTOMRIGHT 17 becomes 16 and HTBOTTOMLEFT becomes 17.
// HTLEFT and HTTOPRIGHT keep their values, and HTGROWBOX gives the same 4 as HTSIZE.
TEST(SkinAttrParse, NcHitTest) {
    struct Case {
        const wchar_t* name;
        bool rtl;
        int expected;
    } cases[] = {
        {L"HTCAPTION", false, 2}, {L"htcaption", false, -2}, {L"HTTRANSPARENT", false, -1},
        {L"HTSIZE", false, 4}, {L"HTGROWBOX", true, 4}, {L"HTBOTTOMRIGHT", true, 16},
        {L"HTBOTTOMRIGHT", false, 17}, {L"HTBOTTOMLEFT", true, 17}, {L"HTLEFT", true, 10},
        {L"HTTOPRIGHT", true, 14}, {L"HTHELP", false, 21}, {L"", false, -2},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNcHitTest(c.name, c.rtl), c.expected) << c.name;
}

// The mode written is the name's index in this list, so the list must keep the parser's order.
TEST(SkinAttrParse, ImageAlign) {
    const wchar_t* names[] = {L"default", L"center", L"tile", L"stretch", L"frame", L"hframe",
                              L"vframe", L"fillframe", L"left_center", L"follow", L"cover"};
    for (int i = 0; i < 11; ++i) {
        int mode = -1;
        EXPECT_TRUE(ParseImageAlign(names[i], mode));
        EXPECT_EQ(mode, i);
    }
    int mode = 77;
    // Names are case-sensitive, and a failed parse leaves the mode unchanged, so 77 stays 77.
    EXPECT_FALSE(ParseImageAlign(L"Center", mode));
    EXPECT_FALSE(ParseImageAlign(L"", mode));
    EXPECT_EQ(mode, 77);
}

// An empty text or "default" gives 0. Any text that does not match exactly, including a changed
// case, a trailing blank and "normal", gives 37 here.
TEST(SkinAttrParse, BlendMode) {
    struct Case {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"", 0}, {L"default", 0}, {L"darken", 1}, {L"add", 11}, {L"hardmix", 20},
        {L"brightness", 26}, {L"passthrough", 30}, {L"divide", 36},
        {L"Darken", 37}, {L"normal", 37}, {L"darken ", 37},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseBlendMode(c.text), c.expected) << c.text;
}

// System cursor names resolve to the LoadCursorW handle only in exact upper case. A lowercase
// name, or a file name with a null second argument, yields null.
TEST(SkinAttrParse, SystemCursors) {
    EXPECT_EQ(ParseCursorAttr(L"IDC_HAND", nullptr), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(ParseCursorAttr(L"IDC_NO", nullptr), LoadCursorW(nullptr, IDC_NO));
    EXPECT_TRUE(IsSystemCursorName(L"IDC_SIZEWE"));
    EXPECT_FALSE(IsSystemCursorName(L"idc_hand"));
    EXPECT_EQ(ParseCursorAttr(L"idc_hand", nullptr), nullptr);
    EXPECT_EQ(ParseCursorAttr(L"hand.cur", nullptr), nullptr);
}

// The expected sizes fit this rule: a length that splits evenly into frames is scaled frame by
// frame with each frame cut, and any other length is scaled whole. For example, 100 wide in four
// frames at 120 DPI gives 4 × trunc(25 × 1.25) = 124, not 125. 101 wide gives trunc(126.25) = 126,
// and a 90-square 3x3 grid at 120 gives 3 × 37 = 111.
TEST(SkinAttrParse, DpiScaledImageSize) {
    struct Case {
        int width, height, frames, dpi;
        LONG w, h;
    } cases[] = {
        {100, 20, XSKIN_FRAMES_STATES4, 120, 124, 25},
        {101, 20, XSKIN_FRAMES_STATES4, 120, 126, 25},
        {90, 91, XSKIN_FRAMES_GRID3X3, 144, 135, 136},
        {90, 90, XSKIN_FRAMES_GRID3X3, 120, 111, 111},
        {30, 10, XSKIN_FRAMES_HORZ3, 120, 36, 12},
        {10, 30, XSKIN_FRAMES_VERT3, 120, 12, 36},
        {10, 31, XSKIN_FRAMES_VERT3, 120, 12, 38},
        {100, 20, XSKIN_FRAMES_NONE, 96, 100, 20},
        {120, 120, XSKIN_FRAMES_STATES4, 144, 180, 180},
    };
    for (const Case& c : cases) {
        const SIZE size = GetDpiScaledImageSize(c.width, c.height, c.frames, c.dpi);
        EXPECT_EQ(size.cx, c.w) << c.width << "x" << c.height << " @" << c.dpi;
        EXPECT_EQ(size.cy, c.h) << c.width << "x" << c.height << " @" << c.dpi;
    }
}

// Fills a 32-bit bitmap: every pixel opaque except those for which transparent(x, y) holds.
template <class F>
void FillAlpha(XBitmap& bitmap, int w, int h, F transparent) {
    // ASSERT_TRUE inside a helper returns only from the helper, so the calling test goes on after
    // a failed Create.
    ASSERT_TRUE(bitmap.Create(w, h, 32));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap.SetPixel(x, y, transparent(x, y) ? 0u : 0xFF102030u);
}

TEST(SkinAttrParse, RegionFromAlpha) {
    XBitmap rgb;
    // A 24-bit bitmap has no alpha channel, and CreateRegionFromAlpha gives null for it instead of
    // a region.
    ASSERT_TRUE(rgb.Create(4, 4, 24));
    EXPECT_EQ(CreateRegionFromAlpha(rgb), nullptr);

    XBitmap opaque;
    FillAlpha(opaque, 8, 8, [](int, int) { return false; });
    // With no transparent pixel the region still exists but is empty, which shows the region is
    // built from the transparent pixels. It is deleted like any other region.
    HRGN none = CreateRegionFromAlpha(opaque);
    ASSERT_NE(none, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(none, &box), NULLREGION);
    DeleteObject(none);

    // A transparent one-pixel border: the region is a frame.
    XBitmap framed;
    FillAlpha(framed, 10, 6, [](int x, int y) { return x == 0 || y == 0 || x == 9 || y == 5; });
    HRGN frame = CreateRegionFromAlpha(framed);
    ASSERT_NE(frame, nullptr);
    // The box ends at 10 and 6, one past the last column and row, because region rectangles
    // exclude their right and bottom edges.
    EXPECT_EQ(GetRgnBox(frame, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 6);
    // Border pixels, corners included, lie in the region, while inner pixels such as (1,1) and
    // (8,4) do not.
    EXPECT_TRUE(PtInRegion(frame, 0, 3));
    EXPECT_TRUE(PtInRegion(frame, 9, 5));
    EXPECT_FALSE(PtInRegion(frame, 1, 1));
    EXPECT_FALSE(PtInRegion(frame, 8, 4));
    DeleteObject(frame);

    // Many runs: blocks of rectangles handed over in pieces give the same region.
    XBitmap stripes;
    // One pixel in three is transparent, along diagonals, so each row splits into 200 separate
    // one-pixel runs. All 8000 of the 24000 pixels must land in the region.
    FillAlpha(stripes, 600, 40, [](int x, int y) { return (x + y) % 3 == 0; });
    HRGN striped = CreateRegionFromAlpha(stripes);
    ASSERT_NE(striped, nullptr);
    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x) inside += PtInRegion(striped, x, y) ? 1 : 0;
    EXPECT_EQ(inside, 600 * 40 / 3);
    // (2,1) has x + y = 3 and is transparent, while (1,1) has 2 and is not.
    EXPECT_TRUE(PtInRegion(striped, 2, 1));
    EXPECT_FALSE(PtInRegion(striped, 1, 1));
    DeleteObject(striped);
}

}  // namespace
