/*
 * Unit tests for XControlText, the text part of a skin control, cover the whole path of a text
 * part: parsing the TextFormat list into DrawText flags, reading font, colour, shadow and markup
 * attributes from an element, building GDI or DirectWrite fonts, drawing into an XBitmap, and
 * measuring. Most tests build a TextFixture, call Load with an XML snippet and then inspect the
 * part's desc and attrs fields or draw it onto a filled bitmap. Drawing is checked through pixel
 * helpers such as InkBox, CountInk and HasColour. The last test loads a whole skin to check that
 * fit2text sizes come from the measured extent of the text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/xml.h"
#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"

namespace {

// Opaque white is the usual background fill and the colour InkBox treats as empty, so any other
// pixel counts as ink.
constexpr uint32_t kWhite = 0xFFFFFFFF;
const RECT kNoPadding{0, 0, 0, 0};

// A control of a skin object (no window, no document) with an element made from XML text.
struct TextFixture {
    // The DPI is fixed at 96 so a 9-point font comes out at 12 pixels (9 * 96 / 72) and the pixel
    // expectations stay stable whatever the machine's own DPI is.
    TextFixture() : control(&skin.skinSettings) {
        control.skin = &skin;
        skin.skinSettings.dpi = 96;
    }
    ~TextFixture() { control.skin = nullptr; }

    // Loads the attributes of the element written in xml into a new text part.
    std::unique_ptr<XControlText> Load(const wchar_t* xml, int engine = XFONT_ENGINE_GDI,
                                       bool withControl = true) {
        // Returns nullptr on malformed XML without touching `loaded`, so `loaded` then still holds
        // the result of the previous Load.
        XXmlDocument doc;
        if (!doc.ParseText(xml)) return nullptr;
        auto text = std::make_unique<XControlText>(&skin.skinSettings);
        // The part is returned even when LoadAttributes fails, so tests must check `loaded`.
        // Passing no control (withControl false) also drops the skin's default font, right-to-left
        // handling and error reporting, as the tests below show.
        loaded = text->LoadAttributes(withControl ? &control : nullptr, &doc, engine);
        return text;
    }
    XSkinSettings& settings() { return skin.skinSettings; }

    XXSkin skin;
    AControlBase control;
    // Result of the latest LoadAttributes call; false until the first one.
    bool loaded = false;
};

// Returns an all-zero LOGFONTW when the font is null or is not a GDI font, because dynamic_cast
// then yields null. Checks such as lfUnderline or lfWeight therefore fail instead of crashing on
// DirectWrite fonts.
LOGFONTW LogFontOf(const std::shared_ptr<XFont>& font) {
    LOGFONTW logFont{};
    if (auto* gdi = dynamic_cast<XFontGDI*>(font.get())) GetObjectW(gdi->font, sizeof(logFont), &logFont);
    return logFont;
}

bool HasColour(const XBitmap& bitmap, uint32_t colour) {
    // Pending GDI drawing is flushed so the pixel reads see what DrawText wrote. The alpha byte is
    // masked off because GDI may leave it at 0 where it drew.
    GdiFlush();
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            if ((bitmap.GetPixel(x, y) & 0xFFFFFF) == colour) return true;
    return false;
}

}  // namespace

// --- TextFormat ------------------------------------------------------------------------------------

TEST(ParseTextFormat, FollowsTheTable) {
    // Each row pairs a TextFormat string and a right-to-left flag with the expected flags. For
    // example "vcenter,singleline" gives DT_VCENTER (0x4) | DT_SINGLELINE (0x20) = 0x24, and the
    // five flags in the right/bottom row add up to 2 + 8 + 0x10 + 0x40 + 0x80 = 0xDA.
    struct Case {
        const wchar_t* text;
        bool rtl;
        uint32_t format;
    } cases[] = {
        {L"vcenter,singleline", false, 0x24},
        {L"vcenter, singleline", false, 0x4},   // the second token starts with a space
        {L"", false, 0},
        {L"top,,,left", false, 0},
        {L"Right", false, 0},                   // names are case-sensitive
        {L"right,bottom,wordbreak,expandtabs,tabstop", false, 0xDA},
        {L"noclip,externalleading,noprefix,internal", false, 0x1B00},
        {L"pathellipsis,endellipsis", false, 0xC000},
        {L"xycenter", false, 0x25},
        {L"center", false, 0x80000005},
        {L"vcentermulti,hcenter", false, 0x80000001},
        {L"singleline", true, 0x20 | 0x2 | 0x20000},
        {L"right,singleline", true, 0x20 | 0x20000},
        {L"left,singleline", true, 0x22 | 0x20000},
        {L"hcenter,singleline", true, 0x21 | 0x20000},
        {L"wordbreak", true, 0x10 | 0x20000},
        {L"vcentermulti", true, 0x80000000 | 0x20000},
        {L"", true, 0x20000},
    };
    // In the right-to-left rows the horizontal alignment is mirrored and DT_RTLREADING (0x20000)
    // is added: the default left becomes DT_RIGHT (0x2), an explicit right becomes left (0), and
    // hcenter stays.
    for (const auto& c : cases) {
        // Seeded with a non-zero value so that a row expecting 0 proves ParseTextFormat overwrites
        // the output instead of OR-ing into it.
        uint32_t format = 0xDEAD;
        EXPECT_TRUE(ParseTextFormat(c.text, format, c.rtl));
        EXPECT_EQ(format, c.format) << c.text << (c.rtl ? " (rtl)" : "");
    }
}

// --- Attributes ------------------------------------------------------------------------------------

TEST(XControlText, DefaultsWithoutAnElement) {
    XSkinSettings settings;
    settings.dpi = 96;
    // With neither a control nor an element, every value comes from the part's own defaults:
    // 9-point size, black, vcenter|singleline and a grey disabled colour.
    XControlText text(&settings);
    ASSERT_TRUE(text.LoadAttributes(nullptr, nullptr, XFONT_ENGINE_GDI));
    EXPECT_EQ(text.desc.size, 9.0f);
    EXPECT_EQ(text.desc.colour, 0u);
    EXPECT_EQ(text.attrs.format, 0x24u);
    EXPECT_EQ(text.attrs.colorDisabled, 0x808080u);
    // A hover colour of -1 appears together with the absence of a hover font.
    EXPECT_EQ(text.attrs.colorHover, -1);
    EXPECT_EQ(text.attrs.drawCount, 1);
    EXPECT_TRUE(text.font);
    EXPECT_FALSE(text.hoverFont);
    EXPECT_FALSE(text.htmlText);
    EXPECT_FALSE(text.shadow);
    EXPECT_EQ(text.engine, XFONT_ENGINE_GDI);
}

// Colours are stored in the byte order of a Windows COLORREF, so '#102030' reads back as 0x302010
// and 'red' as 0x0000FF.
TEST(XControlText, ReadsTheTextAttributes) {
    TextFixture f;
    auto text = f.Load(
        L"<Static FontFace='DejaVu Sans' FontSize='11.5' FontColor='#102030' "
        L"FontColorDisabled='red' FontColorHover='blue' FontWeight='bold' FontStyle='italic' "
        L"FontUnderline='true' FontUnderlineHover='1' TextFormat='hcenter,wordbreak' "
        L"TextShadow='1 1 2 black' Text='Hi' TextDrawCount='3'/>");
    ASSERT_TRUE(f.loaded);
    EXPECT_STREQ(text->desc.face, L"DejaVu Sans");
    EXPECT_FLOAT_EQ(text->desc.size, 11.5f);
    EXPECT_EQ(text->desc.colour, 0x302010u);
    EXPECT_EQ(text->desc.bold, 1);
    EXPECT_EQ(text->desc.italic, 1);
    EXPECT_EQ(text->desc.underline, 1);
    EXPECT_EQ(text->attrs.colorDisabled, 0x0000FFu);
    EXPECT_EQ(text->attrs.colorHover, 0xFF0000);
    // hcenter (0x1) | wordbreak (0x10) = 0x11. Because a TextFormat is given, the default
    // singleline flag is not added.
    EXPECT_EQ(text->attrs.format, 0x11u);
    EXPECT_STREQ(text->attrs.shadowSpec, L"1 1 2 black");
    EXPECT_STREQ(text->GetText(), L"Hi");
    EXPECT_EQ(text->attrs.drawCount, 3);
    EXPECT_EQ(text->attrs.underlineHover, 1);
    EXPECT_EQ(text->attrs.anyUnderline, 1);
    // A hover colour together with FontUnderlineHover gives a second font, and that font carries
    // the underline.
    ASSERT_TRUE(text->font);
    ASSERT_TRUE(text->hoverFont);
    EXPECT_TRUE(LogFontOf(text->hoverFont).lfUnderline);
    ASSERT_TRUE(text->shadow);
    EXPECT_EQ(text->shadow->specs.size(), 1u);
}

// The skin's default font is copied into the description before the element's attributes are
// applied on top of it.
TEST(XControlText, StartsFromTheSkinDefaultFont) {
    TextFixture f;
    f.skin.defaultFont.face = L"DejaVu Sans";
    f.skin.defaultFont.size = 10.0f;
    f.skin.defaultFont.bold = 1;
    f.skin.defaultFont.colour = 0x445566;
    // FontWeight other than "bold" and FontStyle other than "italic" change nothing.
    auto text = f.Load(L"<Static FontWeight='normal' FontStyle='oblique' Text='x'/>");
    ASSERT_TRUE(f.loaded);
    EXPECT_STREQ(text->desc.face, L"DejaVu Sans");
    EXPECT_EQ(text->desc.size, 10.0f);
    EXPECT_EQ(text->desc.bold, 1);
    EXPECT_EQ(text->desc.italic, 0);
    EXPECT_EQ(text->desc.colour, 0x445566u);
    // The bold taken from the skin default reaches the created GDI font, not just the description.
    EXPECT_EQ(LogFontOf(text->font).lfWeight, FW_BOLD);
    // Without a control the description's own defaults apply.
    auto alone = f.Load(L"<Static Text='x'/>", XFONT_ENGINE_GDI, false);
    EXPECT_EQ(alone->desc.bold, 0);
    EXPECT_TRUE(alone->desc.face.IsEmpty());
}

// Two reserved face names are replaced by the face of a system font. The expected names are read
// from the same Win32 sources, so the test does not depend on the machine's fonts.
TEST(XControlText, SpecialFaceNames) {
    TextFixture f;
    auto gui = f.Load(L"<Static FontFace='DefaultGUIFont' FontSize='12'/>");
    LOGFONTW stock{};
    ASSERT_TRUE(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock));
    EXPECT_STREQ(gui->desc.face, stock.lfFaceName);
    EXPECT_EQ(gui->desc.size, 12.0f);   // the size is not touched
    auto icon = f.Load(L"<Static FontFace='SystemIconFont'/>");
    LOGFONTW iconFont{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(iconFont), &iconFont, 0));
    EXPECT_STREQ(icon->desc.face, iconFont.lfFaceName);
}

// With dark mode on, FontColorD is used in preference to FontColor, so 'lime' (0x00FF00) wins over
// 'red'.
TEST(XControlText, DarkModeLooksUpTheDarkAttributeFirst) {
    TextFixture f;
    f.settings().darkMode = true;
    auto text = f.Load(L"<Static FontColor='red' FontColorD='lime' FontSize='8' Text='x'/>");
    EXPECT_EQ(text->desc.colour, 0x00FF00u);
    EXPECT_EQ(text->desc.size, 8.0f);
    // A dark menu text is white with a darker disabled grey, unless a later attribute says else.
    auto menu = f.Load(L"<Static MenuText='true' Text='x'/>");
    EXPECT_EQ(menu->attrs.menuText, 1);
    EXPECT_EQ(menu->desc.colour, 0xFFFFFFu);
    // The disabled colour for a dark menu text is 0x707070, compared with the light default of
    // 0x808080.
    EXPECT_EQ(menu->attrs.colorDisabled, 0x707070u);
    auto coloured = f.Load(L"<Static MenuText='true' FontColor='red' Text='x'/>");
    EXPECT_EQ(coloured->desc.colour, 0x0000FFu);
    f.settings().darkMode = false;
    auto light = f.Load(L"<Static MenuText='true' Text='x'/>");
    EXPECT_EQ(light->desc.colour, 0u);
    EXPECT_EQ(light->attrs.colorDisabled, 0x808080u);
}

TEST(XControlText, RightToLeftDefaultFormat) {
    TextFixture f;
    f.settings().rightToLeft = true;
    // The default vcenter|singleline (0x24) gains DT_RIGHT, giving 0x26 without the reading-order
    // flag. An explicit singleline gives 0x20 | 0x2 | 0x20000 = 0x20022.
    EXPECT_EQ(f.Load(L"<Static Text='x'/>")->attrs.format, 0x26u);
    EXPECT_EQ(f.Load(L"<Static TextFormat='singleline' Text='x'/>")->attrs.format, 0x20022u);
    // Without a control there is no right-to-left.
    EXPECT_EQ(f.Load(L"<Static Text='x'/>", XFONT_ENGINE_GDI, false)->attrs.format, 0x24u);
}

TEST(XControlText, TextGoesThroughTheLanguageLookupWithTheId) {
    TextFixture f;
    f.skin.textManager = nullptr;   // without a text manager a lookup gives its key back
    // A lone "$" as the text takes the element's ID as the lookup key, so the ID itself comes
    // back.
    EXPECT_STREQ(f.Load(L"<Static Text='$' ID='IDOK'/>")->GetText(), L"IDOK");
    EXPECT_STREQ(f.Load(L"<Static Text='$TITLE'/>")->GetText(), L"$TITLE");
    EXPECT_STREQ(f.Load(L"<Static Text='plain'/>")->GetText(), L"plain");
    // The face attribute keeps its "$" form, so the shown lookup applies to the Text attribute.
    EXPECT_STREQ(f.Load(L"<Static FontFace='$FACE'/>")->desc.face, L"$FACE");
}

// In markup text the loader turns [X] into <X> and a doubled [[ ]] into literal brackets. The
// plain font is not created, and the parsed runs each carry their own font.
TEST(XControlText, MarkupIsWrittenWithSquareBrackets) {
    TextFixture f;
    auto text = f.Load(L"<Static HtmlText='true' FontFace='DejaVu Sans Mono' Text='[B]x[/B] [[1]]'/>");
    ASSERT_TRUE(f.loaded);
    EXPECT_STREQ(text->GetText(), L"<B>x</B> [1]");
    EXPECT_FALSE(text->font);
    ASSERT_TRUE(text->htmlText);
    EXPECT_FALSE(text->htmlTextHover);
    ASSERT_EQ(text->htmlText->runs.size(), 2u);
    EXPECT_STREQ(text->htmlText->runs[0].text, L"x");
    EXPECT_EQ(LogFontOf(text->htmlText->runs[0].font).lfWeight, FW_BOLD);
    EXPECT_STREQ(text->htmlText->runs[1].text, L" [1]");
    // The default format includes DT_SINGLELINE, and the markup layout takes that up as its
    // single-line mode.
    EXPECT_EQ(text->htmlText->singleLine, 1);
    // Text given later is used as written.
    text->SetText(L"[B]y[/B]");
    ASSERT_EQ(text->htmlText->runs.size(), 1u);
    EXPECT_STREQ(text->htmlText->runs[0].text, L"[B]y[/B]");
    text->SetText(L"<i>z</i>");
    EXPECT_STREQ(text->htmlText->runs[0].text, L"z");
}

// A hover markup layout exists only when a hover colour or a hover underline is given. Its default
// style differs from the normal layout only in what the hover attributes set.
TEST(XControlText, MarkupHoverLayout) {
    TextFixture f;
    auto hover = f.Load(L"<Static HtmlText='1' FontColor='red' FontColorHover='blue' Text='a'/>");
    ASSERT_TRUE(hover->htmlTextHover);
    EXPECT_EQ(hover->htmlText->defaultStyle.colour, 0x0000FFu);
    EXPECT_EQ(hover->htmlTextHover->defaultStyle.colour, 0xFF0000u);
    EXPECT_EQ(hover->htmlTextHover->defaultStyle.font.underline, 0);
    auto underline = f.Load(L"<Static HtmlText='1' FontColor='red' FontUnderlineHover='1' Text='a'/>");
    ASSERT_TRUE(underline->htmlTextHover);
    EXPECT_EQ(underline->htmlTextHover->defaultStyle.colour, 0x0000FFu);
    EXPECT_EQ(underline->htmlTextHover->defaultStyle.font.underline, 1);
    EXPECT_EQ(underline->htmlText->defaultStyle.font.underline, 0);
    ASSERT_EQ(underline->htmlTextHover->runs.size(), 1u);
}

TEST(XControlText, FontCreationFailuresAreReported) {
    struct Case {
        const wchar_t* xml;
        uint32_t code;
    } cases[] = {
        {L"<Static FontFace='DejaVu Sans' Text='x'/>", XSKINERR_FONT},
        {L"<Static FontFace='DejaVu Sans' HtmlText='1' Text='x'/>", XSKINERR_HTML_FONT},
    };
    for (const auto& c : cases) {
        for (int engine : {1, 3}) {
            TextFixture f;
            auto text = f.Load(c.xml, engine);
            EXPECT_FALSE(f.loaded) << c.xml;
            EXPECT_EQ(f.skin.lastError.code, c.code) << c.xml;
            EXPECT_STREQ(f.skin.lastError.attribute, L"DejaVu Sans");
            EXPECT_STREQ(f.skin.lastError.value, L"");
            EXPECT_EQ(f.skin.lastError.line, 0);
            // Without a control nothing is reported.
            TextFixture g;
            // The same failure without a control leaves the skin's lastError untouched, though
            // LoadAttributes still returns false.
            g.Load(c.xml, engine, false);
            EXPECT_FALSE(g.loaded);
            EXPECT_EQ(g.skin.lastError.code, 0u);
        }
    }
}

TEST(XControlText, FontsFollowDpiAndZoom) {
    // A 9-point font at 96 DPI is 12 pixels tall, giving lfHeight -12. A DPI of 144, or a zoom of
    // 150 at 96 DPI, scales it to 18, and 120 DPI gives 15. A zoom of 0 means no zoom, and the
    // DirectWrite size follows the same numbers.
    struct Case {
        int dpi;
        int zoom;
        LONG height;
        float dips;
    } cases[] = {{96, 0, -12, 12.0f}, {144, 0, -18, 18.0f}, {96, 150, -18, 18.0f}, {120, 0, -15, 15.0f}};
    for (const auto& c : cases) {
        TextFixture f;
        f.settings().dpi = c.dpi;
        f.settings().zoomPercent = c.zoom;
        auto gdi = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='9' Text='x'/>");
        EXPECT_EQ(LogFontOf(gdi->font).lfHeight, c.height) << c.dpi << "/" << c.zoom;
        // GetHFont must return a handle with the same height, and a second call must return the
        // identical handle rather than a new one.
        HFONT handle = gdi->GetHFont();
        LOGFONTW logFont{};
        ASSERT_TRUE(GetObjectW(handle, sizeof(logFont), &logFont));
        EXPECT_EQ(logFont.lfHeight, c.height);
        EXPECT_EQ(gdi->GetHFont(), handle);   // cached
        auto dw = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='9' Text='x'/>",
                         XFONT_ENGINE_DIRECTWRITE);
        auto* font = dynamic_cast<XFontDW*>(dw->font.get());
        ASSERT_NE(font, nullptr);
        EXPECT_FLOAT_EQ(font->textFormat->GetFontSize(), c.dips);
    }
}

// A DPI change builds a fresh text part from the old one's description and attributes.
TEST(XControlText, RebuildsFromItsDescriptionAndAttributes) {
    TextFixture f;
    auto old = f.Load(L"<Static HtmlText='1' FontFace='DejaVu Sans' FontSize='9' "
                      L"TextShadow='1 1 0 red' Text='[b]x[/b]'/>");
    ASSERT_TRUE(f.loaded);
    f.settings().dpi = 144;
    XControlText rebuilt(&f.skin.skinSettings);
    // Create rebuilds fonts, markup and shadow at the current DPI: the 9-point bold run becomes 18
    // pixels tall at 144 DPI. The stored text is the already converted markup, so it is not
    // converted again.
    ASSERT_TRUE(rebuilt.Create(&f.control, old->desc, old->attrs, XFONT_ENGINE_GDI));
    EXPECT_STREQ(rebuilt.GetText(), L"<b>x</b>");
    ASSERT_TRUE(rebuilt.htmlText);
    EXPECT_EQ(rebuilt.htmlText->dpi, 144);
    ASSERT_EQ(rebuilt.htmlText->runs.size(), 1u);
    EXPECT_EQ(LogFontOf(rebuilt.htmlText->runs[0].font).lfHeight, -18);
    ASSERT_TRUE(rebuilt.shadow);
    EXPECT_EQ(rebuilt.shadow->dpi, 144);
    // Its own fields as the arguments work too.
    ASSERT_TRUE(rebuilt.Create(nullptr, rebuilt.desc, rebuilt.attrs, XFONT_ENGINE_GDI));
    EXPECT_STREQ(rebuilt.GetText(), L"<b>x</b>");
    EXPECT_STREQ(rebuilt.desc.face, L"DejaVu Sans");
}

TEST(XControlText, ResetReturnsToTheDefaults) {
    TextFixture f;
    auto text = f.Load(L"<Static HtmlText='1' TextShadow='1 1 1 red' FontSize='20' Text='a'/>");
    // The measure DC is taken before Reset so the test can check it survives, while the cached
    // HFONT is created only to show that Reset clears it.
    HDC dc = text->GetMeasureDC();
    text->GetHFont();
    text->Reset();
    EXPECT_FALSE(text->htmlText);
    EXPECT_FALSE(text->shadow);
    EXPECT_EQ(text->hfont, nullptr);
    EXPECT_EQ(text->desc.size, 9.0f);
    EXPECT_TRUE(text->GetText().IsEmpty());
    EXPECT_EQ(text->GetMeasureDC(), dc);   // kept
}

// --- Drawing --------------------------------------------------------------------------------------

// GDI text on a 32-bit bitmap leaves alpha 0 where it drew: the alpha is restored there only,
// so transparent and half-transparent parts of the bitmap keep their alpha.
TEST(XControlText, GdiTextKeepsTheAlphaAroundIt) {
    // The three backgrounds are fully transparent, half-transparent white and opaque. Every pixel
    // whose colour changed must end opaque, and every untouched pixel must keep the background's
    // alpha exactly.
    for (uint32_t background : {0x00000000u, 0x80FFFFFFu, 0xFF204060u}) {
        TextFixture f;
        auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='14' FontWeight='bold' "
                           L"FontColor='#ff0000' Text='Hello'/>");
        ASSERT_TRUE(f.loaded);
        XBitmap bitmap;
        ASSERT_TRUE(MakeFilledBitmap(bitmap, 120, 40, background));
        const RECT textRect{10, 5, 110, 35};
        text->Draw(&bitmap, textRect, nullptr, kNoPadding, 1, 0, 255, 0);
        int drawn = 0;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                const uint32_t pixel = bitmap.GetPixel(x, y);
                if ((pixel & 0xFFFFFF) != (background & 0xFFFFFF)) {
                    ++drawn;
                    EXPECT_EQ(pixel >> 24, 0xFFu) << x << "," << y;
                } else {
                    ASSERT_EQ(pixel >> 24, background >> 24)
                        << std::hex << background << " at " << std::dec << x << "," << y << " "
                        << DumpBitmap(bitmap, L"gdi_alpha.png").c_str();
                }
            }
        // More than 50 changed pixels shows the text really drew, so the alpha checks above did
        // not pass on an empty bitmap.
        EXPECT_GT(drawn, 50) << std::hex << background;
    }
}

TEST(XControlText, DrawStaysInsideTheClip) {
    TextFixture f;
    auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='14' Text='Hello world'/>");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 40, 0x80FFFFFF));
    const RECT clip{0, 0, 40, 40};
    // The clip stops at x = 40, so the ink must end there and the half-transparent alpha (0x80)
    // must stay untouched along the middle row to the right of it.
    text->Draw(&bitmap, RECT{0, 0, 200, 40}, &clip, kNoPadding, 1, 0, 255, 0);
    const RECT ink = InkBox(bitmap, kWhite);
    EXPECT_GT(ink.right, 0);
    EXPECT_LE(ink.right, 40);
    for (int x = 40; x < 200; ++x) EXPECT_EQ(bitmap.GetPixel(x, 20) >> 24, 0x80u) << x;
}

TEST(XControlText, ColourFollowsEnabledAndHover) {
    // enabled and hover are Draw's fifth and sixth arguments. A disabled text always uses the
    // disabled colour, even under hover, and hover without a hover colour keeps the normal colour.
    struct Case {
        int enabled;
        int hover;
        const wchar_t* hoverAttribute;
        uint32_t colour;
    } cases[] = {
        {1, 0, L"FontColorHover='#0000ff'", 0x00FF00},
        {0, 0, L"FontColorHover='#0000ff'", 0xFF00FF},
        {1, 1, L"FontColorHover='#0000ff'", 0xFF0000},
        {0, 1, L"FontColorHover='#0000ff'", 0xFF00FF},
        {1, 1, L"", 0x00FF00},
    };
    for (const auto& c : cases) {
        TextFixture f;
        const std::wstring xml = std::wstring(L"<Static FontFace='DejaVu Sans' FontSize='20' "
                                              L"FontWeight='bold' FontColor='#00ff00' "
                                              L"FontColorDisabled='#ff00ff' ") +
                                 c.hoverAttribute + L" Text='HH'/>";
        auto text = f.Load(xml.c_str());
        XBitmap bitmap;
        ASSERT_TRUE(MakeFilledBitmap(bitmap, 100, 50, kWhite));
        text->Draw(&bitmap, RECT{0, 0, 100, 50}, nullptr, kNoPadding, c.enabled, c.hover, 255, 0);
        EXPECT_TRUE(HasColour(bitmap, c.colour)) << c.enabled << c.hover << " " << std::hex << c.colour;
    }
}

TEST(XControlText, PaddingAndFormatPlaceThePlainText) {
    TextFixture f;
    auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='12' TextFormat='right,bottom,singleline' Text='Hi'/>");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 100, kWhite));
    // The padding rectangle holds left, top, right and bottom insets. Right/bottom alignment in a
    // 200x100 box with right 20 and bottom 30 puts the ink's right edge just inside x = 180 and
    // its bottom just inside y = 70.
    text->Draw(&bitmap, RECT{0, 0, 200, 100}, nullptr, RECT{5, 6, 20, 30}, 1, 0, 255, 0);
    const RECT ink = InkBox(bitmap, kWhite);
    EXPECT_LE(ink.right, 180);
    EXPECT_GT(ink.right, 170);
    EXPECT_LE(ink.bottom, 70);
    EXPECT_GT(ink.bottom, 55);
}

TEST(XControlText, DrawCount) {
    TextFixture f;
    auto once = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='12' Text='Hi'/>");
    auto never = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='12' TextDrawCount='0' Text='Hi'/>");
    auto thrice = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='12' TextDrawCount='3' Text='Hi'/>");
    XBitmap a, b, c;
    for (XBitmap* bitmap : {&a, &b, &c}) ASSERT_TRUE(MakeFilledBitmap(*bitmap, 80, 30, kWhite));
    once->Draw(&a, RECT{0, 0, 80, 30}, nullptr, kNoPadding, 1, 0, 255, 0);
    never->Draw(&b, RECT{0, 0, 80, 30}, nullptr, kNoPadding, 1, 0, 255, 0);
    thrice->Draw(&c, RECT{0, 0, 80, 30}, nullptr, kNoPadding, 1, 0, 255, 0);
    // A draw count of 0 draws nothing at all, while 3 repeats the draw at the same place, so its
    // ink box equals that of a single draw.
    EXPECT_EQ(InkBox(b, kWhite).right, 0);
    EXPECT_EQ(InkBox(c, kWhite), InkBox(a, kWhite));
    EXPECT_GT(InkBox(a, kWhite).right, 0);
}

TEST(XControlText, EmptyTextDrawsNothing) {
    TextFixture f;
    auto text = f.Load(L"<Static FontFace='DejaVu Sans' TextShadow='1 1 2 red'/>");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 50, 20, 0x40FFFFFF));
    // Drawing with no text still reports success, and the shadow must not paint either: the
    // half-transparent pixel stays 0x40FFFFFF.
    EXPECT_TRUE(text->Draw(&bitmap, RECT{0, 0, 50, 20}, nullptr, kNoPadding, 1, 0, 255, 0));
    EXPECT_EQ(InkBox(bitmap, kWhite).right, 0);
    EXPECT_EQ(bitmap.GetPixel(3, 3), 0x40FFFFFFu);
}

TEST(XControlText, MenuTextSplitsIntoLabelAndShortcut) {
    // The menu label is drawn at the left and the shortcut right-aligned, with nothing between x =
    // 100 and 200. The three values write the separator as [tab], as backslash-t and as an XML TAB
    // character reference.
    for (const wchar_t* value : {L"Open[tab]Ctrl+O", L"Open\\tCtrl+O", L"Open&#9;Ctrl+O"}) {
        TextFixture f;
        std::wstring xml = L"<Static FontFace='DejaVu Sans Mono' FontSize='12' MenuText='1' Text='";
        xml += value;
        xml += L"'/>";
        auto text = f.Load(xml.c_str());
        // For the TAB case the text is set again with a real TAB, so that path is exercised
        // whatever the XML parser made of the reference.
        if (std::wstring(value).find(L"&#9;") != std::wstring::npos) text->SetText(L"Open\tCtrl+O");
        XBitmap bitmap;
        ASSERT_TRUE(MakeFilledBitmap(bitmap, 300, 30, kWhite));
        text->Draw(&bitmap, RECT{0, 0, 300, 30}, nullptr, kNoPadding, 1, 0, 255, 0);
        const RECT ink = InkBox(bitmap, kWhite);
        EXPECT_LT(ink.left, 10) << value;
        EXPECT_GT(ink.right, 290) << value;
        EXPECT_EQ(CountInk(bitmap, kWhite, RECT{100, 0, 200, 30}), 0) << value;
    }
    // The stored text keeps the replacement; backslash-t wins over a TAB.
    TextFixture f;
    auto text = f.Load(L"<Static FontFace='DejaVu Sans Mono' MenuText='1' Text='A[tab]B\\tC'/>");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 300, 30, kWhite));
    text->Draw(&bitmap, RECT{0, 0, 300, 30}, nullptr, kNoPadding, 1, 0, 255, 0);
    // Only [tab] is rewritten in the stored text; the backslash-t stays as two characters until
    // drawing. The right-hand ink shows that "C" was drawn as the shortcut.
    EXPECT_STREQ(text->GetText(), L"A\tB\\tC");
    EXPECT_EQ(CountInk(bitmap, kWhite, RECT{280, 0, 300, 30}) > 0, true);
}

TEST(XControlText, ShadowsDrawAsLayersUnderTheText) {
    TextFixture f;
    // Two shadow specs offset by (3, 3) and (-3, -3) with no blur widen the ink box by exactly 3
    // pixels on each side compared with the same text drawn without a shadow.
    auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='16' FontWeight='bold' "
                       L"FontColor='black' TextShadow='3 3 0 red, -3 -3 0 blue @' "
                       L"TextFormat='xycenter' Text='Hi'/>");
    ASSERT_TRUE(f.loaded);
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 100, 50, kWhite));
    const RECT rect{0, 0, 100, 50};
    text->Draw(&bitmap, rect, nullptr, kNoPadding, 1, 0, 255, 0);
    ASSERT_TRUE(text->shadow);
    EXPECT_EQ(text->shadow->layers.size(), 1u);   // "@" blends into the first layer
    EXPECT_TRUE(HasColour(bitmap, 0x0000FF));
    EXPECT_TRUE(HasColour(bitmap, 0xFF0000));
    EXPECT_TRUE(HasColour(bitmap, 0x000000));
    XBitmap reference;
    ASSERT_TRUE(MakeFilledBitmap(reference, 100, 50, kWhite));
    auto noShadow = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='16' FontWeight='bold' "
                           L"TextFormat='xycenter' Text='Hi'/>");
    noShadow->Draw(&reference, rect, nullptr, kNoPadding, 1, 0, 255, 0);
    const RECT with = InkBox(bitmap, kWhite), without = InkBox(reference, kWhite);
    EXPECT_EQ(with.right, without.right + 3);
    EXPECT_EQ(with.bottom, without.bottom + 3);
    EXPECT_EQ(with.left, without.left - 3);
    EXPECT_EQ(with.top, without.top - 3);
}

// A shadow is cached by its text, position and alpha. Redrawing with the same inputs keeps both
// the shadow object and its layer bitmap, while a change of text or alpha replaces the whole
// shadow object.
TEST(XControlText, ShadowLayersAreCached) {
    TextFixture f;
    auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='12' TextShadow='0 0 2 red' Text='Hi'/>");
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 100, 40, kWhite));
    text->Draw(&bitmap, RECT{0, 0, 100, 40}, nullptr, kNoPadding, 1, 0, 255, 0);
    const XTextShadow* first = text->shadow.get();
    ASSERT_EQ(first->layers.size(), 1u);
    const XBitmap* layer = first->layers[0].get();
    // Same text, size and alpha: the same layers.
    text->Draw(&bitmap, RECT{0, 0, 100, 40}, nullptr, kNoPadding, 1, 0, 255, 0);
    EXPECT_EQ(text->shadow.get(), first);
    EXPECT_EQ(text->shadow->layers[0].get(), layer);
    // Another text: new layers.
    text->attrs.format = DT_SINGLELINE;   // top-aligned from here on
    text->SetText(L"Other");
    text->Draw(&bitmap, RECT{0, 0, 100, 40}, nullptr, kNoPadding, 1, 0, 255, 0);
    const XTextShadow* second = text->shadow.get();
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->cachedText, L"Other");
    // A taller rectangle with the text at the same place: the old layers stay.
    text->Draw(&bitmap, RECT{0, 0, 100, 45}, nullptr, kNoPadding, 1, 0, 255, 0);
    EXPECT_EQ(text->shadow.get(), second);
    // Another opacity: new layers.
    text->Draw(&bitmap, RECT{0, 0, 100, 45}, nullptr, kNoPadding, 1, 0, 128, 0);
    EXPECT_NE(text->shadow.get(), second);
    EXPECT_EQ(text->shadow->cachedAlpha, 128);
}

TEST(XControlText, MarkupIsCentredByItsExtent) {
    TextFixture f;
    // The markup is centred using its measured extent, so the middle of the ink lands within 6
    // pixels of the box centre (100, 50).
    auto text = f.Load(L"<Static HtmlText='1' FontFace='DejaVu Sans Mono' FontSize='12' "
                       L"TextFormat='hcenter,vcenter' Text='[b]ab[/b]cd'/>");
    ASSERT_TRUE(text->htmlText);
    XBitmap bitmap;
    ASSERT_TRUE(MakeFilledBitmap(bitmap, 200, 100, kWhite));
    text->Draw(&bitmap, RECT{0, 0, 200, 100}, nullptr, kNoPadding, 1, 0, 255, 0);
    const RECT ink = InkBox(bitmap, kWhite);
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 6);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 6);
    // Without centring it starts at the padding.
    auto left = f.Load(L"<Static HtmlText='1' FontFace='DejaVu Sans Mono' FontSize='12' "
                       L"TextFormat='top' Text='abcd'/>");
    bitmap.Fill(kWhite);
    // Without centring flags the markup starts at the left and top padding (7, 9), and the ink
    // lies only a few pixels inside it.
    left->Draw(&bitmap, RECT{0, 0, 200, 100}, nullptr, RECT{7, 9, 0, 0}, 1, 0, 255, 0);
    const RECT at = InkBox(bitmap, kWhite);
    EXPECT_GE(at.left, 7);
    EXPECT_LT(at.left, 12);
    EXPECT_GE(at.top, 9);
    EXPECT_LT(at.top, 20);
}

TEST(XControlText, DirectWriteDraws) {
    TextFixture f;
    for (const wchar_t* xml :
         {L"<Static FontFace='DejaVu Sans' FontSize='14' Text='Hello'/>",
          L"<Static HtmlText='1' FontFace='DejaVu Sans' FontSize='14' Text='[b]Hel[/b]lo'/>"}) {
        auto text = f.Load(xml, XFONT_ENGINE_DIRECTWRITE);
        ASSERT_TRUE(f.loaded) << xml;
        XBitmap bitmap;
        ASSERT_TRUE(MakeFilledBitmap(bitmap, 120, 40, kWhite));
        text->Draw(&bitmap, RECT{0, 0, 120, 40}, nullptr, kNoPadding, 1, 0, 255, 0);
        const RECT ink = InkBox(bitmap, kWhite, true);
        EXPECT_GT(ink.right - ink.left, 25) << xml;
    }
}

// --- Measuring -------------------------------------------------------------------------------------

TEST(XControlText, TruncationIsDetected) {
    // The skin settings are switched to the same engine as the part, and truncation is checked
    // under each engine in turn.
    for (int engine : {XFONT_ENGINE_GDI, XFONT_ENGINE_DIRECTWRITE}) {
        TextFixture f;
        f.settings().fontEngine = engine;
        auto text = f.Load(L"<Static FontFace='DejaVu Sans' FontSize='10' Text='x'/>", engine);
        const RECT box{0, 0, 60, 20};
        const uint32_t format = DT_SINGLELINE | DT_END_ELLIPSIS;
        EXPECT_TRUE(text->IsTextTruncated(L"A text far wider than the box", box, format)) << engine;
        EXPECT_FALSE(text->IsTextTruncated(L"Ab", box, format)) << engine;
        EXPECT_TRUE(text->IsTextTruncated(L"C:\\folder\\deeper\\file name.txt", box,
                                          DT_SINGLELINE | DT_PATH_ELLIPSIS))
            << engine;
        auto markup = f.Load(L"<Static HtmlText='1' Text='x'/>", engine);
        // For markup text IsTextTruncated gives false even when the text clearly overflows the
        // box.
        EXPECT_FALSE(markup->IsTextTruncated(L"A text far wider than the box", box, format));
    }
}

TEST(XControlText, MeasureTextGivesTheExtent) {
    TextFixture f;
    auto plain = f.Load(L"<Static FontFace='DejaVu Sans Mono' FontSize='12' Text='abcd'/>");
    HDC dc = CreateCompatibleDC(nullptr);
    // The face is monospaced, so a single "a" gives the width of one column and the line height.
    // The plain "abcd" then measures exactly 4 columns by one line.
    const SIZE one = plain->font->MeasureText(dc, L"a", 1, DT_SINGLELINE);
    DeleteDC(dc);
    EXPECT_EQ(plain->MeasureText(0), (SIZE{4 * one.cx, one.cy}));
    auto wrapped = f.Load(L"<Static FontFace='DejaVu Sans Mono' FontSize='12' "
                          L"TextFormat='wordbreak' Text='ab cd ef'/>");
    // A width of 0 means no limit, so the wrapped text stays on one line. At 5 columns "ab cd"
    // fills the first line and "ef" moves to the second.
    EXPECT_EQ(wrapped->MeasureText(0).cy, one.cy);
    const SIZE narrow = wrapped->MeasureText(5 * one.cx);
    EXPECT_EQ(narrow.cy, 2 * one.cy);
    auto markup = f.Load(L"<Static HtmlText='1' FontFace='DejaVu Sans Mono' FontSize='12' "
                         L"TextFormat='wordbreak' Text='ab cd ef'/>");
    EXPECT_EQ(markup->MeasureText(0), (SIZE{8 * one.cx, one.cy}));
    // Markup lines after the first are expected to advance by 130% of the line height with integer
    // division (e.g. 16 → 20), plus the last line's own height.
    EXPECT_EQ(markup->MeasureText(6 * one.cx), (SIZE{6 * one.cx, one.cy * 130 / 100 + one.cy}));
}

// A skin's fit2text sizes come from the measured extent of the text.
TEST(XControlTextInSkin, Fit2TextSizesComeFromTheMeasuredExtent) {
    SkinFolder folder;
    // The second SkinDocument argument supplies a DefaultFont that every text starts from. The
    // children are read back by index in the order they are written here.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(
        "<Static Name=\"PLAIN\" Align=\"top\" Width=\"fit2text\" Height=\"fit2text\" "
        "FontFace=\"DejaVu Sans Mono\" FontSize=\"12\" Text=\"Hello\"/>\n"
        "<Static Name=\"HTML\" Align=\"top\" Width=\"fit2text\" Height=\"fit2text\" HtmlText=\"1\" "
        "FontFace=\"DejaVu Sans Mono\" FontSize=\"12\" Text=\"[b]ab[/b][br]cde\"/>\n"
        "<Static Name=\"WRAP\" Align=\"top\" Width=\"35\" Height=\"fit2text\" "
        "TextFormat=\"wordbreak\" FontFace=\"DejaVu Sans Mono\" FontSize=\"12\" Text=\"ab cd ef\"/>\n"
        "<Static Name=\"DEFAULT\" Align=\"top\" Width=\"fit2text\" Height=\"fit2text\" Text=\"x\"/>\n",
        "<DefaultFont FontFace=\"DejaVu Sans Mono\" FontSize=\"24\" FontWeight=\"bold\"/>")));
    XSkinSettings settings;
    settings.dpi = 96;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();
    HDC dc = CreateCompatibleDC(nullptr);
    // A reference font with the same face and size is built directly to get one column's width and
    // the line height, independent of the skin.
    std::shared_ptr<XFont> mono = CreateXFont(XFONT_ENGINE_GDI);
    mono->Create(kMonoFace, 12.0f, 0, 0, 0, 96, 0);
    const SIZE one = mono->MeasureText(dc, L"a", 1, DT_SINGLELINE);
    DeleteDC(dc);

    AControlBase* plain = loaded.skin.children.at(0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->text, nullptr);
    // "Hello" is 5 columns wide and one line tall, both in the align node's size and in
    // GetTextExtent.
    EXPECT_EQ(plain->alignNode->spec.width, float(5 * one.cx));
    EXPECT_EQ(plain->alignNode->spec.height, float(one.cy));
    EXPECT_EQ(plain->GetTextExtent(), (SIZE{5 * one.cx, one.cy}));

    AControlBase* html = loaded.skin.children.at(1);
    ASSERT_NE(html, nullptr);
    // The [br] splits the markup into "ab" and "cde", so the width is the longer line, 3 columns,
    // and the height follows the 130% rule above.
    EXPECT_EQ(html->alignNode->spec.width, float(3 * one.cx));
    EXPECT_EQ(html->alignNode->spec.height, float(one.cy * 130 / 100 + one.cy));

    AControlBase* wrap = loaded.skin.children.at(2);
    ASSERT_NE(wrap, nullptr);
    // A fixed width of 35 pixels forces "ab cd ef" onto three lines.
    EXPECT_EQ(wrap->alignNode->spec.height, float(3 * one.cy));

    // The Head's default font is the starting point of every text.
    AControlBase* byDefault = loaded.skin.children.at(3);
    ASSERT_NE(byDefault, nullptr);
    EXPECT_STREQ(byDefault->text->desc.face, kMonoFace);
    EXPECT_EQ(byDefault->text->desc.bold, 1);
    // The default font is 24 points bold, so this text is taller than one 12-point line.
    EXPECT_GT(byDefault->alignNode->spec.height, float(one.cy));

    // A new text refits the control.
    EXPECT_EQ(plain->SetText(L"Hello, world"), 1);
    EXPECT_EQ(plain->alignNode->spec.width, float(12 * one.cx));
}
