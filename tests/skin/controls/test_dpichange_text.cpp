// A DPI switch rebuilds every control's text part at the new DPI (same font description and
// text attributes) and refits sizes that follow the text, with both font engines.
#include <gtest/gtest.h>

#include <string>

#include "skin/builtin_controls.h"
#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"

namespace {

// The skin holds three Statics: "fit" takes its width from its text, "markup" has a fixed width of
// 200, HtmlText on and a height taken from its text, and "plain" has no Text, so the test expects
// it to get no text part at all.
const char kSkin[] =
    "<Static Name=\"fit\" Align=\"lefttop\" Width=\"fit2text\" Height=\"30\" TextPadding=\"2,4,2,4\" "
    "FontFace=\"DejaVu Sans\" FontSize=\"12\" Text=\"Wide enough text\"/>\n"
    "<Static Name=\"markup\" Align=\"bottom\" Width=\"200\" Height=\"fit2text\" HtmlText=\"1\" "
    "FontFace=\"DejaVu Sans\" FontSize=\"10\" Text=\"[b]Bold[/b] words\"/>\n"
    "<Static Name=\"plain\" Align=\"client\"/>\n";

// Depth-first search by name, checking the control itself before its children; it returns the
// first match, or nullptr when nothing in the subtree has that name.
AControlBase* Find(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = Find(child, name)) return found;
    return nullptr;
}

TEST(SkinDpiChangeText, TextPartsAreRebuiltAndFittedSizesGrow) {
    // Every check runs once per font engine, and SCOPED_TRACE labels any failure with the engine
    // in use.
    for (int engine : {XFONT_ENGINE_GDI, XFONT_ENGINE_DIRECTWRITE}) {
        SCOPED_TRACE(engine == XFONT_ENGINE_GDI ? "GDI" : "DirectWrite");
        SkinFolder folder;
        ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(kSkin)));
        XSkinSettings settings;
        settings.dpi = 96;
        settings.fontEngine = engine;
        LoadedSkin loaded;
        ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();
        // OnSize lays the tree out at 400 by 300, so the rects read below exist before any DPI
        // switch.
        ASSERT_TRUE(loaded.skin.OnSize(400, 300));
        AControlBase* fit = Find(&loaded.skin, L"fit");
        AControlBase* markup = Find(&loaded.skin, L"markup");
        AControlBase* plain = Find(&loaded.skin, L"plain");
        ASSERT_TRUE(fit && markup && plain);
        ASSERT_NE(fit->text, nullptr);
        ASSERT_NE(markup->text, nullptr);
        EXPECT_EQ(plain->text, nullptr);

        // The 96 DPI sizes are kept so that the switch back to 96 at the end can be compared with
        // them exactly.
        const float width96 = fit->alignNode->spec.width;
        const float markupHeight96 = markup->alignNode->spec.height;
        const int textWidth96 = fit->text->MeasureText(0).cx;
        ASSERT_GT(textWidth96, 20);
        // For a text measuring 100 pixels, the fitted width is 108, and the laid-out rect must be
        // exactly as wide.
        EXPECT_EQ(width96, float(textWidth96 + 8));   // text padding 4 left and right
        EXPECT_EQ(fit->rect.right - fit->rect.left, int(width96));
        ASSERT_GT(markupHeight96, 0.0f);
        // The old pointer is only compared for identity after the switch and is never
        // dereferenced.
        const XControlText* oldText = fit->text;

        loaded.skin.SetDpi(144);
        ASSERT_NE(fit->text, nullptr);
        EXPECT_NE(fit->text, oldText);   // a new part, made while the old one still existed
        EXPECT_EQ(fit->text->ZoomedDpi(), 144);
        EXPECT_EQ(fit->text->engine, engine);
        EXPECT_EQ(fit->text->GetText(), XString(L"Wide enough text"));
        EXPECT_EQ(fit->text->desc.face, XString(L"DejaVu Sans"));
        EXPECT_EQ(fit->text->desc.size, 12.0f);
        EXPECT_EQ(markup->text->attrs.htmlText, 1);
        EXPECT_EQ(plain->text, nullptr);

        // The text measures about half as wide again; the padding scaled to 6 a side.
        const int textWidth144 = fit->text->MeasureText(0).cx;
        // 144 / 96 is 1.5, and the bounds allow 1.3 to 1.7 for hinting and rounding: a text of 100
        // pixels must now measure from 131 to 169.
        EXPECT_GT(textWidth144, textWidth96 * 13 / 10);
        EXPECT_LT(textWidth144, textWidth96 * 17 / 10);
        const float width144 = fit->alignNode->spec.width;
        // The padding of 4 a side scales by 1.5 to 6 a side, so the width is the text plus 12.
        EXPECT_EQ(width144, float(textWidth144 + 12));
        EXPECT_EQ(fit->rect.right - fit->rect.left, int(width144));
        EXPECT_GT(markup->alignNode->spec.height, markupHeight96);
        EXPECT_EQ(markup->rect.bottom - markup->rect.top, int(markup->alignNode->spec.height));

        // Returning to 96 must give back the exact earlier sizes, so repeated switches do not let
        // the sizes drift.
        loaded.skin.SetDpi(96);
        EXPECT_EQ(fit->alignNode->spec.width, width96);
        EXPECT_EQ(markup->alignNode->spec.height, markupHeight96);
        EXPECT_EQ(fit->rect.right - fit->rect.left, int(width96));
    }
}

// The control is built straight from a settings object, with no skin or parent above it.
TEST(SkinDpiChangeText, ControlWithoutAParentGetsItsTextRebuilt) {
    XSkinSettings settings;
    settings.dpi = 96;
    XBasicControl control(&settings);
    ASSERT_EQ(control.SetText(L"Loose text"), 1);
    ASSERT_NE(control.text, nullptr);
    const XFontDesc desc = control.text->desc;
    const int width96 = control.text->MeasureText(0).cx;
    ASSERT_GT(width96, 10);
    // The test changes the settings object that was given to the constructor and expects ApplyDPI
    // to pick up the new value from it.
    settings.dpi = 192;
    control.ApplyDPI();   // no parent: a failure would have nobody to report to
    ASSERT_NE(control.text, nullptr);
    EXPECT_EQ(control.text->GetText(), XString(L"Loose text"));
    EXPECT_EQ(control.text->desc.face, desc.face);
    EXPECT_EQ(control.text->desc.size, desc.size);
    const int width192 = control.text->MeasureText(0).cx;
    // 192 / 96 is 2, and the bounds allow 1.8 to 2.2 times the width at 96.
    EXPECT_GT(width192, width96 * 18 / 10);
    EXPECT_LT(width192, width96 * 22 / 10);
}

}  // namespace
