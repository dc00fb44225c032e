// The main window in this process: a copy of the built skin.zip in a folder of the test's own,
// the store in a key of the test's own, message boxes recorded instead of shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/mainwnd.h"
#include "launcher/system.h"
#include "launcher_test_util.h"
#include "skin/controls/static.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Drives the launcher's main window inside the test process against fake system answers. The
// version, animation, high-contrast and DPI queries are plain functions that read globals, which
// each test may change and which SetUp puts back to build 19045, no animations and 96 DPI.
// TestMainWnd overrides the later-piece operations so that a message reaching one of those
// handlers becomes one log line instead of a menu or an item change. The fixture installs the
// built skin archive or a hand-written skin folder into a temporary folder and gives each window
// the test's own registry key, so tests check window state, control texts and stored values after
// Create, messages and commands.
bool animations = false;
// FakeVersion reads this on every call; the tests that change it also call
// ResetLauncherVersionCache before making a window.
DWORD fakeBuild = 19045;
// Always reports Windows 10.0 with the current fakeBuild, and always succeeds.
bool FakeVersion(DWORD& major, DWORD& minor, DWORD& build) {
    major = 10;
    minor = 0;
    build = fakeBuild;
    return true;
}
bool FakeAnimations() { return animations; }
bool FakeHighContrast() { return false; }
// FakeWindowDpi returns this for any window. It is read when a message is handled, not when the
// window is made, so a test can change it between sends.
UINT dpiAnswer = 96;
UINT FakeWindowDpi(HWND) { return dpiAnswer; }

// Indices as "[a,b]".
std::string Join(const std::vector<int>& indices) {
    // For example {3,7} gives "[3,7]" and an empty vector gives "[]", the form the expected log
    // lines use.
    std::string text = "[";
    // The comma is added only before the second and later indices.
    for (size_t i = 0; i < indices.size(); ++i) text += (i ? "," : "") + std::to_string(indices[i]);
    return text + "]";
}

// A main window that records its message boxes and the operations of later pieces.
class TestMainWnd : public QuietMainWnd {
public:
    explicit TestMainWnd(const std::wstring& folder, LauncherRegistry& key)
        : QuietMainWnd(folder, key) {
        // Set after the base constructor has run, so every DPI query this window makes goes to
        // FakeWindowDpi.
        windowDpi = FakeWindowDpi;
    }
    // Each override only appends a line and never runs the real behaviour, so a test sees which
    // handler a message reached and with which arguments.
    void ShowTitleBarMenu() override { log.push_back("ShowTitleBarMenu"); }
    void OpenItems(const std::vector<int>& i, bool) override { log.push_back("OpenItems " + Join(i)); }
    // The LPARAM is logged unchanged, so a test can see the exact index the window passed on.
    void ShowItemMenu(WPARAM, LPARAM i) override { log.push_back("ShowItemMenu " + std::to_string(i)); }
    void MoveItems(int p) override { log.push_back("MoveItems " + std::to_string(p)); }
    void RemoveItems(std::vector<int> i) override { log.push_back("RemoveItems " + Join(i)); }
    void StartItemRename(int i) override { log.push_back("StartItemRename " + std::to_string(i)); }
    void Undo() override { log.push_back("Undo"); }
    void MoveItemsToGroup(const std::vector<int>& i, int g) override {
        log.push_back("MoveItemsToGroup " + Join(i) + " " + std::to_string(g));
    }
    void NewGroup() override { log.push_back("NewGroup"); }
    void ShowTabMenu(WPARAM, LPARAM i) override { log.push_back("ShowTabMenu " + std::to_string(i)); }
    void StartGroupRename(int i) override { log.push_back("StartGroupRename " + std::to_string(i)); }
    // The flag is logged as 1 or 0 to match the expected strings in the message table.
    void ApplyRename(bool commit) override { log.push_back(commit ? "ApplyRename 1" : "ApplyRename 0"); }
    void ShowTrayMenu(WPARAM) override { log.push_back("ShowTrayMenu"); }
    void ShowEmptyAreaMenu(WPARAM) override { log.push_back("ShowEmptyAreaMenu"); }
    void CopyPath(const std::vector<int>& i) override { log.push_back("CopyPath " + Join(i)); }
    void PollHotCorner() override { log.push_back("PollHotCorner"); }

    // Entries appear in call order; tests clear the log before each send so that only that
    // message's effects are compared.
    std::vector<std::string> log;
};

class LauncherWindow : public testing::Test {
protected:
    // Runs once for all tests. It registers the skin messages, loads the English language text
    // from the built file, initialises OLE and installs the fake version, animation and
    // high-contrast functions into the launcher's system table, where they stay.
    static void SetUpTestSuite() {
        RegisterXSkinMessages();
        const std::string english = ReadHostFile(TOVIK_LAUNCHER_ENGLISH);
        // An empty read means the built language file was not found; asserting here keeps the
        // suite from running on missing text.
        ASSERT_FALSE(english.empty());
        ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
        OleInitialize(nullptr);
        GetLauncherSystem().getVersion = FakeVersion;
        GetLauncherSystem().animationsOn = FakeAnimations;
        GetLauncherSystem().highContrastOn = FakeHighContrast;
    }
    // Resets the globals that individual tests change, so a changed build, animation flag or DPI
    // does not leak into the next test, and switches the dark-mode module to its fakes with a
    // light system theme.
    void SetUp() override {
        animations = false;
        fakeBuild = 19045;
        dpiAnswer = 96;
        // The version cache is cleared because fakeBuild has just been reset and the next window
        // must see that value.
        ResetLauncherVersionCache();
        Fakes().systemDark = false;
        UseFakes();
    }
    // Gives the dark-mode module its real system functions back after each test.
    void TearDown() override { UseSystem(); }
    // Puts the built skin.zip into the test folder.
    void InstallSkin() {
        // An empty read means the built archive is missing; the assertions stop the helper before
        // an empty skin.zip is written.
        const std::string zip = ReadHostFile(TOVIK_LAUNCHER_SKIN_ZIP);
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(dir.WriteBytes(L"skin.zip", zip.data(), zip.size()));
    }
    // A skin folder with this document.
    void InstallSkinFolder(const std::string& xml) {
        // CreateDirectoryW's result is ignored, so a second call after the folder exists, as in
        // SkinFailuresShowTheirMessages, only overwrites skin.xml.
        CreateDirectoryW(dir.Path(L"skin").c_str(), nullptr);
        ASSERT_TRUE(dir.WriteBytes(L"skin\\skin.xml", xml.data(), xml.size()));
    }

    // A fresh folder and a fresh key for each test, so stored values and skin files from one test
    // are not seen by the next.
    TestTempDir dir;
    TestRegistryKey key;
};

std::wstring ControlText(CMainWnd& main, const wchar_t* name) {
    AControlBase* control = main.skin.GetControl(name);
    return control ? control->GetText().ToStd() : L"<none>";
}

// The last preferred-app-mode call the dark-mode module made ("" when none).
std::string LastAppMode() {
    // Walks from the newest call backwards; rfind with position 0 is a starts-with test, so the
    // newest matching entry is returned.
    for (auto call = Fakes().calls.rbegin(); call != Fakes().calls.rend(); ++call)
        if (call->rfind("135:", 0) == 0) return *call;
    return "";
}

BYTE LayeredAlpha(HWND window) {
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    // When the window has no layered attributes the result is 0, which matches neither launcher
    // alpha, so the alpha check fails.
    if (!GetLayeredWindowAttributes(window, &key, &alpha, &flags)) return 0;
    return alpha;
}

}  // namespace

// A plain start with the built skin. Create(false) shows the window, while the tests that pass
// true expect it hidden.
TEST_F(LauncherWindow, StartsWithTheDefaultSkinAndWritesNothing) {
    InstallSkin();
    TestMainWnd main(dir.Folder(), key);
    // On failure the first recorded message box is printed, copied one character per wide
    // character.
    ASSERT_TRUE(main.Create(false)) << (main.messages.empty() ? "" : std::string(main.messages[0].begin(), main.messages[0].end()));
    // Lets work posted during Create, such as layout and showing, finish before the window is
    // inspected.
    PumpMessagesUntilIdle();
    wchar_t className[64] = {};
    GetClassNameW(main.window, className, 64);
    EXPECT_STREQ(className, LAUNCHER_WINDOW_CLASS);
    EXPECT_TRUE(IsWindowVisible(main.window));
    EXPECT_TRUE(GetWindowLongPtrW(main.window, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(LayeredAlpha(main.window), LAUNCHER_ALPHA_LIGHT);
    EXPECT_NE(main.list, nullptr);
    EXPECT_NE(main.tabBar, nullptr);
    EXPECT_EQ(ControlText(main, L"TITLE_TEXT"), L"Tovikdock 1.0");
    EXPECT_EQ(main.skin.GetControl(L"CMD_MENU")->tooltip.ToStd(), L"Menu");
    EXPECT_EQ(main.skin.GetControl(L"CMD_HIDE")->tooltip.ToStd(), L"Close (keeps running in the tray)");
    ASSERT_EQ(main.state.groups.size(), 1u);
    EXPECT_EQ(main.state.groups[0].name, L"General");
    EXPECT_EQ(main.tabBar->TabNames(), std::vector<std::wstring>{L"General"});
    EXPECT_TRUE(main.messages.empty());
    // Nothing is written to the store on a first start; values appear only on hide, close, end of
    // session or a settings change.
    EXPECT_TRUE(key.ValueNames().empty());
    // 640 x 480, centred on the work area.
    RECT rect{}, work{};
    GetWindowRect(main.window, &rect);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(rect.right - rect.left, LAUNCHER_WINDOW_WIDTH);
    EXPECT_EQ(rect.bottom - rect.top, LAUNCHER_WINDOW_HEIGHT);
    // With a work area 1920 wide starting at 0, the left edge is (1920 - 640) / 2 = 640.
    EXPECT_EQ(rect.left, work.left + (work.right - work.left - LAUNCHER_WINDOW_WIDTH) / 2);
    // The tab bar is sized by the title bar, beside the buttons.
    const RECT tabs = main.tabBar->rect;
    const RECT menu = main.skin.GetControl(L"CMD_MENU")->rect;
    EXPECT_GT(tabs.right, tabs.left);
    // The tab bar has a positive width and ends at or before the menu button's left edge.
    EXPECT_LE(tabs.right, menu.left);
}

// The four cases cover mode 2 and mode 1 overriding the system's setting, and mode 0 following the
// system both ways.
TEST_F(LauncherWindow, ThemeDecisionSetsTheSkinVariantAndAlpha) {
    InstallSkin();
    // "ThemeMode": 2 dark, 1 light, 0 as the system's apps.
    struct Case {
        DWORD themeMode;
        bool systemDark;
        bool dark;
    } cases[] = {{2, false, true}, {1, true, false}, {0, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        // The mode and the fake system theme are set before each window is made, because the
        // decision is taken during Create.
        key.PutDword(L"ThemeMode", c.themeMode);
        Fakes().systemDark = c.systemDark;
        UseFakes();
        TestMainWnd main(dir.Folder(), key);
        ASSERT_TRUE(main.Create(true));
        EXPECT_EQ(main.dark, c.dark) << c.themeMode;
        EXPECT_EQ(main.skin.skinSettings.darkMode, c.dark);
        EXPECT_EQ(LayeredAlpha(main.window), c.dark ? LAUNCHER_ALPHA_DARK : LAUNCHER_ALPHA_LIGHT);
        auto* titleBar = dynamic_cast<XStatic*>(main.skin.GetControl(L"TITLEBAR"));
        ASSERT_NE(titleBar, nullptr);
        // Only the low 24 bits of the title bar's colour are compared; the dark and light skin
        // variants give different fills.
        EXPECT_EQ(uint32_t(titleBar->color) & 0xFFFFFF, c.dark ? 0x332D2Au : 0x97572Bu);
        EXPECT_FALSE(IsWindowVisible(main.window)) << "started hidden";
        // The process's theme and the window's title bar follow the decision.
        EXPECT_EQ(DarkMode::GetMode(), c.dark ? DarkMode::Dark : DarkMode::System);
        EXPECT_EQ(LastAppMode(), c.dark ? "135:2" : "135:0");
        EXPECT_EQ(Fakes().attributes, std::vector<std::string>{c.dark ? "20=1" : "20=0"});
    }
}

// The colour-set area name matches regardless of case; any other area or a null lParam leaves the
// window light and sets no title-bar attribute.
TEST_F(LauncherWindow, AChangedColourSetReloadsTheSkinWhenTheDecisionChanges) {
    InstallSkin();
    // The system's apps turn dark, then WM_SETTINGCHANGE comes with this text.
    struct Case {
        DWORD themeMode;
        const wchar_t* area;
        bool dark;
        std::vector<std::string> titleBar;   // the title-bar attributes set on the message
    } cases[] = {
        {0, L"ImmersiveColorSet", true, {"20=1"}},
        {0, L"immersivecolorset", true, {"20=1"}},
        {0, L"Policy", false, {}},
        {0, nullptr, false, {}},
        // Kept light: the process's theme, switched to the system's dark by the module, is
        // set back to the window's look.
        {1, L"ImmersiveColorSet", false, {"20=0"}},
    };
    for (const Case& c : cases) {
        key.PutDword(L"ThemeMode", c.themeMode);
        Fakes().systemDark = false;
        UseFakes();
        TestMainWnd main(dir.Folder(), key);
        ASSERT_TRUE(main.Create(true));
        // Each window starts light; only then does the system turn dark, so any change comes from
        // the message alone.
        ASSERT_FALSE(main.dark);
        Fakes().systemDark = true;
        // Cleared so that only the attributes set while WM_SETTINGCHANGE is handled are compared.
        Fakes().attributes.clear();
        SendMessageW(main.window, WM_SETTINGCHANGE, 0, LPARAM(c.area));
        // A null area prints as "null" in failure messages, which tells the cases apart.
        const std::string area = c.area ? std::string(c.area, c.area + wcslen(c.area)) : "null";
        EXPECT_EQ(main.dark, c.dark) << area;
        EXPECT_EQ(main.skin.skinSettings.darkMode, c.dark) << area;
        EXPECT_EQ(LayeredAlpha(main.window), c.dark ? LAUNCHER_ALPHA_DARK : LAUNCHER_ALPHA_LIGHT) << area;
        EXPECT_EQ(DarkMode::GetMode(), c.dark ? DarkMode::Dark : DarkMode::System) << area;
        // In the mode-1 case the window stays light but still sets its title bar back to light,
        // hence "20=0".
        EXPECT_EQ(Fakes().attributes, c.titleBar) << area;
        EXPECT_TRUE(main.messages.empty()) << area;
    }
}

TEST_F(LauncherWindow, TheWindows10BorderShowsBeforeWindows11Only) {
    InstallSkin();
    // 19045 must show the border and 22000 must hide it, so the cut-off is strictly below 22000.
    for (DWORD build : {19045u, 22000u}) {
        fakeBuild = build;
        // Cleared after each change of fakeBuild so the new window reads the new build.
        ResetLauncherVersionCache();
        TestMainWnd main(dir.Folder(), key);
        ASSERT_TRUE(main.Create(true));
        AControlBase* border = main.skin.GetControl(L"STATIC_WIN10_BORDER");
        ASSERT_NE(border, nullptr);
        ASSERT_NE(border->alignNode, nullptr);
        EXPECT_EQ(border->alignNode->spec.show != 0, build < 22000) << build;
    }
}

TEST_F(LauncherWindow, SkinFailuresShowTheirMessages) {
    // noTabs lacks MyTabs and twoLists has two MyList elements; both must be rejected.
    const std::string noTabs =
        "<XSkin><Head/><Body><Static Align=\"client\"><MyList Align=\"client\"/></Static></Body></XSkin>";
    const std::string twoLists =
        "<XSkin><Head/><Body><MyTabs Align=\"top\" Height=\"20\"/><MyList Align=\"top\" Height=\"20\"/>"
        "<MyList Align=\"client\"/></Body></XSkin>";
    const std::string minimal =
        "<XSkin><Head/><Body><MyTabs Align=\"top\" Height=\"20\"/><MyList Align=\"client\"/></Body></XSkin>";
    {
        // No skin.zip or skin folder is installed yet, so Create reports the missing skin.xml path
        // and leaves no window.
        TestMainWnd main(dir.Folder(), key);
        EXPECT_FALSE(main.Create(false));
        ASSERT_EQ(main.messages.size(), 1u);
        EXPECT_EQ(main.messages[0], L"Could not find " + dir.Folder() + L"\\skin\\skin.xml");
        EXPECT_EQ(main.window, nullptr);
    }
    for (const std::string* xml : {&noTabs, &twoLists}) {
        InstallSkinFolder(*xml);
        TestMainWnd main(dir.Folder(), key);
        EXPECT_FALSE(main.Create(false));
        ASSERT_EQ(main.messages.size(), 1u);
        // rfind with position 0 checks only that the message starts with the path and a line
        // break; the loader's detail text after it is not compared.
        EXPECT_EQ(main.messages[0].rfind(L"Could not load " + dir.Folder() + L"\\skin\\skin.xml\r\n", 0), 0u)
            << std::string(main.messages[0].begin(), main.messages[0].end());
        EXPECT_EQ(main.window, nullptr) << "the window is destroyed";
    }
    // Without the optional elements the skin loads; the tab bar keeps the skin's width.
    InstallSkinFolder(minimal);
    TestMainWnd main(dir.Folder(), key);
    EXPECT_TRUE(main.Create(false));
    EXPECT_TRUE(main.messages.empty());
}

TEST_F(LauncherWindow, HidingSavesTheSettingsAndTheNoticeOnce) {
    InstallSkin();
    for (bool animate : {false, true}) {
        // A new store on each pass, so the notice flag starts unset both times and the first hide
        // writes it.
        TestRegistryKey store;
        animations = animate;
        TestMainWnd main(dir.Folder(), store);
        ASSERT_TRUE(main.Create(false));
        PumpMessagesUntilIdle();
        // With animations on, the window is minimised first and hidden later; PumpMessagesFor(600)
        // lets that later step run before visibility is checked.
        main.OnCommand(0, L"CMD_HIDE");
        if (animate) {
            EXPECT_TRUE(IsIconic(main.window)) << "minimised first";
            PumpMessagesFor(600);
        }
        EXPECT_FALSE(IsWindowVisible(main.window)) << animate;
        LauncherSettings saved;
        EXPECT_TRUE(LoadSettings(store, saved));
        EXPECT_TRUE(saved.trayNoticeShown);
        // Hiding writes the whole settings set, including the window rectangle, but no group or
        // item values.
        EXPECT_EQ(store.ValueNames(),
                  (std::vector<std::wstring>{L"AlwaysOnTop", L"HideAfterLaunch", L"HotCorner", L"HotKey",
                                             L"MainWindowRect", L"ShowWithStartMenu", L"ThemeMode",
                                             L"TrayNoticeShown"}));
        // A second start's request shows it again.
        SendMessageW(main.window, WM_LAUNCHER_SHOW, 0, 0);
        EXPECT_TRUE(IsWindowVisible(main.window));
        EXPECT_FALSE(IsIconic(main.window));
    }
}

TEST_F(LauncherWindow, CloseBoxAndAltF4HideWmCloseSavesAndDestroys) {
    InstallSkin();
    TestMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    // SC_CLOSE, the request made by the close box and Alt+F4, hides the window but keeps it alive.
    SendMessageW(main.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(main.window));
    EXPECT_TRUE(IsWindow(main.window));
    main.ShowMain();
    main.OnCommand(0, L"CMD_MENU");
    // Command names are compared exactly, so "cmd_hide" does nothing while "CMD_MENU" reaches
    // ShowTitleBarMenu.
    main.OnCommand(0, L"cmd_hide");
    EXPECT_EQ(main.log, std::vector<std::string>{"ShowTitleBarMenu"});
    EXPECT_TRUE(IsWindowVisible(main.window)) << "command names are compared exactly";

    MoveWindow(main.window, 40, 50, 500, 400, TRUE);
    // The key is deleted so that the values read afterwards can only come from the WM_CLOSE
    // handling.
    RegDeleteTreeW(key.root, key.subKey.c_str());
    HWND window = main.window;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    LauncherSettings saved;
    ASSERT_TRUE(LoadSettings(key, saved));
    // MoveWindow took x 40, y 50, width 500 and height 400, which give the rectangle 40, 50, 540,
    // 450.
    const RECT expected{40, 50, 540, 450};
    EXPECT_TRUE(EqualRect(&saved.mainWindowRect, &expected));
}

TEST_F(LauncherWindow, EndSessionSavesAndTheSavedRectangleComesBack) {
    InstallSkin();
    {
        TestMainWnd main(dir.Folder(), key);
        ASSERT_TRUE(main.Create(false));
        MoveWindow(main.window, 30, 20, 400, 300, TRUE);
        // The window agrees to end the session.
        EXPECT_EQ(SendMessageW(main.window, WM_QUERYENDSESSION, 0, 0), TRUE);
        // An end-of-session message with FALSE, meaning the session goes on, must not save
        // anything.
        SendMessageW(main.window, WM_ENDSESSION, FALSE, 0);
        EXPECT_FALSE(key.Exists(L"MainWindowRect"));
        SendMessageW(main.window, WM_ENDSESSION, TRUE, 0);
        EXPECT_TRUE(key.Exists(L"MainWindowRect"));
    }
    // A second window on the same key starts at the saved 30, 20 with size 400 by 300, giving 30,
    // 20, 430, 320.
    TestMainWnd again(dir.Folder(), key);
    ASSERT_TRUE(again.Create(false));
    RECT rect{};
    GetWindowRect(again.window, &rect);
    const RECT expected{30, 20, 430, 320};
    EXPECT_TRUE(EqualRect(&rect, &expected));
}

TEST_F(LauncherWindow, AStoredRectangleOffTheScreenIsMovedIn) {
    InstallSkin();
    // Far beyond any work area; the window keeps the stored 400 by 300 size but is moved so its
    // right and bottom edges lie inside.
    const RECT off{5000, 4000, 5400, 4300};
    LauncherSettings settings;
    settings.mainWindowRect = off;
    SaveSettings(key, settings);
    TestMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    RECT rect{}, work{};
    GetWindowRect(main.window, &rect);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    EXPECT_LE(rect.right, work.right);
    EXPECT_LE(rect.bottom, work.bottom);
}

// The minimum track size scales with DPI: 260 by 180 at 96, and 1.5 times that, 390 by 270, at
// 144.
TEST_F(LauncherWindow, MinimumSizeFollowsTheWindowDpi) {
    InstallSkin();
    TestMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    for (UINT dpi : {96u, 144u}) {
        // Changed after Create; the WM_GETMINMAXINFO handler asks FakeWindowDpi on each message.
        dpiAnswer = dpi;
        MINMAXINFO info{};
        SendMessageW(main.window, WM_GETMINMAXINFO, 0, LPARAM(&info));
        EXPECT_EQ(info.ptMinTrackSize.x, dpi == 96 ? 260 : 390);
        EXPECT_EQ(info.ptMinTrackSize.y, dpi == 96 ? 180 : 270);
    }
}

TEST_F(LauncherWindow, EveryApplicationMessageReachesItsHandler) {
    InstallSkin();
    // Two groups, with two items in the first, so item index 2 and tab index 5 below are out of
    // range.
    key.PutMulti(L"GroupNames", {L"One", L"Two"});
    key.PutMulti(L"Group0", {L"C:\\a.exe", L"C:\\b.exe"});
    TestMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // Each case sends one message and expects a return of 0 and either exactly one log line or
    // none.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* logged;   // null: nothing of the later pieces runs
    } cases[] = {
        {WM_LAUNCHER_OPEN_ITEMS, 0, -1, "OpenItems []"},
        {WM_LAUNCHER_ITEM_MENU, 0, 1, "ShowItemMenu 1"},
        {WM_LAUNCHER_ITEM_MENU, 0, 2, nullptr},
        {WM_LAUNCHER_MOVE_ITEMS, 0, 2, "MoveItems 2"},
        {WM_LAUNCHER_REMOVE_ITEMS, 0, 0, "RemoveItems []"},
        {WM_LAUNCHER_RENAME_ITEM, 0, 1, "StartItemRename 1"},
        {WM_LAUNCHER_UNDO, 0, 0, "Undo"},
        {WM_LAUNCHER_ICONS_READY, 0, 0, nullptr},
        {WM_LAUNCHER_DROP_ON_TAB, 0, 0, nullptr},
        {WM_LAUNCHER_NEW_GROUP, 0, 0, "NewGroup"},
        {WM_LAUNCHER_TAB_MENU, 0, -1, "ShowTabMenu -1"},
        {WM_LAUNCHER_RENAME_GROUP, 0, 1, "StartGroupRename 1"},
        {WM_LAUNCHER_EDIT_DONE, 1, 0, "ApplyRename 1"},
        {WM_LAUNCHER_EDIT_DONE, 0, 0, "ApplyRename 0"},
        {WM_LAUNCHER_TRAY, 0, WM_CONTEXTMENU, "ShowTrayMenu"},
        {WM_LAUNCHER_TRAY, 0, WM_MOUSEMOVE, nullptr},
        {WM_LAUNCHER_EMPTY_MENU, 0, 0, "ShowEmptyAreaMenu"},
        {WM_LAUNCHER_COPY_PATH, 0, 0, "CopyPath []"},
        {WM_TIMER, LAUNCHER_TIMER_HOT_CORNER, 0, "PollHotCorner"},
    };
    for (const Case& c : cases) {
        main.log.clear();
        // Every application message in the table returns 0, whether or not it reached a later
        // piece.
        EXPECT_EQ(SendMessageW(main.window, c.message, c.wParam, c.lParam), 0);
        EXPECT_EQ(main.log, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{})
            << c.message - WM_APP;
    }

    // A tab switch commits the current group without an undo snapshot.
    SendMessageW(main.window, WM_LAUNCHER_TAB_SELECTED, 0, 1);
    // The tab switch sets the current group in memory, in the tab bar and in the store.
    EXPECT_EQ(main.state.current, 1u);
    EXPECT_TRUE(main.state.undo.empty());
    EXPECT_EQ(main.tabBar->currentIndex, 1);
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(key.Raw(L"CurrentGroup", type, bytes));
    // CurrentGroup is stored as a 4-byte little-endian value, so 1 reads as 1, 0, 0, 0.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    SendMessageW(main.window, WM_LAUNCHER_TAB_SELECTED, 0, 5);
    // Index 5 is past the two groups, so the switch is ignored and group 1 stays current.
    EXPECT_EQ(main.state.current, 1u);

    // The notification icon's click toggles the window.
    SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, NIN_SELECT);
    // The window was created hidden, so a toggle shows it.
    EXPECT_TRUE(IsWindowVisible(main.window));
}

TEST_F(LauncherWindow, AFailedCommitShowsItsMessageAndKeepsTheState) {
    InstallSkin();
    FailingRegistryKey failing;
    TestMainWnd main(dir.Folder(), failing);
    ASSERT_TRUE(main.Create(true));
    // The write count is reset after Create, with failAt set to 1, so the failure lands on the
    // commit's writes rather than on anything Create stored.
    failing.writes = 0;
    failing.failAt = 1;
    // The commit asks for one group named "New" with no items; it must return false, show one
    // message and leave the in-memory groups as they were.
    EXPECT_FALSE(main.CommitChange({{L"New", {}}}, 0, true));
    ASSERT_EQ(main.messages.size(), 1u);
    EXPECT_EQ(main.messages[0], L"Could not save launcher items.");
    EXPECT_EQ(main.state.groups[0].name, L"General");
}

TEST_F(LauncherWindow, TheTabBarTakesItsNaturalWidthAndFindsTheTabOfADrop) {
    InstallSkin();
    key.PutMulti(L"GroupNames", {L"One", L"Two", L"Three"});
    TestMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    PumpMessagesUntilIdle();
    MyTabBar& bar = *main.tabBar;
    // Room enough in the title bar: the tabs' natural widths, the start offset and the add area.
    EXPECT_EQ(bar.rect.right - bar.rect.left, bar.GetNaturalWidth() + TABBAR_START_OFFSET + TABBAR_ADD_WIDTH);
    // addRect is in the bar's own coordinates: its right edge equals the bar's width.
    EXPECT_EQ(bar.addRect.right, bar.rect.right - bar.rect.left);
    ASSERT_EQ(bar.tabs.size(), 3u);
    // A drop of items at a window point: the tab under it, none for the add area.
    auto at = [&](const RECT& r) {
        // Tab rectangles are relative to the bar, so the bar's left and top are added to give a
        // window point; MAKELPARAM puts x in the low word and y in the high word.
        return MAKELPARAM(bar.rect.left + (r.left + r.right) / 2, bar.rect.top + (r.top + r.bottom) / 2);
    };
    struct Case {
        LPARAM point;
        const char* logged;
    } cases[] = {{at(bar.tabs[2].rect), "MoveItemsToGroup [] 2"}, {at(bar.tabs[0].rect), "MoveItemsToGroup [] 0"},
                 {at(bar.addRect), nullptr}, {MAKELPARAM(bar.rect.left + 1, 200), nullptr}};
    for (const Case& c : cases) {
        main.log.clear();
        SendMessageW(main.window, WM_LAUNCHER_DROP_ON_TAB, 0, c.point);
        EXPECT_EQ(main.log, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}
