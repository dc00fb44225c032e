// The GroupBox and Region controls. Group boxes: the built-in frame and the transparent gap
// behind the caption, read from the content bitmap. Regions: skins loaded into a host window
// with a frame, whose window region is read back with GetWindowRgn and PtInRegion at client
// points (moved to window coordinates).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/draw.h"
#include "skin/controls/controltext.h"
#include "skin/controls/groupbox.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/png_dump.h"
#include "tests/support/test_window.h"

namespace {

// Tests compare this through Hex, so a failed check prints the colour as eight hex digits rather
// than a decimal number.
constexpr uint32_t kFrameDark = 0xFFA0A0A0;   // the built-in frame's top and left lines

// Formats a pixel as eight upper-case hex digits for readable failure messages, e.g. 0xFFA0A0A0
// gives "FFA0A0A0"; the 16-character buffer holds the eight digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

// A size x size PNG: an opaque disc of the given radius around the centre, transparent
// elsewhere; bitsPerPixel 24 makes it all opaque.
std::string DiscPng(int size, int radius, int bitsPerPixel = 32) {
    // 32 gives 4 bytes per pixel with an alpha byte; 24 gives 3 and no alpha, so the disc shape is
    // lost.
    const int bytesPerPixel = bitsPerPixel / 8;
    std::vector<uint8_t> bytes(size_t(size) * size * bytesPerPixel);
    const double centre = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Each pixel is tested at its centre; for size 40 and radius 18, pixel (0, 0) gives dx
            // = dy = -19.5 and 760.5 > 324, so it is transparent, while pixel (20, 20) gives 0.5
            // and is inside.
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const bool inside = dx * dx + dy * dy <= double(radius) * radius;
            uint8_t* p = &bytes[(size_t(y) * size + x) * bytesPerPixel];
            // The colour is the same everywhere; only the alpha byte tells the disc from its
            // corners.
            p[0] = 0x40, p[1] = 0x80, p[2] = 0xC0;
            if (bytesPerPixel == 4) p[3] = inside ? 0xFF : 0;
        }
    // The PNG is written to a temporary folder and read back as bytes while the folder object is
    // still alive; a failed write returns an empty string.
    TestTempDir dir;
    if (!WritePng(dir.Path(L"d.png"), bytes.data(), size, size, size * bytesPerPixel, bitsPerPixel))
        return {};
    return ReadFileBytes(dir.Path(L"d.png"));
}

// Gives the numeric IDs for the names A, B, G and SHAPE used as ID attributes in the skin bodies
// below.
const char kIds[] = "#define A 5001\r\n#define B 5002\r\n#define G 5003\r\n#define SHAPE 5004\r\n";

// Counts WM_WINDOWPOSCHANGED for every host window and is never reset, so tests compare it before
// and after a step rather than reading its value.
LONG g_windowPosChanges = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Setting a window region sends WM_WINDOWPOSCHANGED, so this count shows whether a layout pass
    // touched the region.
    if (message == WM_WINDOWPOSCHANGED) ++g_windowPosChanges;
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ShapeHost {
    // ok is true only if the skin loads and the first OnSize succeeds; OnSize is skipped when
    // loading fails.
    explicit ShapeHost(const std::string& body, int width = 200, int height = 100) {
        // Both discs are 40 by 40 with radius 18; disc.png has transparent corners, and disc24.png
        // is fully opaque.
        folder.Write(L"disc.png", DiscPng(40, 18));
        folder.Write(L"disc24.png", DiscPng(40, 18, 24));
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(body));
        // A frame around the client area: window and client coordinates differ.
        host = CreateTestWindow(width + 10, height + 10, false, &CountingProc, 0, 0, WS_EX_DLGMODALFRAME);
        // A fixed 96 DPI keeps skin coordinates equal to client pixels, which every point in these
        // tests relies on.
        XSkinSettings settings;
        settings.dpi = 96;
        settings.fontEngine = 0;
        ok = skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings) &&
             skin.OnSize(width, height);
    }
    // The skin is cleared while its window still exists, before the window is destroyed.
    ~ShapeHost() {
        skin.Clear(false);
        DestroyWindow(host);
    }
    // Whether the window region holds the client point; false when the window has none.
    bool InRegion(int x, int y) {
        // GetWindowRgn copies into an existing region, so an empty one is made first; it returns
        // ERROR when the window has no region.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetWindowRgn(host, region);
        RECT windowRect{}, clientRect{};
        GetWindowRect(host, &windowRect);
        GetClientRect(host, &clientRect);
        // Window regions are relative to the window's top-left corner, so the client point is
        // shifted by the frame's offset: with the client origin 3 pixels right of the window's,
        // client x 20 becomes window x 23.
        MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&clientRect), 2);
        // PtInRegion is only called when GetWindowRgn succeeded.
        const bool inside = kind != ERROR && PtInRegion(region, x + clientRect.left - windowRect.left,
                                                        y + clientRect.top - windowRect.top);
        DeleteObject(region);
        return inside;
    }
    bool HasRegion() {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        const bool has = GetWindowRgn(host, region) != ERROR;
        DeleteObject(region);
        return has;
    }

    SkinFolder folder;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
};

struct PointCase {
    int x, y;
    bool inside;
};

// Every point is checked even after a miss, and each failure names its coordinates.
void ExpectPoints(ShapeHost& h, const std::vector<PointCase>& points) {
    for (const PointCase& p : points)
        EXPECT_EQ(h.InRegion(p.x, p.y), p.inside) << "(" << p.x << ", " << p.y << ")";
}

// --- Group box -----------------------------------------------------------------------------------

TEST(GroupBox, BuiltInFrameWithAGapBehindTheCaption) {
    ShapeHost h("<GroupBox ID=\"G\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"150\" Height=\"80\" "
                "Text=\"Caption\" FontFace=\"DejaVu Sans\" FontSize=\"12\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    auto* box = dynamic_cast<XGroupBox*>(h.skin.GetControl(L"G"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->text, nullptr);
    // Without a TextFormat attribute the caption's format is 0.
    EXPECT_EQ(box->text->attrs.format, 0u);
    EXPECT_EQ(box->imageType, XIMAGE_ALIGN_FRAME);
    const SIZE size = box->captionSize;
    ASSERT_GT(size.cx, 20);
    ASSERT_GT(size.cy, 10);
    // The caption starts at two thirds of its own height, using integer division: a caption 15
    // high gives an offset of 10.
    EXPECT_EQ(box->captionOffset, 2 * size.cy / 3);
    const RECT expected{box->captionOffset, 0, box->captionOffset + size.cx, size.cy};
    EXPECT_TRUE(EqualRect(&box->captionRect, &expected));
    // The text margin matches the offset, so the caption is drawn inside the cleared gap.
    EXPECT_EQ(box->alignNode->spec.textMargin.left, float(box->captionOffset));
    // The caption area is clear; the frame's top line runs on both sides of it.
    for (int y = 0; y < size.cy; ++y)
        for (int x = expected.left; x < expected.right; ++x)
            ASSERT_EQ(box->bitmap.GetPixel(x, y), 0u) << x << ", " << y;
    // Row 7 carries the frame's top line on both sides of the gap, and column 7 carries its left
    // line further down.
    EXPECT_EQ(Hex(box->bitmap.GetPixel(expected.left - 1, 7)), Hex(kFrameDark));
    EXPECT_EQ(Hex(box->bitmap.GetPixel(expected.right + 3, 7)), Hex(kFrameDark));
    EXPECT_EQ(Hex(box->bitmap.GetPixel(7, 50)), Hex(kFrameDark));
    // The gap and the area outside the frame are transparent, so the box is not opaque.
    EXPECT_FALSE(box->opaque);
}

TEST(GroupBox, CaptionsMeasureAsPlainAndAsMarkupText) {
    ShapeHost h("<GroupBox ID=\"A\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"150\" Height=\"60\" "
                "Text=\"One\" FontFace=\"DejaVu Sans\" FontSize=\"12\"/>\n"
                "<GroupBox ID=\"B\" Align=\"fixed\" Left=\"0\" Top=\"60\" Width=\"150\" Height=\"40\" "
                "Text=\"One Two\" FontFace=\"DejaVu Sans\" FontSize=\"12\" TextFormat=\"center\"/>\n"
                "<GroupBox ID=\"G\" Align=\"fixed\" Left=\"150\" Top=\"0\" Width=\"50\" Height=\"60\" "
                "Text=\"Mark\" HtmlText=\"1\" FontFace=\"DejaVu Sans\" FontSize=\"12\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    auto* twoLines = dynamic_cast<XGroupBox*>(h.skin.GetControl(L"A"));
    auto* oneLine = dynamic_cast<XGroupBox*>(h.skin.GetControl(L"B"));
    auto* markup = dynamic_cast<XGroupBox*>(h.skin.GetControl(L"G"));
    ASSERT_TRUE(twoLines && oneLine && markup);
    // Without TextFormat a line break starts a new line; the caption follows the text.
    EXPECT_NE(oneLine->text->attrs.format, 0u);
    // A is given two lines, while B, with a center TextFormat, keeps "One Two" on one line.
    ASSERT_TRUE(twoLines->SetText(L"One\nTwo"));
    // Drawing the content again measures the new caption before its size is read.
    twoLines->DrawContent(false);
    // The 2-pixel allowance lets two stacked lines come out slightly shorter than twice one line.
    EXPECT_GE(twoLines->captionSize.cy, 2 * oneLine->captionSize.cy - 2);
    EXPECT_EQ(twoLines->captionOffset, 2 * twoLines->captionSize.cy / 3);
    ASSERT_TRUE(markup->text->htmlText);
    // Measuring at XTEXT_MEASURE_EXTENT gives the markup's natural size, which must equal the
    // caption size.
    const SIZE natural = markup->text->htmlText->SetWidth(XTEXT_MEASURE_EXTENT);
    EXPECT_GT(natural.cx, 0);
    EXPECT_EQ(markup->captionSize.cx, natural.cx);
    EXPECT_EQ(markup->captionSize.cy, natural.cy);
    EXPECT_EQ(markup->captionOffset, 2 * natural.cy / 3);
    // A markup caption also clears the frame line behind it.
    EXPECT_EQ(markup->bitmap.GetPixel(markup->captionOffset + 1, 7), 0u);
}

// --- Regions -------------------------------------------------------------------------------------

TEST(Region, RectanglesShapeTheWindowAndOverlapsDropOut) {
    // A covers 10..60 by 10..50 and B covers 40..90 by 20..60; their overlap, 40..60 by 20..50,
    // drops out, so (45, 30) is outside the region while (20, 15) and (80, 50) are inside.
    ShapeHost h("<Region ID=\"A\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"50\" Height=\"40\"/>\n"
                "<Region ID=\"B\" Align=\"fixed\" Left=\"40\" Top=\"20\" Width=\"50\" Height=\"40\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    ExpectPoints(h, {{20, 15, true}, {45, 30, false}, {80, 50, true}, {5, 5, false}, {150, 50, false}});
    EXPECT_TRUE(h.skin.GetControl(L"A")->drawsNothing);
}

TEST(Region, AnImageLeavesItsTransparentPixelsAndARectangleUnderItTheShape) {
    {
        // The control takes its 40 by 40 size from the image; window point (101, 11) is image
        // pixel (1, 1), a transparent corner, so it is in the region, while centre pixel (20, 20)
        // is not.
        ShapeHost h("<Region ID=\"SHAPE\" Align=\"fixed\" Left=\"100\" Top=\"10\" Image=\"disc.png\"/>\n");
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        const RECT& r = h.skin.GetControl(L"SHAPE")->rect;
        EXPECT_EQ(r.right - r.left, 40);
        EXPECT_EQ(r.bottom - r.top, 40);
        ExpectPoints(h, {{101, 11, true}, {138, 48, true}, {120, 30, false}, {5, 5, false}});
    }
    {
        // A rectangle exactly under the disc swaps the result: the corners drop out and the opaque
        // disc remains. (120, 13) is image pixel (20, 3), where 0.25 + 272.25 = 272.5 ≤ 324 puts
        // it inside the disc.
        ShapeHost h("<Region ID=\"A\" Align=\"fixed\" Left=\"100\" Top=\"10\" Width=\"40\" Height=\"40\"/>\n"
                    "<Region ID=\"SHAPE\" Align=\"fixed\" Left=\"100\" Top=\"10\" Image=\"disc.png\"/>\n");
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        ExpectPoints(h, {{101, 11, false}, {138, 48, false}, {120, 30, true}, {120, 13, true}, {5, 5, false}});
    }
}

TEST(Region, AnImageWithoutAlphaAddsNothing) {
    ShapeHost h("<Region ID=\"SHAPE\" Align=\"fixed\" Left=\"100\" Top=\"10\" Image=\"disc24.png\"/>\n"
                "<Region ID=\"A\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"20\" Height=\"20\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // An image without alpha leaves the control with no region, so only rectangle A shapes the
    // window.
    EXPECT_EQ(static_cast<XRegion*>(h.skin.GetControl(L"SHAPE"))->region, nullptr);
    ExpectPoints(h, {{15, 15, true}, {101, 11, false}, {120, 30, false}});
}

TEST(Region, AMissingImageFailsTheLoad) {
    ShapeHost h("<Region Image=\"missing.png\"/>\n");
    ASSERT_FALSE(h.ok);
    EXPECT_EQ(h.skin.lastError.code, uint32_t(XSKINERR_IMAGE_OPEN));
    EXPECT_EQ(std::wstring(h.skin.lastError.attribute.GetString()), L"Image");
    EXPECT_EQ(std::wstring(h.skin.lastError.value.GetString()), L"missing.png");
    EXPECT_EQ(h.skin.lastError.line, 4);
}

// Each layout pass builds the window region afresh: a Hide and a Show between two resizes
// leave the same shape instead of cancelling it.
TEST(Region, HideAndShowBetweenResizesKeepTheShape) {
    ShapeHost h("<Region ID=\"A\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"50\" Height=\"40\"/>\n"
                "<Region ID=\"B\" Align=\"fixed\" Left=\"40\" Top=\"20\" Width=\"50\" Height=\"40\"/>\n"
                "<Region ID=\"SHAPE\" Align=\"fixed\" Left=\"100\" Top=\"10\" Image=\"disc.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    const std::vector<PointCase> whole = {{20, 15, true},   {45, 30, false}, {80, 50, true},
                                          {101, 11, true},  {120, 30, false}, {5, 5, false}};
    ExpectPoints(h, whole);
    AControlBase* b = h.skin.GetControl(L"B");
    b->SetShow(false);
    // The hide only shows in the window region after pending messages have been processed.
    PumpMessagesUntilIdle(300);
    ExpectPoints(h, {{20, 15, true}, {45, 30, true}, {80, 50, false}, {101, 11, true}, {120, 30, false}});
    b->SetShow(true);
    PumpMessagesUntilIdle(300);
    ExpectPoints(h, whole);
    // A pass that changes nothing leaves the window region alone.
    const LONG changes = g_windowPosChanges;
    // A forced layout pass that changes nothing must not set the region again.
    h.skin.InvalidateAlign(b);
    h.skin.ProcessPendingAlign();
    EXPECT_EQ(g_windowPosChanges, changes);
    // A resize and a return to the original size leave the fixed regions where they were.
    ASSERT_TRUE(h.skin.OnSize(220, 110));
    ExpectPoints(h, whole);
    ASSERT_TRUE(h.skin.OnSize(200, 100));
    ExpectPoints(h, whole);
    // Every Region hidden: the region the skin set is taken away again.
    h.skin.GetControl(L"A")->SetShow(false);
    b->SetShow(false);
    h.skin.GetControl(L"SHAPE")->SetShow(false);
    PumpMessagesUntilIdle(300);
    EXPECT_FALSE(h.HasRegion());
}

TEST(Region, ADpiChangeMakesTheImageRegionAtTheNewScale) {
    ShapeHost h("<Region ID=\"SHAPE\" Align=\"fixed\" Left=\"10\" Top=\"10\" Image=\"disc.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    ExpectPoints(h, {{11, 11, true}, {30, 30, false}, {88, 88, false}, {90, 50, false}});
    // Doubling the DPI doubles positions and sizes: the image control moves from (10, 10) to (20,
    // 20) and grows to 80 by 80, with its disc centred at (60, 60); (90, 60) lies 30 pixels from
    // that centre, inside the opaque disc, so it is outside the region.
    h.skin.SetDpi(192);
    const RECT& r = h.skin.GetControl(L"SHAPE")->rect;
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right - r.left, 80);
    // The disc of radius 36 around (60, 60); its transparent corners reach (99, 99).
    ExpectPoints(h, {{21, 21, true}, {98, 98, true}, {60, 60, false}, {90, 60, false}, {11, 11, false}});
}

}  // namespace
