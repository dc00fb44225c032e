// Painting and composition: merging of dirty rectangles, the top-level list, layers composed
// with opacity, "add" and "max", blend modes (partial repaints included), backdrop blur,
// opaque-child culling, debug frames, clearTopLevel and the right-to-left invalidation. The
// controls are test boxes whose content is a known colour or pattern, so every expected pixel
// is computed here.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "image/blend.h"
#include "image/blur.h"
#include "image/draw.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// A control whose content is one colour (Fill, 0xAABBGGRR in hex) or, with Pattern="1", a
// pattern whose colour changes with the position (so that a shift shows). It counts its
// Paint calls.
class TestBox : public AControlBase {
public:
    // The settings are only passed on to the base control.
    explicit TestBox(XSkinSettings* settings) : AControlBase(settings) {}
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& spec) override {
        // The base attributes are read first, so a base failure rejects the element before any Box
        // attribute is looked at.
        if (!AControlBase::LoadAttributes(element, spec)) return false;
        XString value;
        // Fill is read as hex with wcstoul and cut to 32 bits; text that does not parse becomes 0,
        // which is transparent black.
        if (GetAttr(element, L"Fill", value)) fill = uint32_t(wcstoul(value, nullptr, 16));
        if (GetAttr(element, L"Pattern", value)) pattern = value == L"1";
        if (GetAttr(element, L"Opaque", value)) opaque = value == L"1";
        if (GetAttr(element, L"TextOnly", value)) textOnly = value == L"1";
        // Every Box is marked as drawing something, so it takes part in the top-level list and in
        // painting.
        drawsNothing = false;
        return true;
    }
    int SetRect(const RECT& r) override {
        // The content is redrawn after each new rect, so the bitmap holds the box's colours at its
        // current size.
        AControlBase::SetRect(r);
        DrawContent(false);
        return 1;
    }
    int DrawContent(bool) override {
        // An empty bitmap, such as one for a zero-sized rect, is left as it is.
        if (bitmap.IsEmpty()) return 1;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) bitmap.SetPixel(x, y, ColourAt(x, y));
        return 1;
    }
    int Paint(const RECT* dirty, XBitmap* target, const RECT& targetRect, const RECT* clip) override {
        // Counting comes before delegating, so a call is counted even when the base paints
        // nothing.
        ++paints;
        return AControlBase::Paint(dirty, target, targetRect, clip);
    }
    uint32_t ColourAt(int x, int y) const {
        // The pattern keeps the alpha and blue bytes of fill, puts x times 7 into red and y times
        // 5 into green, both modulo 256; for example x 3, y 2 over FF000000 gives FF000A15.
        if (!pattern) return fill;
        return (fill & 0xFF000000) | uint32_t((x * 7) & 0xFF) | uint32_t(((y * 5) & 0xFF) << 8) |
               (fill & 0x00FF0000);
    }
    // Opaque black unless Fill says otherwise.
    uint32_t fill = 0xFF000000;
    bool pattern = false;
    int paints = 0;
};

AControlBase* CreateTestBox(void*, XSkinSettings* settings) { return new TestBox(settings); }

// A skin of test boxes in a hidden 400 x 300 host window, laid out at width x height.
struct BoxSkin {
    bool Load(const std::string& body, const std::string& head = "", int width = 100,
              int height = 100, XSkinSettings settings = XSkinSettings()) {
        if (!folder.Write(L"skin.xml", SkinDocument(body, head))) return false;
        // The factory is registered before the load, so Box elements in the document can be
        // created.
        loaded.skin.RegisterControlFactory(L"Box", CreateTestBox, nullptr);
        if (!loaded.Load(folder.Folder(), L"skin.xml", settings)) {
            error = loaded.Error().GetString();
            return false;
        }
        // Sizing and processing at once means every layer is composed before a test reads a pixel.
        loaded.skin.OnSize(width, height);
        loaded.skin.ProcessInvalidate();
        return true;
    }
    // The cast assumes the name belongs to a Box element.
    TestBox* Box(const wchar_t* name) { return static_cast<TestBox*>(loaded.skin.GetControl(name)); }
    // A pixel of the top-level control's layer at skin coordinates.
    uint32_t LayerPixel(const wchar_t* topLevel, int x, int y) {
        AControlBase* control = loaded.skin.GetControl(topLevel);
        // A layer starts at its control's top-left corner, so skin coordinates are shifted by the
        // control's rect.
        return control->layer.GetPixel(x - control->rect.left, y - control->rect.top);
    }
    SkinFolder folder;
    LoadedSkin loaded;
    std::wstring error;
};

std::string Hex(uint32_t v) {
    char text[16];
    // Eight upper-case hex digits, so a failing pixel check prints both colours in a form that can
    // be read.
    snprintf(text, sizeof text, "%08X", v);
    return text;
}
#define EXPECT_PIXEL(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// The partial-opacity rule over an opaque target.
uint32_t OverOpaque(uint32_t source, uint32_t target, int alpha) {
    // m is the source alpha scaled by the opacity; at 255 or below the effective alpha rounds to
    // zero and the target stays as it is.
    const int m = int(Channel(source, 24)) * alpha;
    if (m <= 255) return target;
    const int t = m >> 8;
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int tc = int(Channel(target, shift)), sc = int(Channel(source, shift));
        // Each colour moves from the target toward the source by t/256; for source alpha FF at
        // opacity 128, t is 127, and a target of 0x60 under a source of 0x80 gives (96*256 +
        // 32*127) >> 8 = 111, which is 0x6F.
        out |= uint32_t(((tc * 256 + (sc - tc) * t) >> 8) & 0xFF) << shift;
    }
    return out;
}

}  // namespace

TEST(SkinPaint, OpaqueBoxesComposeIntoTheirTopLevelLayer) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"FF0000FF\">\n"
                       "  <Box ID=\"front\" Align=\"fixed\" Left=\"10\" Top=\"20\" Width=\"30\" Height=\"40\" Fill=\"FF00FF00\"/>\n"
                       "</Box>\n"))
        << s.error;
    const auto& list = s.loaded.skin.BuildTopLevelList();
    ASSERT_EQ(list.size(), 2u);   // and the tooltip's static, the overlay
    EXPECT_EQ(list[0], s.Box(L"back"));
    EXPECT_TRUE(s.Box(L"back")->topLevel);
    EXPECT_FALSE(s.Box(L"front")->topLevel);
    // front covers columns 10 to 39 and rows 20 to 59 of back's layer, so (39,59) is its last
    // pixel and (40,60) is back's colour again.
    EXPECT_PIXEL(s.LayerPixel(L"back", 0, 0), 0xFF0000FF);
    EXPECT_PIXEL(s.LayerPixel(L"back", 10, 20), 0xFF00FF00);
    EXPECT_PIXEL(s.LayerPixel(L"back", 39, 59), 0xFF00FF00);
    EXPECT_PIXEL(s.LayerPixel(L"back", 40, 60), 0xFF0000FF);
}

TEST(SkinPaint, TopLevelListSkipsTheRootAndDrawsNothingAndPutsTheOverlayLast) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"over\" Align=\"fixed\" Width=\"5\" Height=\"5\"/>\n"
                       "<Box ID=\"a\" Align=\"top\" Height=\"10\"/>\n"
                       "<Box ID=\"b\" Align=\"top\" Height=\"10\"/>\n",
                       "<Style TooltipStyle=\"hide\"/>"))   // no tooltip overlay of its own
        << s.error;
    XXSkin& skin = s.loaded.skin;
    // The flags are changed after loading, so the list has to be rebuilt before they count.
    s.Box(L"over")->overlay = true;
    s.Box(L"a")->drawsNothing = true;   // its children would be visited; it has none
    skin.RebuildTopLevelList();
    const auto& list = skin.BuildTopLevelList();
    // a is left out because it draws nothing, and over comes last even though it is first in the
    // document.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], s.Box(L"b"));
    EXPECT_EQ(list[1], s.Box(L"over"));
    EXPECT_FALSE(s.Box(L"a")->topLevel);
}

TEST(SkinPaint, PartialOpacityBlendsOverTheParent) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"FF204060\">\n"
                       "  <Box ID=\"glass\" Align=\"client\" Alpha=\"128\" Fill=\"FFF0C080\"/>\n"
                       "  <Box ID=\"half\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"4\" Height=\"4\" Alpha=\"128\" Fill=\"80F0C080\"/>\n"
                       "</Box>\n"))
        << s.error;
    // glass fills the whole client area, so every pixel of back's layer shows glass blended over
    // back.
    EXPECT_PIXEL(s.LayerPixel(L"back", 50, 50), OverOpaque(0xFFF0C080, 0xFF204060, 128));
    // Source alpha 0x80 at opacity 128: 0x80 * 128 >> 8 = 64.
    const uint32_t underHalf = OverOpaque(0xFFF0C080, 0xFF204060, 128);
    // half lies on top of glass at 0..3, so its target is the glass-over-back colour, not back's
    // fill.
    EXPECT_PIXEL(s.LayerPixel(L"back", 1, 1), OverOpaque(0x80F0C080, underHalf, 128));
}

TEST(SkinPaint, AddAndMaxComposition) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"40102030\">\n"
                       "  <Box ID=\"add\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"10\" Height=\"10\" AlphaComposition=\"add\" Fill=\"80F08040\"/>\n"
                       "  <Box ID=\"max\" Align=\"fixed\" Left=\"20\" Top=\"0\" Width=\"10\" Height=\"10\" AlphaComposition=\"max\" Fill=\"80F08040\"/>\n"
                       "</Box>\n"))
        << s.error;
    // "add" is the plain alpha blend of the image library.
    XBitmap src, dst;
    ASSERT_TRUE(src.Create(1, 1, 32) && dst.Create(1, 1, 32));
    src.SetPixel(0, 0, 0x80F08040);
    dst.SetPixel(0, 0, 0x40102030);
    // The library's result on two 1 x 1 bitmaps is the expected "add" pixel.
    AlphaBlendBitmap(&src, &dst, 0, 0, 0, 0, 1, 1);
    EXPECT_PIXEL(s.LayerPixel(L"back", 5, 5), dst.GetPixel(0, 0));
    // "max": colours by source alpha, the larger alpha stays.
    const uint32_t sa = 0x80;
    // The result keeps alpha 0x80, the larger of source 0x80 and target 0x40.
    uint32_t expected = 0x80000000;
    const uint32_t source = 0x80F08040, target = 0x40102030;
    for (int shift = 0; shift < 24; shift += 8)
        expected |= ((Channel(source, shift) * sa + Channel(target, shift) * (255 - sa)) / 255) << shift;
    EXPECT_PIXEL(s.LayerPixel(L"back", 25, 5), expected);
}

TEST(SkinPaint, BlendModeMatchesTheLibraryAndPartialRepaintsStayInPlace) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"FF406080\">\n"
                       "  <Box ID=\"mul\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\" BlendMode=\"multiply\" Pattern=\"1\" Fill=\"FF00C000\"/>\n"
                       "</Box>\n"))
        << s.error;
    TestBox* mul = s.Box(L"mul");
    // Expected: the library's blend of the control's pattern over the background colour.
    XBitmap expected, pattern;
    ASSERT_TRUE(expected.Create(40, 30, 32) && pattern.Create(40, 30, 32));
    expected.Fill(0xFF406080);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pattern.SetPixel(x, y, mul->ColourAt(x, y));
    // The expected area is the library's blend, in the control's own mode at full opacity, of its
    // pattern over a plain background of back's colour.
    ASSERT_TRUE(AlphaBlendBitmapParallel(mul->blendMode, 1, &pattern, &expected, 255, 0, 0));
    // The check stops at the first wrong pixel, so a broken blend reports one line and not 1200.
    auto check = [&](const char* when) {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (s.LayerPixel(L"back", 10 + x, 10 + y) != expected.GetPixel(x, y)) {
                    ADD_FAILURE() << when << ": pixel " << x << "," << y << " is "
                                  << Hex(s.LayerPixel(L"back", 10 + x, 10 + y)) << ", expected "
                                  << Hex(expected.GetPixel(x, y));
                    return;
                }
    };
    check("full repaint");
    // A repaint of the lower right part only: the parent draws its colour there again and the
    // control's matching part is blended over it, not its top-left corner.
    s.loaded.skin.InvalidateRect(RECT{30, 25, 50, 40});
    s.loaded.skin.ProcessInvalidate();
    check("partial repaint");
}

TEST(SkinPaint, BackdropBlurBlursWhatLiesBelow) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Pattern=\"1\" Fill=\"FF000000\">\n"
                       "  <Box ID=\"frost\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"40\" Height=\"40\" Blur=\"4\" TextOnly=\"1\" Fill=\"00000000\"/>\n"
                       "</Box>\n"))
        << s.error;
    TestBox* back = s.Box(L"back");
    XBitmap expected;
    ASSERT_TRUE(expected.Create(100, 100, 32));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) expected.SetPixel(x, y, back->ColourAt(x, y));
    // The expected image is back's pattern with the area under frost blurred with radius 4; frost
    // is transparent and TextOnly, so it adds no colour of its own.
    ASSERT_TRUE(BlurBitmapRect(&expected, 4, 20, 20, 40, 40, false));
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) differing += s.LayerPixel(L"back", x, y) != expected.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
    // Checks that the blur really changed the pattern, so the comparison above cannot pass on an
    // unblurred layer.
    EXPECT_NE(s.LayerPixel(L"back", 30, 30), back->ColourAt(30, 30));   // really blurred
}

TEST(SkinPaint, OpaqueChildKeepsItsParentFromDrawing) {
    const struct {
        const char* childAttrs;
        int parentPaints;
    } cases[] = {
        {"Opaque=\"1\"", 0},
        {"Opaque=\"1\" Alpha=\"254\"", 1},
        {"Opaque=\"0\"", 1},
        {"Opaque=\"1\" Show=\"0\"", 1},
    };
    for (const auto& c : cases) {
        BoxSkin s;
        ASSERT_TRUE(s.Load(std::string("<Box ID=\"back\" Align=\"client\" Fill=\"FF0000FF\">\n"
                                       "  <Box ID=\"mid\" Align=\"client\" Fill=\"FF00FF00\">\n"
                                       "    <Box ID=\"cover\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"50\" Height=\"50\" Fill=\"FFFF0000\" ") +
                           c.childAttrs + "/>\n  </Box>\n</Box>\n"))
            << s.error;
        TestBox* mid = s.Box(L"mid");
        TestBox* back = s.Box(L"back");
        // The counts from the first compose during Load are reset, so only the repaint below is
        // counted.
        mid->paints = back->paints = 0;
        // The dirty rect lies inside cover's 0..49 square.
        s.loaded.skin.InvalidateRect(RECT{10, 10, 20, 20});
        s.loaded.skin.ProcessInvalidate();
        // The covered parent and its own parent (covered through it) draw nothing.
        EXPECT_EQ(mid->paints, c.parentPaints) << c.childAttrs;
        EXPECT_EQ(back->paints, c.parentPaints) << c.childAttrs;
    }
}

TEST(SkinPaint, OverlappingRectsComposeOnceDisjointOnesTwice) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"FF0000FF\"/>\n")) << s.error;
    TestBox* back = s.Box(L"back");
    back->paints = 0;
    s.loaded.skin.InvalidateRect(RECT{0, 0, 20, 20});
    s.loaded.skin.InvalidateRect(RECT{10, 10, 30, 30});
    s.loaded.skin.ProcessInvalidate();
    // The two overlapping rects are merged into one paint, while the disjoint pair below is
    // painted once each.
    EXPECT_EQ(back->paints, 1);
    back->paints = 0;
    s.loaded.skin.InvalidateRect(RECT{0, 0, 10, 10});
    s.loaded.skin.InvalidateRect(RECT{50, 50, 60, 60});
    s.loaded.skin.ProcessInvalidate();
    EXPECT_EQ(back->paints, 2);
    EXPECT_TRUE(s.loaded.skin.dirtyRects.empty());
}

TEST(SkinPaint, ControlsWithOpacityBlurOrTextWidenTheDirtyRect) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\">\n"
                       "  <Box ID=\"glass\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"30\" Height=\"30\" Alpha=\"200\"/>\n"
                       "  <Box ID=\"plain\" Align=\"fixed\" Left=\"50\" Top=\"10\" Width=\"30\" Height=\"30\"/>\n"
                       "  <Box ID=\"hidden\" Align=\"fixed\" Left=\"50\" Top=\"50\" Width=\"30\" Height=\"30\" Alpha=\"200\" Show=\"0\"/>\n"
                       "</Box>\n"))
        << s.error;
    RECT dirty{15, 15, 16, 16};
    // The dirty point lies inside glass, whose opacity below 255 widens the rect to glass's whole
    // rect.
    s.loaded.skin.ExtendDirtyRect(s.loaded.skin.root, dirty);
    EXPECT_TRUE(EqualRect(&dirty, &s.Box(L"glass")->rect));
    RECT other{55, 15, 56, 16};
    // plain has full opacity, so a point inside it stays unchanged.
    s.loaded.skin.ExtendDirtyRect(s.loaded.skin.root, other);
    const RECT unchanged{55, 15, 56, 16};
    EXPECT_TRUE(EqualRect(&other, &unchanged));
    RECT hidden{55, 55, 56, 56};
    // hidden has opacity 200 but is not shown, so it does not widen the rect.
    s.loaded.skin.ExtendDirtyRect(s.loaded.skin.root, hidden);
    const RECT same{55, 55, 56, 56};
    EXPECT_TRUE(EqualRect(&hidden, &same));
}

TEST(SkinPaint, DebugFramesOutlineMarginPaddingAndRectangle) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" Fill=\"FF000000\">\n"
                       "  <Box ID=\"d\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"40\" Height=\"40\" Margin=\"3,3,3,3\" Padding=\"5,5,5,5\" Fill=\"FF000000\"/>\n"
                       "</Box>\n",
                       "<Style Debug=\"1\"/>"))
        << s.error;
    const RECT r = s.Box(L"d")->rect;
    // The middle row misses the top and bottom edges, so only the left and right sides of each
    // frame are hit.
    const int y = (r.top + r.bottom) / 2;
    EXPECT_PIXEL(s.LayerPixel(L"back", r.left, y), 0xFF0000FF);        // the rectangle, red
    EXPECT_PIXEL(s.LayerPixel(L"back", r.right - 1, y), 0xFF0000FF);
    EXPECT_PIXEL(s.LayerPixel(L"back", r.left + 5, y), 0xFFFF0000);    // padding box, blue
    EXPECT_PIXEL(s.LayerPixel(L"back", r.right - 6, y), 0xFFFF0000);
    EXPECT_PIXEL(s.LayerPixel(L"back", r.left - 3, y), 0xFF00FF00);    // margin box, green
    EXPECT_PIXEL(s.LayerPixel(L"back", r.right + 2, y), 0xFF00FF00);
    // Inside the padding frame the box's own black fill shows.
    EXPECT_PIXEL(s.LayerPixel(L"back", r.left + 10, y), 0xFF000000);
    EXPECT_PIXEL(s.LayerPixel(L"back", 0, y), 0xFF0000FF);             // the parent's own frame
}

TEST(SkinPaint, ClearTopLevelRecomposesTheWholeLayer) {
    BoxSkin s;
    ASSERT_TRUE(s.Load("<Box ID=\"back\" Align=\"client\" ClearTopLevel=\"1\" Fill=\"FF0000FF\"/>\n"
                       "<Box ID=\"keep\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"100\" Fill=\"FF0000FF\"/>\n"))
        << s.error;
    for (const wchar_t* name : {L"back", L"keep"}) {
        AControlBase* control = s.loaded.skin.GetControl(name);
        control->layer.SetPixel(90, 90, 0xFF123456);   // a stale pixel far from the repaint
    }
    s.loaded.skin.InvalidateRect(RECT{0, 0, 1, 1});
    s.loaded.skin.ProcessInvalidate();
    // back has ClearTopLevel, so its whole layer is composed again and the stale pixel is gone,
    // while keep recomposes only the dirty pixel and keeps it.
    EXPECT_PIXEL(s.LayerPixel(L"back", 90, 90), 0xFF0000FF);
    EXPECT_PIXEL(s.LayerPixel(L"keep", 90, 90), 0xFF123456);
}

TEST(SkinPaint, RightToLeftInvalidatesTheMirroredColumns) {
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Box ID=\"back\" Align=\"client\"/>\n")));
    XSkinSettings settings;
    settings.dpi = 96;
    settings.rightToLeft = true;
    XXSkin skin;
    skin.RegisterControlFactory(L"Box", CreateTestBox, nullptr);
    TestWindow host(100, 50, true);
    ASSERT_TRUE(skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings));
    skin.OnSize(100, 50);
    // Clears the host's update region, so the region checked below comes only from the
    // invalidation.
    ValidateRect(host, nullptr);
    skin.InvalidateRect(RECT{10, 0, 20, 10});
    skin.ProcessInvalidate();
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(host, &update, FALSE));
    // At a width of 100, columns 10 to 20 mirror to 100 - 20 = 80 through 100 - 10 = 90.
    const RECT expected{80, 0, 90, 10};
    EXPECT_TRUE(EqualRect(&update, &expected))
        << update.left << "," << update.top << "," << update.right << "," << update.bottom;
    skin.Clear(false);
}
