#include <gtest/gtest.h>

#include "common/xml.h"
#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/controls/font.h"
#include "skin/errors.h"
#include "skin/skin.h"

// The reduced build has GDI fonts only.
TEST(XFontReduced, OnlyTheGdiEngine) {
    EXPECT_TRUE(CreateXFont(XFONT_ENGINE_GDI));
    for (int engine : {1, XFONT_ENGINE_DIRECTWRITE, 3}) EXPECT_FALSE(CreateXFont(engine)) << engine;
}

// Any engine but GDI fails with the font error, for plain and for markup text.
TEST(XControlTextReduced, OnlyTheGdiEngine) {
    for (const wchar_t* xml : {L"<Static FontFace='DejaVu Sans' Text='x'/>",
                               L"<Static FontFace='DejaVu Sans' HtmlText='1' Text='[b]x[/b]'/>"}) {
        XXmlDocument doc;
        ASSERT_TRUE(doc.ParseText(xml));
        XXSkin skin;
        AControlBase control(&skin.skinSettings);
        control.skin = &skin;
        XControlText text(&skin.skinSettings);
        EXPECT_FALSE(text.LoadAttributes(&control, &doc, XFONT_ENGINE_DIRECTWRITE)) << xml;
        EXPECT_EQ(skin.lastError.code, uint32_t(XSKINERR_FONT)) << xml;
        EXPECT_STREQ(skin.lastError.attribute, L"DejaVu Sans");
        XControlText gdi(&skin.skinSettings);
        EXPECT_TRUE(gdi.LoadAttributes(&control, &doc, XFONT_ENGINE_GDI)) << xml;
        control.skin = nullptr;
    }
}
