// Skins rendered in a real window on the virtual display, read back from the window and
// compared with a golden image that the test builds from the image library's own operations
// at the laid-out rectangles: a skin of Statics (colours, images in several ImageTypes,
// borders, partial opacity, backdrop blur) and a skin of labels (plain, markup and shadowed
// texts) with both font engines. skinview.exe --png must save the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/blur.h"
#include "image/draw.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"
#include "tests/skin/controls/render_util.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

constexpr int kClientWidth = 200;
constexpr int kClientHeight = 140;
constexpr uint32_t kPanel = 0xFF504030;   // "#304050"

// A 12 x 10 picture with transparent, half-transparent and opaque pixels.
uint32_t PatternPixel(int x, int y) {
    if (x < 3 && y < 3) return 0x00000000;
    const uint32_t a = (x + y) % 4 == 0 ? 0x80 : 0xFF;
    return (a << 24) | uint32_t((x * 20) & 0xFF) | (uint32_t((y * 25) & 0xFF) << 8) | 0x00600000;
}

XBitmap* PatternBitmap() {
    static XBitmap* picture = [] {
        auto* b = new XBitmap();
        b->Create(12, 10, 32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) b->SetPixel(x, y, PatternPixel(x, y));
        return b;
    }();
    return picture;
}

const char* const kStatics =
    "<Static ID=\"panel\" Align=\"client\" Color=\"#304050\">\n"
    "  <Static ID=\"red\" Align=\"fixed\" Left=\"4\" Top=\"4\" Width=\"40\" Height=\"30\" Color=\"#FF0000\" BorderWidth=\"1\" BorderColor=\"#FFFFFF\"/>\n"
    "  <Static ID=\"plain\" Align=\"fixed\" Left=\"48\" Top=\"4\" Width=\"40\" Height=\"30\" Image=\"pat.png\"/>\n"
    "  <Static ID=\"centre\" Align=\"fixed\" Left=\"92\" Top=\"4\" Width=\"40\" Height=\"30\" Image=\"pat.png\" ImageType=\"center\"/>\n"
    "  <Static ID=\"tiled\" Align=\"fixed\" Left=\"136\" Top=\"4\" Width=\"40\" Height=\"30\" Image=\"pat.png\" ImageType=\"tile\"/>\n"
    "  <Static ID=\"glass\" Align=\"fixed\" Left=\"4\" Top=\"40\" Width=\"40\" Height=\"30\" Color=\"#00FF00\" Alpha=\"128\"/>\n"
    "  <Static ID=\"stretched\" Align=\"fixed\" Left=\"48\" Top=\"40\" Width=\"40\" Height=\"30\" Image=\"pat.png\" ImageType=\"stretch\"/>\n"
    "  <Static ID=\"framed\" Align=\"fixed\" Left=\"92\" Top=\"40\" Width=\"40\" Height=\"30\" Image=\"pat.png\" ImageType=\"frame\"/>\n"
    "  <Static ID=\"covered\" Align=\"fixed\" Left=\"136\" Top=\"40\" Width=\"40\" Height=\"30\" Image=\"pat.png\" ImageType=\"cover\"/>\n"
    "  <Static ID=\"under\" Align=\"fixed\" Left=\"4\" Top=\"76\" Width=\"90\" Height=\"50\" Image=\"pat.png\" ImageType=\"tile\">\n"
    "    <Static ID=\"frost\" Align=\"fixed\" Left=\"20\" Top=\"10\" Width=\"50\" Height=\"30\" Blur=\"3\"/>\n"
    "  </Static>\n"
    "</Static>\n";

// The window is made larger than the controls need (WindowSize counts the frame too), so that
// any frame leaves every control inside the client area.
std::string StaticsDocument() {
    return "<XSkin>\n<Head><WindowSize Width=\"260\" Height=\"220\"/></Head>\n<Body>\n" +
           std::string(kStatics) + "</Body>\n</XSkin>\n";
}

// Content of a Static: cleared, then the picture by align mode, or a colour; then a border.
void StaticContent(XBitmap& content, int width, int height, int imageType, uint32_t colour,
                   bool border) {
    content.Create(width, height, 32);
    if (imageType >= 0) {
        content.Fill(0);
        DrawBitmapAligned(imageType, PatternBitmap(), &content, width, height, false, false);
    } else {
        content.Fill(colour);
    }
    if (border) {
        const RECT frame{0, 0, width - 1, height - 1};
        content.DrawRoundRect(frame, 0xFFFFFFFF, 0);
        content.ClearCorners(frame, 0);
    }
}

// Partial opacity of an opaque colour over an opaque target.
uint32_t OverOpaque(uint32_t source, uint32_t target, int alpha) {
    const int t = int((source >> 24) * uint32_t(alpha)) >> 8;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int tc = int((target >> shift) & 0xFF), sc = int((source >> shift) & 0xFF);
        out |= uint32_t(((tc * 256 + (sc - tc) * t) >> 8) & 0xFF) << shift;
    }
    return out;
}

// The golden picture of the Statics skin, built with the image library at the rectangles the
// document gives (all "fixed", so they are known here).
void StaticsGolden(XBitmap& golden, int width = kClientWidth, int height = kClientHeight) {
    golden.Create(width, height, 32);
    golden.Fill(kPanel);
    struct Item {
        int x, y, w, h, type;
        uint32_t colour;
        bool border;
    } items[] = {
        {4, 4, 40, 30, -1, 0xFF0000FF, true},
        {48, 4, 40, 30, XIMAGE_ALIGN_DEFAULT, 0, false},
        {92, 4, 40, 30, XIMAGE_ALIGN_CENTER, 0, false},
        {136, 4, 40, 30, XIMAGE_ALIGN_TILE, 0, false},
        {48, 40, 40, 30, XIMAGE_ALIGN_STRETCH, 0, false},
        {92, 40, 40, 30, XIMAGE_ALIGN_FRAME, 0, false},
        {136, 40, 40, 30, XIMAGE_ALIGN_COVER, 0, false},
        {4, 76, 90, 50, XIMAGE_ALIGN_TILE, 0, false},
    };
    for (const Item& item : items) {
        XBitmap content;
        StaticContent(content, item.w, item.h, item.type, item.colour, item.border);
        AlphaBlendBitmap(&content, &golden, item.x, item.y, 0, 0, item.w, item.h);
    }
    for (int y = 40; y < 70; ++y)
        for (int x = 4; x < 44; ++x) golden.SetPixel(x, y, OverOpaque(0xFF00FF00, kPanel, 128));
    BlurBitmapRect(&golden, 3, 24, 86, 50, 30, false);
}

}  // namespace

TEST(RenderedSkin, StaticsMatchTheGoldenImage) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", StaticsDocument()));
    ASSERT_TRUE(folder.Write(L"pat.png", PngOfPixels(12, 10, PatternPixel)));
    XSkinSettings settings;
    settings.dpi = 96;
    ShownSkin shown;
    ASSERT_TRUE(shown.Show(folder.Folder(), settings, kClientWidth, kClientHeight)) << shown.error;
    XBitmap golden, actual;
    StaticsGolden(golden);
    ASSERT_TRUE(ReadWindow(shown.host, actual));
    EXPECT_EQ(Differences(actual, golden, L"statics_window"), 0);

    // A partial repaint changes nothing.
    shown.skin.InvalidateRect(RECT{30, 20, 120, 90});
    shown.skin.ProcessInvalidate();
    UpdateWindow(shown.host);
    ASSERT_TRUE(ReadWindow(shown.host, actual));
    EXPECT_EQ(Differences(actual, golden, L"statics_partial"), 0);
}

// skinview.exe --png saves the same picture; TOVIK_SKINVIEW names the program.
TEST(RenderedSkin, SkinviewSavesTheGoldenImage) {
    if (SkinviewPath().empty()) GTEST_SKIP() << "TOVIK_SKINVIEW is not set";
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", StaticsDocument()));
    ASSERT_TRUE(folder.Write(L"pat.png", PngOfPixels(12, 10, PatternPixel)));
    const std::wstring output = folder.Path(L"out.png");
    std::string printed;
    ASSERT_EQ(RunSkinview(L"\"" + folder.Folder() + L"\" --png \"" + output + L"\"", printed), 0)
        << printed;

    XBitmap saved;
    ASSERT_TRUE(ReadPngPicture(output, saved));
    ASSERT_GE(saved.width, kClientWidth);
    ASSERT_GE(saved.height, kClientHeight);
    XBitmap golden;
    StaticsGolden(golden, saved.width, saved.height);
    EXPECT_EQ(Differences(saved, golden, L"statics_skinview"), 0);
}

namespace {

constexpr uint32_t kLabelBackground = 0xFFF0F0F0;   // "#F0F0F0"

const char* const kLabels =
    "<Static ID=\"panel\" Align=\"client\" Color=\"#F0F0F0\">\n"
    "<Static Align=\"top\" Height=\"22\" FontFace=\"DejaVu Sans\" FontSize=\"10\" Text=\"Plain label\"/>\n"
    "<Static Align=\"top\" Height=\"50\" HtmlText=\"1\" FontFace=\"DejaVu Sans\" FontSize=\"9\" "
    "TextFormat=\"wordbreak\" Text=\"[b]Bold[/b] [i]italic[/i] [u]underline[/u][br]"
    "[font color='red' face='DejaVu Sans Mono' size='4']mono red[/font]\"/>\n"
    "<Static Align=\"top\" Height=\"30\" FontFace=\"DejaVu Sans\" FontSize=\"11\" "
    "FontWeight=\"bold\" TextShadow=\"3 3 2 #808080\" TextFormat=\"xycenter\" Text=\"Shadowed\"/>\n"
    "</Static>\n";

}  // namespace

TEST(RenderedSkin, LabelsRenderWithBothEngines) {
    for (int engine : {XFONT_ENGINE_GDI, XFONT_ENGINE_DIRECTWRITE}) {
        SkinFolder folder;
        ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument(kLabels)));
        XSkinSettings settings;
        settings.dpi = 96;
        settings.fontEngine = engine;
        ShownSkin shown;
        ASSERT_TRUE(shown.Show(folder.Folder(), settings, kClientWidth, kClientHeight)) << shown.error;
        XBitmap actual;
        ASSERT_TRUE(ReadWindow(shown.host, actual));

        // The golden picture: the panel colour, then each label's text drawn by its text part
        // at the label's rectangle, as the painter draws it.
        XBitmap golden;
        ASSERT_TRUE(MakeFilledBitmap(golden, kClientWidth, kClientHeight, kLabelBackground));
        AControlBase* panel = shown.skin.GetControl(L"panel");
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->children.size(), 3u);
        for (AControlBase* label : panel->children) {
            ASSERT_NE(label->text, nullptr);
            label->text->Draw(&golden, label->rect, &label->rect, RECT{0, 0, 0, 0},
                              label->textEnabled, 0, 255, 0);
            // Each label shows ink inside its own rectangle.
            EXPECT_GT(CountInk(actual, kLabelBackground, label->rect), 20) << engine;
        }
        const RECT ink = InkBox(actual, kLabelBackground);
        EXPECT_GT(ink.right - ink.left, 40) << engine;
        EXPECT_LE(ink.bottom, panel->children[2]->rect.bottom) << engine;
        EXPECT_EQ(Differences(actual, golden, engine ? L"labels_dw" : L"labels_gdi"), 0) << engine;
    }
}
