// A skin of labels loaded by the skin engine, each label's text drawn by its text part at the
// label's rectangle (as the painter draws texts), with both font engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"

namespace {

constexpr uint32_t kBackground = 0xFFF0F0F0;

const char* const kLabels =
    "<Static Align=\"top\" Height=\"30\" FontFace=\"DejaVu Sans\" FontSize=\"12\" "
    "Text=\"Plain label\"/>\n"
    "<Static Align=\"top\" Height=\"70\" HtmlText=\"1\" FontFace=\"DejaVu Sans\" FontSize=\"11\" "
    "TextFormat=\"wordbreak\" Text=\"[b]Bold[/b] [i]italic[/i] [u]underline[/u][br]"
    "[font color='red' face='DejaVu Sans Mono' size='4']mono red[/font]\"/>\n"
    "<Static Align=\"top\" Height=\"30\" FontFace=\"DejaVu Sans\" FontSize=\"12\" "
    "FontWeight=\"bold\" TextShadow=\"3 3 2 #808080\" TextFormat=\"xycenter\" Text=\"Shadowed\"/>\n"
    "<Static Align=\"top\" Height=\"30\" FontFace=\"DejaVu Sans\" FontSize=\"12\" "
    "FontColor=\"white\" TextShadow=\"0 0 3 #008000, 0 0 1 #008000 @\" TextFormat=\"xycenter\" "
    "Text=\"Glow\"/>\n";

struct RenderedLabels {
    std::vector<RECT> rects;
    std::vector<RECT> inks;
    std::vector<RECT> plainInks;   // the same text without its shadows
    XBitmap canvas;
};

// The ink of a text part's text drawn alone into a fresh bitmap.
RECT InkOf(XControlText& text, const RECT& rect, int enabled) {
    XBitmap own;
    if (!MakeFilledBitmap(own, 400, 300, kBackground)) return RECT{};
    text.Draw(&own, rect, nullptr, RECT{0, 0, 0, 0}, enabled, 0, 255, 0);
    return InkBox(own, kBackground, true);
}

// Loads the labels skin with an engine and draws every label's text onto one canvas.
void Render(int engine, RenderedLabels& out) {
    SkinFolder folder;
    // No tooltip: its static would be one more child.
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(kLabels, "<Style TooltipStyle=\"hide\"/>")));
    XSkinSettings settings;
    settings.dpi = 96;
    settings.fontEngine = engine;
    LoadedSkin loaded;
    ASSERT_TRUE(loaded.Load(folder.Folder(), L"skin.xml", settings)) << loaded.Error().GetString();
    loaded.skin.UpdateLayout();
    ASSERT_EQ(loaded.skin.children.size(), 4u);
    ASSERT_TRUE(MakeFilledBitmap(out.canvas, 400, 300, kBackground));
    for (AControlBase* label : loaded.skin.children) {
        ASSERT_NE(label->text, nullptr);
        EXPECT_EQ(label->text->engine, engine);
        const RECT rect = label->rect;
        ASSERT_GT(rect.right - rect.left, 0);
        ASSERT_GT(rect.bottom - rect.top, 0);
        label->text->Draw(&out.canvas, rect, nullptr, RECT{0, 0, 0, 0}, label->textEnabled, 0,
                          255, 0);
        out.rects.push_back(rect);
        out.inks.push_back(InkOf(*label->text, rect, label->textEnabled));
        XTextAttrs attrs = label->text->attrs;
        attrs.shadowSpec.Empty();
        XControlText plain(&loaded.skin.skinSettings);
        ASSERT_TRUE(plain.Create(nullptr, label->text->desc, attrs, engine));
        out.plainInks.push_back(InkOf(plain, rect, label->textEnabled));
    }
}

}  // namespace

TEST(LabelsSkin, RendersWithBothEngines) {
    for (int engine : {XFONT_ENGINE_GDI, XFONT_ENGINE_DIRECTWRITE}) {
        RenderedLabels labels;
        Render(engine, labels);
        if (HasFatalFailure()) return;
        ASSERT_EQ(labels.inks.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const RECT& ink = labels.inks[i];
            const RECT& rect = labels.rects[i];
            EXPECT_GT(ink.right - ink.left, 20) << engine << " label " << i;
            EXPECT_GE(ink.left, rect.left) << engine << " label " << i;
            EXPECT_LE(ink.right, rect.right) << engine << " label " << i;
            EXPECT_GE(ink.top, rect.top) << engine << " label " << i;
            EXPECT_LE(ink.bottom, rect.bottom) << engine << " label " << i;
        }
        // The markup label has two lines.
        EXPECT_GT(labels.inks[1].bottom - labels.inks[1].top, 30) << engine;
        // The shadow reaches below and right of the text, the glow all around it. Under Wine
        // Direct2D's DC render target replaces the pixels of its rectangle, shadows included,
        // so shadows are checked with GDI only.
        if (engine == XFONT_ENGINE_GDI) {
            const RECT& shadowed = labels.inks[2];
            const RECT& text = labels.plainInks[2];
            EXPECT_GE(shadowed.right, text.right + 3);
            EXPECT_GE(shadowed.bottom, text.bottom + 3);
            EXPECT_GT(shadowed.left, text.left - 3);   // shifted right: little reaches left
            const RECT& glow = labels.inks[3];
            const RECT& white = labels.plainInks[3];
            EXPECT_LT(glow.left, white.left);
            EXPECT_GT(glow.right, white.right);
            EXPECT_LT(glow.top, white.top);
            EXPECT_GT(glow.bottom, white.bottom);
        }
        if (HasFailure())
            ADD_FAILURE() << "picture: "
                          << DumpBitmap(labels.canvas, engine ? L"labels_directwrite.png"
                                                              : L"labels_gdi.png").c_str();
    }
}
