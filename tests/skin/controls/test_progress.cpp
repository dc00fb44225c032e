// The Progress control: skins with solid back and front images written by the tests; the checks
// read the control's content bitmap column by column (bars) or pixel by pixel with a one-pixel
// tolerance at the wedge's edges (circular).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "skin/controls/progress.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/png_dump.h"
#include "tests/support/test_window.h"

namespace {

// Both colours are opaque and distinct, so every pixel of a correctly drawn bar is exactly one of
// them; any blended value makes FrontColumns return -1.
constexpr uint32_t kBack = 0xFFFF0000;    // blue
constexpr uint32_t kFront = 0xFF0000FF;   // red

// Header read as ids.h so the ID attributes P1 to P6 in the skins resolve to numbers.
const char kIds[] = "#define P1 4001\r\n#define P2 4002\r\n#define P3 4003\r\n#define P4 4004\r\n"
                    "#define P5 4005\r\n#define P6 4006\r\n";

struct ProgressHost {
    // Writes every picture any test uses, the ids header and the skin around body, then loads into
    // a 400 x 300 window at 96 dpi so sizes stay unscaled. ok is true only if loading and OnSize
    // both succeed; the && skips OnSize after a failed load, and tests assert ok before touching
    // controls.
    explicit ProgressHost(const std::string& body) {
        folder.Write(L"back.png", MakePng(200, 20, kBack));
        folder.Write(L"front.png", MakePng(200, 20, kFront));
        folder.Write(L"back40.png", MakePng(40, 10, kBack));
        folder.Write(L"front60.png", MakePng(60, 8, kFront));
        folder.Write(L"round_back.png", MakePng(100, 100, kBack));
        folder.Write(L"round_front.png", MakePng(100, 100, kFront));
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(body));
        host = CreateTestWindow(400, 300);
        XSkinSettings settings;
        settings.dpi = 96;
        ok = skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings) &&
             skin.OnSize(400, 300);
    }
    // The skin is cleared while the window it was loaded into still exists.
    ~ProgressHost() {
        skin.Clear(false);
        DestroyWindow(host);
    }
    // dynamic_cast yields null when the named control is not an XProgress; callers assert non-null
    // before use.
    XProgress* Bar(const wchar_t* name) { return dynamic_cast<XProgress*>(skin.GetControl(name)); }

    SkinFolder folder;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
};

// Eight uppercase hex digits make a failing pixel comparison print a readable colour instead of a
// decimal number.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Columns of row y that show the front colour; -1 when a pixel is neither back nor front.
int FrontColumns(const XProgress* bar, int y) {
    // The laid-out width is taken as the content bitmap's width.
    const int width = bar->rect.right - bar->rect.left;
    int columns = 0;
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = bar->bitmap.GetPixel(x, y);
        // Front pixels are counted wherever they sit, so a block that does not start at the left
        // edge still counts; the checks after the row loop test where the block ends.
        if (pixel == kFront)
            ++columns;
        else if (pixel != kBack)
            return -1;
    }
    return columns;
}

// Width is 200 * (Pos - Min) / (Max - Min) with Pos held within the range. For example 200 * 25 /
// 100 = 50, Pos 150 gives the full 200, Pos -10 gives 0, and 200 * 1 / 3 = 66. An empty range
// gives 0, and the full int range must not overflow at Pos = Max.
TEST(Progress, BarsShowExactColumns) {
    const struct {
        const char* values;
        int columns;
    } cases[] = {
        {"Min=\"0\" Max=\"100\" Pos=\"25\"", 50},
        {"Min=\"0\" Max=\"100\" Pos=\"150\"", 200},
        {"Min=\"0\" Max=\"100\" Pos=\"-10\"", 0},
        {"Min=\"50\" Max=\"50\" Pos=\"50\"", 0},
        {"Min=\"-100\" Max=\"100\" Pos=\"0\"", 100},
        {"Min=\"0\" Max=\"3\" Pos=\"1\"", 66},   // truncated toward zero
        {"Min=\"-2147483648\" Max=\"2147483647\" Pos=\"2147483647\"", 200},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        ProgressHost h(std::string("<Progress ID=\"P1\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"200\" "
                                   "BackImage=\"back.png\" FrontImage=\"front.png\" ") +
                       c.values + "/>\n");
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XProgress* bar = h.Bar(L"P1");
        ASSERT_NE(bar, nullptr);
        // No Height is given, so the 20-pixel height comes from the images.
        EXPECT_EQ(bar->rect.bottom - bar->rect.top, 20);
        // Top, middle and bottom rows must agree, so the bar spans the full height.
        for (int y : {0, 10, 19}) EXPECT_EQ(FrontColumns(bar, y), c.columns) << "row " << y;
        // The front part is a solid block from the left edge.
        if (c.columns > 0 && c.columns < 200) {
            EXPECT_EQ(Hex(bar->bitmap.GetPixel(c.columns - 1, 5)), Hex(kFront));
            EXPECT_EQ(Hex(bar->bitmap.GetPixel(c.columns, 5)), Hex(kBack));
        }
    }
    EXPECT_EQ(XProgress::BarWidth(200, 0, 100, 25), 50);
    // With Max below Min the same formula still holds: 200 * (25 - 100) / (0 - 100) = 150.
    EXPECT_EQ(XProgress::BarWidth(200, 100, 0, 25), 150);   // Max below Min counts down
    EXPECT_EQ(XProgress::BarWidth(0, 0, 100, 25), 0);
}

// P1 has no front image and P2 no image at all. P3 and P4 take their size from the two images:
// back40 is 40 x 10 and front60 is 60 x 8, giving 60 wide and 10 high when centred, or the full
// 400 window width and 10 high when top-aligned.
TEST(Progress, ImagesAloneAndSizesFromTheImages) {
    ProgressHost h(
        "<Progress ID=\"P1\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"200\" BackImage=\"back.png\" Pos=\"50\" Max=\"100\"/>\n"
        "<Progress ID=\"P2\" Align=\"fixed\" Left=\"0\" Top=\"30\" Width=\"20\" Height=\"20\" Pos=\"50\" Max=\"100\"/>\n"
        "<Progress ID=\"P3\" Align=\"center\" BackImage=\"back40.png\" FrontImage=\"front60.png\"/>\n"
        "<Progress ID=\"P4\" Align=\"top\" BackImage=\"back40.png\" FrontImage=\"front60.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // Without FrontImage only the back image shows.
    EXPECT_EQ(FrontColumns(h.Bar(L"P1"), 5), 0);
    // Without either image the content stays clear.
    XProgress* empty = h.Bar(L"P2");
    // Every fifth pixel is sampled; 0 is a fully clear pixel.
    for (int y = 0; y < 20; y += 5)
        for (int x = 0; x < 20; x += 5) EXPECT_EQ(empty->bitmap.GetPixel(x, y), 0u);
    const RECT& centred = h.Bar(L"P3")->rect;
    EXPECT_EQ(centred.right - centred.left, 60);
    EXPECT_EQ(centred.bottom - centred.top, 10);
    const RECT& top = h.Bar(L"P4")->rect;
    EXPECT_EQ(top.right - top.left, 400);
    EXPECT_EQ(top.bottom - top.top, 10);
}

// Pixels of a circular progress that differ from the expected picture, away from the wedge's
// straight edges (one pixel of tolerance around the vertical and horizontal centre lines).
int WedgeMismatches(const XProgress* bar, bool (*front)(int x, int y)) {
    int mismatches = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            if (std::abs(x - 50) <= 1 || std::abs(y - 50) <= 1) continue;
            if (bar->bitmap.GetPixel(x, y) != (front(x, y) ? kFront : kBack)) ++mismatches;
        }
    return mismatches;
}

// Each control sits in its own 100 x 100 cell of the window. Pos 25 of 100 fills the top-right
// quadrant, 50 the right half, 75 all but the top-left, and 100 everything. Pos 0 and the empty
// range 7..7 fill nothing, even with Pos beyond Max.
TEST(Progress, CircularWedgeGrowsClockwiseFromTwelve) {
    ProgressHost h(
        "<Progress ID=\"P1\" Style=\"circular\" Align=\"fixed\" Left=\"0\" Top=\"0\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Max=\"100\" Pos=\"50\"/>\n"
        "<Progress ID=\"P2\" Style=\"circular\" Align=\"fixed\" Left=\"100\" Top=\"0\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Max=\"100\" Pos=\"25\"/>\n"
        "<Progress ID=\"P3\" Style=\"circular\" Align=\"fixed\" Left=\"200\" Top=\"0\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Max=\"100\" Pos=\"100\"/>\n"
        "<Progress ID=\"P4\" Style=\"circular\" Align=\"fixed\" Left=\"0\" Top=\"100\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Max=\"100\" Pos=\"0\"/>\n"
        "<Progress ID=\"P5\" Style=\"circular\" Align=\"fixed\" Left=\"100\" Top=\"100\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Min=\"7\" Max=\"7\" Pos=\"9\"/>\n"
        "<Progress ID=\"P6\" Style=\"circular\" Align=\"fixed\" Left=\"200\" Top=\"100\" BackImage=\"round_back.png\" "
        "FrontImage=\"round_front.png\" Max=\"100\" Pos=\"75\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    EXPECT_EQ(h.Bar(L"P1")->style, XPROGRESS_CIRCULAR);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P1"), [](int x, int) { return x > 50; }), 0);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P2"), [](int x, int y) { return x > 50 && y < 50; }), 0);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P3"), [](int, int) { return true; }), 0);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P4"), [](int, int) { return false; }), 0);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P5"), [](int, int) { return false; }), 0);
    EXPECT_EQ(WedgeMismatches(h.Bar(L"P6"), [](int x, int y) { return x > 50 || y > 50; }), 0);
    // Pos = Max covers the corners too.
    EXPECT_EQ(Hex(h.Bar(L"P3")->bitmap.GetPixel(0, 0)), Hex(kFront));
    EXPECT_EQ(Hex(h.Bar(L"P3")->bitmap.GetPixel(99, 99)), Hex(kFront));
}

TEST(Progress, LoadErrorsNameTheAttribute) {
    const struct {
        const char* attributes;
        uint32_t code;
        const wchar_t* attribute;
        const wchar_t* value;
    } cases[] = {
        {"ImageType=\"bogus\"", XSKINERR_INVALID_VALUE, L"ImageType", L"bogus"},
        {"ImageType=\"Stretch\"", XSKINERR_INVALID_VALUE, L"ImageType", L"Stretch"},
        {"Style=\"pie\"", XSKINERR_INVALID_VALUE, L"Style", L"pie"},
        {"Style=\"\"", XSKINERR_INVALID_VALUE, L"Style", L""},
        {"BackImage=\"missing.png\"", XSKINERR_IMAGE_OPEN, L"Image", L"missing.png"},
        {"FrontImage=\"missing.png\"", XSKINERR_IMAGE_OPEN, L"Image", L"missing.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ProgressHost h(std::string("<Progress ") + c.attributes + "/>\n");
        ASSERT_FALSE(h.ok);
        EXPECT_EQ(h.skin.lastError.code, c.code);
        EXPECT_EQ(std::wstring(h.skin.lastError.attribute.GetString()), c.attribute);
        EXPECT_EQ(std::wstring(h.skin.lastError.value.GetString()), c.value);
        EXPECT_EQ(h.skin.lastError.line, 4);
    }
    // The cover ImageType is accepted for both styles even when no image is given.
    for (const char* style : {"bar", "circular"}) {
        ProgressHost h(std::string("<Progress Style=\"") + style + "\" ImageType=\"cover\"/>\n");
        EXPECT_TRUE(h.ok) << style;
    }
}

}  // namespace
