// The dark-mode state: lightness, colours, modes, the probe's rules, the setting-change
// reaction and the title bar, through recording fakes of the system calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_internal.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"

using Strings = std::vector<std::string>;

namespace {

// Each test starts from default-constructed fakes, so a build, a systemDark flag or recorded calls
// set by one test never carry into the next; TearDown hands the state back through UseSystem.
class DarkModeState : public ::testing::Test {
protected:
    void SetUp() override {
        // Assigning a fresh DarkModeFakes clears the recorded calls and title-bar attributes as
        // well as every fake answer.
        Fakes() = DarkModeFakes();
    }
    void TearDown() override { UseSystem(); }
};

}  // namespace

// GetColorLightness gives CIE lightness on a 0 to 100 scale, so black is 0 and white 100. A
// COLORREF keeps red in its low byte, which is why 0x0000FF is red and 0xFF0000 blue, and blue
// comes out far darker than red or green at equal byte values.
TEST(DarkModeLightness, CieLightnessOfColours) {
    struct Case {
        COLORREF colour;
        double lightness;
    } cases[] = {
        {0x000000, 0.0},
        {0xFFFFFF, 100.0},
        {0x808080, 53.58501345216902},
        {0x191919, 8.757010824982007},   // the dark view background
        {0x010101, 0.2741748000656518},  // below the linear threshold
        {0x0000FF, 53.23288178584245},   // red (low byte)
        {0xFF0000, 32.302586667249486},  // blue
        {0x00FF00, 87.73703347354422},
    };
    // std::hex makes a failing case print its colour in the same hex form as the table.
    for (const Case& c : cases) EXPECT_NEAR(GetColorLightness(c.colour), c.lightness, 1e-9) << std::hex << c.colour;
}

// ClassifyLightness gives three classes: 2 for dark colours, 1 for light ones and 0 for a middle
// band. For example 0x191919 (about 8.76) gives 2, while 0x808080 (about 53.59) gives 1. The greys
// 0x747474 to 0x7B7B7B fall in the band.
TEST(DarkModeLightness, ViewLightnessClasses) {
    struct Case {
        COLORREF colour;
        uint8_t cls;
    } cases[] = {
        {0x191919, 2}, {0x707070, 2}, {0x747474, 0}, {0x777777, 0}, {0x7B7B7B, 0}, {0x808080, 1},
        {0xFFFFFF, 1}, {0x000000, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DarkMode::ClassifyLightness(GetColorLightness(c.colour)), c.cls) << std::hex << c.colour;
    // 48 and 52 both classify as 0, so the band's upper edge lies between 52 and the 53.59 of
    // 0x808080.
    EXPECT_EQ(DarkMode::ClassifyLightness(48.0), 0);
    EXPECT_EQ(DarkMode::ClassifyLightness(52.0), 0);
}

// Each tint from 1 to 6 raises one or two channels of the neutral row. Tint 3 turns surface
// 0x202020 into 0x402020, which is the blue byte, and tint 1 into 0x202030, the red byte. Tints 0,
// 7 and 255 all give the same neutral row, and tinted rows use a brighter border base (0x80 rather
// than 0x64). Background always equals surface, and text, accent and deepRed do not change with
// the tint.
TEST_F(DarkModeState, TintRowsAndTheNeutralFallback) {
    struct Case {
        uint8_t tint;
        COLORREF surface, controlFace, hotFace, border, hotBorder, disabledBorder;
    } cases[] = {
        {0, 0x202020, 0x383838, 0x454545, 0x646464, 0x9B9B9B, 0x484848},
        {1, 0x202030, 0x383848, 0x454555, 0x808090, 0x9B9BAB, 0x484858},
        {2, 0x203020, 0x384838, 0x455545, 0x809080, 0x9BAB9B, 0x485848},
        {3, 0x402020, 0x583838, 0x654545, 0xA08080, 0xBB9B9B, 0x684848},
        {4, 0x402030, 0x583848, 0x654555, 0xA08090, 0xBB9BAB, 0x684858},
        {5, 0x403020, 0x584838, 0x655545, 0xA09080, 0xBBAB9B, 0x685848},
        {6, 0x203030, 0x384848, 0x455555, 0x809090, 0x9BABAB, 0x485858},
        {7, 0x202020, 0x383838, 0x454545, 0x646464, 0x9B9B9B, 0x484848},
        {255, 0x202020, 0x383838, 0x454545, 0x646464, 0x9B9B9B, 0x484848},
    };
    // The fakes are installed once. Each pass only changes the tint and re-applies the dark look
    // so the palette is rebuilt from it.
    UseFakes();
    for (const Case& c : cases) {
        DarkMode::SetTint(c.tint);
        // With a null window there is no title bar to touch; only the state and palette change.
        ApplyDarkMode(nullptr, true);
        const DarkModeColors& p = DarkMode::GetColors();
        EXPECT_EQ(p.surface, c.surface) << int(c.tint);
        EXPECT_EQ(p.background, c.surface) << int(c.tint);
        EXPECT_EQ(p.controlFace, c.controlFace) << int(c.tint);
        EXPECT_EQ(p.hotFace, c.hotFace) << int(c.tint);
        EXPECT_EQ(p.border, c.border) << int(c.tint);
        EXPECT_EQ(p.hotBorder, c.hotBorder) << int(c.tint);
        EXPECT_EQ(p.disabledBorder, c.disabledBorder) << int(c.tint);
        EXPECT_EQ(p.text, 0xE0E0E0u);
        EXPECT_EQ(p.accent, 0xFFCD60u);
        EXPECT_EQ(p.deepRed, 0x0000B0u);
    }
}

// Requests map to modes as follows. 0 gives Light, 1 gives Dark and 3 gives System. 2 follows the
// system fully (follows 1). 4 follows it only between Dark and System (follows 2). An unknown
// request such as 9 lands on Dark. Every SetMode records ordinal 135 with 2 for Dark and 0
// otherwise, then 136. Without high contrast, dark is active exactly in Dark mode.
TEST_F(DarkModeState, SetModeRequestsAndFollowingTheSystem) {
    struct Case {
        int request;
        bool systemDark;
        DarkMode::Mode mode;
        uint8_t follows;
        const char* ordinal135;
    } cases[] = {
        {0, true, DarkMode::Light, 0, "135:0"},
        {1, false, DarkMode::Dark, 0, "135:2"},
        {2, true, DarkMode::Dark, 1, "135:2"},
        {2, false, DarkMode::Light, 1, "135:0"},
        {3, true, DarkMode::System, 0, "135:0"},
        {4, true, DarkMode::Dark, 2, "135:2"},
        {4, false, DarkMode::System, 2, "135:0"},
        {9, false, DarkMode::Dark, 0, "135:2"},
    };
    for (const Case& c : cases) {
        // systemDark must be set before UseFakes and Init, because Init reads it. Clearing calls
        // afterwards leaves only what SetMode records.
        Fakes().systemDark = c.systemDark;
        UseFakes();
        DarkMode::Init();
        Fakes().calls.clear();
        DarkMode::SetMode(c.request);
        EXPECT_EQ(DarkMode::GetMode(), c.mode) << c.request;
        EXPECT_EQ(DarkMode::GetFollowsSystem(), c.follows) << c.request;
        EXPECT_EQ(Fakes().calls, (Strings{c.ordinal135, "136"})) << c.request;
        EXPECT_EQ(DarkMode::IsDarkActive(), c.mode == DarkMode::Dark) << c.request;
    }
}

TEST_F(DarkModeState, ApplyDarkModeInitialisesAndSetsTheAppMode) {
    UseFakes();
    ApplyDarkMode(nullptr, true);
    // Init follows the (light) system first, then the wanted dark look.
    EXPECT_EQ(Fakes().calls, (Strings{"135:0", "136", "135:2", "136"}));
    EXPECT_TRUE(DarkMode::IsInitialised());
    EXPECT_EQ(DarkMode::GetMode(), DarkMode::Dark);
    EXPECT_TRUE(DarkMode::IsDarkActive());
    EXPECT_TRUE(DarkMode::CustomColorsActive());
    EXPECT_EQ(DarkMode::GetViewLightness(), 2);
    EXPECT_TRUE(Fakes().attributes.empty());   // no window, no title bar

    // The light look: System mode, the palette and its brushes kept, the view colours from
    // the system.
    const HBRUSH brush = DarkMode::GetColors().controlFaceBrush;
    // The face colour is captured along with the brush so that both can be shown unchanged after
    // the switch to the light look.
    const COLORREF face = DarkMode::GetColors().controlFace;
    Fakes().calls.clear();
    // Switching to light records only 135:0 and 136. The mode becomes System, and the dark palette
    // and its brushes survive untouched.
    ApplyDarkMode(nullptr, false);
    EXPECT_EQ(Fakes().calls, (Strings{"135:0", "136"}));
    EXPECT_EQ(DarkMode::GetMode(), DarkMode::System);
    EXPECT_FALSE(DarkMode::IsDarkActive());
    EXPECT_FALSE(DarkMode::CustomColorsActive());
    EXPECT_EQ(DarkMode::GetColors().controlFaceBrush, brush);
    EXPECT_EQ(DarkMode::GetColors().controlFace, face);
    EXPECT_EQ(DarkMode::GetViewColors().viewBack, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(DarkMode::GetViewColors().viewText, GetSysColor(COLOR_WINDOWTEXT));
    // In the light look the view lightness is classified from the system's window colour rather
    // than the dark palette.
    EXPECT_EQ(DarkMode::GetViewLightness(),
              DarkMode::ClassifyLightness(GetColorLightness(GetSysColor(COLOR_WINDOW))));
}

// High contrast leaves the mode at Dark and the custom colours dark, but dark is not active. The
// title bar therefore gets attribute 20 written as 0.
TEST_F(DarkModeState, HighContrastKeepsDarkInactive) {
    Fakes().highContrast = true;
    UseFakes();
    ApplyDarkMode(nullptr, true);
    EXPECT_EQ(DarkMode::GetMode(), DarkMode::Dark);
    EXPECT_FALSE(DarkMode::IsDarkActive());
    EXPECT_TRUE(DarkMode::CustomColorsActive());
    EXPECT_EQ(DarkMode::GetColors().background, 0x202020u);   // custom colours stay dark
    TestWindow window(100, 100);
    DarkMode::SetTitleBar(window, true);
    EXPECT_EQ(Fakes().attributes, (Strings{"20=0"}));
}

// The API counts as available only when all the ordinals are given and the major version is 10 on
// a high enough build: 19043 is rejected and 19045 accepted. The stored build has its upper four
// bits cleared, so 0xF0004A65 is stored as 0x4A65 = 19045. With the API unavailable, dark is never
// active.
TEST_F(DarkModeState, ProbeNeedsAllFiveOrdinalsAndWindows10) {
    struct Case {
        DWORD major, build;
        bool ordinals;
        bool api;
        uint32_t storedBuild;
    } cases[] = {
        {10, 19045, true, true, 19045},
        {10, 19043, true, false, 19043},
        {10, 0xF0004A65, true, true, 19045},   // upper four bits cleared
        {6, 19045, true, false, 19045},
        {10, 19045, false, false, 19045},
    };
    for (const Case& c : cases) {
        Fakes().major = c.major;
        Fakes().build = c.build;
        // Passing false withholds the ordinals while the build and version stay acceptable.
        UseFakes(c.ordinals);
        Fakes().major = c.major;
        ApplyDarkMode(nullptr, true);
        EXPECT_EQ(DarkMode::IsApiAvailable(), c.api) << c.major << " " << c.build;
        EXPECT_EQ(DarkMode::GetBuild(), c.storedBuild);
        EXPECT_EQ(DarkMode::IsDarkActive(), c.api);
        if (!c.api) {
            // An unavailable API means ApplyDarkMode records no ordinal call at all, not even 135.
            EXPECT_TRUE(Fakes().calls.empty());
        }
    }
}

// uxtheme is kept loaded once any address was taken from it, and freed again otherwise.
namespace {
// g_module is what TakeLoaded hands out, and g_frees counts every call to CountFree.
HMODULE g_module = nullptr;
int g_frees = 0;
// Reporting the module as loaded here makes Init responsible for freeing it if it keeps nothing
// from it.
HMODULE TakeLoaded(const wchar_t*, bool* loadedHere) {
    *loadedHere = true;
    return g_module;
}
void CountFree(HMODULE) { ++g_frees; }
}  // namespace

// Every entry point is nulled and ordinalsGiven cleared, so Init must look up addresses in the
// module that takeModule returns. The uxtheme module yields addresses and is kept with no free.
// The executable yields none and is freed exactly once.
TEST_F(DarkModeState, UxthemeStaysLoadedOnceAddressesWereTaken) {
    struct Case {
        HMODULE module;
        int frees;
    } cases[] = {
        {GetModuleHandleW(L"uxtheme.dll"), 0},   // exports ordinal 106 (and others) under Wine
        {GetModuleHandleW(nullptr), 1},           // an executable exports nothing
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.module, nullptr);
        DarkMode::EntryPoints table = FakeTable();
        table.ordinalsGiven = false;
        table.setPreferredAppMode = nullptr;
        table.openNcThemeData = nullptr;
        table.refreshImmersiveColorPolicyState = nullptr;
        table.allowDarkModeForWindow = nullptr;
        table.flushMenuThemes = nullptr;
        table.refreshHighContrast = nullptr;
        table.takeModule = &TakeLoaded;
        table.freeModule = &CountFree;
        g_module = c.module;
        g_frees = 0;
        DarkMode::ResetForTesting(table);
        DarkMode::Init();
        EXPECT_EQ(g_frees, c.frees);
        const DarkMode::EntryPoints& probed = DarkMode::GetEntryPoints();
        // Any address taken means the module must stay loaded, so exactly that case shows zero
        // frees.
        const bool anyTaken = probed.setPreferredAppMode || probed.refreshHighContrast;
        EXPECT_EQ(anyTaken, c.frees == 0);
    }
}

// Build 26100 needs update revision 6899 or more, and so does 26200. 26201 qualifies at any
// revision, while 26101 and 22631 never qualify, even at revision 99999 in the 26101 case.
TEST_F(DarkModeState, HasDarkThemeClassByBuildAndRevision) {
    struct Case {
        DWORD build, revision;
        bool has;
    } cases[] = {
        {26100, 6898, false}, {26100, 6899, true}, {26101, 99999, false}, {26201, 0, true},
        {26200, 6899, true},  {26200, 6898, false}, {22631, 9999, false},
    };
    for (const Case& c : cases) {
        Fakes().build = c.build;
        Fakes().updateRevision = c.revision;
        UseFakes();
        DarkMode::Init();
        EXPECT_EQ(DarkMode::HasDarkThemeClass(), c.has) << c.build << "." << c.revision;
        // The answer is fixed when Init reads the revision. Changing the fake afterwards must not
        // alter it.
        Fakes().updateRevision = 1;   // read once: a later answer changes nothing
        EXPECT_EQ(DarkMode::HasDarkThemeClass(), c.has);
    }
}

// Only the exact text "ImmersiveColorSet" is handled, in any letter case, and only while the API
// is available. A longer text, an empty one or a null pointer is refused. A handled change records
// 104 and then 106:1; a refused one records nothing.
TEST_F(DarkModeState, SettingChangeTextRules) {
    struct Case {
        const wchar_t* text;
        bool api;
        bool handled;
    } cases[] = {
        {L"ImmersiveColorSet", true, true},   {L"immersivecolorset", true, true},
        {L"IMMERSIVECOLORSET", true, true},   {L"ImmersiveColorSet2", true, false},
        {L"Policy", true, false},             {L"", true, false},
        {nullptr, true, false},               {L"ImmersiveColorSet", false, false},
    };
    for (const Case& c : cases) {
        // 19045 makes the API available and 19043 does not, as the probe test shows.
        Fakes().build = c.api ? 19045 : 19043;
        UseFakes();
        DarkMode::Init();
        Fakes().calls.clear();
        EXPECT_EQ(DarkMode::OnSettingChange(c.text), c.handled);
        EXPECT_EQ(Fakes().calls, c.handled ? (Strings{"104", "106:1"}) : Strings{});
    }
}

// The look is re-applied only when it changed. With the system still light, only 104 and 106:1 are
// recorded. Once the system turns dark, the same message adds 135:2 and 136 and switches the mode
// to Dark.
TEST_F(DarkModeState, SettingChangeReinitialisesOnlyWhenTheLookChanged) {
    UseFakes();
    DarkMode::Init();   // light system: System mode, dark inactive
    Fakes().calls.clear();
    EXPECT_TRUE(DarkMode::OnSettingChange(L"ImmersiveColorSet"));
    EXPECT_EQ(Fakes().calls, (Strings{"104", "106:1"}));
    EXPECT_EQ(DarkMode::GetMode(), DarkMode::System);

    Fakes().systemDark = true;
    Fakes().calls.clear();
    EXPECT_TRUE(DarkMode::OnSettingChange(L"ImmersiveColorSet"));
    EXPECT_EQ(Fakes().calls, (Strings{"104", "106:1", "135:2", "136"}));
    EXPECT_EQ(DarkMode::GetMode(), DarkMode::Dark);
    EXPECT_TRUE(DarkMode::IsDarkActive());
    COLORREF window = 0, text = 0, face = 0;
    // The system-colour answers come from the neutral dark row: the window colour equals its
    // controlFace 0x383838, and the face colour equals its border 0x646464.
    DarkMode::GetSysColorAnswers(window, text, face);
    EXPECT_EQ(window, 0x383838u);
    EXPECT_EQ(text, 0xE0E0E0u);
    EXPECT_EQ(face, 0x646464u);
}

namespace {
// Gathers the wParam of each WM_NCACTIVATE the test window receives, in order.
std::vector<WPARAM> g_ncActivate;
LRESULT CALLBACK RecordNcActivate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCACTIVATE) g_ncActivate.push_back(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

// 19043 writes attribute 20 as 0 and sends no activation messages. 19044 and 19045 write 20=1 and
// then send WM_NCACTIVATE with 1 and then 0. From 22000 on, attributes 33 to 36 follow with no
// activation messages, and 22621 adds 38=0 between 34 and 35.
TEST_F(DarkModeState, TitleBarAttributesByBuild) {
    struct Case {
        DWORD build;
        Strings attributes;
        std::vector<WPARAM> ncActivate;
    } cases[] = {
        {19043, {"20=0"}, {}},
        {19044, {"20=1"}, {1, 0}},
        {19045, {"20=1"}, {1, 0}},
        {22000, {"20=1", "33=0", "34=ffffffff", "35=ffffffff", "36=ffffffff"}, {}},
        {22621, {"20=1", "33=0", "34=ffffffff", "38=0", "35=ffffffff", "36=ffffffff"}, {}},
    };
    for (const Case& c : cases) {
        Fakes().build = c.build;
        UseFakes();
        ApplyDarkMode(nullptr, true);
        TestWindow window(120, 80, false, RecordNcActivate);
        // Both records are cleared after the window exists, so only SetTitleBar's effects are
        // compared.
        g_ncActivate.clear();
        Fakes().attributes.clear();
        DarkMode::SetTitleBar(window, true);
        const Strings& expected = c.attributes;
        EXPECT_EQ(Fakes().attributes, expected) << c.build;
        EXPECT_EQ(g_ncActivate, c.ncActivate) << c.build;
    }
}

// On 22621, a nonzero backdrop with extendFrame extends the frame ("extend -1") and writes 38 with
// the backdrop type. The caption colours then stay ffffffff even when colorCaption is set. Without
// a backdrop, colorCaption writes surface 0x202020 and text 0xe0e0e0, and extendFrame alone
// extends nothing.
TEST_F(DarkModeState, TitleBarBackdropAndCaptionColours) {
    struct Case {
        bool extendFrame;
        uint32_t backdrop;
        bool colorCaption;
        Strings attributes;
    } cases[] = {
        {true, 2, false, {"20=1", "33=0", "34=ffffffff", "extend -1", "38=2", "35=ffffffff", "36=ffffffff"}},
        {true, 2, true, {"20=1", "33=0", "34=ffffffff", "extend -1", "38=2", "35=ffffffff", "36=ffffffff"}},
        {false, 0, true, {"20=1", "33=0", "34=ffffffff", "38=0", "35=202020", "36=e0e0e0"}},
        {true, 0, false, {"20=1", "33=0", "34=ffffffff", "38=0", "35=ffffffff", "36=ffffffff"}},
    };
    for (const Case& c : cases) {
        Fakes().build = 22621;
        UseFakes();
        ApplyDarkMode(nullptr, true);
        // The settings are a reference into the module's state and are changed after
        // ApplyDarkMode, just before SetTitleBar reads them.
        DarkMode::TitleBarSettings& settings = DarkMode::GetTitleBarSettings();
        settings.extendFrame = c.extendFrame;
        settings.backdropType = c.backdrop;
        settings.colorCaption = c.colorCaption;
        TestWindow window(120, 80);
        Fakes().attributes.clear();
        DarkMode::SetTitleBar(window, true);
        EXPECT_EQ(Fakes().attributes, c.attributes);
    }
}

namespace {
BOOL WINAPI NoParameters(UINT, UINT, PVOID, UINT, UINT) { return FALSE; }
BOOL WINAPI AnswerTwo(UINT, UINT, PVOID, UINT, UINT) { return 2; }
// Answers only a request for non-client metrics whose cbSize is 504, and refuses anything else.
// The status font height is -dpi/8, so 144 gives -18 and 120 gives -15.
BOOL WINAPI StatusFontAnswer(UINT action, UINT, PVOID data, UINT, UINT dpi) {
    if (action != SPI_GETNONCLIENTMETRICS) return FALSE;
    auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
    if (metrics->cbSize != 504) return FALSE;
    wcscpy(metrics->lfStatusFont.lfFaceName, L"Status Face");
    metrics->lfStatusFont.lfHeight = -int(dpi) / 8;
    return 1;
}
// g_windowDpi is what every window reports; 0 stands for a window that gives no DPI.
UINT g_windowDpi = 0;
UINT WINAPI WindowDpiAnswer(HWND) { return g_windowDpi; }
UINT WINAPI SystemDpi120() { return 120; }
}  // namespace

// A successful answer uses the window's DPI, falling back to the system's 120 when the window
// reports 0 or there is none. A failed answer, and also a return of 2, falls back to the stock GUI
// font scaled by MulDiv(height, dpi, 72) at the window's DPI.
TEST_F(DarkModeState, StatusFontAndItsFallback) {
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    struct Case {
        BOOL(WINAPI* parameters)(UINT, UINT, PVOID, UINT, UINT);
        UINT windowDpi;
        bool withWindow;
        const wchar_t* face;
        LONG height;
    } cases[] = {
        {StatusFontAnswer, 144, true, L"Status Face", -18},
        {StatusFontAnswer, 0, true, L"Status Face", -15},     // a window answering 0: system DPI
        {StatusFontAnswer, 144, false, L"Status Face", -15},  // no window: system DPI
        {NoParameters, 144, true, stock.lfFaceName, MulDiv(stock.lfHeight, 144, 72)},
        {NoParameters, 96, true, stock.lfFaceName, MulDiv(stock.lfHeight, 96, 72)},
        {AnswerTwo, 96, true, stock.lfFaceName, MulDiv(stock.lfHeight, 96, 72)},
    };
    TestWindow window(50, 50);
    for (const Case& c : cases) {
        UseFakes();
        DarkMode::DpiEntryPoints& dpi = DarkMode::GetDpiEntryPoints();
        dpi.systemParametersInfoForDpi = c.parameters;
        dpi.getDpiForWindow = &WindowDpiAnswer;
        dpi.getDpiForSystem = &SystemDpi120;
        g_windowDpi = c.windowDpi;
        LOGFONTW font;
        // Filling the font with 0x55 bytes makes any field the call leaves unwritten show up,
        // which the lfEscapement check relies on.
        memset(&font, 0x55, sizeof(font));
        DarkMode::GetStatusFont(font, c.withWindow ? HWND(window) : nullptr);
        EXPECT_STREQ(font.lfFaceName, c.face);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfEscapement, 0);
    }
}

// GetParentDpi asks for the DPI of the parent window. It uses the system DPI when the window has
// no parent or the parent reports 0.
TEST_F(DarkModeState, ParentDpiFallsBackToTheSystem) {
    UseFakes();
    DarkMode::DpiEntryPoints& dpi = DarkMode::GetDpiEntryPoints();
    dpi.getDpiForWindow = &WindowDpiAnswer;
    dpi.getDpiForSystem = &SystemDpi120;
    TestWindow parent(100, 100);
    HWND child = CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    g_windowDpi = 144;
    EXPECT_EQ(DarkMode::GetParentDpi(child), 144u);
    EXPECT_EQ(DarkMode::GetParentDpi(parent), 120u);   // a top-level window has no parent
    g_windowDpi = 0;
    EXPECT_EQ(DarkMode::GetParentDpi(child), 120u);
}

namespace {

std::vector<std::string> g_adjustCalls;
// Records its arguments as style/menu/exStyle/dpi and grows the rectangle by 1 sideways and 2
// vertically, so a right edge of 10 becomes 11.
BOOL WINAPI RecordAdjust(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
    g_adjustCalls.push_back(std::to_string(style) + "/" + std::to_string(menu) + "/" +
                            std::to_string(exStyle) + "/" + std::to_string(dpi));
    InflateRect(rect, 1, 2);
    return TRUE;
}

}  // namespace

// The window rectangle for a DPI: through the table, the system's function at the system DPI
// matches AdjustWindowRectEx, and the fallback scales the system's frame.
TEST_F(DarkModeState, WindowRectangleForDpi) {
    // First, both the table's function and the fallback, run at the system DPI, must give the same
    // rectangle as AdjustWindowRectEx.
    UseFakes();
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const UINT system = DarkMode::DpiForSystemFallback();
    RECT expected{10, 20, 110, 220};
    ASSERT_TRUE(AdjustWindowRectEx(&expected, style, FALSE, WS_EX_DLGMODALFRAME));
    for (auto adjust : {DarkMode::GetDpiEntryPoints().adjustWindowRectExForDpi,
                        &DarkMode::AdjustWindowRectForDpiFallback}) {
        RECT rect{10, 20, 110, 220};
        ASSERT_TRUE(adjust(&rect, style, FALSE, WS_EX_DLGMODALFRAME, system));
        EXPECT_TRUE(EqualRect(&rect, &expected));
    }
    RECT frame{0, 0, 0, 0};
    ASSERT_TRUE(AdjustWindowRectEx(&frame, style, FALSE, 0));
    RECT doubled{0, 0, 0, 0};
    // At twice the system DPI the fallback doubles the system's frame offsets, checked here on
    // left and bottom.
    ASSERT_TRUE(DarkMode::AdjustWindowRectForDpiFallback(&doubled, style, FALSE, 0, 2 * system));
    EXPECT_EQ(doubled.left, 2 * frame.left);
    EXPECT_EQ(doubled.bottom, 2 * frame.bottom);
    // A null rectangle makes the fallback fail rather than write anything.
    EXPECT_FALSE(DarkMode::AdjustWindowRectForDpiFallback(nullptr, style, FALSE, 0, system));

    g_adjustCalls.clear();
    // Once the table entry is replaced, AdjustWindowRectForDpi must pass style, menu flag,
    // extended style and DPI through unchanged.
    DarkMode::GetDpiEntryPoints().adjustWindowRectExForDpi = &RecordAdjust;
    RECT rect{0, 0, 10, 10};
    EXPECT_TRUE(DarkMode::AdjustWindowRectForDpi(&rect, WS_POPUP, TRUE, WS_EX_TOOLWINDOW, 144));
    EXPECT_EQ(g_adjustCalls, Strings{std::to_string(WS_POPUP) + "/1/" + std::to_string(WS_EX_TOOLWINDOW) + "/144"});
    EXPECT_EQ(rect.right, 11);
}
