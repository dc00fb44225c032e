#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/controls/htmltext.h"
#include "tests/skin/controls/text_test_util.h"

namespace {

// A markup text in the fixed-width face, 12 points at 96 DPI, with the GDI engine.
struct MonoText : XHtmlText {
    MonoText() {
        defaultStyle.font.face = kMonoFace;
        defaultStyle.font.size = 12.0f;
        defaultStyle.colour = 0x112233;
        HDC dc = CreateCompatibleDC(nullptr);
        std::shared_ptr<XFont> font = CreateXFont(XFONT_ENGINE_GDI);
        font->Create(kMonoFace, 12.0f, 0, 0, 0, 96, 0);
        const SIZE one = font->MeasureText(dc, L"x", 1, XHTML_RUN_FORMAT);
        DeleteDC(dc);
        w = one.cx;
        h = one.cy;
    }
    // The lines as texts, pieces separated by "|".
    std::vector<std::wstring> Lines() const {
        std::vector<std::wstring> out;
        for (int i = 0; i < GetLineCount(); ++i) {
            std::wstring line;
            const XHtmlLine* l = GetLine(i);
            for (size_t k = 0; k < l->segments.size(); ++k) {
                const XHtmlSegment& s = l->segments[k];
                if (k) line += L"|";
                line += std::wstring(s.run->text.GetString() + s.start, size_t(s.length));
            }
            out.push_back(line);
        }
        return out;
    }
    int w = 0;   // the advance of every character
    int h = 0;   // the height of a line of text
};

LONG FontHeightOf(const XHtmlRun& run) {
    auto* gdi = dynamic_cast<XFontGDI*>(run.font.get());
    LOGFONTW logFont{};
    if (!gdi || !GetObjectW(gdi->font, sizeof(logFont), &logFont)) return 0;
    return logFont.lfHeight;
}

LONG FontWeightOf(const XHtmlRun& run) {
    auto* gdi = dynamic_cast<XFontGDI*>(run.font.get());
    LOGFONTW logFont{};
    if (!gdi || !GetObjectW(gdi->font, sizeof(logFont), &logFont)) return 0;
    return logFont.lfWeight;
}

using Lines = std::vector<std::wstring>;

}  // namespace

TEST(XHtmlText, ParseColor) {
    struct Case {
        const wchar_t* value;
        uint32_t colour;
    } cases[] = {
        {L"red", 0x0000FF},       {L"Red", 0x0000FF},       {L"#ff0000", 0x0000FF},
        {L"#FF0000", 0x0000FF},   {L"#f00", 0x0000F0},      {L"#", 0},
        {L"#12345678", 0x563412}, {L"nosuchcolour", 0},     {L" red", 0},
        {L"indianred", 0x5C5CCD}, {L"indigo", 0x82004B},    {L"rebeccapurple", 0x993366},
        {L"grey", 0x808080},      {L"gray", 0x808080},      {L"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(XHtmlText::ParseColor(c.value), c.colour) << c.value;
}

TEST(XHtmlText, FontSizes) {
    struct Case {
        const wchar_t* size;
        LONG height;   // at 96 DPI
    } cases[] = {
        {L"3", -16},   {L"7", -40},     {L"100", -40}, {L"-1", -10},  {L"0", -10},
        {L"12pt", -16}, {L" 12PT ", -16}, {L"12px", -40}, {L"abc", -10}, {L"9.5pt", -12},
    };
    for (const auto& c : cases) {
        MonoText text;
        const std::wstring markup = std::wstring(L"<font size=\"") + c.size + L"\">x</font>";
        ASSERT_EQ(text.SetText(markup.c_str()), 1);
        ASSERT_EQ(text.runs.size(), 1u) << c.size;
        EXPECT_EQ(FontHeightOf(text.runs[0]), c.height) << c.size;
    }
}

TEST(XHtmlText, NestedElementsRestoreTheOuterStyle) {
    MonoText text;
    ASSERT_EQ(text.SetText(L"<font color=red face=\"DejaVu Sans\">a<B>b</B>c</font>d<i><u>e</u></i>"), 1);
    ASSERT_EQ(text.runs.size(), 5u);
    const XHtmlRun& a = text.runs[0];
    const XHtmlRun& b = text.runs[1];
    const XHtmlRun& c = text.runs[2];
    const XHtmlRun& d = text.runs[3];
    const XHtmlRun& e = text.runs[4];
    EXPECT_EQ(a.colour, 0x0000FFu);
    EXPECT_EQ(FontWeightOf(a), FW_NORMAL);
    EXPECT_EQ(b.colour, 0x0000FFu);
    EXPECT_EQ(FontWeightOf(b), FW_BOLD);
    EXPECT_EQ(c.colour, 0x0000FFu);
    EXPECT_EQ(FontWeightOf(c), FW_NORMAL);
    EXPECT_EQ(a.font, c.font);   // the same style shares one font
    EXPECT_EQ(d.colour, 0x112233u);
    EXPECT_NE(d.font, a.font);   // the default face again
    auto* gdi = dynamic_cast<XFontGDI*>(e.font.get());
    ASSERT_NE(gdi, nullptr);
    LOGFONTW logFont{};
    GetObjectW(gdi->font, sizeof(logFont), &logFont);
    EXPECT_TRUE(logFont.lfItalic);
    EXPECT_TRUE(logFont.lfUnderline);
    EXPECT_TRUE(text.styleStack.empty());
}

TEST(XHtmlText, OtherElementsShowTheirTextInTheCurrentStyle) {
    MonoText text;
    ASSERT_EQ(text.SetText(L"<b><p>x</p></b>"), 1);
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(FontWeightOf(text.runs[0]), FW_BOLD);
}

TEST(XHtmlText, LeadingSpacesAtLineStartsAreDropped) {
    MonoText text;
    ASSERT_EQ(text.SetText(L"   a   b <br>   c<BR/><b> </b>d"), 1);
    ASSERT_EQ(text.runs.size(), 5u);
    EXPECT_STREQ(text.runs[0].text, L"a b ");
    EXPECT_EQ(text.runs[1].kind, XHTML_RUN_BREAK);
    EXPECT_STREQ(text.runs[2].text, L"c");
    EXPECT_EQ(text.runs[3].kind, XHTML_RUN_BREAK);
    // The blank bold text after the break became empty and added no run.
    EXPECT_STREQ(text.runs[4].text, L"d");
    EXPECT_EQ(text.runs[0].width, 4 * text.w);
    EXPECT_EQ(text.runs[0].height, text.h);
}

TEST(XHtmlText, FontsAreSharedByStyleKey) {
    MonoText text;
    XHtmlStyle style = text.defaultStyle;
    style.font.size = 9.5f;
    std::shared_ptr<XFont> first = text.GetFont(style);
    style.font.size = 9.0f;
    EXPECT_EQ(text.GetFont(style), first);
    style.font.bold = 1;
    EXPECT_NE(text.GetFont(style), first);
    // A back end that does not exist gives no font, and nothing is cached for it.
    text.fontBackEnd = 1;
    style.font.size = 20.0f;
    EXPECT_FALSE(text.GetFont(style));
}

TEST(XHtmlText, MarkupWithoutNodesDrawsNothing) {
    MonoText text;
    EXPECT_EQ(text.SetText(L"<!-- only a comment -->"), 0);
    EXPECT_TRUE(text.runs.empty());
    EXPECT_EQ(text.SetText(L""), 1);
    EXPECT_EQ(text.GetLineCount(), 0);
}

TEST(XHtmlText, BreaksAfterTheLastSpaceThatFits) {
    MonoText text;
    text.SetWidth(9 * text.w);
    ASSERT_EQ(text.SetText(L"aaa bbb ccc"), 1);
    EXPECT_EQ(text.Lines(), (Lines{L"aaa bbb ", L"ccc"}));
    EXPECT_EQ(text.GetLine(0)->width, 8 * text.w);   // the space counts
    EXPECT_EQ(text.textWidth, 8 * text.w);
}

TEST(XHtmlText, LongWordsAreSplitOnEmptyLines) {
    MonoText text;
    text.SetWidth(4 * text.w);
    text.SetText(L"abcdefghij");
    EXPECT_EQ(text.Lines(), (Lines{L"abcd", L"efgh", L"ij"}));
    // At least one character is always taken.
    text.SetWidth(text.w / 2);
    EXPECT_EQ(text.Lines(), (Lines{L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"}));
}

TEST(XHtmlText, AWordThatDoesNotFitMovesWhole) {
    MonoText text;
    text.SetWidth(4 * text.w);
    text.SetText(L"<b>xx</b>yyyy");
    EXPECT_EQ(text.Lines(), (Lines{L"xx|", L"yyyy"}));
    // Break characters end words: after "-" a line may break.
    text.SetText(L"aa-bb-cc");
    EXPECT_EQ(text.Lines(), (Lines{L"aa-", L"bb-", L"cc"}));
    // With wrap anywhere any character is a break.
    text.wrapAnywhere = 1;
    text.SetText(L"<b>xx</b>yyyy");
    EXPECT_EQ(text.Lines(), (Lines{L"xx|yy", L"yy"}));
}

TEST(XHtmlText, BreaksAfterAFullLineAddNoEmptyLine) {
    MonoText text;
    text.SetWidth(4 * text.w);
    text.SetText(L"aaaa<br>bb");
    EXPECT_EQ(text.Lines(), (Lines{L"aaaa", L"bb"}));
    text.SetText(L"aa<br><br>bb");
    EXPECT_EQ(text.Lines(), (Lines{L"aa", L"", L"bb"}));
    EXPECT_EQ(text.GetLine(1)->height, text.h);   // as high as the text before it
    text.SetText(L"aa<br><br>");
    ASSERT_EQ(text.GetLineCount(), 2);
    EXPECT_EQ(text.GetLine(1)->height, 0);        // the last line keeps 0 without text
}

TEST(XHtmlText, SingleLineBreaksOnlyAtBr) {
    MonoText text;
    text.singleLine = 1;
    text.SetWidth(3 * text.w);
    text.SetText(L"aaaa bbbb<br>cc");
    EXPECT_EQ(text.Lines(), (Lines{L"aaaa bbbb", L"cc"}));
}

TEST(XHtmlText, TextHeightSumsAdvances) {
    MonoText text;
    text.SetWidth(100 * text.w);
    text.SetText(L"a<br>b<br>c");
    ASSERT_EQ(text.GetLineCount(), 3);
    const int advance = text.h * 130 / 100;
    EXPECT_EQ(text.GetLine(0)->advance, advance);
    EXPECT_EQ(text.textHeight, 2 * advance + text.h);
    text.lineSpacing = 200;
    text.SetText(L"a<br>b");
    EXPECT_EQ(text.textHeight, 2 * text.h + text.h);
}

TEST(XHtmlText, SetWidth) {
    MonoText text;
    text.SetText(L"aaa bbb");
    // Laid out for 0xFFFF before any width is given.
    EXPECT_EQ(text.GetLineCount(), 1);
    EXPECT_EQ(text.SetWidth(4 * text.w), (SIZE{4 * text.w, text.h * 130 / 100 + text.h}));
    const XHtmlLine* first = text.GetLine(0);
    // The same width lays nothing out again.
    EXPECT_EQ(text.SetWidth(4 * text.w), (SIZE{4 * text.w, text.h * 130 / 100 + text.h}));
    EXPECT_EQ(text.GetLine(0), first);
    // 0 or less keeps the lines and the extent.
    EXPECT_EQ(text.SetWidth(-5), (SIZE{4 * text.w, text.h * 130 / 100 + text.h}));
    EXPECT_EQ(text.layoutWidth, 0);
    EXPECT_EQ(text.GetLineCount(), 2);
}

TEST(XHtmlText, BreakCharacterClasses) {
    XHtmlText text;
    for (wchar_t c : {L'a', L'Z', L'5', L'!', L'\'', L',', L'.', L'?', wchar_t(0x00BF),
                      wchar_t(0x00E9), wchar_t(0x02B8)})
        EXPECT_EQ(text.IsBreakChar(c), 0) << int(c);
    for (wchar_t c : {L' ', L'-', L'/', L'(', L'"', wchar_t(0x4E00), wchar_t(0x3042),
                      wchar_t(0x02B9), wchar_t(0x05D0), wchar_t(0x0627)})
        EXPECT_EQ(text.IsBreakChar(c), 1) << int(c);
    text.rightToLeft = 1;
    for (wchar_t c : {wchar_t(0x05D0), wchar_t(0x05F4), wchar_t(0x0627), wchar_t(0x200F),
                      wchar_t(0xFEFC)})
        EXPECT_EQ(text.IsBreakChar(c), 0) << int(c);
    EXPECT_EQ(text.IsBreakChar(wchar_t(0x05F5)), 1);
    EXPECT_EQ(text.IsBreakChar(wchar_t(0x4E00)), 1);
}

TEST(XHtmlText, RightToLeftKeepsHebrewWordsWhole) {
    const std::wstring word = L"\u05D0\u05D1\u05D2\u05D3";
    for (int rtl : {0, 1}) {
        MonoText text;
        text.defaultStyle.font.face = kTestFace;
        text.rightToLeft = rtl;
        HDC dc = CreateCompatibleDC(nullptr);
        std::shared_ptr<XFont> font = text.GetFont(text.defaultStyle);
        auto width = [&](const wchar_t* s) {
            int sum = 0;
            for (const wchar_t* p = s; *p; ++p) sum += font->MeasureText(dc, p, 1, DT_NOPREFIX).cx;
            return sum;
        };
        // Room for the word, but not for "x " and the whole word.
        const int room = width(word.c_str()) + width(L"x");
        ASSERT_LT(room, width((L"x " + word).c_str()));
        // Without right to left the letters are break characters: as many as fit stay.
        size_t fit = 0;
        for (int used = width(L"x "); fit < word.size(); ++fit) {
            used += width(word.substr(fit, 1).c_str());
            if (used > room) break;
        }
        ASSERT_GT(fit, 0u);
        ASSERT_LT(fit, word.size());
        DeleteDC(dc);
        text.SetWidth(room);
        text.SetText((L"x " + word).c_str());
        if (rtl)
            EXPECT_EQ(text.Lines(), (Lines{L"x ", word}));
        else
            EXPECT_EQ(text.Lines(), (Lines{L"x " + word.substr(0, fit), word.substr(fit)}));
    }
}

TEST(XHtmlText, DrawsLinesFromTheTop) {
    MonoText text;
    text.defaultStyle.colour = 0x0000FF;
    text.SetText(L"<font color=\"#00ff00\">ab</font><br>cd");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 100, 0xFFFFFFFF));
    HDC dc = bitmap.GetDC();
    EXPECT_EQ(text.Draw(dc, 10, 5, 150, 90, 0, nullptr), 1);
    const RECT ink = InkBox(bitmap, 0xFFFFFF);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + 2 * text.w);
    EXPECT_GE(ink.top, 5);
    const int advance = text.h * 130 / 100;
    EXPECT_LE(ink.bottom, 5 + advance + text.h);
    EXPECT_GT(ink.bottom, 5 + advance);   // the second line is there
    // The first line is green, the second red.
    EXPECT_GT(CountInk(bitmap, 0xFFFFFF, RECT{10, 5, 160, 5 + text.h}), 0);
    bool green = false, red = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t c = bitmap.GetPixel(x, y) & 0xFFFFFF;
            green |= c == 0x00FF00 && y < 5 + text.h;
            red |= c == 0x0000FF && y >= 5 + advance;
        }
    EXPECT_TRUE(green);
    EXPECT_TRUE(red);
    // White draws every run in white.
    bitmap.Fill(0xFF000000);
    text.Draw(dc, 10, 5, 150, 90, 1, nullptr);
    bool white = false, coloured = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t c = bitmap.GetPixel(x, y) & 0xFFFFFF;
            white |= c == 0xFFFFFF;
            coloured |= c == 0x00FF00 || c == 0x0000FF;
        }
    EXPECT_TRUE(white);
    EXPECT_FALSE(coloured);
    // Lines below the height are not drawn.
    bitmap.Fill(0xFFFFFFFF);
    text.Draw(dc, 10, 5, 150, text.h, 0, nullptr);
    EXPECT_LE(InkBox(bitmap, 0xFFFFFF).bottom, 5 + text.h + 1);
    // Nothing for an empty area.
    bitmap.Fill(0xFFFFFFFF);
    text.Draw(dc, 10, 5, 0, 90, 0, nullptr);
    EXPECT_EQ(InkBox(bitmap, 0xFFFFFF).right, 0);
    bitmap.ReleaseDC();
}

// Right to left: the pen starts at the right edge and moves left; the pieces of a line follow
// each other without a gap, also when the first piece is the end of a run broken over lines.
TEST(XHtmlText, RightToLeftPiecesFollowEachOther) {
    for (int x : {0, 30}) {
        MonoText text;
        text.rightToLeft = 1;
        // Two lines of six characters; the first piece of the second line ends a run.
        const int width = 6 * text.w;
        text.SetWidth(width);
        text.SetText(L"<b>aaaa bbbb</b>cc");
        ASSERT_EQ(text.Lines(), (Lines{L"aaaa ", L"bbbb|cc"}));
        XBitmap bitmap;
        ASSERT_TRUE(MakeFilledBitmap(bitmap, 30 * text.w, 100, 0xFFFFFFFF));
        HDC dc = bitmap.GetDC();
        text.Draw(dc, x, 0, width, 100, 0, nullptr);
        GdiFlush();
        const int advance = text.h * 130 / 100;
        XBitmap band;
        ASSERT_TRUE(MakeFilledBitmap(band, bitmap.width, text.h, 0xFFFFFFFF));
        XBitmap::Draw(&bitmap, &band, 0, 0, 0, advance, bitmap.width, text.h, false);
        const RECT ink = InkBox(band, 0xFFFFFF);
        EXPECT_LE(ink.right, x + width) << x;
        EXPECT_GE(ink.right, x + width - text.w) << x;
        EXPECT_GE(ink.left, x) << x;
        EXPECT_LT(ink.left, x + text.w) << x;   // six characters from the right edge: no gap
        // No column of the six character cells is empty.
        for (int cell = 0; cell < 6; ++cell)
            EXPECT_GT(CountInk(band, 0xFFFFFF,
                               RECT{x + cell * text.w, 0, x + (cell + 1) * text.w, text.h}),
                      0)
                << x << " cell " << cell << " " << DumpBitmap(bitmap, L"rtl_pieces.png").c_str();
        bitmap.ReleaseDC();
    }
}

// A piece of a run wider than the room left of the pen ends at the pen: it is not pushed to
// the right of the text area.
TEST(XHtmlText, RightToLeftLongRunStaysInItsArea) {
    MonoText text;
    text.rightToLeft = 1;
    text.SetWidth(6 * text.w);
    text.SetText(L"aaaa bbbbbbbb");
    ASSERT_EQ(text.Lines(), (Lines{L"aaaa ", L"bbbbbb", L"bb"}));
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 40 * text.w, 100, 0xFFFFFFFF));
    HDC dc = bitmap.GetDC();
    text.Draw(dc, 0, 0, 6 * text.w, 100, 0, nullptr);
    const RECT ink = InkBox(bitmap, 0xFFFFFF);
    EXPECT_LE(ink.right, 6 * text.w) << DumpBitmap(bitmap, L"rtl_long_run.png").c_str();
    EXPECT_GT(ink.right, 4 * text.w);
    bitmap.ReleaseDC();
}

TEST(XHtmlText, DirectWriteBackEnd) {
    XHtmlText text;
    text.defaultStyle.font.face = kTestFace;
    text.defaultStyle.font.size = 12.0f;
    text.fontBackEnd = XFONT_ENGINE_DIRECTWRITE;
    ASSERT_EQ(text.SetText(L"<b>bold</b> and <i>italic</i>"), 1);
    ASSERT_EQ(text.runs.size(), 3u);
    EXPECT_NE(dynamic_cast<XFontDW*>(text.runs[0].font.get()), nullptr);
    EXPECT_GT(text.runs[0].width, 10);
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 300, 40, 0xFFFFFFFF));
    HDC dc = bitmap.GetDC();
    text.Draw(dc, 0, 0, 300, 40, 0, nullptr);
    bitmap.ReleaseDC();
    const RECT ink = InkBox(bitmap, 0xFFFFFF, true);
    EXPECT_GT(ink.right - ink.left, text.textWidth / 2) << DumpBitmap(bitmap, L"dw_markup.png").c_str();
}
