/*
 * Checks that the reduced build keeps only the GDI font engine, fills a bare Static with its
 * ClearColor or the settings' colour, gives buttons the same fade and posted command, shows the
 * same tooltip, and makes every Progress a bar while rejecting the Region tag. Most tests write a
 * one-line skin.xml into a fresh temporary folder and load it into a test window at 96 dpi. After
 * layout they read pixels, flags and the error record straight off the skin and its controls.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/xml.h"
#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/controls/font.h"
#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

// The reduced build has GDI fonts only.
TEST(XFontReduced, OnlyTheGdiEngine) {
    // Only the GDI engine id yields a font; the ids on both sides of the DirectWrite constant fail
    // as well, so no other number selects an engine.
    EXPECT_TRUE(CreateXFont(XFONT_ENGINE_GDI));
    for (int engine : {1, XFONT_ENGINE_DIRECTWRITE, 3}) EXPECT_FALSE(CreateXFont(engine)) << engine;
}

// Any engine but GDI fails with the font error, for plain and for markup text.
TEST(XControlTextReduced, OnlyTheGdiEngine) {
    // The two documents cover the plain text path and the HtmlText markup path, and both must fail
    // the same way.
    for (const wchar_t* xml : {L"<Static FontFace='DejaVu Sans' Text='x'/>",
                               L"<Static FontFace='DejaVu Sans' HtmlText='1' Text='[b]x[/b]'/>"}) {
        XXmlDocument doc;
        ASSERT_TRUE(doc.ParseText(xml));
        XXSkin skin;
        // The control points at the skin so that LoadAttributes records its failure in
        // skin.lastError, which the next lines read.
        AControlBase control(&skin.skinSettings);
        control.skin = &skin;
        XControlText text(&skin.skinSettings);
        EXPECT_FALSE(text.LoadAttributes(&control, &doc, XFONT_ENGINE_DIRECTWRITE)) << xml;
        EXPECT_EQ(skin.lastError.code, uint32_t(XSKINERR_FONT)) << xml;
        // For a font error the attribute field carries the requested face name rather than an
        // attribute name.
        EXPECT_STREQ(skin.lastError.attribute, L"DejaVu Sans");
        XControlText gdi(&skin.skinSettings);
        // The same document loads with the GDI engine, which shows the failure above comes from
        // the engine alone.
        EXPECT_TRUE(gdi.LoadAttributes(&control, &doc, XFONT_ENGINE_GDI)) << xml;
        control.skin = nullptr;
    }
}

namespace {

// One fill case: settingsColour goes into XSkinSettings::staticFillColor, and textOnly is the flag
// the Static is expected to end up with; when it is true no pixels are checked.
struct FillCase {
    const char* title;
    const char* attributes;
    uint32_t settingsColour;
    uint32_t expected;       // 0xAABBGGRR of every pixel
    bool textOnly;
};

}  // namespace

// A static without image and Color is filled with its ClearColor, else with the settings'
// colour, instead of staying clear; Color and images work as in the full build.
TEST(XStaticReduced, FillsWithClearColorOrTheSettingsColour) {
    // Colours in the document are #RRGGBB and land reversed in the pixel, so "#ff0000" reads back
    // as 0xFF0000FF. GetSysColor's 0x00BBGGRR gets a full alpha byte added. A transparent
    // ClearColor or a settings colour with zero alpha leaves the Static text-only, and Color takes
    // precedence over ClearColor.
    const FillCase cases[] = {
        {"settings default", "", 0xFFFFFFFF, 0xFFFFFFFF, false},
        {"settings colour", "", 0xFF00FF00, 0xFF00FF00, false},
        {"ClearColor", "ClearColor=\"#ff0000\"", 0xFF00FF00, 0xFF0000FF, false},
        {"ClearColor system", "ClearColor=\"COLOR_WINDOW\"", 0xFF00FF00,
         0xFF000000 | (GetSysColor(COLOR_WINDOW) & 0x00FFFFFF), false},
        {"ClearColor transparent", "ClearColor=\"transparent\"", 0xFF00FF00, 0, true},
        {"Color wins", "Color=\"blue\" ClearColor=\"#ff0000\"", 0xFF00FF00, 0xFFFF0000, false},
        {"settings without alpha", "", 0, 0, true},
    };
    // One host window serves every case, while each case gets its own folder and skin.
    TestWindow host(200, 100);
    for (const FillCase& c : cases) {
        TestTempDir dir;
        const std::string document = std::string("<XSkin><Head/><Body><Static Align=\"client\" ") +
                                     c.attributes + "/></Body></XSkin>";
        ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
        XSkinSettings settings;
        settings.dpi = 96;
        settings.staticFillColor = c.settingsColour;
        XXSkin skin;
        ASSERT_TRUE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml",
                                  L"", settings))
            << c.title << ": " << skin.GetLastErrorText().GetString();
        // Sizing the client to 20 x 10 makes the client-aligned Static cover it, so (0,0) and
        // (19,9) are its opposite corners.
        ASSERT_TRUE(skin.OnSize(20, 10)) << c.title;
        // The second child is the tooltip's static, so the document's Static is children[0].
        ASSERT_EQ(skin.children.size(), 2u) << c.title;   // and the tooltip's static
        auto* control = dynamic_cast<XStatic*>(skin.children[0]);
        ASSERT_NE(control, nullptr) << c.title;
        EXPECT_EQ(control->textOnly, c.textOnly) << c.title;
        if (c.textOnly) continue;
        EXPECT_FALSE(control->drawsNothing) << c.title;
        EXPECT_EQ(control->bitmap.GetPixel(0, 0), c.expected) << c.title;
        EXPECT_EQ(control->bitmap.GetPixel(19, 9), c.expected) << c.title;
        // The Static counts as opaque exactly when the fill's alpha byte is 0xFF.
        EXPECT_EQ(control->opaque, (c.expected >> 24) == 0xFF) << c.title;
    }
}

#include "skin/controls/button.h"

// The reduced build's button fades between its states and queues its command like the full one.
TEST(XButtonReduced, FadesAndQueuesItsCommand) {
    TestWindow host(200, 100);
    TestTempDir dir;
    const std::string document = "<XSkin><Head/><Body><Button ID=\"GO\" Color=\"#ff0000\" "
                                 "Width=\"20\" Height=\"10\"/></Body></XSkin>";
    ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
    XSkinSettings settings;
    settings.dpi = 96;
    XXSkin skin;
    ASSERT_TRUE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml",
                              L"", settings))
        << skin.GetLastErrorText().GetString();
    ASSERT_TRUE(skin.OnSize(200, 100));
    auto* button = dynamic_cast<XButton*>(skin.GetControl(L"GO"));
    ASSERT_NE(button, nullptr);
    // A return of 1 means the move was handled, and it starts the hover transition.
    EXPECT_EQ(button->OnMouseMove(POINT{2, 2}, 0), 1);
    EXPECT_EQ(button->transition.active, 1);
    // Color "#ff0000" is stored as 0xFF0000FF, so the pixel under the cursor shows red right after
    // the move.
    EXPECT_EQ(button->bitmap.GetPixel(2, 2), 0xFF0000FFu);
    // Pressing and releasing at the same point must post the button's id exactly once.
    EXPECT_EQ(button->OnLButtonDown(POINT{2, 2}, 0), 1);
    EXPECT_EQ(button->OnLButtonUp(POINT{2, 2}, 0), 1);
    EXPECT_EQ(skin.postedCommands, std::vector<int32_t>{button->id});
}

#include "skin/tooltip.h"

// The reduced build's skin has the same tooltip: the control style's overlay static, shown
// under the hovered control by the show timer.
TEST(XSkinTooltipReduced, ControlStyleShowsUnderTheControl) {
    TestWindow host(200, 100);
    TestTempDir dir;
    const std::string document = "<XSkin><Head/><Body><Static Name=\"s\" Align=\"fixed\" "
                                 "Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\" "
                                 "Tooltip=\"Tip\"/></Body></XSkin>";
    ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
    XSkinSettings settings;
    settings.dpi = 96;
    XXSkin skin;
    ASSERT_TRUE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml",
                              L"", settings))
        << skin.GetLastErrorText().GetString();
    skin.UpdateLayout();
    ASSERT_TRUE(skin.tooltipObject && skin.tooltipObject->tooltipControl);
    XStatic* tip = skin.tooltipObject->tooltipControl;
    EXPECT_TRUE(tip->overlay);
    AControlBase* hovered = skin.children[0];
    // The cursor is moved well away from the control, so the position checked below follows the
    // control's rectangle and not the cursor.
    SetCursorPos(1100, 900);
    skin.ShowTooltip(hovered, true, false, false);
    // The show timer is delivered directly instead of waited for; pumping afterwards lets the work
    // it queues finish before the checks.
    SendMessageW(skin.messageWindow, WM_TIMER, XSKIN_TIMER_TOOLTIP_SHOW, 0);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(tip->alignNode->spec.show);
    EXPECT_EQ(tip->GetText(), XString(L"Tip"));
    // The tip sits 3 pixels below the hovered control; with the control at Top 10 and Height 20
    // that puts its top at 33.
    EXPECT_EQ(tip->rect.top, hovered->rect.bottom + 3);
    skin.Clear(false);
}

#include "skin/controls/progress.h"

// The reduced build reads no progress Style (always bars) and knows no Region tag.
TEST(XProgressReduced, NoStyleAndNoRegion) {
    // In the reduced build Style="circular" still loads as a bar with its Pos, and an unknown
    // Style value does not stop the load, whereas the full build rejects it as an invalid value.
    TestWindow host(200, 100);
    TestTempDir dir;
    XSkinSettings settings;
    settings.dpi = 96;
    {
        const std::string document = "<XSkin><Head/><Body><Progress ID=\"IDOK\" Align=\"fixed\" Left=\"0\" "
                                     "Top=\"0\" Width=\"40\" Height=\"10\" Style=\"circular\" Max=\"10\" "
                                     "Pos=\"5\"/><Progress Style=\"bogus\"/></Body></XSkin>";
        ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
        XXSkin skin;
        ASSERT_TRUE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml",
                                  L"", settings))
            << skin.GetLastErrorText().GetString();
        auto* progress = dynamic_cast<XProgress*>(skin.GetControl(L"IDOK"));
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->style, XPROGRESS_BAR);
        EXPECT_EQ(progress->pos, 5);
        skin.Clear(false);
    }
    // Region is an unknown tag here, so loading fails with the invalid-tag error.
    const std::string document = "<XSkin><Head/><Body><Region/></Body></XSkin>";
    ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
    XXSkin skin;
    EXPECT_FALSE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml", L"",
                               settings));
    EXPECT_EQ(skin.lastError.code, uint32_t(XSKINERR_INVALID_TAG));
    skin.Clear(false);
}
