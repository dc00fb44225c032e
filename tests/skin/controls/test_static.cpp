// The Static control: small skins written by the tests, loaded into a hidden host window and
// laid out; the checks read the control's fields and the pixels of its content bitmap.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "image/draw.h"
#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"
#include "tests/skin/skin_test_util.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF;     // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A PNG of width x height from its pixels, row by row, each 0xAABBGGRR.
std::string PngOf(int width, int height, const std::vector<uint32_t>& colours) {
    return PngOfBuffer(width, height, colours.data());
}

// Depth-first search that checks a control before its children and returns the first whose name
// matches, or nullptr when none does.
AControlBase* FindNamed(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = FindNamed(child, name)) return found;
    return nullptr;
}

// A skin of statics from its Body text and image files, loaded and laid out at a client size.
struct StaticSkin {
    // Image files are written before skin.xml, which wraps body in a full skin document. Layout
    // runs only after a successful load, so ok and laidOut let a test assert either step. The
    // default client of 100x80 is what the corner checks at 99,79 rely on.
    explicit StaticSkin(const std::string& body,
                        const std::vector<std::pair<std::wstring, std::string>>& files = {},
                        int dpi = 96, bool rightToLeft = false, SIZE client = {100, 80}) {
        for (const auto& file : files) folder.Write(file.first, file.second);
        folder.Write(L"skin.xml", SkinDocument(body));
        XSkinSettings settings;
        settings.dpi = dpi;
        settings.rightToLeft = rightToLeft;
        ok = loaded.Load(folder.Folder(), L"skin.xml", settings);
        if (ok) laidOut = loaded.skin.OnSize(client.cx, client.cy);
    }
    // Gives nullptr both for an unknown name and for a control that is not an XStatic, so tests
    // assert on it before use.
    XStatic* Static(const wchar_t* name) {
        return dynamic_cast<XStatic*>(FindNamed(&loaded.skin, name));
    }
    SkinFolder folder;
    LoadedSkin loaded;
    bool ok = false;
    bool laidOut = false;
};

// A pixel of a control's content bitmap, in the control's own coordinates.
uint32_t PixelOf(const AControlBase* control, int x, int y) { return control->bitmap.GetPixel(x, y); }

// Eight uppercase hex digits, so a failing pixel check prints e.g. FF0000FF; the 16-byte buffer
// holds them and the terminator.
std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Compares hex strings so a failure shows both colours readably with the coordinates; a << at the
// call site adds to the same message.
#define EXPECT_PIXEL(control, x, y, colour) \
    EXPECT_EQ(Hex(PixelOf(control, x, y)), Hex(colour)) << "at " << (x) << "," << (y)

// Three opaque 2x2 images, written into each test skin's own folder.
const std::vector<std::pair<std::wstring, std::string>> kColourImages = {
    {L"red.png", MakePng(2, 2, kRed)},
    {L"green.png", MakePng(2, 2, kGreen)},
    {L"blue.png", MakePng(2, 2, kBlue)},
};

TEST(XStatic, TheStaticTagMakesAStatic) {
    StaticSkin s("<Static Name=\"s\"/>\n");
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    // With no Color attribute the colour stays -1, and with no image attribute there are no image
    // slots.
    EXPECT_EQ(control->color, -1);
    EXPECT_EQ(control->GetImageCount(), 0);
    // Nothing to draw: no pixels of its own, and nothing but a text to blit.
    EXPECT_TRUE(control->drawsNothing);
    EXPECT_TRUE(control->textOnly);
    // A static does not take mouse input unless something turns it on.
    EXPECT_EQ(control->enabled, 0);
}

struct ColourCase {
    const char* colour;
    uint32_t expected;
};

// Expected values are 0xAABBGGRR, so #ff8000 (red ff, green 80, blue 00) becomes 0xFF0080FF.
// System colour names match in either case, and the 0x00BBGGRR value from GetSysColor only gains a
// full alpha byte.
TEST(XStatic, ColorFillsTheWholeControlOpaque) {
    const ColourCase cases[] = {
        {"#ff8000", 0xFF0080FF},
        {"black", 0xFF000000},
        {"COLOR_WINDOW", 0xFF000000 | (GetSysColor(COLOR_WINDOW) & 0x00FFFFFF)},
        {"color_highlight", 0xFF000000 | (GetSysColor(COLOR_HIGHLIGHT) & 0x00FFFFFF)},
    };
    for (const ColourCase& c : cases) {
        StaticSkin s(std::string("<Static Name=\"s\" Align=\"client\" Color=\"") + c.colour + "\"/>\n");
        ASSERT_TRUE(s.ok && s.laidOut) << c.colour;
        XStatic* control = s.Static(L"s");
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(control->drawsNothing) << c.colour;
        EXPECT_FALSE(control->textOnly) << c.colour;
        EXPECT_TRUE(control->opaque) << c.colour;
        // Both corners of the 100x80 client are checked, so the fill covers the whole control.
        EXPECT_PIXEL(control, 0, 0, c.expected) << c.colour;
        EXPECT_PIXEL(control, 99, 79, c.expected) << c.colour;
    }
}

// The 2x2 red image sits at the top left, and everything outside it reads 0: the blue Color is not
// drawn once an image is set, so the control is not opaque.
TEST(XStatic, AnImageClearsTheBackgroundInsteadOfTheColour) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Color=\"blue\" Image=\"red.png\"/>\n",
                 kColourImages);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_PIXEL(control, 0, 0, kRed);
    EXPECT_PIXEL(control, 1, 1, kRed);
    EXPECT_PIXEL(control, 2, 2, 0u);
    EXPECT_PIXEL(control, 99, 79, 0u);
    EXPECT_FALSE(control->opaque);
    EXPECT_FALSE(control->textOnly);
}

struct AlignCase {
    const char* name;
    int mode;
};

// Each lower-case ImageType name maps to its XIMAGE_ALIGN constant; the next test shows that other
// spellings fail.
TEST(XStatic, ImageTypeNamesTheAlignModeOfTheImages) {
    const AlignCase cases[] = {
        {"default", XIMAGE_ALIGN_DEFAULT}, {"center", XIMAGE_ALIGN_CENTER},
        {"tile", XIMAGE_ALIGN_TILE},       {"stretch", XIMAGE_ALIGN_STRETCH},
        {"frame", XIMAGE_ALIGN_FRAME},     {"fillframe", XIMAGE_ALIGN_FILLFRAME},
        {"cover", XIMAGE_ALIGN_COVER},
    };
    for (const AlignCase& c : cases) {
        StaticSkin s(std::string("<Static Name=\"s\" Image=\"red.png\" ImageType=\"") + c.name + "\"/>\n",
                     kColourImages);
        ASSERT_TRUE(s.ok) << c.name << ": " << s.loaded.Error().GetString();
        ASSERT_NE(s.Static(L"s"), nullptr);
        EXPECT_EQ(s.Static(L"s")->imageType, c.mode) << c.name;
    }
}

// In a 40x6 client each left-aligned static is 6x6. Stretch scales the 2x2 green over 0..5; center
// puts the 2x2 red at (6-2)/2=2, covering 2..3 and leaving 0,0 and 4,4 clear.
TEST(XStatic, StretchAndCenterPlaceTheImage) {
    StaticSkin s("<Static Name=\"stretched\" Align=\"left\" Width=\"6\" Image=\"quad.png\" "
                 "ImageType=\"stretch\"/>\n"
                 "<Static Name=\"centred\" Align=\"left\" Width=\"6\" Image=\"red.png\" "
                 "ImageType=\"center\"/>\n",
                 {{L"quad.png", MakePng(2, 2, kGreen)}, {L"red.png", MakePng(2, 2, kRed)}},
                 96, false, SIZE{40, 6});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* stretched = s.Static(L"stretched");
    XStatic* centred = s.Static(L"centred");
    ASSERT_TRUE(stretched && centred);
    EXPECT_PIXEL(stretched, 0, 0, kGreen);
    EXPECT_PIXEL(stretched, 5, 5, kGreen);
    EXPECT_PIXEL(centred, 0, 0, 0u);
    EXPECT_PIXEL(centred, 2, 2, kRed);
    EXPECT_PIXEL(centred, 3, 3, kRed);
    EXPECT_PIXEL(centred, 4, 4, 0u);
}

TEST(XStatic, AnUnknownImageTypeFailsTheLoad) {
    // Names match by case, so "Center" fails like an unknown or empty value.
    for (const char* value : {"Center", "middle", ""}) {
        StaticSkin s(std::string("<Static Image=\"red.png\" ImageType=\"") + value + "\"/>\n",
                     kColourImages);
        EXPECT_FALSE(s.ok) << value;
        const XSkinError& error = s.loaded.skin.lastError;
        EXPECT_EQ(error.code, uint32_t(XSKINERR_INVALID_VALUE)) << value;
        EXPECT_STREQ(error.attribute, L"ImageType");
        EXPECT_EQ(Utf8(error.value.GetString()), value);
        EXPECT_EQ(error.line, 4);
        EXPECT_EQ(error.column, 1);
        EXPECT_TRUE(s.loaded.skin.children.empty());
    }
}

TEST(XStatic, AnImageThatCannotBeLoadedFailsTheLoadNamingImage) {
    const char* const bodies[] = {
        "<Static Image=\"red.png\" Image3=\"missing.png\"/>\n",
        "<Static Image=\"missing.png\"/>\n",
        "<Static TileImage=\"missing.png\"/>\n",
        "<Static Image9=\"missing.png\"/>\n",
    };
    for (const char* body : bodies) {
        StaticSkin s(std::string("\n") + body, kColourImages);
        EXPECT_FALSE(s.ok) << body;
        const XSkinError& error = s.loaded.skin.lastError;
        EXPECT_EQ(error.code, uint32_t(XSKINERR_IMAGE_OPEN)) << body;
        // Whichever attribute names the missing file, Image3, TileImage or Image9, the error
        // reports Image; the first body shows a good Image does not hide a failing later slot.
        EXPECT_STREQ(error.attribute, L"Image") << body;
        EXPECT_STREQ(error.value, L"missing.png") << body;
        EXPECT_EQ(error.line, 5) << body;
        EXPECT_EQ(error.column, 1) << body;
    }
    // A file that is no image fails the same way.
    StaticSkin notAnImage("<Static Image=\"text.png\"/>\n",
                          {{L"text.png", "This is a text and no picture at all."}});
    EXPECT_FALSE(notAnImage.ok);
    EXPECT_EQ(notAnImage.loaded.skin.lastError.code, uint32_t(XSKINERR_IMAGE_OPEN));
}

// Image5 fills images[4], so slots are numbered from 1 in the attribute and from 0 in the array.
// The count is the highest slot, 5, though slots 0..3 are empty; the selection starts at 0, which
// is empty, so nothing is shown.
TEST(XStatic, Image5AloneCountsFiveAndShowsNothingUntilChosen) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Image5=\"green.png\"/>\n", kColourImages);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetImageCount(), 5);
    EXPECT_EQ(control->GetImageNum(), 0);
    EXPECT_EQ(control->currentImage, nullptr);
    ASSERT_NE(control->images[4], nullptr);
    EXPECT_TRUE(control->textOnly);
    // There is still an image that could be chosen, so the control is not reported as drawing
    // nothing.
    EXPECT_FALSE(control->drawsNothing);
    EXPECT_PIXEL(control, 0, 0, 0u);

    // Choosing the image shows it, and the content is no longer text only.
    EXPECT_TRUE(control->SetImageNum(4));
    EXPECT_EQ(control->GetImageNum(), 4);
    EXPECT_EQ(control->currentImage, control->images[4]);
    EXPECT_FALSE(control->textOnly);
    EXPECT_PIXEL(control, 1, 1, kGreen);
}

// Image and Image3 fill slots 0 and 2, so the count is 3.
TEST(XStatic, SetImageNumTakesOnlyLoadedSlots) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Image=\"red.png\" Image3=\"blue.png\"/>\n",
                 kColourImages);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetImageCount(), 3);
    // Slot 1 is in range but empty, 3 equals the count, and the rest lie outside; each is refused
    // and leaves the selection and the shown image as they were.
    for (int bad : {1, 3, 8, 9, -1, 1000}) {
        EXPECT_FALSE(control->SetImageNum(bad)) << bad;
        EXPECT_EQ(control->GetImageNum(), 0) << bad;
        EXPECT_EQ(control->currentImage, control->images[0]) << bad;
    }
    EXPECT_PIXEL(control, 0, 0, kRed);
    // The queue is emptied first so the check below sees only what SetImageNum queued.
    s.loaded.skin.dirtyRects.clear();
    EXPECT_TRUE(control->SetImageNum(2));
    EXPECT_EQ(control->GetImageNum(), 2);
    EXPECT_PIXEL(control, 0, 0, kBlue);
    // The change is queued for repainting.
    ASSERT_FALSE(s.loaded.skin.dirtyRects.empty());
    // The last queued rect is the whole control.
    EXPECT_TRUE(EqualRect(&s.loaded.skin.dirtyRects.back(), &control->rect));
    EXPECT_TRUE(control->SetImageNum(0));
    EXPECT_PIXEL(control, 0, 0, kRed);
}

// Image="default" becomes the built-in image named static_default and forces FILLFRAME over the
// given tile. The built-in image is 90 wide, yet in a 60x60 control the corner, the centre and the
// last pixel each keep their own colour, and every pixel is covered, so the control is opaque.
TEST(XStatic, ImageDefaultIsTheBuiltInPanelAsFillFrame) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Image=\"default\" ImageType=\"tile\"/>\n", {},
                 96, false, SIZE{60, 60});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->imageNames[0], L"static_default");
    EXPECT_EQ(control->imageType, XIMAGE_ALIGN_FILLFRAME);
    ASSERT_NE(control->currentImage, nullptr);
    EXPECT_EQ(control->currentImage->width, 90);
    // The nine-grid keeps the edges and fills the centre.
    EXPECT_PIXEL(control, 0, 0, 0xFFA0A0A0);
    EXPECT_PIXEL(control, 30, 30, 0xFFF0F0F0);
    EXPECT_PIXEL(control, 59, 59, kWhite);
    EXPECT_TRUE(control->opaque);
}

// Under right-to-left, ImageRTL takes slot 0's name and is drawn; otherwise Image stays.
TEST(XStatic, ImageRtlReplacesImageUnderRightToLeft) {
    const char* body = "<Static Name=\"s\" Align=\"client\" Image=\"red.png\" ImageRTL=\"green.png\"/>\n";
    for (bool rightToLeft : {false, true}) {
        StaticSkin s(body, kColourImages, 96, rightToLeft);
        ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
        XStatic* control = s.Static(L"s");
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->imageNames[0], rightToLeft ? L"green.png" : L"red.png");
        EXPECT_PIXEL(control, 0, 0, rightToLeft ? kGreen : kRed);
    }
    // Without Image RTL the plain Image stays.
    StaticSkin plain("<Static Name=\"s\" Image=\"red.png\"/>\n", kColourImages, 96, true);
    ASSERT_TRUE(plain.ok);
    EXPECT_STREQ(plain.Static(L"s")->imageNames[0], L"red.png");
}

struct SizeCase {
    int dpi;
    const char* align;
    float width, height;   // in the layout node, where the tree turns unset sizes into 0
    // The rect the static gets in the 100x80 client.
    RECT rect;
};

// A static with no size along the side it aligns to gets 30 at 96 DPI, scaled with DPI:
// 30*144/96=45. Left and right set the width, top and bottom the height, fixed both; the layout
// fills the other side, so right is 100-30=70 and bottom 80-30=50.
TEST(XStatic, UnsizedDirectionsGetTheDefaultSize) {
    const SizeCase cases[] = {
        {96, "left", 30, 0, {0, 0, 30, 80}},
        {144, "left", 45, 0, {0, 0, 45, 80}},
        {96, "right", 30, 0, {70, 0, 100, 80}},
        {96, nullptr, 0, 30, {0, 0, 100, 30}},
        {144, nullptr, 0, 45, {0, 0, 100, 45}},
        {96, "bottom", 0, 30, {0, 50, 100, 80}},
        {96, "fixed", 30, 30, {0, 0, 30, 30}},
    };
    for (const SizeCase& c : cases) {
        std::string element = "<Static Name=\"s\"";
        if (c.align) element += std::string(" Align=\"") + c.align + "\"";
        // A fixed static needs a position, so Left and Top are added.
        if (c.align && std::string(c.align) == "fixed") element += " Left=\"0\" Top=\"0\"";
        StaticSkin s(element + "/>\n", {}, c.dpi);
        const std::string title = std::to_string(c.dpi) + " " + (c.align ? c.align : "(top)");
        ASSERT_TRUE(s.ok && s.laidOut) << title << ": " << s.loaded.Error().GetString();
        XStatic* control = s.Static(L"s");
        ASSERT_TRUE(control && control->alignNode) << title;
        EXPECT_EQ(control->alignNode->spec.width, c.width) << title;
        EXPECT_EQ(control->alignNode->spec.height, c.height) << title;
        EXPECT_TRUE(EqualRect(&control->rect, &c.rect)) << title;
    }
}

// Slot 0 sizes what is unset: left alignment takes the 7-pixel width and leaves height 0, top
// takes the 5-pixel height, and an explicit Width of 20 stays while the height comes from the
// image.
TEST(XStatic, TheFirstImageGivesUnsetSizes) {
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"wide.png", MakePng(7, 5, kRed)}, {L"second.png", MakePng(11, 13, kBlue)}};
    StaticSkin s("<Static Name=\"left\" Align=\"left\" Image=\"wide.png\" Image2=\"second.png\"/>\n"
                 "<Static Name=\"top\" Image=\"wide.png\"/>\n"
                 "<Static Name=\"sized\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"20\" "
                 "Image=\"wide.png\"/>\n"
                 "<Static Name=\"onlysecond\" Align=\"left\" Image2=\"second.png\"/>\n",
                 files);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    const XAlignSpec& left = s.Static(L"left")->alignNode->spec;
    EXPECT_EQ(left.width, 7.0f);
    EXPECT_EQ(left.height, 0.0f);
    const XAlignSpec& top = s.Static(L"top")->alignNode->spec;
    EXPECT_EQ(top.width, 0.0f);
    EXPECT_EQ(top.height, 5.0f);
    const XAlignSpec& sized = s.Static(L"sized")->alignNode->spec;
    EXPECT_EQ(sized.width, 20.0f);
    EXPECT_EQ(sized.height, 5.0f);
    // Only slot 0 is followed; the others leave the default size.
    EXPECT_EQ(s.Static(L"onlysecond")->alignNode->spec.width, 30.0f);
}

// Enable="true" sets only textEnabled; any NcHitTest value turns enabled on, even the lower-case
// one that does not match and is stored as XSKIN_HT_ERROR.
TEST(XStatic, NcHitTestAloneTurnsMouseInputOn) {
    StaticSkin s("<Static Name=\"plain\" Align=\"left\" Enable=\"true\"/>\n"
                 "<Static Name=\"caption\" Align=\"left\" NcHitTest=\"HTCAPTION\"/>\n"
                 "<Static Name=\"corner\" Align=\"left\" NcHitTest=\"HTBOTTOMLEFT\"/>\n"
                 "<Static Name=\"wrong\" Align=\"left\" NcHitTest=\"htcaption\"/>\n");
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* plain = s.Static(L"plain");
    XStatic* caption = s.Static(L"caption");
    ASSERT_TRUE(plain && caption);
    EXPECT_EQ(plain->enabled, 0);
    EXPECT_EQ(plain->textEnabled, 1);
    EXPECT_EQ(plain->ncHitTest, XCONTROL_NO_HITTEST);
    EXPECT_EQ(caption->enabled, 1);
    EXPECT_EQ(caption->ncHitTest, HTCAPTION);
    EXPECT_EQ(s.Static(L"corner")->ncHitTest, HTBOTTOMLEFT);
    EXPECT_EQ(s.Static(L"wrong")->ncHitTest, XSKIN_HT_ERROR);
    EXPECT_EQ(s.Static(L"wrong")->enabled, 1);

    // Input routing finds the caption, not the plain static.
    const POINT inPlain{plain->rect.left + 1, 5}, inCaption{caption->rect.left + 1, 5};
    // With true as the second argument, ChildFromPoint skips the plain static, which is not
    // enabled, and finds the caption, whose code OnNcHitTest then returns.
    EXPECT_EQ(s.loaded.skin.ChildFromPoint(inPlain, true), nullptr);
    EXPECT_EQ(s.loaded.skin.ChildFromPoint(inCaption, true), caption);
    EXPECT_EQ(s.loaded.skin.OnNcHitTest(inCaption), HTCAPTION);

    // Right-to-left exchanges the two bottom corners.
    StaticSkin mirrored("<Static Name=\"corner\" NcHitTest=\"HTBOTTOMLEFT\"/>\n", {}, 96, true);
    ASSERT_TRUE(mirrored.ok);
    EXPECT_EQ(mirrored.Static(L"corner")->ncHitTest, HTBOTTOMRIGHT);
}

// In a 40x10 client the static is 10x10. BorderWidth 3 is stored, but only the outer ring of
// pixels turns blue: 1,1 and 2,5 stay clear, and with no Color the control is not opaque.
TEST(XStatic, ABorderIsOnePixelWhateverItsWidth) {
    StaticSkin s("<Static Name=\"s\" Align=\"left\" Width=\"10\" BorderWidth=\"3\" BorderColor=\"blue\"/>\n",
                 {}, 96, false, SIZE{40, 10});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->borderWidth, 3);
    EXPECT_FALSE(control->drawsNothing);
    EXPECT_FALSE(control->textOnly);
    for (int i = 0; i < 10; ++i) {
        EXPECT_PIXEL(control, i, 0, kBlue);
        EXPECT_PIXEL(control, i, 9, kBlue);
        EXPECT_PIXEL(control, 0, i, kBlue);
        EXPECT_PIXEL(control, 9, i, kBlue);
    }
    EXPECT_PIXEL(control, 1, 1, 0u);
    EXPECT_PIXEL(control, 2, 5, 0u);
    EXPECT_FALSE(control->opaque);
}

// Six statics side by side in a 100x10 client. The 4x10 image covers its 4x10 static, so full is
// opaque. In holed, index 5 of the row-major 4-wide pixels is x 1, y 1, which reads clear. A
// centred 4-wide image in an 8-wide static leaves columns clear, Alpha below 255 fades every
// pixel, a rounded border clears the corners, and a square border over a red fill leaves none
// clear.
TEST(XStatic, OpaqueOnlyWhenEveryPixelIsOpaque) {
    std::vector<uint32_t> holed(40, kGreen);
    holed[5] = 0x00000000;
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"full.png", MakePng(4, 10, kGreen)}, {L"holed.png", PngOf(4, 10, holed)}};
    StaticSkin s("<Static Name=\"full\" Align=\"left\" Image=\"full.png\"/>\n"
                 "<Static Name=\"holed\" Align=\"left\" Image=\"holed.png\"/>\n"
                 "<Static Name=\"small\" Align=\"left\" Width=\"8\" Image=\"full.png\" "
                 "ImageType=\"center\"/>\n"
                 "<Static Name=\"faded\" Align=\"left\" Image=\"full.png\" Alpha=\"200\"/>\n"
                 "<Static Name=\"rounded\" Align=\"left\" Width=\"20\" Color=\"red\" BorderWidth=\"1\" "
                 "BorderRound=\"3\"/>\n"
                 "<Static Name=\"square\" Align=\"left\" Width=\"20\" Color=\"red\" BorderWidth=\"1\"/>\n",
                 files, 96, false, SIZE{100, 10});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    EXPECT_TRUE(s.Static(L"full")->opaque);
    EXPECT_FALSE(s.Static(L"holed")->opaque);
    EXPECT_PIXEL(s.Static(L"holed"), 1, 1, 0u);
    // An image that leaves part of the control clear.
    EXPECT_FALSE(s.Static(L"small")->opaque);
    EXPECT_FALSE(s.Static(L"faded")->opaque);
    // A rounded border clears the corners, which then are not opaque.
    EXPECT_PIXEL(s.Static(L"rounded"), 0, 0, 0u);
    EXPECT_FALSE(s.Static(L"rounded")->opaque);
    EXPECT_TRUE(s.Static(L"square")->opaque);
}

// The 2x1 stripe is red then clear, tiled over a 5x2 white fill: even columns are red and odd ones
// show the white, which a plain copy of the clear pixel would not.
TEST(XStatic, TileImageIsRepeatedOverTheContent) {
    const std::vector<std::pair<std::wstring, std::string>> files = {
        {L"stripe.png", PngOf(2, 1, {kRed, 0x00000000})}};
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Color=\"white\" TileImage=\"stripe.png\"/>\n",
                 files, 96, false, SIZE{5, 2});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->tileImage, nullptr);
    // Blended over the colour: the clear pixels of the tile let the white through.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_PIXEL(control, x, y, x % 2 == 0 ? kRed : kWhite);
    EXPECT_TRUE(control->opaque);
}

// The bitmap may be wider than the control, but it is redrawn so the new last pixel is red.
TEST(XStatic, ResizingDrawsTheContentAgain) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Color=\"red\"/>\n", {}, 96, false, SIZE{10, 10});
    ASSERT_TRUE(s.ok && s.laidOut);
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(s.loaded.skin.OnSize(30, 20));
    EXPECT_GE(control->bitmap.width, 30);
    EXPECT_PIXEL(control, 29, 19, kRed);
}

// The control is laid out at 20x20, then given a 5x4 bitmap; drawing the fill, stretched image,
// border and tile must stay inside it, ending with green at its last pixel.
TEST(XStatic, ABitmapSmallerThanTheControlIsNotOverrun) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Color=\"red\" Image=\"red.png\" "
                 "ImageType=\"stretch\" BorderWidth=\"1\" TileImage=\"green.png\"/>\n",
                 kColourImages, 96, false, SIZE{20, 20});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->bitmap.Create(5, 4, 32));
    EXPECT_TRUE(control->DrawContent(true));
    EXPECT_PIXEL(control, 4, 3, kGreen);
    EXPECT_FALSE(control->opaque);
}

TEST(XStatic, StretchRendersAVectorImageAgainAtTheControlSize) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Image=\"red.png\" ImageType=\"stretch\"/>\n",
                 kColourImages, 96, false, SIZE{6, 6});
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_TRUE(control && control->currentImage);
    // The kept source stands in for a vector document: it is drawn, not the bitmap.
    XSkinBitmap* image = XSkinBitmap::FromBitmap(control->currentImage.get());
    const std::string source = MakePng(6, 6, kBlue);
    image->isVector = true;
    image->vectorSource = std::make_shared<std::vector<uint8_t>>(source.begin(), source.end());
    EXPECT_TRUE(control->DrawContent(false));
    EXPECT_PIXEL(control, 0, 0, kBlue);
    EXPECT_PIXEL(control, 5, 5, kBlue);
    // Other modes draw the bitmap itself.
    control->imageType = XIMAGE_ALIGN_DEFAULT;
    EXPECT_TRUE(control->DrawContent(false));
    EXPECT_PIXEL(control, 0, 0, kRed);
    EXPECT_PIXEL(control, 5, 5, 0u);
}

// The skin's part of a DPI change that the static relies on: the image cache emptied and the
// settings' DPI changed before the controls apply it.
void SwitchDpi(StaticSkin& s, int dpi) {
    s.loaded.skin.fileMan->ClearImageCache();
    s.loaded.skin.skinSettings.dpi = dpi;
}

// At 96 DPI the 2x2 images make the followed width 2; at 144 they reload at 2*144/96=3. Slot 1
// stays chosen, and the shown image is the new images[1].
TEST(XStatic, ApplyDpiReloadsTheImagesAndKeepsTheChosenOne) {
    StaticSkin s("<Static Name=\"s\" Align=\"left\" Image=\"red.png\" Image2=\"green.png\"/>\n",
                 kColourImages);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->alignNode->spec.width, 2.0f);
    ASSERT_TRUE(control->SetImageNum(1));

    SwitchDpi(s, 144);
    control->ApplyDPI();
    EXPECT_EQ(control->images[0]->width, 3);
    EXPECT_EQ(control->images[1]->width, 3);
    EXPECT_EQ(control->GetImageNum(), 1);
    EXPECT_EQ(control->currentImage, control->images[1]);
    // The followed width is the new image's.
    EXPECT_EQ(control->alignNode->spec.width, 3.0f);
    EXPECT_PIXEL(control, 0, 0, kGreen);
}

// With red.png deleted the reload fails, and ApplyDPI keeps the very same image objects, so the
// pixels stay red.
TEST(XStatic, ApplyDpiKeepsTheImagesWhenTheyCannotBeLoadedAgain) {
    StaticSkin s("<Static Name=\"s\" Align=\"client\" Image=\"red.png\"/>\n", kColourImages);
    ASSERT_TRUE(s.ok && s.laidOut) << s.loaded.Error().GetString();
    XStatic* control = s.Static(L"s");
    ASSERT_NE(control, nullptr);
    const std::shared_ptr<XBitmap> before = control->currentImage;
    ASSERT_TRUE(DeleteFileW(s.folder.Path(L"red.png").c_str()));
    SwitchDpi(s, 144);
    control->ApplyDPI();
    EXPECT_EQ(control->currentImage, before);
    EXPECT_EQ(control->images[0], before);
    EXPECT_PIXEL(control, 0, 0, kRed);
}

// At 144 DPI a 4x4 image grows to 6 for a plain static, while cover and ResizeImageWithDPI="false"
// keep 4.
TEST(XStatic, CoverImagesAreNotScaledWithTheDpi) {
    const std::vector<std::pair<std::wstring, std::string>> files = {{L"red.png", MakePng(4, 4, kRed)}};
    StaticSkin s("<Static Name=\"cover\" Image=\"red.png\" ImageType=\"cover\"/>\n"
                 "<Static Name=\"plain\" Image=\"red.png\"/>\n"
                 "<Static Name=\"fixed\" Image=\"red.png\" ResizeImageWithDPI=\"false\"/>\n",
                 files, 144);
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    EXPECT_EQ(s.Static(L"cover")->currentImage->width, 4);
    EXPECT_EQ(s.Static(L"plain")->currentImage->width, 6);
    EXPECT_EQ(s.Static(L"fixed")->currentImage->width, 4);
}

}  // namespace
