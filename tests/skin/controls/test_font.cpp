/*
 * Tests the font wrapper and its two engines. CreateXFont chooses the GDI or the DirectWrite
 * implementation from an engine number, and Create then builds the font for a face, size, style
 * and DPI. The tests look at the native objects each engine keeps (the LOGFONT, text format,
 * render target, brush and layouts), measure text on a memory DC, and draw into bitmaps, where the
 * box of ink that differs from the white background is checked. A custom format bit,
 * XFONT_VCENTER_BLOCK, centres a whole block of lines vertically and is tested with both engines.
 */
#include <gtest/gtest.h>

#include "skin/controls/font.h"
#include "tests/skin/controls/text_test_util.h"

namespace {

// Background colour for the bitmaps, passed to InkBox so that only pixels that differ from it
// count as drawn text.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// dynamic_cast yields nullptr when the font belongs to the other engine, which is how
// CreateXFontByEngine checks which type it got.
XFontGDI* AsGdi(const std::shared_ptr<XFont>& font) { return dynamic_cast<XFontGDI*>(font.get()); }
XFontDW* AsDw(const std::shared_ptr<XFont>& font) { return dynamic_cast<XFontDW*>(font.get()); }

// Returns an empty pointer when the engine is rejected or Create fails, so that callers can use
// ASSERT_TRUE on the result.
std::shared_ptr<XFont> MakeFont(int engine, const wchar_t* face, float size, int dpi = 96,
                                int bold = 0, int underline = 0) {
    std::shared_ptr<XFont> font = CreateXFont(engine);
    if (!font || !font->Create(face, size, bold, 0, underline, dpi, 0)) return {};
    return font;
}

// A memory DC for measuring, deleted with the object.
struct MemoryDC {
    MemoryDC() : dc(CreateCompatibleDC(nullptr)) {}
    ~MemoryDC() { DeleteDC(dc); }
    HDC dc;
};

}  // namespace

TEST(XFont, CreateXFontByEngine) {
    EXPECT_NE(AsGdi(CreateXFont(XFONT_ENGINE_GDI)), nullptr);
    EXPECT_NE(AsDw(CreateXFont(XFONT_ENGINE_DIRECTWRITE)), nullptr);
    // Any engine number other than the two named constants is expected to produce no font at all.
    for (int engine : {1, 3, -1, 100}) EXPECT_FALSE(CreateXFont(engine)) << engine;
}

// --- GDI ------------------------------------------------------------------------------------------

TEST(XFontGDI, HeightFollowsDpi) {
    // lfHeight is negative (a character height) and equals size * dpi / 72 truncated: 9 pt at 96
    // gives 12, 9 at 144 gives 18, 12 at 120 gives 20, 9.5 at 96 gives 12.67, so 12, and 8 at 96
    // gives 10.67, so 10.
    struct Case {
        float size;
        int dpi;
        LONG height;
    } cases[] = {
        {9.0f, 96, -12}, {9.0f, 144, -18}, {12.0f, 120, -20}, {9.5f, 96, -12}, {8.0f, 96, -10},
    };
    for (const Case& c : cases) {
        // Bold and underline are both set to 1, so every case also checks the weight and the
        // underline flag.
        std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_GDI, kTestFace, c.size, c.dpi, 1, 1);
        ASSERT_TRUE(font);
        LOGFONTW logFont{};
        ASSERT_TRUE(GetObjectW(AsGdi(font)->font, sizeof(logFont), &logFont));
        EXPECT_EQ(logFont.lfHeight, c.height) << c.size << " pt at " << c.dpi;
        EXPECT_EQ(logFont.lfWeight, FW_BOLD);
        EXPECT_TRUE(logFont.lfUnderline);
        EXPECT_EQ(logFont.lfQuality, CLEARTYPE_QUALITY);
        EXPECT_STREQ(logFont.lfFaceName, kTestFace);
    }
}

// A size of 1e30 cannot fit in an integer height; the test only needs Create to return without a
// crash and ignores whether it succeeded.
TEST(XFontGDI, AbsurdSizeDoesNotOverflow) {
    std::shared_ptr<XFont> font = CreateXFont(XFONT_ENGINE_GDI);
    font->Create(kTestFace, 1e30f, 0, 0, 0, 96, 0);   // must not trap; the result may fail
    font->Create(kTestFace, -1e30f, 0, 0, 0, 96, 0);
}

TEST(XFontGDI, MeasureText) {
    MemoryDC dc;
    std::shared_ptr<XFont> mono = MakeFont(XFONT_ENGINE_GDI, kMonoFace, 12.0f);
    ASSERT_TRUE(mono);
    // In a monospaced face every glyph has the same advance, so ten characters, narrow or wide,
    // measure exactly ten times one character.
    const SIZE one = mono->MeasureText(dc.dc, L"i", -1, DT_SINGLELINE);
    ASSERT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    const SIZE ten = mono->MeasureText(dc.dc, L"iiiiiWWWWW", -1, DT_SINGLELINE);
    EXPECT_EQ(ten.cx, 10 * one.cx);
    EXPECT_EQ(ten.cy, one.cy);
    // Only the given length counts.
    EXPECT_EQ(mono->MeasureText(dc.dc, L"iiiiiWWWWW", 3, DT_SINGLELINE).cx, 3 * one.cx);
    // Two lines are twice as high.
    EXPECT_EQ(mono->MeasureText(dc.dc, L"ab\ncd", -1, 0).cy, 2 * one.cy);
    // Nothing to measure.
    EXPECT_EQ(mono->MeasureText(dc.dc, L"", -1, 0).cx, 0);
    // A null text measures as zero height, and a length of 0 measures as zero width even when text
    // is given.
    EXPECT_EQ(mono->MeasureText(dc.dc, nullptr, -1, 0).cy, 0);
    EXPECT_EQ(mono->MeasureText(dc.dc, L"abc", 0, 0).cx, 0);
    // Bit 31 and the vertical placement flags do not change the size.
    EXPECT_EQ(mono->MeasureText(dc.dc, L"abc", -1, XFONT_VCENTER_BLOCK).cy, one.cy);
    // Vertical placement flags leave the measured height at one line.
    EXPECT_EQ(mono->MeasureText(dc.dc, L"abc", -1, DT_SINGLELINE | DT_VCENTER).cy, one.cy);
    EXPECT_EQ(mono->MeasureText(dc.dc, L"abc", -1, DT_SINGLELINE | DT_BOTTOM).cy, one.cy);
    const RECT box{0, 10, 100, 200};
    // Even with DT_BOTTOM, the measured rect stays anchored at the top of the box (10) and is one
    // line high.
    const RECT bottom = mono->MeasureTextRect(dc.dc, L"abc", -1, box, DT_SINGLELINE | DT_BOTTOM);
    EXPECT_EQ(bottom.top, 10);
    EXPECT_EQ(bottom.bottom, 10 + one.cy);
}

TEST(XFontGDI, MeasureTextRectCentresWithBit31) {
    MemoryDC dc;
    std::shared_ptr<XFont> mono = MakeFont(XFONT_ENGINE_GDI, kMonoFace, 12.0f);
    ASSERT_TRUE(mono);
    // Height of a single line, used to work out where the centred block should sit.
    const int line = mono->MeasureText(dc.dc, L"x", -1, 0).cy;
    const RECT box{10, 20, 210, 220};
    const RECT plain = mono->MeasureTextRect(dc.dc, L"x", -1, box, 0);
    EXPECT_EQ(plain.top, 20);
    EXPECT_EQ(plain.bottom, 20 + line);
    const RECT centred = mono->MeasureTextRect(dc.dc, L"x", -1, box, XFONT_VCENTER_BLOCK);
    // The box is 200 high: with a line of 16, top is 20 + (200 - 16) / 2 = 112, and the left edge
    // does not move.
    EXPECT_EQ(centred.top, 20 + (200 - line) / 2);
    EXPECT_EQ(centred.bottom - centred.top, line);
    EXPECT_EQ(centred.left, 10);
}

TEST(XFontGDI, DrawsInsideItsRectangleAndClip) {
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 60, kWhite));
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_GDI, kTestFace, 12.0f);
    ASSERT_TRUE(font);
    // The colour is in COLORREF order (0x00BBGGRR), so 0x0000FF is red.
    font->SetColor(0x0000FF, 255);
    HDC dc = bitmap.GetDC();
    const RECT rect{20, 10, 180, 50};
    font->DrawText(dc, L"Hello", -1, rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER, nullptr);
    RECT ink = InkBox(bitmap, kWhite);
    EXPECT_GE(ink.left, rect.left);
    EXPECT_LE(ink.right, rect.right);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_LE(ink.bottom, rect.bottom);
    EXPECT_GT(ink.right - ink.left, 20) << "nothing drawn";
    // Horizontally centred.
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);
    // The text colour is red.
    bool red = false;
    // The loop stops at the first exact match, so at least one fully coloured pixel must exist
    // beside the antialiased edges.
    for (int x = ink.left; x < ink.right && !red; ++x)
        for (int y = ink.top; y < ink.bottom && !red; ++y)
            red = (bitmap.GetPixel(x, y) & 0xFFFFFF) == 0x0000FF;
    EXPECT_TRUE(red);

    // A clip rectangle cuts the drawing, and is gone afterwards.
    bitmap.Fill(kWhite);
    const RECT clip{0, 0, 100, 60};
    font->DrawText(dc, L"Hello", -1, rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER, &clip);
    ink = InkBox(bitmap, kWhite);
    EXPECT_LE(ink.right, 100);
    EXPECT_GT(ink.right, ink.left);
    // GetClipRgn returns 0 when the DC has no clip region, so this checks that DrawText removed
    // the clip it set.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, region), 0);
    DeleteObject(region);
    // An empty rectangle draws nothing.
    bitmap.Fill(kWhite);
    // A rect of zero width must leave the bitmap untouched, so InkBox finds no ink.
    font->DrawText(dc, L"Hello", -1, RECT{20, 10, 20, 50}, DT_SINGLELINE, nullptr);
    EXPECT_EQ(InkBox(bitmap, kWhite).right, 0);
    bitmap.ReleaseDC();
}

TEST(XFontGDI, Bit31CentresTheBlock) {
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 100, 200, kWhite));
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_GDI, kTestFace, 12.0f);
    ASSERT_TRUE(font);
    HDC dc = bitmap.GetDC();
    const RECT rect{0, 0, 100, 200};
    font->DrawText(dc, L"AB\nCD", -1, rect, 0, nullptr);
    const RECT top = InkBox(bitmap, kWhite);
    bitmap.Fill(kWhite);
    font->DrawText(dc, L"AB\nCD", -1, rect, XFONT_VCENTER_BLOCK, nullptr);
    const RECT centred = InkBox(bitmap, kWhite);
    bitmap.ReleaseDC();
    // Drawn without the flag, the two lines end in the upper half; with it, their midpoint is
    // within 6 of 100, and the block keeps the same height.
    EXPECT_LT(top.bottom, 100);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 100, 6);
    EXPECT_EQ(centred.bottom - centred.top, top.bottom - top.top);
}

// --- DirectWrite ----------------------------------------------------------------------------------

TEST(XFontDW, SizeInDipsFollowsDpi) {
    // DirectWrite sizes are DIPs, size * dpi / 72: 9 at 96 gives 12, 9 at 144 gives 18, and 12 at
    // 120 gives 20.
    struct Case {
        float size;
        int dpi;
        float dips;
    } cases[] = {{9.0f, 96, 12.0f}, {9.0f, 144, 18.0f}, {12.0f, 120, 20.0f}};
    for (const Case& c : cases) {
        std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, c.size, c.dpi);
        ASSERT_TRUE(font);
        XFontDW* dw = AsDw(font);
        EXPECT_FLOAT_EQ(dw->textFormat->GetFontSize(), c.dips);
        EXPECT_EQ(dw->textFormat->GetFontWeight(), DWRITE_FONT_WEIGHT_NORMAL);
        EXPECT_EQ(dw->params.dpi, c.dpi);
    }
}

// Font sizes are already in pixels of the target DPI: the render target must not scale them a
// second time by the system DPI.
TEST(XFontDW, RenderTargetMapsOneDipToOnePixel) {
    // At 144 DPI the format is already 18 DIPs; the render target at 96 keeps one DIP to one
    // pixel, so the text is not scaled twice.
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f, 144);
    ASSERT_TRUE(font);
    float dpiX = 0, dpiY = 0;
    AsDw(font)->renderTarget->GetDpi(&dpiX, &dpiY);
    EXPECT_FLOAT_EQ(dpiX, 96.0f);
    EXPECT_FLOAT_EQ(dpiY, 96.0f);
}

TEST(XFontDW, ParamsDefaults) {
    XFontDWParams p;
    EXPECT_FALSE(p.face.IsEmpty());
    EXPECT_GT(p.size, 0.0f);
    EXPECT_EQ(p.dpi, 96);
    EXPECT_FALSE(p.localeName.IsEmpty());
    EXPECT_EQ(p.alpha, 255);
    EXPECT_EQ(p.colour, 0u);
    EXPECT_FALSE(p.bold || p.italic || p.underline || p.alphaMode);
}

TEST(XFontDW, PrefixAmpersands) {
    // A single & is dropped and underlines the next character, && gives a literal &, and a
    // trailing & vanishes: "a&&b&c" becomes "a&bc" with index 3 underlined. In "&x&y" only index
    // 1, the last prefixed character, is underlined.
    struct Case {
        const wchar_t* text;
        uint32_t format;
        const wchar_t* laidOut;
        int underlined;   // -1: none
    } cases[] = {
        {L"a&&b&c", 0, L"a&bc", 3},
        {L"ab&", 0, L"ab", -1},
        {L"&x&y", 0, L"xy", 1},
        {L"a&&", 0, L"a&", -1},
        {L"a&b", DT_NOPREFIX, L"a&b", -1},
    };
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f);
    ASSERT_TRUE(font);
    XFontDW* dw = AsDw(font);
    for (const Case& c : cases) {
        XComPtr<IDWriteTextLayout> layout;
        XString processed;
        ASSERT_TRUE(dw->BuildLayout(c.text, -1, RECT{0, 0, 100, 20}, c.format, layout, processed));
        EXPECT_STREQ(processed, c.laidOut) << c.text;
        // Each index of the processed text is checked, so exactly the expected character, or none,
        // carries an underline.
        for (int i = 0; i < processed.GetLength(); ++i) {
            BOOL underline = FALSE;
            layout->GetUnderline(UINT32(i), &underline, nullptr);
            EXPECT_EQ(bool(underline), i == c.underlined) << c.text << " at " << i;
        }
    }
}

TEST(XFontDW, UnderlineFontUnderlinesEverything) {
    // With the underline style on the font, every character is underlined, whatever the prefix
    // handling.
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f, 96, 0, 1);
    ASSERT_TRUE(font);
    XComPtr<IDWriteTextLayout> layout;
    XString processed;
    ASSERT_TRUE(AsDw(font)->BuildLayout(L"abc", 3, RECT{0, 0, 100, 20}, DT_NOPREFIX, layout,
                                        processed));
    for (UINT32 i = 0; i < 3; ++i) {
        BOOL underline = FALSE;
        layout->GetUnderline(i, &underline, nullptr);
        EXPECT_TRUE(underline) << i;
    }
}

TEST(XFontDW, FormatFlagsGiveLayoutOptions) {
    // DT_WORDBREAK wraps unless DT_SINGLELINE is also set, and DT_CENTER wins over DT_RIGHT.
    // DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE, where DT_BOTTOM wins, and
    // XFONT_VCENTER_BLOCK centres the paragraph in every combination listed.
    struct Case {
        uint32_t format;
        DWRITE_WORD_WRAPPING wrapping;
        DWRITE_TEXT_ALIGNMENT text;
        DWRITE_PARAGRAPH_ALIGNMENT paragraph;
    } cases[] = {
        {0, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_LEADING,
         DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_WORDBREAK, DWRITE_WORD_WRAPPING_WRAP, DWRITE_TEXT_ALIGNMENT_LEADING,
         DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_WORDBREAK | DT_SINGLELINE, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_CENTER | DT_RIGHT, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_CENTER,
         DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_RIGHT, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_TRAILING,
         DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_VCENTER, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_LEADING,
         DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {DT_SINGLELINE | DT_VCENTER, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
        {DT_SINGLELINE | DT_BOTTOM, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_FAR},
        {DT_SINGLELINE | DT_VCENTER | DT_BOTTOM, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_FAR},
        {XFONT_VCENTER_BLOCK | DT_SINGLELINE | DT_BOTTOM, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
        {XFONT_VCENTER_BLOCK | DT_WORDBREAK, DWRITE_WORD_WRAPPING_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
    };
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f);
    ASSERT_TRUE(font);
    for (const Case& c : cases) {
        XComPtr<IDWriteTextLayout> layout;
        XString processed;
        ASSERT_TRUE(AsDw(font)->BuildLayout(L"text", -1, RECT{0, 0, 100, 40}, c.format, layout,
                                            processed));
        EXPECT_EQ(layout->GetWordWrapping(), c.wrapping) << std::hex << c.format;
        EXPECT_EQ(layout->GetTextAlignment(), c.text) << std::hex << c.format;
        EXPECT_EQ(layout->GetParagraphAlignment(), c.paragraph) << std::hex << c.format;
    }
}

TEST(XFontDW, EllipsisFlagsGiveTrimming) {
    // DT_END_ELLIPSIS trims by character with an ellipsis sign, DT_PATH_ELLIPSIS adds one
    // backslash delimiter, DT_WORD_ELLIPSIS trims by word, and no flag gives no trimming and no
    // sign.
    struct Case {
        uint32_t format;
        DWRITE_TRIMMING_GRANULARITY granularity;
        UINT32 delimiter;
        UINT32 delimiterCount;
        bool sign;
    } cases[] = {
        {0, DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0, false},
        {DT_END_ELLIPSIS, DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0, true},
        {DT_PATH_ELLIPSIS | DT_END_ELLIPSIS, DWRITE_TRIMMING_GRANULARITY_CHARACTER, L'\\', 1, true},
        {DT_WORD_ELLIPSIS, DWRITE_TRIMMING_GRANULARITY_WORD, 0, 0, true},
    };
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f);
    ASSERT_TRUE(font);
    for (const Case& c : cases) {
        XComPtr<IDWriteTextLayout> layout;
        XString processed;
        ASSERT_TRUE(AsDw(font)->BuildLayout(L"text", -1, RECT{0, 0, 100, 40}, c.format, layout,
                                            processed));
        DWRITE_TRIMMING trimming{};
        XComPtr<IDWriteInlineObject> sign;
        ASSERT_TRUE(SUCCEEDED(layout->GetTrimming(&trimming, &sign)));
        EXPECT_EQ(trimming.granularity, c.granularity) << std::hex << c.format;
        EXPECT_EQ(trimming.delimiter, c.delimiter) << std::hex << c.format;
        EXPECT_EQ(trimming.delimiterCount, c.delimiterCount) << std::hex << c.format;
        EXPECT_EQ(bool(sign), c.sign) << std::hex << c.format;
    }
}

TEST(XFontDW, SetColorKeepsTheBrushForTheSameColour) {
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f);
    ASSERT_TRUE(font);
    XFontDW* dw = AsDw(font);
    font->SetColor(0x102030, 200);
    ID2D1SolidColorBrush* first = dw->brush.Get();
    ASSERT_NE(first, nullptr);
    first->AddRef();   // keep it alive so that a new brush cannot reuse its address
    // The same colour and alpha keep the existing brush; a change of alpha alone makes a new
    // brush.
    font->SetColor(0x102030, 200);
    EXPECT_EQ(dw->brush.Get(), first);
    font->SetColor(0x102030, 100);
    EXPECT_NE(dw->brush.Get(), first);
    const D2D1_COLOR_F colour = dw->brush->GetColor();
    // 0x102030 in COLORREF order is red 0x30, green 0x20 and blue 0x10, each divided by 255; alpha
    // 100 becomes 100 / 255.
    EXPECT_FLOAT_EQ(colour.r, float(0x30) / 255.0f);
    EXPECT_FLOAT_EQ(colour.g, float(0x20) / 255.0f);
    EXPECT_FLOAT_EQ(colour.b, float(0x10) / 255.0f);
    EXPECT_FLOAT_EQ(colour.a, 100.0f / 255.0f);
    first->Release();
}

TEST(XFontDW, SetBoldAndUnderlineRebuild) {
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 9.0f);
    ASSERT_TRUE(font);
    XFontDW* dw = AsDw(font);
    font->SetColor(0x0000FF, 255);
    IDWriteTextFormat* before = dw->textFormat.Get();
    // The extra reference stops a rebuilt format from reusing the old address, which would make
    // the comparisons below pass by accident.
    before->AddRef();
    font->SetBold(0);   // unchanged: nothing rebuilt
    EXPECT_EQ(dw->textFormat.Get(), before);
    // Any nonzero bold value gives the bold weight and a new text format, while the colour set
    // earlier stays in params.
    font->SetBold(5);
    EXPECT_NE(dw->textFormat.Get(), before);
    EXPECT_EQ(dw->textFormat->GetFontWeight(), DWRITE_FONT_WEIGHT_BOLD);
    EXPECT_EQ(dw->params.colour, 0x0000FFu);   // the colour survives the rebuild
    font->SetUnderline(1);
    EXPECT_TRUE(dw->params.underline);
    before->Release();
}

TEST(XFontDW, DrawsInsideItsRectangleAndClip) {
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 60, kWhite));
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 12.0f);
    ASSERT_TRUE(font);
    font->SetColor(0x000000, 255);
    HDC dc = bitmap.GetDC();
    const RECT rect{20, 10, 180, 50};
    font->DrawText(dc, L"Hello", -1, rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER, nullptr);
    RECT ink = InkBox(bitmap, kWhite, true);
    EXPECT_GE(ink.left, rect.left);
    EXPECT_LE(ink.right, rect.right);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_LE(ink.bottom, rect.bottom);
    // gtest evaluates the streamed message only when the expectation fails, so the bitmap is
    // dumped only on failure.
    EXPECT_GT(ink.right - ink.left, 20) << "nothing drawn: " << DumpBitmap(bitmap, L"dw_draw.png").c_str();
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 3);

    bitmap.Fill(kWhite);
    const RECT clip{0, 0, 100, 60};
    font->DrawText(dc, L"Hello", -1, rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER, &clip);
    ink = InkBox(bitmap, kWhite, true);
    EXPECT_LE(ink.right, 100);
    EXPECT_GT(ink.right, ink.left);
    bitmap.ReleaseDC();
}

TEST(XFontDW, MeasureMatchesTheDrawing) {
    std::shared_ptr<XFont> font = MakeFont(XFONT_ENGINE_DIRECTWRITE, kTestFace, 12.0f);
    ASSERT_TRUE(font);
    // DirectWrite measures without a DC, so nullptr is passed.
    const SIZE size = font->MeasureText(nullptr, L"Hello", -1, DT_SINGLELINE);
    EXPECT_GT(size.cx, 20);
    EXPECT_GT(size.cy, 10);
    // The measured rect starts at the box's left and top (5, 7) and has the same size as
    // MeasureText gives.
    const RECT at = font->MeasureTextRect(nullptr, L"Hello", -1, RECT{5, 7, 300, 100},
                                          DT_SINGLELINE);
    EXPECT_EQ(at.left, 5);
    EXPECT_EQ(at.top, 7);
    EXPECT_EQ(at.right - at.left, size.cx);
    EXPECT_EQ(at.bottom - at.top, size.cy);
    // A second line adds a line's height.
    EXPECT_GT(font->MeasureText(nullptr, L"Hello\nWorld", -1, 0).cy, size.cy + size.cy / 2);
}

TEST(XFontEngines, EllipsisShortensTheMeasuredRectangle) {
    MemoryDC dc;
    for (int engine : {XFONT_ENGINE_GDI, XFONT_ENGINE_DIRECTWRITE}) {
        std::shared_ptr<XFont> font = MakeFont(engine, kTestFace, 12.0f);
        ASSERT_TRUE(font);
        // GDI measures on the memory DC; DirectWrite gets nullptr.
        HDC hdc = engine == XFONT_ENGINE_GDI ? dc.dc : nullptr;
        const RECT box{0, 0, 40, 20};
        const wchar_t* longText = L"A rather long text";
        // The long text cannot fit in 40 pixels, so the ellipsis must pull the right edge in; "Ab"
        // is expected to fit, so the ellipsis flag must leave its rect unchanged.
        const RECT cut = font->MeasureTextRect(hdc, longText, -1, box, DT_SINGLELINE | DT_END_ELLIPSIS);
        const RECT full = font->MeasureTextRect(hdc, longText, -1, box, DT_SINGLELINE);
        EXPECT_LT(cut.right, full.right) << engine;
        const RECT shortCut = font->MeasureTextRect(hdc, L"Ab", -1, box, DT_SINGLELINE | DT_END_ELLIPSIS);
        const RECT shortFull = font->MeasureTextRect(hdc, L"Ab", -1, box, DT_SINGLELINE);
        EXPECT_EQ(shortCut.right, shortFull.right) << engine;
    }
}
