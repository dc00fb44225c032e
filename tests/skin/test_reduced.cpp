// The uninstaller's reduced build of the skin engine: only its differences.
#include <gtest/gtest.h>

#include <string>

#include "common/stream.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Loads a skin whose Body is the given fragment, at 96 DPI, into a fresh 200 by 100 host window.
// The result of LoadSkin goes into ok and is not asserted, so a test can check both loads that
// succeed and loads that are refused.
struct ReducedSkin {
    explicit ReducedSkin(const std::string& body) {
        const std::string document = "<XSkin><Head/><Body>" + body + "</Body></XSkin>";
        dir.WriteBytes(L"skin.xml", document.data(), document.size());
        host = CreateTestWindow(200, 100);
        XSkinSettings settings;
        settings.dpi = 96;
        ok = skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml", L"", settings);
    }
    ~ReducedSkin() {
        skin.Clear(false);
        DestroyWindow(host);
    }
    // Declared first, so it is destroyed last: the temporary folder outlives the skin that was
    // loaded from it.
    TestTempDir dir;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
};

TEST(SkinReduced, FewerControlTags) {
    for (const char* tag : {"Region", "SelectionSlider", "Splitter", "Scroll"}) {
        // Each tag gets a fresh ReducedSkin, so every refusal comes from a skin holding only that
        // one tag.
        ReducedSkin loaded(std::string("<") + tag + "/>");
        EXPECT_FALSE(loaded.ok) << tag;
        EXPECT_EQ(loaded.skin.lastError.code, 0x0BADB203u) << tag;
    }
    // The check box's built-in pictures need the host's decoder: any picture will do here.
    SetSkinReducedDecoder([](XReadStream&, XBitmap* bitmap) { return bitmap->Create(40, 10, 32); });
    // Nine tags are listed; the tooltip's static brings the child count to 10.
    ReducedSkin known("<Static/><Button/><ListBox/><ComboBox/><CheckBox/><Window WindowClass=\"Edit\"/><Slider/>"
                      "<Progress/><GroupBox/>");
    // Cleared straight after the load, so the stub decoder does not reach later tests.
    SetSkinReducedDecoder(nullptr);
    EXPECT_TRUE(known.ok) << known.skin.GetLastErrorText().GetString();
    EXPECT_EQ(known.skin.children.size(), 10u);   // and the tooltip's static
}

TEST(SkinReduced, NoMacSkippingNoBlendModes) {
    // The MAC static is still created and not skipped, and BlendMode and ClearTopLevel are
    // ignored: two statics plus the tooltip's make three children.
    ReducedSkin loaded("<Static MAC=\"1\"/><Static BlendMode=\"shiny\" ClearTopLevel=\"true\"/>");
    ASSERT_TRUE(loaded.ok) << loaded.skin.GetLastErrorText().GetString();
    ASSERT_EQ(loaded.skin.children.size(), 3u);   // and the tooltip's static
    // This is "shiny" with ClearTopLevel="true", yet both stay at their defaults.
    EXPECT_EQ(loaded.skin.children[1]->blendMode, 0);
    EXPECT_FALSE(loaded.skin.children[1]->clearTopLevel);
}

TEST(SkinReduced, ArchivesNeedTheHostsReader) {
    TestTempDir dir;
    // The file holds only the four signature bytes of a ZIP archive, with no entries to read.
    ASSERT_TRUE(dir.WriteBytes(L"skin.zip", "PK\x03\x04", 4));
    HWND host = CreateTestWindow(200, 100);
    XXSkin skin;
    // Given the archive's path instead of a folder, with skin.xml as the name to find inside it;
    // this build has no reader for it, so the load fails.
    EXPECT_FALSE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Path(L"skin.zip").c_str(), L"skin.xml",
                               L"", XSkinSettings()));
    EXPECT_EQ(skin.lastError.code, 0xBAD50000u);
    DestroyWindow(host);
}

}  // namespace

// The reduced build answers 41 built-ins: "SetTextHoverColor@is", "IsDarkMode@v" and
// "SetBlendMode@is" are not found.
TEST(SkinReduced, FortyOneBuiltins) {
    ReducedSkin s("<Static ID=\"BOX\" Align=\"client\" Color=\"#FF0000\"/>");
    ASSERT_TRUE(s.ok);
    // SetAlpha and Hide are among the built-ins this build keeps.
    EXPECT_TRUE(s.skin.DoScript(L"SetAlpha(BOX, 100); Hide(BOX);"));
    EXPECT_EQ(s.skin.GetControl(L"BOX")->alpha, 100);
    // Each text runs on its own, so lastError always belongs to the text that just failed.
    for (const wchar_t* text : {L"SetTextHoverColor(BOX, \"red\");", L"IsDarkMode();",
                                L"SetBlendMode(BOX, \"multiply\");"}) {
        EXPECT_FALSE(s.skin.DoScript(text)) << text;
        EXPECT_EQ(s.skin.lastError.code, 0x0BADB400u) << text;
    }
}

// The reduced build routes input too: a press reaches a control, the sizing zones answer.
TEST(SkinReduced, InputRoutingAndSizingZones) {
    ReducedSkin s("<Static ID=\"BOX\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"40\" Height=\"30\" "
                  "NcHitTest=\"HTCAPTION\"/>");
    ASSERT_TRUE(s.ok);
    // With these settings a point within 4 pixels of an edge falls in a sizing zone; UpdateLayout
    // applies them before the hit tests.
    s.skin.skinSettings.resizeBorder = 1;
    s.skin.skinSettings.borderWidth = 4;
    s.skin.UpdateLayout();
    // Client point (2, 50): x is 2, below the border width of 4, and y is halfway down the
    // 100-pixel height, away from the corners, so it answers HTLEFT.
    POINT screen{2, 50};
    // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
    ClientToScreen(s.host, &screen);
    EXPECT_EQ(SendMessageW(s.host, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTLEFT);
    // (30, 30) lies inside BOX (20..60 by 20..50) and away from every border, so BOX's own
    // NcHitTest value answers.
    screen = POINT{30, 30};
    ClientToScreen(s.host, &screen);
    EXPECT_EQ(SendMessageW(s.host, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCAPTION);
    // Unlike the message, ControlFromPoint takes client coordinates.
    EXPECT_EQ(s.skin.ControlFromPoint(POINT{30, 30}), s.skin.GetControl(L"BOX"));
}
