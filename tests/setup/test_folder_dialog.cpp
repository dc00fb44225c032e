// The shell's folder dialog of "DoSelectFolder@ss" under Wine takes the program's dark theming
// when the configuration asked for dark mode (the module forced dark or light through the
// fakes); untouched otherwise. Cancel gives an empty folder. (Which folder Wine's dialog has
// selected when OK comes early depends on how far its tree has been filled, so OK is not used.)
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <string>

#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"
#include "setup/fileops.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// What the dialog held when the test pressed Cancel.
struct Seen {
    bool found = false;
    bool notify = false, erase = false, menuBar = false;
} g_seen;

BOOL CALLBACK FindDialog(HWND window, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (wcscmp(name, L"#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

// Runs inside the dialog's modal loop: records its subclasses and presses Cancel.
void CALLBACK PressCancel(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, LPARAM(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    g_seen.found = true;
    g_seen.notify = DarkMode::HasSubclass(dialog, DarkMode::kNotifySubclass);
    g_seen.erase = DarkMode::HasSubclass(dialog, DarkMode::kEraseBackgroundSubclass);
    g_seen.menuBar = DarkMode::HasSubclass(dialog, DarkMode::kMenuBarSubclass);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

class FolderDialog : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        Fakes() = DarkModeFakes();
        g_seen = Seen();
    }
    void TearDown() override {
        DarkModeSetup::Instance() = DarkModeSetup();
        UseSystem();
        CoUninitialize();
    }
    // Shows the dialog at the test's folder and presses Cancel; the folder it gave.
    std::wstring ShowAndCancel(HWND owner) {
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, PressCancel);
        const XString picked = BrowseForFolder(owner, XString(dir.Folder().c_str()), XString(L"Where?"));
        KillTimer(nullptr, timer);
        return picked.ToStd();
    }
    TestTempDir dir;
};

TEST_F(FolderDialog, UnthemedWithoutDarkMode) {
    TestWindow owner(200, 100, true);
    EXPECT_EQ(ShowAndCancel(owner), L"");
    ASSERT_TRUE(g_seen.found);
    EXPECT_FALSE(g_seen.notify);
    EXPECT_FALSE(g_seen.erase);
}

TEST_F(FolderDialog, TakesTheDarkThemingWhenAsked) {
    struct Case {
        bool systemDark;
        bool erase;   // the dark background and menu bar only while dark
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.systemDark ? "dark" : "light");
        g_seen = Seen();
        Fakes() = DarkModeFakes();
        Fakes().systemDark = c.systemDark;
        UseFakes();
        DarkModeSetup::Instance() = DarkModeSetup();
        DarkModeSetup::Instance().Init();
        TestWindow owner(200, 100, true);
        EXPECT_EQ(ShowAndCancel(owner), L"");
        ASSERT_TRUE(g_seen.found);
        EXPECT_TRUE(g_seen.notify);
        EXPECT_EQ(g_seen.erase, c.erase);
        EXPECT_EQ(g_seen.menuBar, c.erase);
        if (c.systemDark) {
            const std::vector<std::string> themes = Fakes().themes;
            EXPECT_TRUE(std::any_of(themes.begin(), themes.end(), [](const std::string& t) {
                return t.find("DarkMode_Explorer") != std::string::npos;
            }));
        }
    }
}

}  // namespace
